#pragma once

#include "platform/sensors/MagnetometerCorrection.h"

#include <Eigen/Core>

#include <cstddef>
#include <span>

namespace quillet {

// How much the corrected magnitude changes as the device turns in a constant field. Readings
// are corrected and binned by direction (SphereGrid cells); each reached cell gives the mean
// magnitude of its readings, so that the sensor's noise averages out instead of counting as a
// change with orientation.
struct MagnitudeSpread {
    double spread = 0;     // µT: the largest cell mean less the smallest (0 below two cells)
    double field = 0;      // µT: the median cell mean, the field the readings agree on
    std::size_t cells = 0; // cells reached

    // A pure function; safe from any thread.
    static MagnitudeSpread measure(std::span<const Eigen::Vector3d> readings,
                                   const MagnetometerCorrection& correction = {});
    // The spread as a fraction of the field (0 when there is no field).
    double relative() const { return field > 0 ? spread / field : 0; }
};

} // namespace quillet
