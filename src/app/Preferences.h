#pragma once

namespace quillet::prefs {

// Keys of the meter's preferences in the defaults store.
inline constexpr const char* kSleepModeIs = "SleepModeIs";
inline constexpr const char* kCalibrationIs = "calibrationIs";
inline constexpr const char* kThreshholdIs = "threshholdIs";
inline constexpr const char* kReadAutoIs = "readAutoIs";
inline constexpr const char* kAlarmIsOn = "alarmIsOn";
inline constexpr const char* kCalibraionOffSet = "calibraionOffSet";
inline constexpr const char* kOffSetForThreshhold = "offSetForThreshhold";
inline constexpr const char* kReadingInterval = "readingInterval";
inline constexpr const char* kRateTheAppPlease = "rateTheAppPlease";
inline constexpr const char* kDidRateIt = "didRateIt";

} // namespace quillet::prefs
