/*
 * Shows or deletes part of the settings store for the settings command. RunSettings turns the key
 * into store form and refuses to create a store that is not there. It then either prints the key
 * tree through DumpKey or deletes the key after confirmation. DumpKey walks the tree depth-first:
 * PrintValue prints each raw value, and DecodeRecord adds a field-by-field reading for keys it
 * recognises whose stored version matches this build. The exit code is 0 on success, 1 for a
 * missing key or a refusal, and 2 when the store cannot be opened or the delete fails.
 */
#include "cli/settings_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "app/common_settings.h"
#include "app/rx_ctrl_record.h"
#include "app/rx_settings_record.h"
#include "app/spectrum_settings_record.h"
#include "cli/stream_notifier.h"
#include "platform/notifier.h"
#include "platform/registry.h"

namespace zv {
namespace {

// Binary values show at most the first 64 bytes, 16 per row, so four rows at most.
constexpr std::size_t kBinaryShownBytes = 64;

const char* TypeName(RegistryType type) {
  switch (type) {
    case RegistryType::kString: return "string";
    case RegistryType::kInteger: return "integer";
    case RegistryType::kBoolean: return "boolean";
    case RegistryType::kBinary: return "binary";
  }
  // Reached only for a value outside the four listed types.
  return "?";
}

// Escapes quote and backslash with a backslash and control bytes as \xHH (a tab gives \x09). Bytes
// from 0x7F up pass unchanged, so UTF-8 text stays readable.
std::string Quoted(const std::string& text) {
  std::string q = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') q += '\\';
    if (c < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      q += hex;
    } else {
      q += static_cast<char>(c);
    }
  }
  return q + '"';
}

// The status of each read is not checked; a value that cannot be read prints as its starting value
// (empty, 0, false or 0 bytes). A line looks like `  Width (integer) = 640`.
void PrintValue(const RegistryKey& key, const std::string& name, RegistryType type, std::ostream& out) {
  out << "  " << name << " (" << TypeName(type) << ") = ";
  switch (type) {
    case RegistryType::kString: {
      std::string v;
      key.ReadString(name, v);
      out << Quoted(v) << '\n';
      return;
    }
    case RegistryType::kInteger: {
      std::int32_t v = 0;
      key.ReadInteger(name, v);
      out << v << '\n';
      return;
    }
    case RegistryType::kBoolean: {
      bool v = false;
      key.ReadBoolean(name, v);
      out << (v ? "true" : "false") << '\n';
      return;
    }
    case RegistryType::kBinary: {
      std::vector<std::uint8_t> v;
      key.ReadBinary(name, v);
      out << v.size() << " bytes";
      for (std::size_t i = 0; i < std::min(v.size(), kBinaryShownBytes); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", v[i]);
        // Every sixteenth byte, the first included, opens a new indented row under the byte count:
        // 20 bytes give a row of 16 and a row of 4.
        out << (i % 16 == 0 ? "\n    " : " ") << hex;
      }
      if (v.size() > kBinaryShownBytes) out << " …";
      out << '\n';
      return;
    }
  }
}

// The records the program knows, decoded field by field: only when the key holds this
// release's version (another one is discarded by the program at its next start).
std::vector<std::pair<std::string, std::string>> DecodeRecord(Registry& reg, const std::string& path,
                                                              std::string& note) {
  // Patterns are compiled once and match regardless of case; group 1 captures the instance number.
  static const std::regex kCommon(R"(Software\\Norvane\\Zelvar\\1\.0\\AppInst_(\d+)\\Common)", std::regex::icase);
  // Groups capture instance, receiver and record kind.
  static const std::regex kVrx(R"(Software\\Norvane\\Zelvar\\1\.0\\AppInst_(\d+)\\RXInst_(\d+)\\(RX|RXCtrl|SP1|SP2))",
                               std::regex::icase);
  std::smatch m;
  // A version that is missing, unreadable or different sets the note and yields no decoded fields.
  auto versionIs = [&](std::string_view expected) {
    std::string version;
    const auto key = reg.OpenKey(path, false);
    if (!key || key->ReadString("Version", version) != RegistryStatus::kOk || version != expected) {
      note = "version " + Quoted(version) + " is not " + Quoted(std::string(expected)) + ": the program will reset this key";
      return false;
    }
    return true;
  };
  if (std::regex_match(path, m, kCommon)) {
    if (!versionIs(CommonSettings::kVersion)) return {};
    const std::string folder = std::filesystem::current_path().string() + "/";
    return LoadCommon(reg, std::stoi(m[1]), "LastUsed", folder).Describe();
  }
  if (!std::regex_match(path, m, kVrx)) return {};
  const int instance = std::stoi(m[1]);
  const int vrx = std::stoi(m[2]);
  std::string kind = m[3];
  // The match ignores case, so the kind is upper-cased before being compared, e.g. "rxctrl" to
  // "RXCTRL".
  for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (kind == "RX") {
    RxSettingsRecord r;
    if (!versionIs(RxSettingsRecord::kVersion)) return {};
    r.Load(reg, instance, vrx);
    return r.Describe();
  }
  if (kind == "RXCTRL") {
    RxCtrlRecord r;
    if (!versionIs(RxCtrlRecord::kVersion)) return {};
    r.Load(reg, instance, vrx);
    return r.Describe();
  }
  // Only SP1 and SP2 are left here: SP1 is read as the main window, SP2 as the auxiliary one.
  SpectrumSettingsRecord r(kind == "SP1" ? SpectrumWindowKind::kMain : SpectrumWindowKind::kAux);
  if (!versionIs(r.Version())) return {};
  r.Load(reg, instance, vrx);
  return r.Describe();
}

void DumpKey(Registry& reg, const std::string& path, std::ostream& out) {
  const auto key = reg.OpenKey(path, false);
  // A key that cannot be opened prints nothing, its subkeys included.
  if (!key) return;
  out << '[' << key->Path() << "]\n";
  for (const auto& [name, type] : key->Values()) PrintValue(*key, name, type, out);
  std::string note;
  const auto fields = DecodeRecord(reg, key->Path(), note);
  if (!note.empty()) out << "  -- " << note << '\n';
  if (!fields.empty()) {
    out << "  -- decoded:\n";
    for (const auto& [name, value] : fields) out << "    " << name << " = " << value << '\n';
  }
  // Subkey paths are built from the path the store reports for this key, not from the caller's
  // spelling.
  for (const std::string& sub : key->SubKeys()) DumpKey(reg, key->Path() + "\\" + sub, out);
}

}  // namespace

int RunSettings(const SettingsOptions& o, const std::string& registryPath, std::istream& in, std::ostream& out,
                std::ostream& err) {
  // Keys may be written with '/' as a shell user would ('Software/Norvane/Zelvar').
  std::string key = o.key.empty() ? kSettingsRootKey : o.key;
  // For example, "A/B/C" becomes "A\B\C".
  std::replace(key.begin(), key.end(), '/', '\\');
  // Looking at or clearing settings never makes a store (or its folders) where none is.
  struct stat st {};
  // Only ENOENT counts as no store; other stat failures go on to the Registry, which reports its
  // own problem. Lstat counts a dangling link as present.
  if (::lstat(registryPath.c_str(), &st) != 0 && errno == ENOENT) {
    err << "zelvar-rx: no settings are stored yet (" << registryPath << " does not exist)\n";
    // Asking for the whole store when none exists is not an error; asking for a named key is.
    return o.key.empty() ? 0 : 1;
  }
  StreamNotifier notifier(err);
  Registry reg(registryPath, &notifier);
  if (!reg.IsOpen()) {
    err << "zelvar-rx: " << reg.Problem() << "\n";
    return 2;
  }
  if (!reg.KeyExists(key)) {
    err << "zelvar-rx: no settings under " << key << " (store " << registryPath << ")\n";
    return 1;
  }
  if (!o.reset) {
    DumpKey(reg, key, out);
    return 0;
  }
  // Without the yes option the user is asked; only "y", "Y" or "yes" proceeds, and an empty line
  // or end of input declines.
  if (!o.yes) {
    err << "Delete " << key << " and everything under it? [y/N] ";
    std::string answer;
    std::getline(in, answer);
    if (answer != "y" && answer != "Y" && answer != "yes") {
      err << "Nothing was deleted.\n";
      return 1;
    }
  }
  if (!reg.DeleteKey(key)) {
    err << "zelvar-rx: " << key << " could not be deleted\n";
    return 2;
  }
  // Confirmations go to err, so out carries only the printed settings.
  err << "Deleted " << key << ".\n";
  return 0;
}

}  // namespace zv
