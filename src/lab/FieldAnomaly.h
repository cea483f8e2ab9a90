#pragma once

#include <optional>
#include <string>

namespace quillet {

// How far a measured magnitude is from Earth's field at the place, in bands a person can act
// on. The bands are set by the difference in µT, not by the percentage, because what disturbs a
// reading (a magnet, steel, electronics) adds microtesla whatever Earth's field is there:
//   Near       |difference| < 5 µT      sensor noise, calibration and the model's own error
//   Above      5 µT to 20 µT above      steel or electronics close by
//   FarAbove   20 µT to 1000 µT above   a magnet or a large piece of steel
//   Magnet     1000 µT (1 mT) or more   a strong magnet very close
//   Below      5 µT to 20 µT below      steel bending the field away, or an uncalibrated sensor
//   FarBelow   20 µT or more below      the sensor shielded or in need of calibration
// Each lower limit belongs to its band: exactly 5 µT above is Above, exactly 20 µT FarAbove.
enum class AnomalyBand { Near, Above, FarAbove, Magnet, Below, FarBelow };

// A measured magnitude compared with the field the model expects at the same place and date.
struct FieldAnomaly {
    double measured = 0;   // µT
    double expected = 0;   // µT
    double difference = 0; // measured − expected, µT
    double percent = 0;    // difference as a percentage of expected
    AnomalyBand band = AnomalyBand::Near;
};

// nullopt when either magnitude is not a finite number or expected is not above 0.
std::optional<FieldAnomaly> compareWithEarthField(double measuredMicrotesla,
                                                  double expectedMicrotesla);

// One sentence for the lab panel, e.g. "about 40 µT above Earth's field here: a magnet or steel
// is near". Amounts are rounded as a person would say them: to 1 µT below 10 µT, to 5 µT below
// 100 µT, to 10 µT below 1000 µT, then in millitesla to two significant figures.
std::string anomalyHint(const FieldAnomaly& anomaly);

} // namespace quillet
