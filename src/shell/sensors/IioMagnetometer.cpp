/*
 * Finds an IIO magnetometer directory in sysfs and reads it. find picks the device, and each
 * sample reads the raw, scale and offset text files of all three axes afresh and converts gauss to
 * microtesla.
 */
#include "shell/sensors/IioMagnetometer.h"

#include "platform/foundation/FileManager.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace quillet {

namespace {
constexpr double kMicroteslaPerGauss = 100.0;

// Fails only when the file is missing or no number starts the text. Trailing text such as a
// newline is ignored.
std::optional<double> readNumber(const std::string& path) {
    auto text = FileManager::readFile(path);
    if (!text) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(text->c_str(), &end);
    if (end == text->c_str()) return std::nullopt;
    return v;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}
} // namespace

std::unique_ptr<IioMagnetometer> IioMagnetometer::find(const std::string& name,
                                                       const std::string& sysfsRoot) {
    std::error_code ec;
    std::vector<std::string> devices;
    // Errors are captured in ec, so a missing root simply yields no devices and a null result.
    for (const auto& entry : std::filesystem::directory_iterator(sysfsRoot, ec))
        devices.push_back(entry.path().string());
    // Sorting makes "first" follow path order, not the directory's listing order.
    std::sort(devices.begin(), devices.end());
    for (const auto& path : devices) {
        if (!FileManager::fileExists(path + "/in_magn_x_raw")) continue;
        // A missing name file counts as the empty name. That name matches only when `name` is
        // empty, because any name is accepted then.
        std::string deviceName = trimmed(FileManager::readFile(path + "/name").value_or(""));
        if (!name.empty() && deviceName != name) continue;
        return std::unique_ptr<IioMagnetometer>(new IioMagnetometer(path, deviceName));
    }
    return nullptr;
}

std::optional<double> IioMagnetometer::readAxis(char axis) const {
    std::string channel = path_ + "/in_magn_" + axis;
    auto raw = readNumber(channel + "_raw");
    if (!raw) return std::nullopt;
    auto scale = readNumber(channel + "_scale");
    if (!scale) scale = readNumber(path_ + "/in_magn_scale");
    auto offset = readNumber(channel + "_offset");
    if (!offset) offset = readNumber(path_ + "/in_magn_offset");
    // Each axis's own scale and offset are preferred over the shared ones, which are preferred
    // over 1 and 0. For example, raw 500, offset 0 and scale 0.001 gauss give 0.5 gauss, which is
    // 50 µT.
    return (*raw + offset.value_or(0)) * scale.value_or(1) * kMicroteslaPerGauss;
}

std::optional<FieldSample> IioMagnetometer::sample(MonotonicTime) {
    auto x = readAxis('x'), y = readAxis('y'), z = readAxis('z');
    // All three axes or nothing; a partial reading is never returned.
    if (!x || !y || !z) return std::nullopt;
    return FieldSample{*x, *y, *z};
}

} // namespace quillet
