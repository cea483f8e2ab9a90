/*
 * Reads the meter's preferences from the standard defaults. finiteFloat rejects stored floats the
 * app cannot use. Mirrors::read gathers every preference at once and raises the interval to at
 * least the slider's minimum.
 */
#include "app/Preferences.h"

#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillet::prefs {

float finiteFloat(const char* key, float fallback) {
    auto stored = UserDefaults::standardUserDefaults().objectForKey(key);
    // A missing key is treated the same as a value that is not a number.
    if (!stored || !stored->isNumber()) return fallback;
    double value = stored->asDouble();
    // Checked in double: narrowing a double beyond a float's range is not defined.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return fallback;
    return static_cast<float>(value);
}

Mirrors Mirrors::read() {
    auto& defaults = UserDefaults::standardUserDefaults();
    Mirrors m;
    m.sleepModeBOOL = defaults.boolForKey(kSleepModeIs);
    m.calibrationISBool = defaults.boolForKey(kCalibrationIs);
    m.thresholdIsBOOL = defaults.boolForKey(kThreshholdIs);
    m.alarmState = defaults.boolForKey(kAlarmIsOn);
    m.autoReadIs = defaults.boolForKey(kReadAutoIs);
    m.calibrationOffSet = finiteFloat(kCalibraionOffSet, kDefaultCalibraionOffSet);
    m.threshhold = finiteFloat(kOffSetForThreshhold, kDefaultOffSetForThreshhold);
    m.interval =
        std::max(finiteFloat(kReadingInterval, kDefaultReadingInterval), kShortestReadingInterval);
    return m;
}

} // namespace quillet::prefs
