#pragma once

#include <string>

namespace zv {

// FFTW's wisdom kept in a file beside the settings store between runs: the transforms every
// receiver runs are planned by measuring them, up to a second per size, and with the wisdom
// of an earlier run a process plans them at once. The file is a cache: one that is missing,
// unreadable or damaged is planned around (and replaced at the next save), and a folder that
// cannot be written only costs the next start its speed.
class FftWisdomFile {
 public:
  // Adds the wisdom in `path` to the planner (see Loaded()).
  explicit FftWisdomFile(std::string path);
  // Save().
  ~FftWisdomFile();
  FftWisdomFile(const FftWisdomFile&) = delete;
  FftWisdomFile& operator=(const FftWisdomFile&) = delete;

  // fftw.wisdom in the folder of the settings store (Registry::DefaultPath()).
  static std::string DefaultPath();

  // Whether the file held wisdom the planner took.
  bool Loaded() const noexcept { return loaded_; }
  // Writes the planner's wisdom (creating the folder) when it differs from what the file
  // held; false when that failed.
  bool Save();

 private:
  std::string path_;
  std::string saved_;  // the file's wisdom as last read or written
  bool loaded_ = false;
};

}  // namespace zv
