#pragma once

#include <string>
#include <vector>

#include "extio/extio_abi.h"

namespace zv {

// The folders hardware driver plugins are looked for in, in order: the folder of the
// running program, then $ZELVAR_PLUGIN_DIR when set. Never the current directory: a
// library someone left in whatever folder the user starts from must not run as code.
std::vector<std::string> ExtIoSearchFolders();

// The driver plugins ("ExtIO_*.so") found in `folders`, as absolute paths, sorted by
// name; a name found in an earlier folder hides the same name in a later one. A folder
// or a library file that other users may write to is skipped (its path goes to
// `refused` when given): whoever can write there could make us run their code.
std::vector<std::string> FindExtIoLibraries(const std::vector<std::string>& folders,
                                            std::vector<std::string>* refused = nullptr);

// "ExtIO_sim" for ".../ExtIO_sim.so".
std::string ExtIoBaseName(const std::string& path);

// Which of the found libraries to load: the one named `choice` ("sim" picks
// "ExtIO_sim.so"), or with no choice the only one found. Empty when nothing fits: none
// found, a choice that is not there, or several found and none chosen (loading one of
// them behind the user's back would drive hardware they did not pick).
std::string ChooseExtIoLibrary(const std::vector<std::string>& found, const std::string& choice);

// The entry points of a loaded driver; null where the driver does not export the name.
struct ExtIoEntryPoints {
  ExtIoInitHw InitHW = nullptr;
  ExtIoOpenHw OpenHW = nullptr;
  ExtIoCloseHw CloseHW = nullptr;
  ExtIoStartHw StartHW = nullptr;
  ExtIoStopHw StopHW = nullptr;
  ExtIoSetCallback SetCallback = nullptr;
  ExtIoSetHwLo SetHWLO = nullptr;
  ExtIoGetStatus GetStatus = nullptr;
  ExtIoGetHwLo GetHWLO = nullptr;
  ExtIoGetHwSr GetHWSR = nullptr;
  ExtIoRawDataReady RawDataReady = nullptr;
  ExtIoShowGui ShowGUI = nullptr;
  ExtIoHideGui HideGUI = nullptr;
  ExtIoTuneChanged TuneChanged = nullptr;
  ExtIoGetTune GetTune = nullptr;
  ExtIoModeChanged ModeChanged = nullptr;
  ExtIoGetMode GetMode = nullptr;
  ExtIoIfLimitsChanged IFLimitsChanged = nullptr;
  ExtIoFiltersChanged FiltersChanged = nullptr;
  ExtIoGetFilters GetFilters = nullptr;
  ExtIoGetSettingFn ExtIoGetSetting = nullptr;
  ExtIoSetSettingFn ExtIoSetSetting = nullptr;

  // Every name the host cannot work without is there.
  bool HasRequired() const noexcept;
};

// One loaded driver library: dlopen'ed by absolute path, its 22 names looked up.
class ExtIoLibrary {
 public:
  ExtIoLibrary() = default;
  ~ExtIoLibrary();
  ExtIoLibrary(const ExtIoLibrary&) = delete;
  ExtIoLibrary& operator=(const ExtIoLibrary&) = delete;

  // Loads `path` and looks the names up. False (nothing stays loaded) when the library
  // cannot be loaded or lacks a required name; `error` says which.
  bool Load(const std::string& path, std::string& error);
  void Unload() noexcept;
  bool Loaded() const noexcept { return handle_ != nullptr; }
  const ExtIoEntryPoints& Entry() const noexcept { return entry_; }
  const std::string& Path() const noexcept { return path_; }

 private:
  void* handle_ = nullptr;
  ExtIoEntryPoints entry_;
  std::string path_;
};

}  // namespace zv
