// Evaluating Earth's field model: GeographicLib's MagneticModel (what EarthFieldModel uses)
// against a direct spherical-harmonic sum of our own written the way the model's report lays it
// out, on the same coefficients and places. Goal: a lab panel or an export evaluates the model
// once per reading shown or exported, so anything well under 50 µs a call is enough; the
// question is whether our own sum would be clearly faster, and as exact.
//
// Each benchmark cycles through the same 360 places (every 10° of latitude from -85 to 85 and
// of longitude, heights 0 to 10 km) in 2026. The direct sum also reports, as a counter, the
// largest difference from GeographicLib's total intensity over those places, in nT.
#include "geomag/EarthFieldModel.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

using namespace quillet;

namespace {

std::vector<GeoPosition> places() {
    std::vector<GeoPosition> out;
    for (int lat = -85; lat <= 85; lat += 10)
        for (int lon = -180; lon < 180; lon += 20)
            out.push_back({double(lat), double(lon), double((lat + lon + 360) % 11) * 1000.0});
    return out;
}

// The peer: the model's sum written out directly. Not at the geographic poles (it divides by
// the cosine of the latitude there).
class DirectSum {
public:
    static constexpr int N = 12;

    // Reads the coefficient file the build writes for GeographicLib (order-major sets of
    // cosine and sine terms: main field, then secular variation).
    explicit DirectSum(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::size_t at = 8; // the file's identifier
        auto read = [&](void* out, std::size_t n) {
            if (at + n > bytes.size()) throw std::runtime_error("short coefficient file " + path);
            std::memcpy(out, bytes.data() + at, n);
            at += n;
        };
        for (auto* set : {&main_, &rate_}) {
            std::int32_t degree[2];
            read(degree, sizeof degree);
            for (int m = 0; m <= N; ++m)
                for (int n = m; n <= N; ++n)
                    read(&set->g[n][m], sizeof(double));
            for (int m = 1; m <= N; ++m)
                for (int n = m; n <= N; ++n)
                    read(&set->h[n][m], sizeof(double));
        }
    }

    // Total intensity in nT at a geodetic place and decimal year.
    double total(const GeoPosition& p, double year) const {
        constexpr double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
        constexpr double radius = 6371200.0, degree = M_PI / 180;
        double lat = p.latitude * degree, lon = p.longitude * degree;
        double sinLat = std::sin(lat), cosLat = std::cos(lat);
        double rc = a / std::sqrt(1 - e2 * sinLat * sinLat);
        double x = (rc + p.altitude) * cosLat, z = (rc * (1 - e2) + p.altitude) * sinLat;
        double r = std::hypot(x, z);
        double latC = std::asin(z / r);
        double s = std::cos(latC), u = std::sin(latC);

        // Schmidt semi-normalised P(n, m)(sin latC) and their derivatives by latC.
        double P[N + 1][N + 1] = {}, dP[N + 1][N + 1] = {};
        P[0][0] = 1;
        for (int m = 0; m <= N; ++m) {
            if (m > 0) {
                double k = m == 1 ? 1.0 : std::sqrt((2.0 * m - 1) / (2.0 * m));
                P[m][m] = k * s * P[m - 1][m - 1];
                dP[m][m] = k * (s * dP[m - 1][m - 1] - u * P[m - 1][m - 1]);
            }
            for (int n = m + 1; n <= N; ++n) {
                double k = std::sqrt(double(n * n - m * m));
                double k2 = n >= 2 ? std::sqrt(double((n - 1) * (n - 1) - m * m)) : 0;
                double p2 = n >= m + 2 ? P[n - 2][m] : 0, dp2 = n >= m + 2 ? dP[n - 2][m] : 0;
                P[n][m] = ((2 * n - 1) * u * P[n - 1][m] - k2 * p2) / k;
                dP[n][m] = ((2 * n - 1) * (u * dP[n - 1][m] + s * P[n - 1][m]) - k2 * dp2) / k;
            }
        }
        double cosM[N + 1], sinM[N + 1];
        for (int m = 0; m <= N; ++m) {
            cosM[m] = std::cos(m * lon);
            sinM[m] = std::sin(m * lon);
        }
        double t = year - 2025.0, X = 0, Y = 0, Z = 0, ratio = radius / r;
        double power = ratio * ratio;
        for (int n = 1; n <= N; ++n) {
            power *= ratio;
            for (int m = 0; m <= n; ++m) {
                double g = main_.g[n][m] + t * rate_.g[n][m];
                double h = main_.h[n][m] + t * rate_.h[n][m];
                double c = g * cosM[m] + h * sinM[m];
                X -= power * c * dP[n][m];
                Y += power * m * (g * sinM[m] - h * cosM[m]) * P[n][m];
                Z -= (n + 1) * power * c * P[n][m];
            }
        }
        Y /= s;
        double d = latC - lat;
        double north = X * std::cos(d) - Z * std::sin(d);
        double down = X * std::sin(d) + Z * std::cos(d);
        return std::sqrt(north * north + Y * Y + down * down);
    }

private:
    struct Set {
        double g[N + 1][N + 1] = {}, h[N + 1][N + 1] = {};
    };
    Set main_, rate_;
};

void BM_GeographicLibMagneticModel(benchmark::State& state) {
    const auto& model = EarthFieldModel::wmm2025();
    auto at = places();
    std::size_t i = 0;
    for (auto _ : state) {
        auto field = model.fieldAtYear(at[i], 2026.95);
        benchmark::DoNotOptimize(field);
        i = (i + 1) % at.size();
    }
}
BENCHMARK(BM_GeographicLibMagneticModel);

void BM_DirectSum(benchmark::State& state) {
    DirectSum sum(EarthFieldModel::defaultDirectory() + "/wmm2025.wmm.cof");
    const auto& model = EarthFieldModel::wmm2025();
    auto at = places();
    double worst = 0;
    for (const auto& p : at)
        worst = std::max(
            worst, std::fabs(sum.total(p, 2026.95) - model.fieldAtYear(p, 2026.95)->total * 1e3));
    std::size_t i = 0;
    for (auto _ : state) {
        double total = sum.total(at[i], 2026.95);
        benchmark::DoNotOptimize(total);
        i = (i + 1) % at.size();
    }
    state.counters["max_diff_nT"] = worst;
}
BENCHMARK(BM_DirectSum);

} // namespace

BENCHMARK_MAIN();
