/*
 * Validates, stores and serialises a magnetometer correction: an offset, a 3×3 matrix and the
 * fit's quality figures. make checks the parts, then the quality, and stores a symmetrised matrix.
 * toValue writes a dictionary, and fromValue reads that layout back and hands it to make, so a
 * stored correction passes the same checks as a fitted one.
 */
#include "platform/sensors/MagnetometerCorrection.h"

#include <Eigen/Eigenvalues>

#include <cmath>
#include <string>

namespace quillet {

namespace {
// The most a magnetometer reports (±10 T); an offset beyond it is no sensor's.
constexpr double kLargestOffset = 1e7;
// A soft-iron correction stretches or shrinks an axis by far less than this; beyond it the
// matrix is as good as singular.
constexpr double kSmallestGain = 0.1;
constexpr double kLargestGain = 10;

// The two helpers differ in code and prefix: unusable is for values out of range, malformed is for
// a wrong stored layout.
Error unusable(const std::string& message) {
    return Error::make(kSensorCalibrationErrorDomain, SensorCalibrationErrorUnusable,
                       "Unusable magnetometer correction: " + message);
}

Error malformed(const std::string& message) {
    return Error::make(kSensorCalibrationErrorDomain, SensorCalibrationErrorMalformed,
                       "Malformed magnetometer correction: " + message);
}

Expected<void> checkQuality(const CalibrationQuality& q) {
    // Each test is written negated so that NaN, for which every comparison is false, fails it.
    if (!(q.coverage >= 0 && q.coverage <= 1)) return unusable("coverage is not between 0 and 1");
    if (!(q.fieldStrength >= 0 && std::isfinite(q.fieldStrength)))
        return unusable("field strength is not a finite, non-negative number");
    if (!(q.residual >= 0 && std::isfinite(q.residual)))
        return unusable("residual is not a finite, non-negative number");
    return {};
}

Expected<void> checkParts(const Eigen::Vector3d& offset, const Eigen::Matrix3d& matrix) {
    if (!offset.allFinite() || offset.cwiseAbs().maxCoeff() > kLargestOffset)
        return unusable("the offset is not finite or beyond ±10 T");
    if (!matrix.allFinite()) return unusable("the matrix is not finite");
    // Relative tolerance 1e-9: a matrix symmetric up to rounding passes, and make then makes it
    // exactly symmetric.
    if (!matrix.isApprox(matrix.transpose(), 1e-9)) return unusable("the matrix is not symmetric");
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(matrix, Eigen::EigenvaluesOnly);
    const Eigen::Vector3d& gains = solver.eigenvalues(); // ascending
    // The eigenvalues are the gains along the matrix's principal axes. A zero or negative one
    // fails the lower bound, so a singular or reflecting matrix is refused, as are gains from 0.05
    // to 1.2.
    if (!(gains[0] >= kSmallestGain && gains[2] <= kLargestGain))
        return unusable("the matrix is singular or out of range (gains " +
                        std::to_string(gains[0]) + " to " + std::to_string(gains[2]) + ")");
    return {};
}

Expected<double> readNumber(const Dictionary& d, const char* key) {
    const Value* v = d.find(key);
    if (!v || !v->isNumber())
        return malformed(std::string("\"") + key + "\" is missing or not a number");
    return v->asDouble();
}

// An array of `n` numbers.
bool readNumbers(const Value* v, std::size_t n, double* out) {
    // The array must have exactly n elements; on a non-number element, out may already hold
    // earlier values, which callers discard.
    if (!v || !v->isArray() || v->asArray().size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const Value& e = v->asArray()[i];
        if (!e.isNumber()) return false;
        out[i] = e.asDouble();
    }
    return true;
}
} // namespace

Expected<MagnetometerCorrection> MagnetometerCorrection::make(const Eigen::Vector3d& offset,
                                                              const Eigen::Matrix3d& matrix,
                                                              const CalibrationQuality& quality) {
    // Parts are checked before quality, so a correction bad in both reports the part error.
    if (auto parts = checkParts(offset, matrix); !parts) return parts.error();
    if (auto checked = checkQuality(quality); !checked) return checked.error();
    MagnetometerCorrection c;
    c.offset_ = offset;
    // Exactly symmetric, so that what is stored and read back is the same matrix.
    c.matrix_ = (matrix + matrix.transpose()) / 2;
    c.quality_ = quality;
    return c;
}

Value MagnetometerCorrection::toValue() const {
    Array offset{offset_[0], offset_[1], offset_[2]};
    Array rows;
    for (int i = 0; i < 3; ++i)
        rows.push_back(Array{matrix_(i, 0), matrix_(i, 1), matrix_(i, 2)});
    return Dictionary{
        {"offset", std::move(offset)},
        {"matrix", std::move(rows)},
        {"fieldStrength", quality_.fieldStrength},
        {"residual", quality_.residual},
        {"coverage", quality_.coverage},
        {"sampleCount", static_cast<std::uint64_t>(quality_.sampleCount)},
    };
}

Expected<MagnetometerCorrection> MagnetometerCorrection::fromValue(const Value& value) {
    if (!value.isDictionary()) return malformed("not a dictionary");
    const Dictionary& d = value.asDictionary();
    Eigen::Vector3d offset;
    if (!readNumbers(d.find("offset"), 3, offset.data()))
        return malformed("\"offset\" is not an array of 3 numbers");
    Eigen::Matrix3d matrix;
    const Value* rows = d.find("matrix");
    bool rowsRead = rows && rows->isArray() && rows->asArray().size() == 3;
    // The loop stops at the first bad row; the partly filled matrix is then never used.
    for (int i = 0; rowsRead && i < 3; ++i) {
        double row[3];
        rowsRead = readNumbers(&rows->asArray()[i], 3, row);
        for (int j = 0; rowsRead && j < 3; ++j)
            matrix(i, j) = row[j];
    }
    if (!rowsRead) return malformed("\"matrix\" is not 3 rows of 3 numbers");
    CalibrationQuality quality;
    const std::pair<const char*, double*> numbers[] = {
        {"fieldStrength", &quality.fieldStrength},
        {"residual", &quality.residual},
        {"coverage", &quality.coverage},
    };
    // Keys are read in table order, and the error returned is for the first missing or non-numeric
    // one.
    for (const auto& [key, out] : numbers) {
        Expected<double> number = readNumber(d, key);
        if (!number) return number.error();
        *out = *number;
    }
    Expected<double> sampleCount = readNumber(d, "sampleCount");
    if (!sampleCount) return sampleCount.error();
    // Checked before the cast, since converting NaN or an out-of-range double to size_t is
    // undefined. A fraction is truncated: 12.7 gives 12.
    if (!(*sampleCount >= 0 && *sampleCount <= 1e15))
        return unusable("the sample count is out of range");
    quality.sampleCount = static_cast<std::size_t>(*sampleCount);
    // Going through make re-validates everything read and symmetrises the matrix again.
    return make(offset, matrix, quality);
}

} // namespace quillet
