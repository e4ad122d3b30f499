/*
 * Reads FFTW wisdom from a file when built and hands it to the planner, then writes the planner's
 * wisdom back on Save() or at destruction. saved_ keeps what the file held, so an unchanged cache
 * is not rewritten.
 */
#include "app/fft_wisdom_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "dsp/fft.h"
#include "platform/registry.h"
#include "platform/whole_file.h"

namespace zv {
namespace {

// FFTW's wisdom for every size we measure is a few KiB; anything far larger is not ours.
constexpr std::uintmax_t kMaxWisdomBytes = 1 << 20;

}  // namespace

FftWisdomFile::FftWisdomFile(std::string path) : path_(std::move(path)) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path_, ec);
  // A missing file, one that cannot be sized, or one over 1 MiB is passed over, and Loaded() stays
  // false.
  if (ec || size > kMaxWisdomBytes) return;
  std::ifstream in(path_, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.bad() && AddFftWisdom(text)) {
    saved_ = std::move(text);
    loaded_ = true;
  }
}

FftWisdomFile::~FftWisdomFile() { Save(); }

std::string FftWisdomFile::DefaultPath() {
  return (std::filesystem::path(Registry::DefaultPath()).parent_path() / "fftw.wisdom").string();
}

bool FftWisdomFile::Save() {
  const std::string wisdom = FftWisdom();
  // An empty or unchanged planner state counts as saved and writes nothing.
  if (wisdom.empty() || wisdom == saved_) return true;
  std::string error;
  if (MakePrivateFolders(std::filesystem::path(path_).parent_path().string()) != 0 ||
      !ReplaceWholeFile(path_, wisdom, error)) {
    return false;
  }
  // Updated only after a successful write, so a failed save is tried again next time.
  saved_ = wisdom;
  return true;
}

}  // namespace zv
