#include "shell/sensors/ReplaySource.h"

#include "platform/foundation/FileManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quillet {

namespace {
bool parseNumber(std::string_view text, double& out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    if (text.empty()) return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size() && std::isfinite(out);
}

std::vector<std::string_view> splitCommas(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = line.find(',', start);
        fields.push_back(
            line.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return fields;
}
} // namespace

ReplaySource ReplaySource::fromFile(const std::string& path) {
    Error error;
    auto text = FileManager::readFile(path, &error);
    if (!text) throw ReplayError("cannot read replay file: " + error.localizedDescription());
    return fromText(*text, path);
}

ReplaySource ReplaySource::fromText(const std::string& text, const std::string& name) {
    ReplaySource source;
    source.name_ = name;
    std::string_view rest = text;
    int lineNumber = 0;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        ++lineNumber;
        std::string_view trimmed = line;
        while (!trimmed.empty() && (trimmed.back() == '\r' || trimmed.back() == ' '))
            trimmed.remove_suffix(1);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        auto fields = splitCommas(trimmed);
        double v[4];
        bool ok = fields.size() == 4;
        for (std::size_t i = 0; ok && i < 4; ++i)
            ok = parseNumber(fields[i], v[i]);
        if (!ok) {
            if (source.rows_.empty() && lineNumber == 1 &&
                trimmed.find_first_of("0123456789") == std::string_view::npos)
                continue; // column names
            throw ReplayError(name + ":" + std::to_string(lineNumber) +
                              ": expected \"t,x,y,z\" with four numbers, got \"" +
                              std::string(trimmed.substr(0, 60)) + "\"");
        }
        if (!source.rows_.empty() && v[0] < source.rows_.back().t) {
            throw ReplayError(name + ":" + std::to_string(lineNumber) + ": time goes backwards (" +
                              std::string(fields[0]) + ")");
        }
        source.rows_.push_back({v[0], {v[1], v[2], v[3]}});
    }
    if (source.rows_.empty()) throw ReplayError(name + ": no samples in replay file");
    const auto& rows = source.rows_;
    double step = rows.size() >= 2 ? rows.back().t - rows[rows.size() - 2].t : 0;
    source.period_ = rows.back().t - rows.front().t + step;
    return source;
}

std::optional<FieldSample> ReplaySource::sample(double time) {
    if (start_ < 0) start_ = time;
    double elapsed = time - start_;
    if (period_ <= 0) return rows_.front().field;
    double within = rows_.front().t + std::fmod(elapsed, period_);
    // The last row at or before `within`.
    auto it = std::upper_bound(rows_.begin(), rows_.end(), within,
                               [](double t, const Row& r) { return t < r.t; });
    if (it != rows_.begin()) --it;
    return it->field;
}

} // namespace quillet
