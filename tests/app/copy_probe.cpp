// Sends one controller status record to a running copy, as another copy would, and prints
// its answer: "1" (taken), "0" (refused) or "none" (no copy there, or no answer).
//   zv_copy_probe FOLDER CAPTION good|spoiled
// spoiled: the tuning-step item is 16, out of the record's range.

#include <chrono>
#include <cstdio>
#include <string>

#include "app/copy_hub.h"

int main(int argc, char** argv) {
  using namespace zv;
  if (argc != 4) {
    std::fputs("usage: zv_copy_probe FOLDER CAPTION good|spoiled\n", stderr);
    return 2;
  }
  Tmate2Status status;
  status.frequencyHz = 7074000;
  status.stepIndex = std::string(argv[3]) == "spoiled" ? 16 : 5;
  const CopyChannel channel(argv[1]);
  const auto reply = channel.SendCopyData(argv[2], kTmate2StatusKind, 0, EncodeTmate2Status(status),
                                          std::chrono::seconds(10));
  if (reply) {
    std::printf("%lld\n", static_cast<long long>(*reply));
  } else {
    std::puts("none");
  }
  return 0;
}
