// Writes the seed corpus of wav_io_fuzz into the folder given as the only argument:
// recordings made by the writer (16 and 24 bits, one naming "b.wav" as the next file)
// and small hand-made files for the other paths of the reader (longer "fmt ", LIST
// before data, odd chunks, "rcvr", 68-byte "auxi", 8-bit mono, float, 32-bit, more
// channels).

#include <cstdio>
#include <string>
#include <vector>

#include "recording/wav_io.h"
#include "wav_files.h"

namespace {

using zv::test::Auxi;
using zv::test::Bytes;
using zv::test::Chunk;
using zv::test::Fmt;
using zv::test::Ramp16;
using zv::test::Rcvr;
using zv::test::Riff;

// A fixed clock, so the writer's recordings come out byte-identical on every run.
zv::SystemTime SeedNow() { return zv::SystemTime{2012, 2, 2, 28, 23, 59, 59, 0}; }

// Writes frames that step through the signed 24-bit range: k = 1 gives i = 40503 − 8388608 =
// −8348105, with q its negation. The && chain stops at the first failing step and returns false;
// next is handed to Finish.
bool Record(const std::string& path, int bits, int frames, const std::string& next) {
  zv::WavWriterSetup setup;
  setup.rateSps = 48000;
  setup.bitsPerSample = bits;
  setup.centreFreqHz = 7050000.0;
  setup.utcNow = SeedNow;
  std::vector<std::int32_t> i(static_cast<std::size_t>(frames)), q(i.size());
  for (int k = 0; k < frames; ++k) {
    i[k] = (k * 40503) % 16777216 - 8388608;
    q[k] = -i[k];
  }
  zv::WavIO w;
  return w.Create(path, setup) && w.WriteFrames(i.data(), q.data(), i.size()) && w.Finish(next);
}

}  // namespace

// Needs exactly the output folder; any other argument count prints usage and exits with 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // Only the two writer recordings feed ok; the hand-made files below do not change it.
  bool ok =
      Record(dir + "/rec16_next_b.wav", 16, 40, "b.wav") && Record(dir + "/rec24.wav", 24, 30, "");

  // A three-byte body, odd in length.
  Bytes odd;
  odd.U8('a').U8('b').U8('c');
  Bytes mono8;
  // 33 single bytes, k * 7 peaking at 224, so each value fits a byte.
  for (int k = 0; k < 33; ++k) mono8.U8(static_cast<std::uint32_t>(k * 7));
  Bytes float3;
  // Twenty frames of three 32-bit floats each.
  for (int k = 0; k < 20; ++k) float3.F32(k * 0.1f - 1.0f).F32(1.0f - k * 0.1f).F32(0.0f);
  Bytes int32;
  // Twenty frames of two 32-bit words each.
  for (int k = 0; k < 20; ++k)
    int32.U32(static_cast<std::uint32_t>(k) << 24).U32(~static_cast<std::uint32_t>(k));
  // Start time shared by both auxi chunks.
  const zv::SystemTime start{2013, 2, 4, 28, 23, 59, 59, 0};
  const std::pair<const char*, Bytes> files[] = {
      {"fmt18_list.wav", Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16, -1, 2)), Chunk("LIST", odd),
                               Chunk("data", Ramp16(20, 0))})},
      {"fmt40.wav",
       Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16, -1, 24)), Chunk("data", Ramp16(20, 0))})},
      {"rcvr_001.wav",
       Riff({Chunk("fmt ", Fmt(1, 2, 250000, 16)), Chunk("rcvr", Rcvr(7000000, 1, 1330473599)),
             Chunk("data", Ramp16(20, 0))})},
      {"auxi68.wav",
       Riff({Chunk("fmt ", Fmt(1, 2, 48000, 24)), Chunk("auxi", Auxi(start, 5000000, "", false)),
             Chunk("data", Bytes().Zeros(60))})},
      {"auxi_next.wav",
       Riff({Chunk("fmt ", Fmt(1, 2, 48000, 16)), Chunk("auxi", Auxi(start, 1, "x001.wav")),
             Chunk("data", Ramp16(20, 0))})},
      {"mono8.wav", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", mono8, -1, false)})},
      {"float3.wav", Riff({Chunk("fmt ", Fmt(3, 3, 96000, 32)), Chunk("data", float3)})},
      {"int32.wav", Riff({Chunk("fmt ", Fmt(1, 2, 96000, 32)), Chunk("data", int32)})},
  };
  // Each hand-made file is written whether or not the recordings succeeded.
  for (const auto& [name, bytes] : files) {
    zv::test::WriteFile(dir + "/" + name, bytes);
  }
  // The exit status follows ok, so it is 1 only when a recording failed.
  if (!ok) std::fprintf(stderr, "wav_seed_corpus: the writer failed in %s\n", dir.c_str());
  return ok ? 0 : 1;
}
