/*
 * Finds USBTMC instrument interfaces by walking a Linux sysfs tree under a root passed in, matches
 * a USB resource name to one of them, and lists resource names for those that can be opened.
 * listUsbtmcInterfaces reads each interface directory under bus/usb/devices and keeps only class
 * 0xFE, subclass 3. It takes the device node from the interface's own usbmisc folder, or else from
 * a class/usbmisc entry whose device link resolves to the same canonical directory.
 * matchUsbtmcInterface picks the lowest-numbered match and turns a missing node into a status plus
 * a sentence telling why.
 */
#include "usb/UsbtmcSysfs.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <system_error>

namespace vantrelvisa {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kClassApplicationSpecific = 0xFE;
constexpr unsigned kSubclassTestAndMeasurement = 0x03;

// The first line of a sysfs attribute file, or nothing when it cannot be read.
std::optional<std::string> readAttribute(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    // getline has already dropped the newline, so this mainly trims a trailing carriage return and
    // spaces; leading spaces stay.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

std::optional<unsigned> readHex(const fs::path& file) {
    auto text = readAttribute(file);
    if (!text || text->empty()) return std::nullopt;
    unsigned value = 0;
    // Base 16 without a prefix, as sysfs writes it: "fe" gives 254. "0xfe" stops at the x and is
    // refused by the end check, and a value too large for unsigned fails through ec.
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value, 16);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

std::string linkName(const fs::path& link) {
    std::error_code ec;
    fs::path target = fs::read_symlink(link, ec);
    // Only the last part of the target is kept, so a driver link to .../drivers/usbtmc yields
    // "usbtmc". It is empty when there is no link.
    return ec ? std::string() : target.filename().string();
}

std::string nodeUnder(const fs::path& directory) {
    std::error_code ec;
    // With the error_code overload, a missing usbmisc folder makes an empty loop and the result is
    // empty. Otherwise the first usbtmc entry in directory order wins.
    for (const auto& entry : fs::directory_iterator(directory / "usbmisc", ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("usbtmc", 0) == 0) return name;
    }
    return {};
}

// Nodes listed in class/usbmisc, keyed by the canonical path of their interface.
std::vector<std::pair<fs::path, std::string>> classNodes(const fs::path& sysfsRoot) {
    std::vector<std::pair<fs::path, std::string>> nodes;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sysfsRoot / "class" / "usbmisc", ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("usbtmc", 0) != 0) continue;
        std::error_code linkError;
        // The device link is resolved to a canonical path so that it compares equal to the
        // canonical interface directory from readInterface.
        fs::path interfaceDir = fs::canonical(entry.path() / "device", linkError);
        if (!linkError) nodes.emplace_back(interfaceDir, name);
    }
    return nodes;
}

std::optional<UsbtmcInterface> readInterface(
    const fs::path& link, const std::vector<std::pair<fs::path, std::string>>& nodes) {
    std::error_code ec;
    // Entries under bus/usb/devices are links; the real path is needed because its parent is the
    // device directory holding idVendor, serial and the other device attributes.
    fs::path dir = fs::canonical(link, ec);
    if (ec) return std::nullopt;
    auto cls = readHex(dir / "bInterfaceClass");
    auto subclass = readHex(dir / "bInterfaceSubClass");
    if (!cls || !subclass || *cls != kClassApplicationSpecific ||
        *subclass != kSubclassTestAndMeasurement)
        return std::nullopt;
    fs::path device = dir.parent_path();
    auto vendor = readHex(device / "idVendor");
    auto product = readHex(device / "idProduct");
    auto number = readHex(dir / "bInterfaceNumber");
    // Values above 0xFFFF are refused here, before the casts to uint16_t below.
    if (!vendor || !product || !number || *vendor > 0xFFFF || *product > 0xFFFF)
        return std::nullopt;
    UsbtmcInterface found;
    found.sysfsName = link.filename().string();
    found.vendor = static_cast<uint16_t>(*vendor);
    found.product = static_cast<uint16_t>(*product);
    found.serial = readAttribute(device / "serial").value_or("");
    found.manufacturer = readAttribute(device / "manufacturer").value_or("");
    found.productName = readAttribute(device / "product").value_or("");
    found.interfaceNumber = static_cast<int>(*number);
    // A missing or unreadable protocol becomes 0 instead of rejecting the interface.
    found.protocol = static_cast<int>(readHex(dir / "bInterfaceProtocol").value_or(0));
    found.driver = linkName(dir / "driver");
    found.node = nodeUnder(dir);
    if (found.node.empty())
        for (const auto& [interfaceDir, node] : nodes)
            if (interfaceDir == dir) found.node = node;
    return found;
}

std::string describeDevice(const ResourceName& name) {
    char text[160];
    std::snprintf(text, sizeof text, "vendor ID 0x%04X, product ID 0x%04X and serial number \"",
                  name.usbVendor, name.usbProduct);
    // The serial is appended after snprintf, so a long serial is never cut to the 160-byte buffer.
    std::string description = text + name.usbSerial + "\"";
    if (name.usbInterface >= 0)
        description += " (interface " + std::to_string(name.usbInterface) + ")";
    return description;
}

}  // namespace

std::vector<UsbtmcInterface> listUsbtmcInterfaces(const fs::path& sysfsRoot) {
    std::vector<UsbtmcInterface> interfaces;
    auto nodes = classNodes(sysfsRoot);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sysfsRoot / "bus" / "usb" / "devices", ec)) {
        // Interfaces are named bus-port[.port]:config.interface; devices have no colon.
        if (entry.path().filename().string().find(':') == std::string::npos) continue;
        if (auto found = readInterface(entry.path(), nodes)) interfaces.push_back(*found);
    }
    // Sorting by name makes the order independent of directory order. It is a string order, so
    // "1-10:1.0" comes before "1-2:1.0".
    std::sort(interfaces.begin(), interfaces.end(),
              [](const auto& a, const auto& b) { return a.sysfsName < b.sysfsName; });
    return interfaces;
}

bool usbtmcDriverPresent(const fs::path& sysfsRoot) {
    std::error_code ec;
    return fs::exists(sysfsRoot / "bus" / "usb" / "drivers" / "usbtmc", ec);
}

ViStatus matchUsbtmcInterface(const std::vector<UsbtmcInterface>& interfaces,
                              const ResourceName& name, bool driverPresent, UsbtmcInterface& chosen,
                              std::string& detail) {
    const UsbtmcInterface* best = nullptr;
    for (const auto& candidate : interfaces) {
        if (candidate.vendor != name.usbVendor || candidate.product != name.usbProduct ||
            candidate.serial != name.usbSerial)
            continue;
        // A negative interface number accepts any interface; among matches, the lowest number
        // wins, so with interfaces 2 and 0 both matching, 0 is chosen.
        if (name.usbInterface >= 0 && candidate.interfaceNumber != name.usbInterface) continue;
        if (!best || candidate.interfaceNumber < best->interfaceNumber) best = &candidate;
    }
    if (!best) {
        detail = "No USB test and measurement instrument with " + describeDevice(name) +
                 " is connected.";
        return VI_ERROR_RSRC_NFOUND;
    }
    if (!best->node.empty()) {
        chosen = *best;
        return VI_SUCCESS;
    }
    // Only a matched interface without a node reaches here; with no usbtmc driver at all, the
    // library itself is reported missing.
    if (!driverPresent) {
        detail =
            "The usbtmc kernel driver is not loaded, so the USB instrument has no device "
            "node; load it with \"modprobe usbtmc\".";
        return VI_ERROR_LIBRARY_NFOUND;
    }
    // An empty driver link means no driver is bound; any other name means another driver holds the
    // interface.
    if (best->driver.empty())
        detail =
            "The usbtmc kernel driver has not taken the USB instrument; unplug it and "
            "plug it in again.";
    else
        detail = "The USB instrument is held by the \"" + best->driver +
                 "\" driver instead of usbtmc; close the program that uses it.";
    return VI_ERROR_RSRC_BUSY;
}

std::vector<std::string> usbtmcResourceNames(const std::vector<UsbtmcInterface>& interfaces) {
    std::vector<std::string> names;
    for (const auto& found : interfaces) {
        // A name made from an empty serial, or one holding "::", would not parse back.
        if (found.node.empty() || found.serial.empty() ||
            found.serial.find("::") != std::string::npos)
            continue;
        ResourceName name;
        name.interface = InterfaceKind::usb;
        name.usbVendor = found.vendor;
        name.usbProduct = found.product;
        name.usbSerial = found.serial;
        // Interface 0 is written as -1, which matchUsbtmcInterface reads as any interface and
        // resolves to the lowest number, so the name still reaches interface 0.
        name.usbInterface = found.interfaceNumber == 0 ? -1 : found.interfaceNumber;
        names.push_back(name.canonical());
    }
    return names;
}

}  // namespace vantrelvisa
