#pragma once

#include "platform/location/MagnetometerSource.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace quillet {

// Thrown when a trace cannot be read; the message names the file and, for a bad line, its
// number.
class ReplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Plays back a recorded trace of CSV lines "t,x,y,z" (seconds, µT), looping. A first line of
// column names, blank lines and lines starting with '#' are skipped.
class ReplaySource final : public MagnetometerSource {
public:
    static ReplaySource fromFile(const std::string& path);
    static ReplaySource fromText(const std::string& text, const std::string& name);

    std::optional<FieldSample> sample(double time) override;
    std::string description() const override { return "replay:" + name_; }

    struct Row {
        double t;
        FieldSample field;
    };
    const std::vector<Row>& rows() const { return rows_; }
    // Length of one loop: the last time plus one step (the trace's last spacing).
    double period() const { return period_; }

private:
    std::string name_;
    std::vector<Row> rows_;
    double period_ = 0;
    double start_ = -1;
};

} // namespace quillet
