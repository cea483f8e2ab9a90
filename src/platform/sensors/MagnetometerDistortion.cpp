#include "platform/sensors/MagnetometerDistortion.h"

#include <random>

namespace quillet {

MagnetometerDistortion MagnetometerDistortion::seeded(std::uint32_t seed) {
    // mt19937's sequence is fixed by the standard; the library's distributions are not, so
    // the numbers are drawn from its raw output.
    std::mt19937 random(seed);
    auto uniform = [&](double low, double high) {
        return low + (high - low) * (random() / 4294967296.0);
    };
    MagnetometerDistortion d;
    for (int i = 0; i < 3; ++i) {
        double size = uniform(10, 40);
        d.hardIron[i] = random() & 1 ? size : -size;
    }
    for (int i = 0; i < 3; ++i)
        d.softIron(i, i) = uniform(0.8, 1.2);
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 3; ++j)
            d.softIron(i, j) = d.softIron(j, i) = uniform(-0.05, 0.05);
    }
    return d;
}

} // namespace quillet
