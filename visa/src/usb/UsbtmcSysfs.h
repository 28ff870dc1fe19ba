#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ResourceName.h"

namespace vantrelvisa {

// A USB interface of class 0xFE subclass 0x03 (USBTMC), as sysfs describes it.
struct UsbtmcInterface {
    std::string sysfsName;  // "1-1.2:1.0"
    uint16_t vendor = 0;
    uint16_t product = 0;
    std::string serial;  // empty when the device has none
    std::string manufacturer;
    std::string productName;
    int interfaceNumber = 0;
    int protocol = 0;    // 0 USBTMC, 1 USB488
    std::string driver;  // the driver bound to the interface, empty when none
    std::string node;    // "usbtmc0" when the usbtmc driver made a device node
};

// Every USBTMC interface under `sysfsRoot` (normally "/sys"), ordered by device and
// interface number. Reads bus/usb/devices/*: interface directories carry the interface
// class and number, their parent device directory the ids and strings, and a bound usbtmc
// driver adds usbmisc/usbtmcN (also reachable as class/usbmisc/usbtmcN/device).
std::vector<UsbtmcInterface> listUsbtmcInterfaces(const std::filesystem::path& sysfsRoot);

// Whether the usbtmc driver is registered with the USB core (loaded or built in).
bool usbtmcDriverPresent(const std::filesystem::path& sysfsRoot);

// Picks the interface that `name` (a USB INSTR resource) designates: vendor and product
// compared as numbers, the serial number exactly, the interface number when given,
// otherwise the lowest USBTMC interface of the device. Returns VI_SUCCESS with `chosen`
// set when the interface has a usbtmc node; otherwise a status and in `detail` a sentence
// saying what is missing: no such device (VI_ERROR_RSRC_NFOUND), the driver not loaded
// (VI_ERROR_LIBRARY_NFOUND) or the interface held by no or another driver
// (VI_ERROR_RSRC_BUSY).
ViStatus matchUsbtmcInterface(const std::vector<UsbtmcInterface>& interfaces,
                              const ResourceName& name, bool driverPresent, UsbtmcInterface& chosen,
                              std::string& detail);

// The resource names of the interfaces that have a usbtmc node and a serial number.
std::vector<std::string> usbtmcResourceNames(const std::vector<UsbtmcInterface>& interfaces);

}  // namespace vantrelvisa
