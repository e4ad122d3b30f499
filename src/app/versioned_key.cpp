/*
 * Applies the settings-group version rule: it opens a group's key, drops a key written by another
 * release, and hands the binary record to the caller's parser, returning the outcome plus the open
 * key only on success.
 */
#include "app/versioned_key.h"

#include <utility>
#include <vector>

namespace zv {

VersionedConfig LoadVersionedConfig(Registry& reg, const std::string& keyPath, std::string_view version,
                                    std::string_view configName, bool readConfig,
                                    const std::function<bool(std::span<const std::uint8_t>)>& parseConfig) {
  std::optional<RegistryKey> key = reg.OpenKey(keyPath, false);
  if (!key) return {LoadResult::kNoKey, std::nullopt};
  std::string stored;
  const RegistryStatus versionStatus = key->ReadString("Version", stored);
  if (versionStatus == RegistryStatus::kError) return {LoadResult::kStoreError, std::nullopt};
  // Any status other than kOk or kError, such as kAbsent, counts as a mismatch here, so the key
  // gets deleted.
  if (versionStatus != RegistryStatus::kOk || stored != version) {
    reg.DeleteKey(keyPath);
    return {LoadResult::kVersionMismatch, std::nullopt};
  }
  if (!readConfig) return {LoadResult::kNotRequested, std::nullopt};

  std::vector<std::uint8_t> config;
  const RegistryStatus configStatus = key->ReadBinary(configName, config);
  if (configStatus == RegistryStatus::kAbsent) return {LoadResult::kNoConfig, std::nullopt};
  if (configStatus == RegistryStatus::kError) return {LoadResult::kStoreError, std::nullopt};
  // The || short-circuits, so parseConfig is called only when the read returned kOk.
  if (configStatus != RegistryStatus::kOk || !parseConfig(config)) return {LoadResult::kBadConfig, std::nullopt};
  // Moving the opened key out lets the caller read further values stored under it without
  // reopening.
  return {LoadResult::kLoaded, std::move(key)};
}

}  // namespace zv
