#pragma once

#include "platform/sensors/MagnetometerCorrection.h"
#include "platform/sensors/SphereGrid.h"

#include <Eigen/Core>

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace quillet {

// What a calibration fit needs before it accepts a result.
struct EllipsoidFitOptions {
    // The magnitude of the field the samples were taken in (µT), when it is known (from a field
    // model at the device's position). Without it the corrected sphere has the volume of the
    // fitted ellipsoid: its radius is the geometric mean of the ellipsoid's semi-axes, so the
    // correction neither amplifies nor attenuates the field on the whole. When given it must be
    // a positive number (InternalInconsistencyException otherwise).
    std::optional<double> fieldStrength;
    // The weakest field a calibration is made in (µT). The Earth's field is 22–67 µT at the
    // surface; in a much weaker one the sensor's noise is no longer small beside the field.
    double minimumFieldStrength = 15;
    std::size_t minimumSamples = 50;
    // Fraction of the sphere's directions (SphereGrid cells) the samples must reach.
    double minimumCoverage = 0.5;
    // The largest RMS of the corrected magnitudes about the field, as a fraction of the field.
    double maximumResidual = 0.02;
    // The largest ratio of the ellipsoid's longest to its shortest semi-axis: soft iron and
    // axis gains stretch a phone's sensor by far less; a longer ellipsoid is a fit to too
    // little of the sphere.
    double maximumAxisRatio = 2.0;
};

// Why a fit was refused.
enum class FitRefusal {
    None,
    TooFewSamples,
    NonFiniteSample,
    PoorCoverage,
    Degenerate,       // the samples do not determine one surface (all in a plane, on a line)
    NotEllipsoid,     // the surface through them is no ellipsoid (a hyperboloid, a paraboloid)
    ImplausibleShape, // an ellipsoid far longer than any sensor's distortion
    FieldTooWeak,
    ResidualTooLarge,
};

// The outcome of a fit: the correction when accepted, else the refusal and its reason; and the
// figures as far as the fit got, for showing progress whether or not it was accepted.
struct EllipsoidFit {
    std::optional<MagnetometerCorrection> correction;
    FitRefusal refusal = FitRefusal::None;
    std::string reason; // one line for the user, empty when accepted
    // sampleCount and coverage are always set; fieldStrength and residual once an ellipsoid
    // has been found. Coverage is measured on the corrected directions once an ellipsoid has
    // been found, and before that around the middle of the readings' range on each axis,
    // counting only readings at least half of minimumFieldStrength from it (so that the noise
    // of a device held still reaches no direction).
    CalibrationQuality quality;
    SphereCoverage coverage; // the cells reached, for drawing the sphere

    bool accepted() const { return correction.has_value(); }
};

// Fits an ellipsoid by least squares to magnetometer readings of one constant field taken in
// many orientations, and makes the correction that maps it back onto a sphere of the field's
// magnitude (hard-iron offset and symmetric soft-iron matrix). Refuses, with a reason, a fit
// that is too poor to use. A pure function; safe from any thread. Under 1 ms for 2,000 readings.
EllipsoidFit fitEllipsoid(std::span<const Eigen::Vector3d> readings,
                          const EllipsoidFitOptions& options = {});

} // namespace quillet
