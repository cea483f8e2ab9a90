#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <Eigen/Core>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quillet {

inline constexpr const char* kSensorCalibrationErrorDomain = "SensorCalibrationErrorDomain";
enum SensorCalibrationError : std::int64_t {
    // A stored correction lacks a field or has one of the wrong kind.
    SensorCalibrationErrorMalformed = 1,
    // A correction whose numbers cannot be used: not finite, out of range, a matrix that is not
    // symmetric or is singular.
    SensorCalibrationErrorUnusable = 2,
};

// How good a calibration was when it was made, kept with it so that it can be shown.
struct CalibrationQuality {
    std::size_t sampleCount = 0; // samples the fit used
    double coverage = 0;         // fraction of the sphere's directions they covered (0–1)
    double fieldStrength = 0;    // µT: the magnitude every corrected reading should have
    double residual = 0;         // µT: RMS of the corrected magnitudes about fieldStrength

    friend bool operator==(const CalibrationQuality&, const CalibrationQuality&) = default;
};

// The hard- and soft-iron correction of one magnetometer: a reading m is corrected to
//   C·(m − offset)
// where C is a symmetric positive-definite matrix that maps the ellipsoid the distorted
// sensor traces back onto a sphere. The default is the identity (no correction). A value; every
// instance holds a usable correction (finite, symmetric, every gain between 0.1 and 10), so
// applying one never makes a non-finite reading from a finite one.
class MagnetometerCorrection {
public:
    MagnetometerCorrection() = default;

    // A correction from its parts, or an error of kSensorCalibrationErrorDomain when they are
    // not usable (see SensorCalibrationErrorUnusable).
    static Expected<MagnetometerCorrection> make(const Eigen::Vector3d& offset,
                                                 const Eigen::Matrix3d& matrix,
                                                 const CalibrationQuality& quality = {});

    Eigen::Vector3d apply(const Eigen::Vector3d& reading) const {
        return matrix_ * (reading - offset_);
    }

    const Eigen::Vector3d& offset() const { return offset_; }
    const Eigen::Matrix3d& matrix() const { return matrix_; }
    const CalibrationQuality& quality() const { return quality_; }
    bool isIdentity() const { return offset_.isZero(0) && matrix_.isIdentity(0); }

    // The stored form, a dictionary a property list can hold:
    //   offset: [x, y, z] (µT)   matrix: [[row 0], [row 1], [row 2]]
    //   fieldStrength, residual (µT), coverage (0–1), sampleCount (integer)
    Value toValue() const;
    // Reads a stored form back, checking it as make() does; an error
    // (SensorCalibrationErrorMalformed or SensorCalibrationErrorUnusable, the message naming
    // the field) for anything else.
    static Expected<MagnetometerCorrection> fromValue(const Value& value);

    friend bool operator==(const MagnetometerCorrection& a, const MagnetometerCorrection& b) {
        return a.offset_ == b.offset_ && a.matrix_ == b.matrix_ && a.quality_ == b.quality_;
    }

private:
    Eigen::Vector3d offset_ = Eigen::Vector3d::Zero();
    Eigen::Matrix3d matrix_ = Eigen::Matrix3d::Identity();
    CalibrationQuality quality_;
};

} // namespace quillet
