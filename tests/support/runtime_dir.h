#pragma once

// A private XDG_RUNTIME_DIR for one test (pty links and sockets land there), restored and
// removed afterwards.

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace zv::test {

class ScopedRuntimeDir {
 public:
  explicit ScopedRuntimeDir(const std::string& prefix) {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
    std::string pattern = ::testing::TempDir() + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~ScopedRuntimeDir() {
    if (saved_) {
      ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScopedRuntimeDir(const ScopedRuntimeDir&) = delete;
  ScopedRuntimeDir& operator=(const ScopedRuntimeDir&) = delete;

  // Empty when no folder could be made (the test then fails on its first use).
  const std::string& Path() const { return path_; }

 private:
  std::optional<std::string> saved_;
  std::string path_;
};

}  // namespace zv::test
