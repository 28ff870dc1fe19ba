/*
 * Validates VISA resource names by their shape alone, without opening anything. A Checker splits
 * the name at "::", matches the first part against the four interface prefixes with an optional
 * board number, and hands the remaining parts to a routine for that interface. Each routine first
 * strips an optional trailing resource class with takeClass, then checks part counts and number
 * ranges. The first problem found is written into the caller's error string, which is left
 * untouched when the name passes.
 */
#include "cli/ResourceNameCheck.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "platform/TextCompare.h"

namespace kestrova::cli {
namespace {

// Splits at "::", leaving a bracketed IPv6 literal ("[fe80::1]") whole. False when a bracket
// is left open.
bool splitParts(std::string_view text, std::vector<std::string_view>& parts) {
    std::size_t start = 0;
    bool inBrackets = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[') inBrackets = true;
        if (text[i] == ']') inBrackets = false;
        // A "::" inside brackets stays in its part: "TCPIP::[fe80::1]::INSTR" gives TCPIP,
        // [fe80::1] and INSTR.
        if (!inBrackets && text[i] == ':' && i + 1 < text.size() && text[i + 1] == ':') {
            parts.push_back(text.substr(start, i - start));
            start = i + 2;
            // Skips the second colon, so ":::" splits at its first two colons and leaves ":" at
            // the start of the next part.
            ++i;
        }
    }
    // The tail is always pushed, so a name ending in "::" yields an empty last part, which check
    // refuses.
    parts.push_back(text.substr(start));
    return !inBrackets;
}

// Decimal digits only, within [low, high].
bool isNumber(std::string_view text, unsigned long low, unsigned long high) {
    // At most nine digits keeps the value below 10^9, so the accumulation cannot overflow unsigned
    // long.
    if (text.empty() || text.size() > 9) return false;
    unsigned long value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value >= low && value <= high;
}

// A USB vendor or product number: 0x and up to four hexadecimal digits, or decimal.
bool isUsbNumber(std::string_view text) {
    // Without a 0x prefix the text is read as decimal up to 65535; with it, one to four hex digits
    // allow the same largest value, 0xFFFF.
    if (!startsWithIgnoringCase(text, "0x")) return isNumber(text, 0, 0xFFFF);
    const std::string_view digits = text.substr(2);
    if (digits.empty() || digits.size() > 4) return false;
    for (const char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Printable, no blanks.
bool isField(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Space, control bytes and DEL are refused; bytes above 0x7F pass, so UTF-8 names are
        // accepted.
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return true;
}

// Holds references to the name and the caller's error string, so it must not outlive the call that
// made it. fail records the message and returns false, so each test can end with return fail(...).
class Checker {
  public:
    Checker(const std::string& name, std::string& error) : name_(name), error_(error) {}

    bool fail(const std::string& what) {
        error_ = what + " in \"" + name_ + "\"";
        return false;
    }
    static std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

    bool check() {
        if (name_.empty()) return fail("an empty resource name");
        if (!isField(name_)) return fail("a blank or control character");
        // Any name without "::" passes as an alias, even one like "GPIB0" that looks like an
        // interface.
        if (name_.find("::") == std::string::npos) return true;  // an alias
        std::vector<std::string_view> parts;
        if (!splitParts(name_, parts)) return fail("an unclosed \"[\"");
        for (const auto part : parts) {
            if (part.empty()) return fail("an empty part between \"::\"");
        }
        const std::string_view first = parts.front();
        // None of these four types is a prefix of another, so at most one can match.
        static constexpr const char* kTypes[] = {"GPIB", "TCPIP", "USB", "ASRL"};
        for (const char* type : kTypes) {
            const std::string_view typeName(type);
            if (!startsWithIgnoringCase(first, typeName)) continue;
            // What follows the type is the board number: "GPIB12" gives "12", plain "GPIB" gives
            // an empty board.
            const std::string_view board = first.substr(typeName.size());
            // Every interface is first held to 0 to 99; tcpip then narrows its board to 0 to 25.
            if (!board.empty() && !isNumber(board, 0, 99)) {
                return fail("the board number " + quoted(board) + " of " + quoted(first) +
                            " is not a number 0 to 99");
            }
            // The type part is dropped so each routine sees only its own fields.
            parts.erase(parts.begin());
            if (typeName == "GPIB") return gpib(parts);
            if (typeName == "TCPIP") return tcpip(parts, board);
            if (typeName == "USB") return usb(parts);
            // For ASRL the number after the type is the port, already checked as the board, so
            // only a class may remain.
            return asrl(parts);
        }
        return fail("the interface type " + quoted(first) + " is none of GPIB, TCPIP, USB, ASRL");
    }

  private:
    // Removes a trailing class keyword; false (with error) for a class the interface lacks.
    bool takeClass(std::vector<std::string_view>& parts, std::initializer_list<const char*> allowed,
                   std::string_view& taken) {
        // parts is never empty here: a name with "::" splits into two or more nonempty parts, and
        // only the type was removed.
        const std::string_view last = parts.back();
        for (const char* keyword : allowed) {
            if (equalsIgnoringCase(last, keyword)) {
                taken = keyword;
                parts.pop_back();
                return true;
            }
        }
        // A known class the interface does not allow is refused; any other last part stays as a
        // field, so "GPIB0::5" with no class passes.
        for (const char* keyword : {"INSTR", "SOCKET", "RAW", "INTFC", "BACKPLANE", "SERVANT"}) {
            if (equalsIgnoringCase(last, keyword)) {
                return fail("the resource class " + quoted(last) +
                            " is not an instrument this interface can reach");
            }
        }
        // An empty class means none was given; tcpip then treats the name as INSTR.
        taken = {};
        return true;
    }

    bool gpib(std::vector<std::string_view> parts) {
        std::string_view resourceClass;
        if (!takeClass(parts, {"INSTR"}, resourceClass)) return false;
        if (parts.empty()) return fail("no GPIB primary address");
        // Only a primary and an optional secondary address may remain; a third part is named in
        // the error.
        if (parts.size() > 2) return fail("the part " + quoted(parts[2]) + " after the addresses");
        if (!isNumber(parts[0], 0, 30)) {
            return fail("the GPIB primary address " + quoted(parts[0]) +
                        " is not a number 0 to 30");
        }
        if (parts.size() == 2 && !isNumber(parts[1], 0, 30)) {
            return fail("the GPIB secondary address " + quoted(parts[1]) +
                        " is not a number 0 to 30");
        }
        return true;
    }

    bool tcpip(std::vector<std::string_view> parts, std::string_view board) {
        // Narrows check's 0 to 99 board test to 0 to 25.
        if (!board.empty() && !isNumber(board, 0, 25)) {
            return fail("the LAN board number " + quoted(board) + " is not a number 0 to 25");
        }
        std::string_view resourceClass;
        if (!takeClass(parts, {"INSTR", "SOCKET"}, resourceClass)) return false;
        if (parts.empty()) return fail("no host name");
        if (resourceClass == "SOCKET") {
            // "TCPIP0::host::5025::SOCKET" leaves two parts once the class is removed: the host
            // and the port.
            if (parts.size() != 2) return fail("a socket resource that is not HOST::PORT::SOCKET");
            if (!isNumber(parts[1], 1, 65535)) {
                return fail("the port " + quoted(parts[1]) + " is not a number 1 to 65535");
            }
            return true;
        }
        if (parts.size() > 2) {
            return fail("the part " + quoted(parts[2]) + " after the LAN device name");
        }
        // A plain LAN device name such as "inst0" is not checked further; only names starting with
        // "hislip" are.
        if (parts.size() == 1 || !startsWithIgnoringCase(parts[1], "hislip")) return true;
        const std::string_view device = parts[1];
        const std::size_t comma = device.find(',');
        // substr(6) skips "hislip" and stops before any comma: "hislip0,4880" gives index "0" and
        // port "4880".
        const std::string_view index =
            device.substr(6, comma == std::string_view::npos ? std::string_view::npos : comma - 6);
        for (const char c : index) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                return fail("the HiSLIP device name " + quoted(device) + " is not hislipN[,PORT]");
            }
        }
        // A comma with nothing after it gives an empty port, which isNumber refuses.
        if (comma != std::string_view::npos && !isNumber(device.substr(comma + 1), 1, 65535)) {
            return fail("the HiSLIP port " + quoted(device.substr(comma + 1)) +
                        " is not a number 1 to 65535");
        }
        return true;
    }

    bool usb(std::vector<std::string_view> parts) {
        std::string_view resourceClass;
        if (!takeClass(parts, {"INSTR", "RAW"}, resourceClass)) return false;
        // "USB0::0x1234::0x5678::SN::INSTR" leaves vendor, product and serial, plus an optional
        // interface number, once the class is removed.
        if (parts.size() < 3) return fail("a USB resource that is not VENDOR::PRODUCT::SERIAL");
        if (parts.size() > 4) return fail("the part " + quoted(parts[4]) + " after the interface");
        if (!isUsbNumber(parts[0])) {
            return fail("the USB vendor id " + quoted(parts[0]) + " is not a 16-bit number");
        }
        if (!isUsbNumber(parts[1])) {
            return fail("the USB product id " + quoted(parts[1]) + " is not a 16-bit number");
        }
        if (parts.size() == 4 && !isNumber(parts[3], 0, 255)) {
            return fail("the USB interface number " + quoted(parts[3]) +
                        " is not a number 0 to 255");
        }
        return true;
    }

    bool asrl(std::vector<std::string_view> parts) {
        std::string_view resourceClass;
        if (!takeClass(parts, {"INSTR"}, resourceClass)) return false;
        if (!parts.empty()) return fail("the part " + quoted(parts[0]) + " after the port number");
        return true;
    }

    // References, so a Checker is valid only while the arguments of checkResourceName live.
    const std::string& name_;
    std::string& error_;
};

}  // namespace

// A fresh Checker per call, so no state carries from one name to the next.
bool checkResourceName(const std::string& name, std::string& error) {
    return Checker(name, error).check();
}

}  // namespace kestrova::cli
