#pragma once

// The settings of the whole program (not of one VRX) and how they are kept in the store:
// one 992-byte little-endian configuration record plus the named values of the instance's
// "Common" key. Each running copy has its own key
// "Software\Norvane\Zelvar\1.0\AppInst_<n>\Common", so copies never share these settings.
//
// Loaded once when the main window first shows (before the VRXs are created: the number of
// VRXs to make comes from here) and saved once at shutdown. Store errors are never
// reported: a value that cannot be read takes its default, a value that cannot be written
// is skipped.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/workspaces.h"
#include "dsp/iq_input_converter.h"
#include "dsp/iq_skew.h"
#include "platform/registry.h"

namespace zv {

struct CommonSettings {
  // Stored with the key; a key holding any other version is discarded whole.
  static constexpr std::string_view kVersion = "Version 1.1.1.39";
  static constexpr std::size_t kConfigBytes = 992;
  static constexpr int kMaxVrxCount = 16;

  // ---- the configuration record ----

  // Sound-card input rate, Hz, >= 8000 (the rate of the sound card even while a WAV file or
  // a hardware driver is the source).
  std::int32_t inputRateHz = 48000;
  // The four channel-skew calibration sets and the selected one (0 … 3); delays 0 … 4
  // samples. The DC offsets are stored as the separate "InputOffsetValues".
  SkewRecord skew;
  // Two record words the program does not use, written back as they were read.
  std::array<std::int32_t, 2> reserved{0, 0};
  // Selected converter offset: 0 none, 1 … 4 = converterOffsetsHz[0 … 3].
  std::int32_t selectedOffset = 0;
  // Converter offsets OFFS1 … OFFS4, Hz, -9999999999 … 9999999999.
  std::array<double, 4> converterOffsetsHz{100000000.0, 0.0, 0.0, 0.0};
  // "INV": the converter's LO lies above the input frequency.
  bool converterOffsetInverted = false;
  // Rate of the JACK (ASIO-mode) input, Hz, >= 8000.
  float lowLatencyRateHz = 48000.0f;
  // S-meter calibration, dB, -100 … 100.
  float sMeterCalibrationDb = 10.0f;
  // Hardware LO calibration, ppm, -999.999 … 999.999.
  double loCalibrationPpm = 0.0;
  // LO frequency, Hz. Written for reference only: the LO starts at 0 (never read back).
  double loFreqHz = 0.0;
  // Folder of the last selected WAV file and the recording folder: UTF-8, at most
  // kFolderMaxBytes bytes, ending in '/'. A longer folder is refused (FolderFits).
  std::string wavFolder;
  std::string recordingFolder;
  // Names, main window and recorder positions and the recorder's visibility per slot, the
  // current slot; the memory window placements come from "MemWinWorkspData".
  Workspaces workspaces;
  bool swapIq = false;
  bool lockVolume = true;  // "Lock Volume"
  // External hardware selected automatically at start (false with "-dae" on the command
  // line). Written for reference only, never read back.
  bool autoHardwareSelect = true;
  bool highPriority = false;  // process priority class 0x80 instead of 0x20 while running
  bool lowLatencyMode = false;  // input through the 24-bit (JACK) path instead of the 16-bit one
  IqChannelMode channelMode = IqChannelMode::kIq;

  // ---- named values of the key ----

  bool reverseMouseWheel = false;    // "ReverseMouseWheel"
  bool tmateIsType2 = false;         // "TmateIsType2"
  bool tmate2UsesVrxColour = true;   // "Tmate2UsesVRXcolour"
  bool tmateServerEnabled = false;   // "TmateServerEnabled"
  bool tmateAutoAssign = true;       // "TmateAutoAssign"
  bool showUtcTime = false;          // "ShowUTCTime"
  bool waveFileUsesMultiRx = true;   // "WaveFileUsesMultiRx"
  // (the four DC offsets of "InputOffsetValues" are skew.dcOffset)
  std::int32_t usedVrxCount = 1;     // "UsedVRXsCount", 1 … 16, with its check value
  std::string memPath;               // "MemPath": memory bank folder, ending in '/'
  std::string memColState;           // "MemColState": the grid's own text form; empty = its defaults
  bool memHideFilesPane = false;     // "MemHideFilesPane"
  std::string memLastUsedFile;       // "MemLastUsedFile": opened at start when not empty
  bool minMaxAll = false;            // "MinMaxAll"
  std::int32_t iqWavFileMaxLenMib = 2048;  // "IQWavFileMaxLen" (the recorder clamps it to 64 … 4096)
  std::int32_t currentIdIn = -1;     // "CurrentIDIn": wave-input device index, -1 the default device
  std::string lowLatencyServerName;      // "ASIO_Name": the JACK server, empty when none chosen
  std::int32_t lowLatencyServerId = -1;  // "ASIO_ID": its list index, -1 when none chosen

  // Folder fields hold 255 bytes and their terminating zero.
  static constexpr std::size_t kFolderMaxBytes = 255;

  // Every default. programFolder: the folder of the program (a '/' is added when missing);
  // the two record folders default to it and the memory bank folder to it + "Mem_banks/".
  static CommonSettings Defaults(std::string_view programFolder);

  // Whether a folder can be stored (at most kFolderMaxBytes bytes, no zero byte). A folder
  // that does not fit is refused where it is chosen; one that slips through is stored as
  // empty, so a cut path is never kept, and reads back as the program's folder.
  static bool FolderFits(std::string_view folder);

  // The record exactly as stored (kConfigBytes bytes).
  std::vector<std::uint8_t> ConfigBytes() const;
  // Takes a stored record into this state. A record of another size is refused (false,
  // nothing changed). A field outside its range takes its own default, an unterminated or
  // empty folder the program's folder; the LO and the automatic hardware selection are
  // not read.
  bool ParseConfig(std::span<const std::uint8_t> record, std::string_view programFolder);

  // "name = value" pairs of every field (named values under their stored names), for the
  // settings dump.
  std::vector<std::pair<std::string, std::string>> Describe() const;

  bool operator==(const CommonSettings&) const = default;
};

// "Software\Norvane\Zelvar\1.0\AppInst_<instance>\Common"; instance 0 … 31.
std::string CommonKeyPath(int instance);

// Check value stored beside "UsedVRXsCount" so that a count edited by hand is not taken:
// count × 7919 + 104729 (two primes), in wrapping 32-bit arithmetic.
std::int32_t UsedVrxCountCheck(std::int32_t count) noexcept;

// Record value name for a configuration name: "Config_" + name; "$x" → "x"; a name starting
// with "*" has no record (nullopt: load takes every default, save writes no record).
std::optional<std::string> ConfigValueName(std::string_view name);

// Reads the instance's Common key for configuration `name` ("LastUsed" at start-up), after
// the key's version check (a key of another version is deleted). Never fails: whatever is
// missing or unreadable takes its default. A missing, unreadable or wrong-size record
// means every default, named values included.
CommonSettings LoadCommon(Registry& registry, int instance, std::string_view name, std::string_view programFolder);

// Writes the state back (the record, "Version", every named value) as one batch. A value
// that cannot be written does not stop the others; false when any was not written.
bool SaveCommon(Registry& registry, int instance, std::string_view name, const CommonSettings& settings);

// The input device choice ("CurrentIDIn", "ASIO_Name", "ASIO_ID"), loaded once the program
// is idle after start and saved at shutdown. A value that is missing (or of another type)
// keeps the state's value, which is written to the store.
void LoadDeviceChoice(Registry& registry, int instance, CommonSettings& settings);
bool SaveDeviceChoice(Registry& registry, int instance, const CommonSettings& settings);

}  // namespace zv
