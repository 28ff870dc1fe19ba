/*
 * Builds the wizard's status texts: what the engine is waiting for, a plain sentence for a failed
 * VISA call, a one-line summary after success, and the progress figures. plainStatusSentence uses
 * numbersIn to pull integers from the outcome text and kSentences to map symbols and codes to
 * sentences. successSummary and transferFigures share clockText for times, and transferFigures
 * uses rateText for speeds. Each function builds its text from its arguments alone.
 */
#include "wizard/pages/UpdateStatusText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace kestrova::ui {
namespace {

struct StatusSentence {
    const char* name;
    std::int32_t code;
    const char* sentence;
};

// Keeps the bit pattern of the unsigned literal, so the codes come out negative and can be
// compared with the signed numbers found in text.
constexpr std::int32_t code(std::uint32_t value) {
    return static_cast<std::int32_t>(value);
}

// Order matters: the first entry whose symbol or code the text holds gives the sentence.
constexpr StatusSentence kSentences[] = {
    {"VI_ERROR_TMO", code(0xBFFF0015u),
     "The unit did not answer in time: it may be busy, switched off, or no longer connected."},
    {"VI_ERROR_RSRC_NFOUND", code(0xBFFF0011u),
     "Nothing answers at this address: check the name, the cable or network and that the "
     "unit is on."},
    {"VI_ERROR_INV_RSRC_NAME", code(0xBFFF0012u),
     "The address is not a resource name the I/O library understands."},
    {"VI_ERROR_CONN_LOST", code(0xBFFF00A6u), "The connection to the unit was lost."},
    {"VI_ERROR_IO", code(0xBFFF003Eu), "The interface reported an input/output error."},
    {"VI_ERROR_RSRC_BUSY", code(0xBFFF0072u), "The unit is busy with another connection."},
    {"VI_ERROR_RSRC_LOCKED", code(0xBFFF000Fu), "Another program holds a lock on the unit."},
    {"VI_ERROR_ALLOC", code(0xBFFF003Cu), "The computer ran short of memory."},
    {"VI_ERROR_SYSTEM_ERROR", code(0xBFFF0000u), "The I/O library reported a system error."},
};

// The integers the text holds ("VISA error -1073807339", "-1073807339\nI/O library error").
std::vector<long long> numbersIn(const std::string& text) {
    std::vector<long long> numbers;
    for (std::size_t i = 0; i < text.size();) {
        const bool negative = text[i] == '-' && i + 1 < text.size() &&
                              std::isdigit(static_cast<unsigned char>(text[i + 1]));
        if (!negative && !std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        i += negative ? 1 : 0;
        // At most 12 characters, sign included, go to strtoll, so the value always fits a long
        // long. Any further digits are skipped.
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) &&
               i - start < 12) {
            ++i;
        }
        numbers.push_back(std::strtoll(text.substr(start, i - start).c_str(), nullptr, 10));
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    }
    return numbers;
}

std::string clockText(double seconds) {
    const long long whole = std::llround(seconds);
    char text[32];
    // Minutes are not folded into hours: 95.4 s gives "1:35", and 3725 s gives "62:05".
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string rateText(double bytesPerSecond) {
    char text[32];
    // 12300 bytes per second gives "12.3 kB/s", and 2500000 gives "2.5 MB/s".
    if (bytesPerSecond >= 1e6) {
        std::snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.1f kB/s", bytesPerSecond / 1e3);
    }
    return text;
}

}  // namespace

std::string activityText(const platform::Activity& activity) {
    switch (activity.kind) {
        case platform::Activity::Kind::Connecting:
            return "Connecting to " + activity.resource + " (attempt " +
                   std::to_string(activity.attempt) + " of " + std::to_string(activity.limit) +
                   ") ...";
        case platform::Activity::Kind::AwaitingBlock:
            return "Waiting for the unit to answer block " + std::to_string(activity.block) +
                   " ...";
        case platform::Activity::Kind::FinishingUpdate:
            return "Image sent; waiting for the unit to finish the update ...";
    }
    // Reached only for a kind outside the enumerators.
    return {};
}

std::string plainStatusSentence(const std::string& resultText) {
    const std::vector<long long> numbers = numbersIn(resultText);
    for (const StatusSentence& entry : kSentences) {
        const std::string_view name = entry.name;
        const auto at = resultText.find(name);
        // The whole symbol: VI_ERROR_IO must not match inside VI_ERROR_IO_SOMETHING.
        const bool named =
            at != std::string::npos &&
            (at + name.size() == resultText.size() ||
             !(std::isupper(static_cast<unsigned char>(resultText[at + name.size()])) ||
               resultText[at + name.size()] == '_'));
        // The numbers are compared as long long against the signed code, so a matching number
        // anywhere in the text counts.
        const bool numbered =
            std::find(numbers.begin(), numbers.end(), entry.code) != numbers.end();
        if (named || numbered) return entry.sentence;
    }
    return {};
}

std::string successSummary(const UpdateJob& job, std::uint32_t milliseconds) {
    const IdentifiedUnit& unit = job.unitBefore;
    // Model "M1", serial "S9", revision "1.2", no reported revision and image revision "1.3" over
    // 95400 ms give "M1 S9: 1.2 -> 1.3 in 1:35.". A missing revision shows as "?".
    const std::string after = job.revisionAfter.empty() ? job.header.imagerev : job.revisionAfter;
    std::string line = unit.model.empty() ? std::string("The unit") : unit.model;
    if (!unit.serial.empty()) line += " " + unit.serial;
    line += ": " + (unit.revision.empty() ? std::string("?") : unit.revision) + " -> " +
            (after.empty() ? std::string("?") : after);
    line += " in " + clockText(milliseconds / 1000.0) + ".";
    return line;
}

std::string transferFigures(long long sent, long long total, std::uint32_t elapsedMilliseconds) {
    if (total <= 0) return {};
    // Integer division truncates, so 421 of 1000 bytes is 42 %, and sending more than the total
    // still shows 100 %.
    const long long percent = sent >= total ? 100 : sent * 100 / total;
    std::string text = std::to_string(percent) + " %";
    // The check on sent also keeps the rate from being zero, which the time left divides by.
    if (elapsedMilliseconds < 1000 || sent <= 0) return text;
    const double rate = static_cast<double>(sent) * 1000.0 / elapsedMilliseconds;
    text += "   " + rateText(rate);
    // 420000 of 1000000 bytes after 34000 ms gives a rate of about 12353 B/s and the text "42 %
    // 12.4 kB/s   0:47 left".
    if (sent < total) text += "   " + clockText(static_cast<double>(total - sent) / rate) + " left";
    return text;
}

}  // namespace kestrova::ui
