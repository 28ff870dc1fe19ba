#pragma once

#include <filesystem>
#include <string>

namespace vantrelvisa::testing_support {

// A temporary folder, removed with everything in it when dropped.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A sysfs tree laid out as the kernel does for USB devices: the device and interface
// folders under devices/, symbolic links to them in bus/usb/devices/, the usbtmc driver
// in bus/usb/drivers/ and the usbmisc class nodes.
class FakeSysfs {
  public:
    struct Device {
        std::string name = "1-1";  // bus-port
        std::string vendor = "0957";
        std::string product = "1796";
        std::string serial = "MY5400123";  // empty: no serial file
    };
    struct Interface {
        int number = 0;
        std::string interfaceClass = "fe";
        std::string subclass = "03";
        std::string protocol = "01";
        std::string driver = "usbtmc";  // empty: no driver bound
        std::string node = "usbtmc0";   // empty: no node
        bool nodeOnlyInClass = false;   // node listed in class/usbmisc only
    };

    explicit FakeSysfs(const std::filesystem::path& root);

    void addDevice(const Device& device);
    void addInterface(const Device& device, const Interface& interface);
    void registerDriver();  // the usbtmc driver is loaded

    const std::filesystem::path& root() const { return root_; }

  private:
    static void writeFile(const std::filesystem::path& file, const std::string& text);
    std::filesystem::path root_;
};

}  // namespace vantrelvisa::testing_support
