#pragma once

// zelvar-rx settings: the stored settings of this user, shown or reset.
//
//   settings dump [KEY]         the tree from KEY (default the program's root) with every
//                               value; the known records decoded field by field
//   settings reset [KEY] [--yes]  deletes KEY and everything under it after asking (--yes:
//                               without asking, for scripts)

#include <iosfwd>
#include <string>

namespace zv {

struct SettingsOptions {
  bool reset = false;     // else dump
  std::string key;        // empty: the program's root key
  bool yes = false;       // reset without asking
};

// The root of everything the program stores.
inline constexpr const char* kSettingsRootKey = "Software\\Norvane\\Zelvar\\1.0";

// registryPath: the store file (Registry::DefaultPath() for the user's own).
// Returns 0, 1 when the key does not exist or the reset was declined, 2 on a store failure.
int RunSettings(const SettingsOptions& options, const std::string& registryPath, std::istream& in,
                std::ostream& out, std::ostream& err);

}  // namespace zv
