#include "platform/sensors/EllipsoidFit.h"

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>

#include <cmath>
#include <cstdio>

namespace quillet {

namespace {
using Eigen::Matrix3d;
using Eigen::Vector3d;
using Vector10 = Eigen::Matrix<double, 10, 1>;
using Matrix10 = Eigen::Matrix<double, 10, 10>;

// Below this, an eigenvalue of the normalised scatter matrix counts as zero: a second surface
// fits the samples as exactly as the first.
constexpr double kDegenerate = 1e-12;

std::string format(const char* pattern, double a, double b) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

void refuse(EllipsoidFit& fit, FitRefusal refusal, std::string reason) {
    fit.refusal = refusal;
    fit.reason = std::move(reason);
}

// The middle of the readings' range on each axis: a first guess at the ellipsoid's centre
// that needs no fit.
Vector3d midrange(std::span<const Vector3d> readings) {
    Vector3d low = readings[0], high = readings[0];
    for (const Vector3d& m : readings) {
        low = low.cwiseMin(m);
        high = high.cwiseMax(m);
    }
    return (low + high) / 2;
}

SphereCoverage coverageAround(std::span<const Vector3d> readings, const Vector3d& centre,
                              double minimumDistance) {
    SphereCoverage coverage;
    for (const Vector3d& m : readings) {
        if ((m - centre).norm() >= minimumDistance) coverage.add(m - centre);
    }
    return coverage;
}

bool checkCoverage(EllipsoidFit& fit, const EllipsoidFitOptions& options) {
    fit.quality.coverage = fit.coverage.fraction();
    if (fit.quality.coverage >= options.minimumCoverage) return true;
    refuse(fit, FitRefusal::PoorCoverage,
           format("Poor coverage: the device was turned through %.0f%% of the directions; "
                  "turn it through at least %.0f%%.",
                  100 * fit.quality.coverage, 100 * options.minimumCoverage));
    return false;
}

// The quadric x·A·x + 2·u·x + c = 0 through normalised readings, as the 10 coefficients
// (A00, A11, A22, A12, A02, A01, u0, u1, u2, c) of unit length that minimise the sum of the
// squared algebraic distances: the eigenvector of the scatter matrix's smallest eigenvalue.
// Empty when a second, independent quadric fits as well (the samples lie in a plane or on a
// line, which many quadrics pass through).
std::optional<Vector10> fitQuadric(std::span<const Vector3d> points) {
    Matrix10 scatter = Matrix10::Zero();
    for (const Vector3d& p : points) {
        double x = p.x(), y = p.y(), z = p.z();
        Vector10 row;
        row << x * x, y * y, z * z, 2 * y * z, 2 * x * z, 2 * x * y, 2 * x, 2 * y, 2 * z, 1;
        scatter.selfadjointView<Eigen::Lower>().rankUpdate(row);
    }
    // The solver reads only the lower triangle, the one rankUpdate fills.
    Eigen::SelfAdjointEigenSolver<Matrix10> solver(scatter);
    if (solver.info() != Eigen::Success) return std::nullopt;
    const auto& values = solver.eigenvalues(); // ascending
    if (!(values[1] > kDegenerate * values[9])) return std::nullopt;
    return Vector10(solver.eigenvectors().col(0));
}

// The ellipsoid (x − centre)·shape·(x − centre) = 1 of a quadric's coefficients; empty when
// the quadric is no real ellipsoid.
struct Ellipsoid {
    Vector3d centre;
    Matrix3d shape; // symmetric positive definite
};
std::optional<Ellipsoid> ellipsoidOf(Vector10 v) {
    Matrix3d a;
    a << v[0], v[5], v[4], v[5], v[1], v[3], v[4], v[3], v[2];
    // The coefficients' sign is arbitrary: make A's trace positive, then A must be positive
    // definite for an ellipsoid.
    if (a.trace() < 0) {
        v = -v;
        a = -a;
    }
    Eigen::LDLT<Matrix3d> ldlt(a);
    if (ldlt.info() != Eigen::Success || !ldlt.isPositive() || !(ldlt.vectorD().minCoeff() > 0))
        return std::nullopt;
    Vector3d u(v[6], v[7], v[8]);
    Ellipsoid e;
    e.centre = -ldlt.solve(u);
    // (x − centre)·A·(x − centre) = centre·A·centre − c, which must be positive for a real
    // ellipsoid (zero: a point; negative: no point at all).
    double k = e.centre.dot(a * e.centre) - v[9];
    if (!(k > 0) || !e.centre.allFinite()) return std::nullopt;
    e.shape = a / k;
    return e;
}

// An ellipsoid, or why there is none: Degenerate or NotEllipsoid.
struct ShapeFit {
    std::optional<Ellipsoid> ellipsoid;
    FitRefusal refusal = FitRefusal::None;
};

// Fits in coordinates centred on the readings' mean and scaled to unit RMS radius, so that the
// ten coefficients are of one size and the scatter matrix is well conditioned whatever the
// offset and field. Answers the ellipsoid in the readings' own units.
ShapeFit fitEllipsoidShape(std::span<const Vector3d> readings) {
    Vector3d mean = Vector3d::Zero();
    for (const Vector3d& m : readings)
        mean += m;
    mean /= double(readings.size());
    double squares = 0;
    for (const Vector3d& m : readings)
        squares += (m - mean).squaredNorm();
    double scale = std::sqrt(squares / double(readings.size()));
    if (!(scale > 0)) return {std::nullopt, FitRefusal::Degenerate};
    std::vector<Vector3d> normalised;
    normalised.reserve(readings.size());
    for (const Vector3d& m : readings)
        normalised.push_back((m - mean) / scale);

    std::optional<Vector10> quadric = fitQuadric(normalised);
    if (!quadric) return {std::nullopt, FitRefusal::Degenerate};
    std::optional<Ellipsoid> e = ellipsoidOf(*quadric);
    if (!e) return {std::nullopt, FitRefusal::NotEllipsoid};
    // x = (m − mean)/scale: (m − o)·(shape/scale²)·(m − o) = 1 with o = mean + scale·centre.
    e->centre = mean + scale * e->centre;
    e->shape /= scale * scale;
    return {e, FitRefusal::None};
}

// The symmetric square root of a symmetric positive-definite matrix, and its eigenvalues.
Matrix3d squareRoot(const Matrix3d& m, Vector3d& eigenvalues) {
    Eigen::SelfAdjointEigenSolver<Matrix3d> solver(m);
    eigenvalues = solver.eigenvalues();
    const Matrix3d& v = solver.eigenvectors();
    Matrix3d root = v * eigenvalues.cwiseSqrt().asDiagonal() * v.transpose();
    return (root + root.transpose()) / 2;
}
} // namespace

EllipsoidFit fitEllipsoid(std::span<const Vector3d> readings, const EllipsoidFitOptions& options) {
    if (options.fieldStrength &&
        !(*options.fieldStrength > 0 && std::isfinite(*options.fieldStrength)))
        throw InternalInconsistencyException("fitEllipsoid: the field strength must be positive");
    EllipsoidFit fit;
    fit.quality.sampleCount = readings.size();
    for (const Vector3d& m : readings) {
        if (!m.allFinite()) {
            refuse(fit, FitRefusal::NonFiniteSample, "A reading is not a finite number.");
            return fit;
        }
    }
    // Nine coefficients need nine readings at the very least; the options ask for more.
    std::size_t minimum = std::max<std::size_t>(options.minimumSamples, 9);
    if (readings.size() < minimum) {
        refuse(fit, FitRefusal::TooFewSamples,
               format("Too few readings: %.0f of at least %.0f.", double(readings.size()),
                      double(minimum)));
        return fit;
    }
    // Readings from too few directions are refused before the fit, whose surface through
    // them would mean nothing.
    fit.coverage = coverageAround(readings, midrange(readings), options.minimumFieldStrength / 2);
    if (!checkCoverage(fit, options)) return fit;

    ShapeFit shape = fitEllipsoidShape(readings);
    if (shape.refusal == FitRefusal::Degenerate) {
        refuse(fit, FitRefusal::Degenerate,
               "The readings do not determine an ellipsoid: they lie in a plane or on a line.");
        return fit;
    }
    if (shape.refusal == FitRefusal::NotEllipsoid) {
        refuse(fit, FitRefusal::NotEllipsoid,
               "The readings do not lie on an ellipsoid: the field changed while the device "
               "turned, or a magnet was near.");
        return fit;
    }
    const Ellipsoid& ellipsoid = *shape.ellipsoid;

    // The shape's eigenvalues are 1/a² for the semi-axes a; C = B·shape^½ maps the ellipsoid
    // onto the sphere of radius B.
    Vector3d eigenvalues;
    Matrix3d root = squareRoot(ellipsoid.shape, eigenvalues);
    double axisRatio = std::sqrt(eigenvalues[2] / eigenvalues[0]);
    double field = options.fieldStrength ? *options.fieldStrength
                                         : 1 / std::cbrt(std::sqrt(eigenvalues.prod()));
    Matrix3d matrix = field * root;

    fit.quality.fieldStrength = field;
    fit.coverage = SphereCoverage();
    double squares = 0;
    for (const Vector3d& m : readings) {
        Vector3d corrected = matrix * (m - ellipsoid.centre);
        fit.coverage.add(corrected);
        double r = corrected.norm() - field;
        squares += r * r;
    }
    fit.quality.residual = std::sqrt(squares / double(readings.size()));

    if (!checkCoverage(fit, options)) return fit;
    if (!(field >= options.minimumFieldStrength)) {
        refuse(fit, FitRefusal::FieldTooWeak,
               format("The field is too weak to calibrate in: %.1f µT, less than %.1f µT.", field,
                      options.minimumFieldStrength));
        return fit;
    }
    if (!(axisRatio <= options.maximumAxisRatio)) {
        refuse(fit, FitRefusal::ImplausibleShape,
               format("The fitted ellipsoid is %.2f times longer than wide, more than %.2f: "
                      "turn the device through more directions.",
                      axisRatio, options.maximumAxisRatio));
        return fit;
    }
    if (!(fit.quality.residual <= options.maximumResidual * field)) {
        refuse(fit, FitRefusal::ResidualTooLarge,
               format("The corrected readings still vary by %.2f µT (RMS), more than %.2f µT: "
                      "keep away from magnets and steel and turn the device again.",
                      fit.quality.residual, options.maximumResidual * field));
        return fit;
    }
    auto correction = MagnetometerCorrection::make(ellipsoid.centre, matrix, fit.quality);
    if (correction)
        fit.correction = std::move(*correction);
    else
        refuse(fit, FitRefusal::ImplausibleShape, correction.error().message());
    return fit;
}

} // namespace quillet
