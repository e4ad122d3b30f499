/*
 * Finds hardware driver plugins, picks one and loads it. ExtIoSearchFolders yields the folders,
 * and FindExtIoLibraries lists the ExtIO_*.so files in them, refusing any folder or file that
 * others may write. ChooseExtIoLibrary narrows that list to one path, and ExtIoLibrary::Load opens
 * it with dlopen and looks up its entry points. An ExtIoLibrary holds at most one handle at a
 * time: Load unloads first and so does the destructor, so callers never need to call Unload before
 * reloading.
 */
#include "extio/extio_library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace zv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPrefix = "ExtIO_";
constexpr const char* kSuffix = ".so";

// Whether other users could replace or edit what lies at `path`: writable by group or
// others, or owned by someone who is neither us nor root.
bool OthersMayWrite(const std::string& path) {
  struct stat st{};
  // A path that cannot be examined counts as writable, so it is refused rather than trusted
  // blindly.
  if (::stat(path.c_str(), &st) != 0) return true;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return true;
  // Files owned by root or by the effective user pass; any other owner is refused even with strict
  // mode bits.
  return st.st_uid != 0 && st.st_uid != ::geteuid();
}

// The name must be strictly longer than prefix plus suffix, so "ExtIO_.so" (6 + 3 = 9 characters)
// is rejected for having no driver name between them.
bool IsDriverName(const std::string& name) {
  const std::size_t prefix = std::char_traits<char>::length(kPrefix);
  const std::size_t suffix = std::char_traits<char>::length(kSuffix);
  return name.size() > prefix + suffix && name.compare(0, prefix, kPrefix) == 0 &&
         name.compare(name.size() - suffix, suffix, kSuffix) == 0;
}

// Looks up `name` and casts it to the slot's own function pointer type; a name the library does
// not export leaves the slot null.
template <typename F>
void Find(void* handle, const char* name, F& slot) {
  slot = reinterpret_cast<F>(::dlsym(handle, name));
}

}  // namespace

std::vector<std::string> ExtIoSearchFolders() {
  std::vector<std::string> folders;
  std::error_code ec;
  // The link names the running executable; if it cannot be read, that folder is simply left out.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) folders.push_back(exe.parent_path().string());
  // An unset or empty variable adds nothing.
  if (const char* dir = std::getenv("ZELVAR_PLUGIN_DIR"); dir != nullptr && *dir != '\0') {
    // Only an absolute folder: a relative one would be the current directory again.
    if (fs::path(dir).is_absolute()) folders.emplace_back(dir);
  }
  return folders;
}

std::vector<std::string> FindExtIoLibraries(const std::vector<std::string>& folders,
                                            std::vector<std::string>* refused) {
  std::vector<std::string> found;
  std::set<std::string> names;
  for (const std::string& folder : folders) {
    std::error_code ec;
    // Canonical form resolves symlinks and makes the path absolute; a folder that does not exist
    // or is not a directory is skipped.
    const fs::path dir = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(dir, ec)) continue;
    std::vector<fs::path> here;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
      const std::string name = e.path().filename().string();
      if (IsDriverName(name) && e.is_regular_file(ec)) here.push_back(e.path());
    }
    // Folder permissions are checked only for folders that actually hold candidates, so unrelated
    // folders never show up in `refused`.
    if (here.empty()) continue;
    if (OthersMayWrite(dir.string())) {
      if (refused != nullptr) refused->push_back(dir.string());
      continue;
    }
    std::sort(here.begin(), here.end());
    for (const fs::path& p : here) {
      const std::string name = p.filename().string();
      // Only accepted files enter `names`, so a refused file in an earlier folder does not hide
      // the same name in a later one.
      if (names.count(name) != 0) continue;
      if (OthersMayWrite(p.string())) {
        if (refused != nullptr) refused->push_back(p.string());
        continue;
      }
      names.insert(name);
      found.push_back(p.string());
    }
  }
  // The final order depends on file name only: /b/ExtIO_a.so sorts before /a/ExtIO_b.so.
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return fs::path(a).filename() < fs::path(b).filename();
  });
  return found;
}

std::string ExtIoBaseName(const std::string& path) { return fs::path(path).stem().string(); }

std::string ChooseExtIoLibrary(const std::vector<std::string>& found, const std::string& choice) {
  // With no choice, a single candidate is taken; zero or two or more give an empty result.
  if (choice.empty()) return found.size() == 1 ? found.front() : std::string();
  const std::string wanted = kPrefix + choice;
  for (const std::string& p : found) {
    if (ExtIoBaseName(p) == wanted) return p;
  }
  return {};
}

// Eight entry points are required; the other fourteen that Load looks up may be null.
bool ExtIoEntryPoints::HasRequired() const noexcept {
  return InitHW != nullptr && OpenHW != nullptr && CloseHW != nullptr && StartHW != nullptr &&
         StopHW != nullptr && SetCallback != nullptr && SetHWLO != nullptr && GetStatus != nullptr;
}

ExtIoLibrary::~ExtIoLibrary() { Unload(); }

bool ExtIoLibrary::Load(const std::string& path, std::string& error) {
  // The previous library is closed first, even when this load then fails.
  Unload();
  // RTLD_LOCAL: two drivers never resolve each other's names.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    // dlerror may return null, so a fallback message is built from the path.
    error = why != nullptr ? why : "cannot load " + path;
    return false;
  }
  ExtIoEntryPoints e;
  Find(handle, "InitHW", e.InitHW);
  Find(handle, "OpenHW", e.OpenHW);
  Find(handle, "CloseHW", e.CloseHW);
  Find(handle, "StartHW", e.StartHW);
  Find(handle, "StopHW", e.StopHW);
  Find(handle, "SetCallback", e.SetCallback);
  Find(handle, "SetHWLO", e.SetHWLO);
  Find(handle, "GetStatus", e.GetStatus);
  Find(handle, "GetHWLO", e.GetHWLO);
  Find(handle, "GetHWSR", e.GetHWSR);
  Find(handle, "RawDataReady", e.RawDataReady);
  Find(handle, "ShowGUI", e.ShowGUI);
  Find(handle, "HideGUI", e.HideGUI);
  Find(handle, "TuneChanged", e.TuneChanged);
  Find(handle, "GetTune", e.GetTune);
  Find(handle, "ModeChanged", e.ModeChanged);
  Find(handle, "GetMode", e.GetMode);
  Find(handle, "IFLimitsChanged", e.IFLimitsChanged);
  Find(handle, "FiltersChanged", e.FiltersChanged);
  Find(handle, "GetFilters", e.GetFilters);
  Find(handle, "ExtIoGetSetting", e.ExtIoGetSetting);
  Find(handle, "ExtIoSetSetting", e.ExtIoSetSetting);
  if (!e.HasRequired()) {
    ::dlclose(handle);
    error = path + " lacks a required entry point";
    return false;
  }
  // Members change only after every check has passed.
  handle_ = handle;
  entry_ = e;
  path_ = path;
  return true;
}

void ExtIoLibrary::Unload() noexcept {
  if (handle_ != nullptr) ::dlclose(handle_);
  handle_ = nullptr;
  // Clearing the entry points means no pointer into the closed library can be called later.
  entry_ = {};
  path_.clear();
}

}  // namespace zv
