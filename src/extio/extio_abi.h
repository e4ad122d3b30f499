#pragma once

// The calling interface of hardware driver plugins ("ExtIO_*.so"): the names a driver
// exports with C linkage and their signatures, as both sides of the boundary see them.
// Frequencies are in Hz; `long` is 64-bit on the platforms we build for.

extern "C" {

// The driver calls this from its own thread. count >= 0: a data block of `count`
// complex samples at `data` in the driver's sample type; count < 0: a status notice
// with the code in `status` (data unused). iqOffset is the driver's DC offset in its
// own sample units.
typedef int (*ExtIoCallback)(int count, int status, float iqOffset, void* data);

typedef bool (*ExtIoInitHw)(char* name, char* model, int& type);
typedef bool (*ExtIoOpenHw)();
typedef void (*ExtIoCloseHw)();
typedef int (*ExtIoStartHw)(long freq);  // complex samples per callback; < 1: failed
typedef void (*ExtIoStopHw)();
typedef void (*ExtIoSetCallback)(ExtIoCallback callback);
typedef int (*ExtIoSetHwLo)(long freq);
typedef int (*ExtIoGetStatus)();
typedef long (*ExtIoGetHwLo)();
typedef long (*ExtIoGetHwSr)();
typedef void (*ExtIoRawDataReady)(long rate, int* i, int* q, int count);
typedef void (*ExtIoShowGui)();
typedef void (*ExtIoHideGui)();
typedef void (*ExtIoTuneChanged)(long freq);
typedef long (*ExtIoGetTune)();
typedef void (*ExtIoModeChanged)(char mode);
typedef char (*ExtIoGetMode)();
typedef void (*ExtIoIfLimitsChanged)(long low, long high);
typedef void (*ExtIoFiltersChanged)(int loCut, int hiCut, int pitch);
typedef void (*ExtIoGetFilters)(int& loCut, int& hiCut, int& pitch);
typedef int (*ExtIoGetSettingFn)(int index, char* description, char* value);
typedef void (*ExtIoSetSettingFn)(int index, const char* value);

}  // extern "C"

namespace zv::extio {

// Sizes of the name and model buffers InitHW fills.
inline constexpr int kNameBytes = 128;

// Sample types a driver reports from InitHW.
inline constexpr int kTypeSdr14 = 1;      // 16-bit pairs, with connection notices
inline constexpr int kTypeSoundCard16 = 2;  // tunes only; samples through the sound card
inline constexpr int kTypeInt16 = 3;      // 16-bit pairs
inline constexpr int kTypeSoundCard24 = 4;  // tunes only
inline constexpr int kTypeInt24 = 5;      // packed 24-bit pairs (6 bytes)
inline constexpr int kTypeInt32 = 6;      // 32-bit integer pairs
inline constexpr int kTypeFloat32 = 7;    // 32-bit float pairs, full scale ±1

// Status notices (count < 0).
inline constexpr int kStatusSampleRateChanged = 100;
inline constexpr int kStatusLoChanged = 101;
inline constexpr int kStatusLockLo = 102;
inline constexpr int kStatusUnlockLo = 103;
inline constexpr int kStatusTuneChanged = 105;
inline constexpr int kStatusModeChanged = 106;
inline constexpr int kStatusStart = 107;
inline constexpr int kStatusStop = 108;
inline constexpr int kStatusFiltersChanged = 109;

}  // namespace zv::extio
