#include "app/Preferences.h"

#include "platform/foundation/UserDefaults.h"

namespace quillet::prefs {

Mirrors Mirrors::read() {
    auto& defaults = UserDefaults::standardUserDefaults();
    Mirrors m;
    m.sleepModeBOOL = defaults.boolForKey(kSleepModeIs);
    m.calibrationISBool = defaults.boolForKey(kCalibrationIs);
    m.thresholdIsBOOL = defaults.boolForKey(kThreshholdIs);
    m.alarmState = defaults.boolForKey(kAlarmIsOn);
    m.autoReadIs = defaults.boolForKey(kReadAutoIs);
    m.calibrationOffSet = defaults.floatForKey(kCalibraionOffSet);
    m.threshhold = defaults.floatForKey(kOffSetForThreshhold);
    m.interval = defaults.floatForKey(kReadingInterval);
    return m;
}

} // namespace quillet::prefs
