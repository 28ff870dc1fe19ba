/*
 * Builds throwaway sysfs-like trees for the USB tests. TempFolder makes a unique directory with
 * mkdtemp and removes it recursively when destroyed. FakeSysfs creates the skeleton folders, then
 * addDevice and addInterface write attribute files and create the same relative symbolic links the
 * kernel uses. Adding the same device, interface or node name twice throws, because
 * std::filesystem::create_directory_symlink fails when the link already exists.
 */
#include "FakeSysfs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace vantrelvisa::testing_support {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable
    // std::string passed through data().
    std::string pattern = (fs::temp_directory_path() / "usbgpib-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

FakeSysfs::FakeSysfs(const fs::path& root) : root_(root) {
    fs::create_directories(root_ / "devices" / "usb1");
    fs::create_directories(root_ / "bus" / "usb" / "devices");
    fs::create_directories(root_ / "bus" / "usb" / "drivers");
    fs::create_directories(root_ / "class" / "usbmisc");
}

void FakeSysfs::writeFile(const fs::path& file, const std::string& text) {
    // Every attribute gets a trailing newline, as real sysfs files have, so readers must strip it.
    std::ofstream(file) << text << "\n";
}

void FakeSysfs::registerDriver() {
    fs::create_directories(root_ / "bus" / "usb" / "drivers" / "usbtmc");
}

void FakeSysfs::addDevice(const Device& device) {
    fs::path dir = root_ / "devices" / "usb1" / device.name;
    fs::create_directories(dir);
    writeFile(dir / "idVendor", device.vendor);
    writeFile(dir / "idProduct", device.product);
    if (!device.serial.empty()) writeFile(dir / "serial", device.serial);
    writeFile(dir / "manufacturer", "Vantrel");
    writeFile(dir / "product", "VX2040");
    // The link lives in bus/usb/devices, so three ".." steps reach the root before descending into
    // devices/usb1.
    fs::create_directory_symlink("../../../devices/usb1/" + device.name,
                                 root_ / "bus" / "usb" / "devices" / device.name);
}

void FakeSysfs::addInterface(const Device& device, const Interface& interface) {
    // Interface folders are named device, configuration 1, interface number, e.g. "1-1:1.0" for
    // interface 0 of device "1-1".
    std::string name = device.name + ":1." + std::to_string(interface.number);
    fs::path dir = root_ / "devices" / "usb1" / device.name / name;
    fs::create_directories(dir);
    char number[8];
    // bInterfaceNumber is written as two lowercase hex digits, e.g. 10 becomes "0a", while the
    // folder name uses decimal.
    std::snprintf(number, sizeof number, "%02x", interface.number);
    writeFile(dir / "bInterfaceNumber", number);
    writeFile(dir / "bInterfaceClass", interface.interfaceClass);
    writeFile(dir / "bInterfaceSubClass", interface.subclass);
    writeFile(dir / "bInterfaceProtocol", interface.protocol);
    if (!interface.driver.empty()) {
        fs::create_directories(root_ / "bus" / "usb" / "drivers" / interface.driver);
        // This link sits one level deeper, inside the interface folder, so it needs four ".."
        // steps to reach the root.
        fs::create_directory_symlink("../../../../bus/usb/drivers/" + interface.driver,
                                     dir / "driver");
    }
    if (!interface.node.empty()) {
        // With nodeOnlyInClass set, the interface folder gets no usbmisc entry, so the node can be
        // found only through class/usbmisc/<node>/device.
        if (!interface.nodeOnlyInClass) fs::create_directories(dir / "usbmisc" / interface.node);
        fs::create_directories(root_ / "class" / "usbmisc" / interface.node);
        // The class entry's device link points back at the interface folder, which maps a node
        // name to its interface.
        fs::create_directory_symlink("../../../devices/usb1/" + device.name + "/" + name,
                                     root_ / "class" / "usbmisc" / interface.node / "device");
    }
    fs::create_directory_symlink("../../../devices/usb1/" + device.name + "/" + name,
                                 root_ / "bus" / "usb" / "devices" / name);
}

}  // namespace vantrelvisa::testing_support
