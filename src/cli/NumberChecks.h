#pragma once

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kestrova::cli {

// Checks for number options whose refusal says what the option wants ("--gpib: "abc" must be
// a whole number from 0 to 30") instead of CLI11's range with its floating-point bounds.

// A decimal whole number within [low, high].
inline CLI::Validator wholeNumberFrom(long long low, long long high) {
    return CLI::Validator(
        [low, high](std::string& text) {
            errno = 0;
            char* end = nullptr;
            const long long value = std::strtoll(text.c_str(), &end, 10);
            const bool number = !text.empty() && end == text.c_str() + text.size() && errno == 0;
            if (number && value >= low && value <= high) return std::string();
            return "\"" + text + "\" must be a whole number from " + std::to_string(low) + " to " +
                   std::to_string(high);
        },
        "", "WHOLE NUMBER");
}

// A whole number of at least `low`.
inline CLI::Validator wholeNumberFrom(long long low) {
    return CLI::Validator(
        [low](std::string& text) {
            errno = 0;
            char* end = nullptr;
            const long long value = std::strtoll(text.c_str(), &end, 10);
            const bool number = !text.empty() && end == text.c_str() + text.size() && errno == 0;
            if (number && value >= low) return std::string();
            return "\"" + text + "\" must be a whole number of at least " + std::to_string(low);
        },
        "", "WHOLE NUMBER");
}

// A number of seconds (decimals allowed) within [low, high].
inline CLI::Validator secondsFrom(double low, double high) {
    return CLI::Validator(
        [low, high](std::string& text) {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            const bool number =
                !text.empty() && end == text.c_str() + text.size() && std::isfinite(value);
            if (number && value >= low && value <= high) return std::string();
            auto shown = [](double bound) {
                std::string out = std::to_string(bound);
                out.erase(out.find_last_not_of('0') + 1);
                if (out.back() == '.') out.pop_back();
                return out;
            };
            return "\"" + text + "\" must be a number of seconds from " + shown(low) + " to " +
                   shown(high);
        },
        "", "SECONDS");
}

}  // namespace kestrova::cli
