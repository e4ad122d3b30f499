#pragma once

// The version rule every stored settings group follows: the group's key holds a "Version"
// text beside a binary configuration record, and a key written by another release is
// deleted with everything under it, because the layout of its values cannot be trusted.
// One function reads such a group's record for every Load, so the groups cannot drift
// apart in what they delete and what they report.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace zv {

// What Load found. Every outcome but kLoaded leaves the record at its defaults.
enum class LoadResult {
  kLoaded,           // "Config" read and applied (single fields may have taken defaults)
  kNotRequested,     // loading values was not asked for
  kNoKey,            // the key does not exist
  kVersionMismatch,  // "Version" absent or of another release: the key was deleted
  kNoConfig,         // the key exists but holds no "Config"
  kBadConfig,        // "Config" of the wrong size or type
  kStoreError,       // the store could not be read (nothing was deleted)
};

// What LoadVersionedConfig found, and the group's key when the record was taken (result
// kLoaded), for the values stored beside the record.
struct VersionedConfig {
  LoadResult result = LoadResult::kNoKey;
  std::optional<RegistryKey> key;
};

// Opens the group's key at `keyPath` without creating it and checks its "Version":
// - no key: kNoKey;
// - "Version" unreadable because the store could not be read: kStoreError, and nothing is
//   deleted (the settings may be perfectly good once the store answers again);
// - "Version" absent, of another type or not `version`: the key is deleted with everything
//   under it, kVersionMismatch.
// With readConfig false that is all (kNotRequested when the key is there with this version).
// Otherwise the binary value `configName` goes to `parseConfig`, which refuses a record of
// the wrong size (returning false and changing nothing): kNoConfig when the value is absent,
// kStoreError when it cannot be read, kBadConfig when it is of another type or refused,
// kLoaded when it was taken.
VersionedConfig LoadVersionedConfig(Registry& reg, const std::string& keyPath, std::string_view version,
                                    std::string_view configName, bool readConfig,
                                    const std::function<bool(std::span<const std::uint8_t>)>& parseConfig);

}  // namespace zv
