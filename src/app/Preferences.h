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

// Registered defaults of the float preferences.
inline constexpr float kDefaultOffSetForThreshhold = 10.0f;
inline constexpr float kDefaultReadingInterval = 10.0f;
inline constexpr float kDefaultCalibraionOffSet = 0.0f;
inline constexpr float kDefaultRateTheAppPlease = 0.0f;
// The interval slider's minimum: automatic reading never runs faster.
inline constexpr float kShortestReadingInterval = 1.0f;

// A float preference as the app may use it. A stored value that is not a finite number (a text,
// a NaN or an infinity, a number beyond a float's range; an edited or old preferences file may
// hold any of them) reads as `fallback`.
float finiteFloat(const char* key, float fallback);

// The preferences as the screens mirror them, read in one go, in the ranges the app works with:
// an interval below the slider's minimum counts as that minimum.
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
