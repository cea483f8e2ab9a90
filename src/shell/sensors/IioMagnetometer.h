#pragma once

#include "platform/location/MagnetometerSource.h"

#include <memory>
#include <string>

namespace quillet {

// A Linux Industrial I/O magnetometer read from sysfs: in_magn_{x,y,z}_raw, with the channel's
// (or the shared) scale and offset, in gauss, reported in microtesla.
class IioMagnetometer final : public MagnetometerSource {
public:
    // Finds the first device with magnetometer channels under `sysfsRoot` (normally
    // /sys/bus/iio/devices) whose name matches `name` (any name when empty). Null when none.
    static std::unique_ptr<IioMagnetometer>
    find(const std::string& name, const std::string& sysfsRoot = "/sys/bus/iio/devices");

    std::optional<FieldSample> sample(MonotonicTime time) override;
    std::string description() const override { return "iio:" + name_; }
    const std::string& devicePath() const { return path_; }

private:
    IioMagnetometer(std::string path, std::string name)
        : path_(std::move(path)), name_(std::move(name)) {}
    std::optional<double> readAxis(char axis) const;

    std::string path_;
    std::string name_;
};

} // namespace quillet
