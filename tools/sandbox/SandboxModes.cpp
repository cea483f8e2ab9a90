/*
 * Parses mode names and their text values into a SandboxModes, one name at a time through set.
 * setFromJSON and setFromFile both end in set, so every source is checked by the same rules and
 * raises the same errors. Each value is parsed before its field is assigned, so a bad value leaves
 * that mode unchanged, while modes set earlier from the same object or file stay set.
 */
#include "sandbox/SandboxModes.h"

#include "sandbox/SandboxProducts.h"
#include "json/BCFCJSONDeserializer.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace quillet::sandbox {

namespace {

SandboxAnswer answerFrom(std::string_view name, std::string_view value) {
    // Only these four exact lowercase words are accepted.
    if (value == "success") return SandboxAnswer::Success;
    if (value == "server-error") return SandboxAnswer::ServerError;
    if (value == "time-out") return SandboxAnswer::TimeOut;
    if (value == "drop") return SandboxAnswer::Drop;
    throw SandboxModeError(std::string(name) +
                           " must be success, server-error, time-out or drop, not \"" +
                           std::string(value) + "\"");
}

Duration secondsFrom(std::string_view name, std::string_view value) {
    double seconds = 0;
    // The whole text must be a decimal number: "2.5" is 2.5 seconds, while "8s", " 8", "inf" and
    // "-1" are refused.
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(seconds) ||
        seconds < 0 || seconds > 3600)
        throw SandboxModeError(std::string(name) + " must be seconds from 0 to 3600, not \"" +
                               std::string(value) + "\"");
    return Duration(seconds);
}

PavoAnswer reportFrom(std::string_view name, std::string_view value) {
    if (auto answer = PavoAnswer::forReport(value)) return *answer;
    throw SandboxModeError(std::string(name) +
                           " must be a status from 200 to 599 (not 3xx), slow or drop, not \"" +
                           std::string(value) + "\"");
}

} // namespace

void SandboxModes::set(std::string_view name, std::string_view value) {
    if (name == "jovex.answer") {
        jovexAnswer = answerFrom(name, value);
    } else if (name == "jovex.delay") {
        jovexDelay = secondsFrom(name, value);
    } else if (name == "ar.answer") {
        arAnswer = answerFrom(name, value);
    } else if (name == "ar.delay") {
        arDelay = secondsFrom(name, value);
    } else if (name == "pavo.session") {
        pavo.session = reportFrom(name, value);
    } else if (name == "pavo.install") {
        pavo.install = reportFrom(name, value);
    } else if (name == "pavo.fetch") {
        // Unlike the reports, fetches also take picture, html and the other ad kinds, hence
        // PavoAnswer::forFetch.
        auto answer = PavoAnswer::forFetch(value);
        if (!answer)
            throw SandboxModeError("pavo.fetch must be picture, html, no-clicks, no-market-id, "
                                   "not-json, slow, drop or a status, not \"" +
                                   std::string(value) + "\"");
        pavo.fetch = *answer;
    } else if (name == "pavo.product") {
        const SandboxProduct* product = findSandboxProduct(value);
        // A value that names a known product takes precedence over the word rotate; anything else
        // is refused with a list of every known product as item identifier (slug).
        if (!product && value != "rotate") {
            std::string known;
            for (const SandboxProduct& p : sandboxProducts())
                known += (known.empty() ? "" : ", ") + std::string(p.itemIdentifier) + " (" +
                         std::string(p.slug) + ")";
            throw SandboxModeError("pavo.product must be rotate or one of " + known + ", not \"" +
                                   std::string(value) + "\"");
        }
        // An empty product makes the ads go through the products in turn, so rotate clears the
        // field.
        pavo.product = product ? std::string(product->itemIdentifier) : std::string();
    } else if (name == "pavo.profile") {
        if (value != "record" && value != "refuse")
            throw SandboxModeError("pavo.profile must be record or refuse, not \"" +
                                   std::string(value) + "\"");
        pavo.profile = value == "refuse" ? ProfileCheck::Refuse : ProfileCheck::Record;
    } else if (name == "pavo.delay") {
        pavo.delay = secondsFrom(name, value);
    } else {
        throw SandboxModeError("unknown sandbox mode \"" + std::string(name) +
                               "\" (jovex.answer, jovex.delay, ar.answer, ar.delay, "
                               "pavo.session, pavo.install, pavo.fetch, pavo.product, "
                               "pavo.profile, pavo.delay)");
    }
}

void SandboxModes::setFromJSON(std::string_view text) {
    auto bytes = std::make_shared<const Bytes>(text.begin(), text.end());
    Error error;
    // Anything but a JSON object, malformed text included, is refused as a whole before any mode
    // is set.
    auto object = BCFCJSONDeserializer::deserializer().deserializeAsDictionaryError(bytes, &error);
    if (!object) throw SandboxModeError("not a JSON object of sandbox modes");
    for (const auto& [name, value] : *object) {
        // Numbers become their decimal text and go through the same parsing as text, so 201 and
        // "201" act alike; booleans, arrays, objects and null are refused.
        if (value.isString()) {
            set(name, value.asString());
        } else if (value.isNumber() && !value.isBool()) {
            set(name, value.asDecimal().toString());
        } else {
            throw SandboxModeError(name + " needs a text or a number");
        }
    }
}

void SandboxModes::setFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // A file that cannot be opened or read is reported with its path.
    if (!in) throw SandboxModeError(path + ": cannot be read");
    try {
        setFromJSON(content.str());
    } catch (const SandboxModeError& e) {
        // Errors from the content get the path put in front, e.g. "modes.json: unknown sandbox
        // mode ..."; exceptions of other types pass through unchanged.
        throw SandboxModeError(path + ": " + e.what());
    }
}

} // namespace quillet::sandbox
