/*
 * Sorts the difference between a measured and an expected field magnitude into bands and turns it
 * into one sentence for a person. compareWithEarthField checks both inputs, then fills in the
 * difference, the percentage and the band chosen by bandOf. anomalyHint picks the wording from the
 * band and the amount from spoken.
 */
#include "lab/FieldAnomaly.h"

#include <cmath>
#include <cstdio>

namespace quillet {

namespace {
constexpr double kNearLimit = 5;      // µT
constexpr double kFarLimit = 20;      // µT
constexpr double kMagnetLimit = 1000; // µT

// Tests run from the largest positive limit downwards, so each limit lands in the band it opens:
// exactly 20 is FarAbove, exactly -5 is Below, and -4.9 is Near.
AnomalyBand bandOf(double difference) {
    if (difference >= kMagnetLimit) return AnomalyBand::Magnet;
    if (difference >= kFarLimit) return AnomalyBand::FarAbove;
    if (difference >= kNearLimit) return AnomalyBand::Above;
    if (difference <= -kFarLimit) return AnomalyBand::FarBelow;
    if (difference <= -kNearLimit) return AnomalyBand::Below;
    return AnomalyBand::Near;
}

std::string format(const char* pattern, double value) {
    char text[64];
    // Text longer than 63 bytes is cut off by snprintf.
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// An amount of field as a person would say it (see anomalyHint).
std::string spoken(double microtesla) {
    if (microtesla < kMagnetLimit) {
        // For example, 7.4 gives 7 µT, 42 gives 40 µT with step 5, and 347 gives 350 µT with step
        // 10.
        double step = microtesla < 10 ? 1 : microtesla < 100 ? 5 : 10;
        return format("%.0f µT", std::round(microtesla / step) * step);
    }
    double millitesla = microtesla / 1000;
    // For example, 2345 µT is 2.345 mT, floor(log10) is 0, the scale is 0.1, and the result is
    // "2.3 mT". For 9.96 mT the value rounds to 10 and is printed as "10 mT".
    double scale = std::pow(10.0, std::floor(std::log10(millitesla)) - 1);
    double rounded = std::round(millitesla / scale) * scale; // two significant figures
    return format(rounded < 10 ? "%.1f mT" : "%.0f mT", rounded);
}
} // namespace

std::optional<FieldAnomaly> compareWithEarthField(double measured, double expected) {
    // !(expected > 0) refuses zero and negative values, so the percentage below never divides by
    // zero.
    if (!std::isfinite(measured) || !std::isfinite(expected) || !(expected > 0))
        return std::nullopt;
    FieldAnomaly anomaly;
    anomaly.measured = measured;
    anomaly.expected = expected;
    anomaly.difference = measured - expected;
    anomaly.percent = anomaly.difference / expected * 100;
    anomaly.band = bandOf(anomaly.difference);
    return anomaly;
}

std::string anomalyHint(const FieldAnomaly& anomaly) {
    // The absolute difference is used because the sentence says above or below; the Near sentence
    // does not use this amount.
    std::string amount = "about " + spoken(std::fabs(anomaly.difference));
    switch (anomaly.band) {
    case AnomalyBand::Near:
        return "within 5 µT of Earth's field here: nothing magnetic nearby";
    case AnomalyBand::Above:
        return amount + " above Earth's field here: steel or electronics are close by";
    case AnomalyBand::FarAbove:
        return amount + " above Earth's field here: a magnet or steel is near";
    case AnomalyBand::Magnet:
        return amount + " above Earth's field here: a strong magnet is very close";
    case AnomalyBand::Below:
        return amount + " below Earth's field here: steel nearby is bending the field away, or "
                        "the sensor needs calibrating";
    case AnomalyBand::FarBelow:
        return amount + " below Earth's field here: the sensor is shielded or needs calibrating";
    }
    // Only a band value outside the enumeration reaches this line; it gives an empty sentence.
    return {};
}

} // namespace quillet
