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

// The preferences as the screens mirror them, read in one go.
struct Mirrors {
    bool sleepModeBOOL = false;     // "SleepModeIs"
    bool calibrationISBool = false; // "calibrationIs"
    bool thresholdIsBOOL = false;   // "threshholdIs"
    bool alarmState = false;        // "alarmIsOn"
    bool autoReadIs = false;        // "readAutoIs"
    float calibrationOffSet = 0;    // "calibraionOffSet"
    float threshhold = 10;          // "offSetForThreshhold"
    float interval = 10;            // "readingInterval"

    static Mirrors read();
};

} // namespace quillet::prefs
