#pragma once

// One QApplication for a Qt test program, made before the first test and destroyed after the
// last. Run alone (outside CTest) the program still renders offscreen and has a private
// XDG_RUNTIME_DIR unless the caller chose otherwise.
//
// Register it once per program:
//   [[maybe_unused]] ::testing::Environment* const kQt =
//       ::testing::AddGlobalTestEnvironment(new zv::test::QtEnvironment);

#include <QApplication>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "support/runtime_dir.h"

namespace zv::test {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) runtimeDir_.emplace("zv_qt_");
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[8] = "zv_test";
  char* argv_[2] = {name_, nullptr};
  std::optional<ScopedRuntimeDir> runtimeDir_;
  std::unique_ptr<QApplication> app_;
};

}  // namespace zv::test
