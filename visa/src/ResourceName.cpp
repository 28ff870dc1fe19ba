/*
 * Parses VISA resource names into ResourceName fields and writes them back in one canonical
 * spelling. parseResourceName splits the text on "::", picks the interface from the letters of the
 * first part and the board from the digits after them, then hands the parts to that interface's
 * parser. Each parser takes an optional trailing class keyword and checks each field. TCPIP names
 * are split again so that a bracketed IPv6 literal may contain "::". canonical() rebuilds the name
 * from the fields, so differently written names for one resource give the same text.
 */
#include "ResourceName.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <vector>

#include "TextCase.h"
#include "net/Socket.h"

namespace vantrelvisa {
namespace {

constexpr uint16_t kHislipDefaultPort = 4880;

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::vector<std::string_view> splitOnDoubleColon(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find("::", start);
        if (at == std::string_view::npos) {
            // Text without a separator still gives one part, and the empty text gives one empty
            // part, so parts is never empty.
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 2;
    }
}

// The same for LAN names, whose host field may be an IPv6 literal in brackets with "::"
// inside ("[fe80::1%eth0]"). False when a bracket is not closed, is nested, or is closed
// without being opened.
bool splitLanName(std::string_view text, std::vector<std::string_view>& parts) {
    parts.clear();
    size_t start = 0;
    bool inBrackets = false;
    // Colons inside brackets are left alone: "TCPIP0::[fe80::1]::inst0" gives TCPIP0, [fe80::1]
    // and inst0.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '[') {
            if (inBrackets) return false;
            inBrackets = true;
        } else if (c == ']') {
            if (!inBrackets) return false;
            inBrackets = false;
        } else if (!inBrackets && c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
            parts.push_back(text.substr(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    if (inBrackets) return false;
    parts.push_back(text.substr(start));
    return true;
}

// An IPv6 address, optionally with a zone (interface name or number) after '%': printable,
// no blanks and no brackets.
bool isIpv6Literal(std::string_view text) {
    // The zone is checked here and only the text before '%' goes to net::parseIpv6; an empty zone,
    // as in "fe80::1%", is refused.
    size_t percent = text.find('%');
    if (percent != std::string_view::npos) {
        std::string_view zone = text.substr(percent + 1);
        if (zone.empty()) return false;
        for (char c : zone)
            if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '[' || c == ']')
                return false;
    }
    return net::parseIpv6(std::string(text.substr(0, percent)));
}

// "[address]" or "[address%zone]": the text between the brackets.
bool takeBracketedAddress(std::string_view field, std::string& host) {
    // At least one character must lie between the brackets, so "[]" is refused.
    if (field.size() < 3 || field.front() != '[' || field.back() != ']') return false;
    std::string_view inner = field.substr(1, field.size() - 2);
    if (!isIpv6Literal(inner)) return false;
    host = inner;
    return true;
}

// Decimal digits only, within [0, max].
bool parseDecimal(std::string_view text, unsigned max, unsigned& value) {
    // At most ten digits, so the sum below stays well inside unsigned long long before it is held
    // against max; leading zeros are accepted, "007" giving 7.
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    unsigned long long v = 0;
    for (char c : text) v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > max) return false;
    value = static_cast<unsigned>(v);
    return true;
}

// A USB vendor or product number: hexadecimal with 0x, or decimal.
bool parseUsbNumber(std::string_view text, uint16_t& value) {
    unsigned v = 0;
    if (startsWithIgnoreCase(text, "0x")) {
        std::string_view digits = text.substr(2);
        // One to four hex digits after 0x, so the value always fits uint16_t: "0x1AB" gives 427.
        if (digits.empty() || digits.size() > 4) return false;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
        if (ec != std::errc() || end != digits.data() + digits.size()) return false;
    } else if (!parseDecimal(text, 0xFFFF, v)) {
        return false;
    }
    value = static_cast<uint16_t>(v);
    return true;
}

bool isClassKeyword(std::string_view token, const char* keyword) {
    return equalsIgnoringCase(token, keyword);
}

// The trailing class keyword, when the last part is one; removes it from `parts`.
bool takeClass(std::vector<std::string_view>& parts, const char* keyword) {
    // The first part, the interface and board, is never taken as the class keyword.
    if (parts.size() > 1 && isClassKeyword(parts.back(), keyword)) {
        parts.pop_back();
        return true;
    }
    return false;
}

// A free-text field (host, device name, serial): printable, no blanks, and not starting or
// ending with a colon, which would run into the "::" separators.
bool isValidField(std::string_view text) {
    if (text.empty() || text.front() == ':' || text.back() == ':') return false;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return true;
}

bool isAlphanumeric(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// The host field of a LAN name: a host name, an IPv4 address or a bracketed IPv6 literal
// (kept without its brackets), optionally followed by ",port" where `port` is wanted.
bool takeLanHost(std::string_view field, std::string& host, uint16_t* port) {
    size_t comma = std::string_view::npos;
    // A bracketed literal may be followed only by ",port"; "[::1]x" is refused, and so is a port
    // when the caller wants none.
    if (!field.empty() && field.front() == '[') {
        size_t close = field.find(']');
        if (close == std::string_view::npos) return false;
        if (close + 1 < field.size()) {
            if (field[close + 1] != ',') return false;
            comma = close + 1;
        }
        if (!takeBracketedAddress(field.substr(0, close + 1), host)) return false;
    } else {
        if (!isValidField(field) || field.find_first_of("[]") != std::string_view::npos)
            return false;
        // When no port is wanted the comma is not looked for, so "h,5" is taken whole as the host
        // name.
        if (port) comma = field.find(',');
        host = field.substr(0, comma);
        if (host.empty()) return false;
    }
    if (comma == std::string_view::npos) return true;
    unsigned value = 0;
    // Port 0, and anything but decimal digits after the comma, are refused.
    if (!port || !parseDecimal(field.substr(comma + 1), 0xFFFF, value) || value == 0) return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

ViStatus parseTcpip(std::vector<std::string_view>& parts, ResourceName& out) {
    if (takeClass(parts, "SOCKET")) {
        unsigned port = 0;
        if (parts.size() != 3 || !takeLanHost(parts[1], out.host, nullptr) ||
            !parseDecimal(parts[2], 0xFFFF, port) || port == 0)
            return VI_ERROR_INV_RSRC_NAME;
        out.resourceClass = ResourceClass::socket;
        out.port = static_cast<uint16_t>(port);
        return VI_SUCCESS;
    }
    // INSTR is optional and a missing device name means inst0, so "TCPIP::h" and
    // "TCPIP0::h::inst0::INSTR" give the same fields.
    takeClass(parts, "INSTR");
    if (parts.size() < 2 || parts.size() > 3) return VI_ERROR_INV_RSRC_NAME;
    out.resourceClass = ResourceClass::instr;
    out.lanDeviceName = parts.size() == 3 ? std::string(parts[2]) : std::string("inst0");
    if (!isValidField(out.lanDeviceName)) return VI_ERROR_INV_RSRC_NAME;
    // The device name chooses the protocol: a name starting with hislip, in any case, is HiSLIP,
    // and anything else is VXI-11, whose host field alone may carry ",port" into vxi11Port.
    if (!startsWithIgnoreCase(out.lanDeviceName, "hislip")) {
        out.lanProtocol = LanProtocol::vxi11;
        return takeLanHost(parts[1], out.host, &out.vxi11Port) ? VI_SUCCESS
                                                               : VI_ERROR_INV_RSRC_NAME;
    }
    if (!takeLanHost(parts[1], out.host, nullptr)) return VI_ERROR_INV_RSRC_NAME;
    out.lanProtocol = LanProtocol::hislip;
    std::string_view device = out.lanDeviceName;
    // For HiSLIP the port follows the device name instead: "hislip0,4881" gives sub-address
    // hislip0 and port 4881, and without a comma the port is 4880.
    size_t comma = device.find(',');
    std::string_view subAddress = device.substr(0, comma);
    if (!isAlphanumeric(subAddress)) return VI_ERROR_INV_RSRC_NAME;
    out.hislipSubAddress = subAddress;
    out.port = kHislipDefaultPort;
    if (comma != std::string_view::npos) {
        unsigned port = 0;
        if (!parseDecimal(device.substr(comma + 1), 0xFFFF, port) || port == 0)
            return VI_ERROR_INV_RSRC_NAME;
        out.port = static_cast<uint16_t>(port);
    }
    return VI_SUCCESS;
}

ViStatus parseGpib(std::vector<std::string_view>& parts, ResourceName& out) {
    // Only "GPIBn::INTFC" with nothing else names the board itself.
    if (parts.size() == 2 && isClassKeyword(parts[1], "INTFC")) {
        out.resourceClass = ResourceClass::intfc;
        return VI_SUCCESS;
    }
    takeClass(parts, "INSTR");
    unsigned primary = 0;
    unsigned secondary = 0;
    // Primary and secondary addresses are 0 to 30; without a secondary, gpibSecondary keeps its
    // default, which canonical() compares with VI_NO_SEC_ADDR.
    if (parts.size() < 2 || parts.size() > 3 || !parseDecimal(parts[1], 30, primary))
        return VI_ERROR_INV_RSRC_NAME;
    out.resourceClass = ResourceClass::instr;
    out.gpibPrimary = static_cast<uint16_t>(primary);
    if (parts.size() == 3) {
        if (!parseDecimal(parts[2], 30, secondary)) return VI_ERROR_INV_RSRC_NAME;
        out.gpibSecondary = static_cast<uint16_t>(secondary);
    }
    return VI_SUCCESS;
}

ViStatus parseUsb(std::vector<std::string_view>& parts, ResourceName& out) {
    out.resourceClass = ResourceClass::instr;
    if (takeClass(parts, "RAW"))
        out.resourceClass = ResourceClass::raw;
    else
        takeClass(parts, "INSTR");
    // Head, vendor, product and serial, then an optional interface number from 0 to 255; without
    // one, usbInterface keeps its default.
    if (parts.size() < 4 || parts.size() > 5) return VI_ERROR_INV_RSRC_NAME;
    if (!parseUsbNumber(parts[1], out.usbVendor) || !parseUsbNumber(parts[2], out.usbProduct) ||
        !isValidField(parts[3]))
        return VI_ERROR_INV_RSRC_NAME;
    out.usbSerial = parts[3];
    if (parts.size() == 5) {
        unsigned interfaceNumber = 0;
        if (!parseDecimal(parts[4], 255, interfaceNumber)) return VI_ERROR_INV_RSRC_NAME;
        out.usbInterface = static_cast<int>(interfaceNumber);
    }
    return VI_SUCCESS;
}

ViStatus parseAsrl(std::vector<std::string_view>& parts, ResourceName& out) {
    takeClass(parts, "INSTR");
    // Only the board is given: "ASRL1" or "ASRL1::INSTR".
    if (parts.size() != 1) return VI_ERROR_INV_RSRC_NAME;
    out.resourceClass = ResourceClass::instr;
    return VI_SUCCESS;
}

struct InterfacePrefix {
    const char* text;
    InterfaceKind kind;
    ViStatus (*parse)(std::vector<std::string_view>&, ResourceName&);
};

constexpr InterfacePrefix kPrefixes[] = {
    {"TCPIP", InterfaceKind::tcpip, parseTcpip},
    {"GPIB", InterfaceKind::gpib, parseGpib},
    {"USB", InterfaceKind::usb, parseUsb},
    {"ASRL", InterfaceKind::asrl, parseAsrl},
};

}  // namespace

ViStatus parseResourceName(std::string_view text, ResourceName& out) {
    out = ResourceName{};
    std::vector<std::string_view> parts = splitOnDoubleColon(text);
    std::string_view head = parts.front();
    size_t letters = 0;
    // The interface is the run of letters and the board the digits after it: "GPIB2" gives GPIB
    // and board 2, while "TCPIPX0" matches no prefix.
    while (letters < head.size() && std::isalpha(static_cast<unsigned char>(head[letters])))
        ++letters;
    const InterfacePrefix* prefix = nullptr;
    for (const auto& candidate : kPrefixes)
        if (equalsIgnoringCase(head.substr(0, letters), candidate.text)) prefix = &candidate;
    // A name of several parts with no known prefix is malformed, and so is the empty text.
    if (!prefix) {
        // A single word may be an alias; none is configured, so it names nothing present.
        return parts.size() == 1 && !text.empty() ? VI_ERROR_RSRC_NFOUND : VI_ERROR_INV_RSRC_NAME;
    }
    unsigned board = 0;
    std::string_view boardText = head.substr(letters);
    // A missing board number means board 0; "USB0x" fails because its board part "0x" is not
    // decimal.
    if (!boardText.empty() && !parseDecimal(boardText, 0xFFFF, board))
        return VI_ERROR_INV_RSRC_NAME;
    out.interface = prefix->kind;
    out.board = static_cast<uint16_t>(board);
    // TCPIP names are split again with brackets respected; the first split served only to find the
    // interface and board.
    if (prefix->kind == InterfaceKind::tcpip && !splitLanName(text, parts))
        return VI_ERROR_INV_RSRC_NAME;
    return prefix->parse(parts, out);
}

const char* ResourceName::className() const {
    switch (resourceClass) {
        case ResourceClass::instr:
            return "INSTR";
        case ResourceClass::socket:
            return "SOCKET";
        case ResourceClass::raw:
            return "RAW";
        case ResourceClass::intfc:
            return "INTFC";
    }
    // Reached only for a value outside the enumeration.
    return "INSTR";
}

std::string ResourceName::canonical() const {
    // The board is always written, and prefixes and class keywords in capitals, so "tcpip::h"
    // comes back as "TCPIP0::h::inst0::INSTR"; device names and serials keep their case.
    std::string b = std::to_string(board);
    switch (interface) {
        case InterfaceKind::tcpip: {
            // IPv6 literals go back into their brackets.
            std::string field = isIpv6Literal(host) ? "[" + host + "]" : host;
            // A socket gives "TCPIP0::[::1]::5025::SOCKET"; an INSTR name writes vxi11Port after
            // the host only when it is nonzero, and always spells out its device name and INSTR.
            if (resourceClass == ResourceClass::socket)
                return "TCPIP" + b + "::" + field + "::" + std::to_string(port) + "::SOCKET";
            return "TCPIP" + b + "::" + field +
                   (vxi11Port ? "," + std::to_string(vxi11Port) : std::string()) +
                   "::" + lanDeviceName + "::INSTR";
        }
        case InterfaceKind::gpib:
            if (resourceClass == ResourceClass::intfc) return "GPIB" + b + "::INTFC";
            // "GPIB0::5::INSTR", with "::secondary" before INSTR only when the secondary differs
            // from VI_NO_SEC_ADDR.
            return "GPIB" + b + "::" + std::to_string(gpibPrimary) +
                   (gpibSecondary == VI_NO_SEC_ADDR ? "" : "::" + std::to_string(gpibSecondary)) +
                   "::INSTR";
        case InterfaceKind::usb: {
            char ids[32];
            // Vendor and product are always written as four uppercase hex digits: vendor 0x0abc
            // and vendor 2748 both give 0x0ABC.
            std::snprintf(ids, sizeof ids, "0x%04X::0x%04X::", usbVendor, usbProduct);
            return "USB" + b + "::" + ids + usbSerial +
                   (usbInterface < 0 ? "" : "::" + std::to_string(usbInterface)) +
                   "::" + className();
        }
        case InterfaceKind::asrl:
            // Serial names carry only the board.
            return "ASRL" + b + "::INSTR";
    }
    return {};
}

}  // namespace vantrelvisa
