#pragma once

// A settings store of a test's own: the file "registry.sqlite3" in a fresh temporary folder
// (the object is that folder). Tests that open the store themselves take StorePath();
// Open() opens it for the test. An open store is closed before the folder is removed.

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/registry.h"
#include "support/temp_folder.h"

namespace zv::test {

class TempSettingsStore : public TempFolder {
 public:
  // prefix : the start of the folder's name, e.g. "zv_common_"
  explicit TempSettingsStore(const std::string& prefix)
      : TempFolder(prefix), storePath_(*this / "registry.sqlite3") {}

  const std::string& StorePath() const noexcept { return storePath_; }

  // Opens the store (closing the one opened before). notifier: told when a bad file is set
  // aside (may be null). Throws when even a fresh store cannot be made, so that no test
  // runs on a closed one (a fixture that opens it as a member fails before its test).
  Registry& Open(Notifier* notifier = nullptr) {
    registry_.reset();
    registry_ = std::make_unique<Registry>(storePath_, notifier);
    if (!registry_->IsOpen()) throw std::runtime_error("the settings store " + storePath_ + " cannot be opened");
    return *registry_;
  }

 private:
  std::string storePath_;
  std::unique_ptr<Registry> registry_;  // a member, so closed before the base removes the folder
};

}  // namespace zv::test
