/*
 * Text helpers for instrument replies. Lowering is passed on to toLowerAscii. withoutAll removes a
 * piece repeatedly, resuming each search near the cut. leadingInteger reads like atol but clamps
 * instead of overflowing.
 */
#include "io/ReplyText.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace kestrova::io {
namespace {

bool isSpace(char c) {
    // Tab through carriage return covers tab, LF, VT, FF and CR, the same set isspace accepts in
    // the C locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

std::string lowerCase(std::string_view text) {
    return toLowerAscii(text);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string withoutAll(std::string text, std::string_view piece) {
    if (piece.empty()) return text;
    // After a removal, a new occurrence can only start less than one piece before the cut.
    for (std::size_t at = text.find(piece); at != std::string::npos;) {
        text.erase(at, piece.size());
        // Removing "ab" from "aabb": the piece is found at 1 and erased, leaving "ab". The search
        // resumes at 1-(2-1)=0, finds "ab" at 0 and erases it, leaving "".
        at = text.find(piece, at >= piece.size() - 1 ? at - (piece.size() - 1) : 0);
    }
    return text;
}

std::string withoutLoaderMark(std::string text) {
    return withoutAll(std::move(text), "loader_");
}

std::int32_t leadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Clamping at 2^31 keeps the int64 from overflowing on long digit runs, and lets
        // "-2147483648" come out as INT32_MIN.
        if (magnitude > kLimit) magnitude = kLimit;
    }
    if (negative) return static_cast<std::int32_t>(-magnitude);
    // Positive values are capped one lower: "99999999999" gives 2147483647.
    return static_cast<std::int32_t>(std::min(magnitude, kLimit - 1));
}

}  // namespace kestrova::io
