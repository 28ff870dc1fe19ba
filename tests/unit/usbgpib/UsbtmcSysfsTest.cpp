/*
 * Checks how USB test and measurement interfaces are read from a sysfs tree and matched to VISA
 * resource names. Each test builds a tree in a temporary folder with FakeSysfs and calls
 * listUsbtmcInterfaces on its root. The result is then inspected directly, handed with a parsed
 * name and the driver's presence to matchUsbtmcInterface, or turned into resource names by
 * usbtmcResourceNames. The status and detail sentence of a match tell apart a found interface, a
 * missing one, an absent driver and an interface held by another driver.
 */
#include <gtest/gtest.h>

#include "FakeSysfs.h"
#include "usb/UsbtmcSysfs.h"

namespace vantrelvisa {
namespace {

using testing_support::FakeSysfs;
using testing_support::TempFolder;

// Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
// void; a name that fails to parse is reported, and the name is returned as parsing left it.
ResourceName usbName(const char* text) {
    ResourceName name;
    EXPECT_EQ(parseResourceName(text, name), VI_SUCCESS) << text;
    return name;
}

class UsbtmcSysfsTest : public testing::Test {
  protected:
    // folder is declared before sysfs, so it is built first and its path exists when sysfs is
    // constructed from it; swapping the two members would hand FakeSysfs a folder not yet built.
    UsbtmcSysfsTest() : sysfs(folder.path()) {}

    // Lists the interfaces and checks for the driver anew on each call, so changes a test makes to
    // the tree between calls are seen.
    ViStatus match(const char* resource, UsbtmcInterface& chosen, std::string& detail) {
        return matchUsbtmcInterface(listUsbtmcInterfaces(sysfs.root()), usbName(resource),
                                    usbtmcDriverPresent(sysfs.root()), chosen, detail);
    }

    TempFolder folder;
    FakeSysfs sysfs;
};

TEST_F(UsbtmcSysfsTest, ReadsIdsStringsAndNodeOfTestAndMeasurementInterfacesOnly) {
    FakeSysfs::Device scope;
    sysfs.registerDriver();
    sysfs.addDevice(scope);
    // Interface 0 has class 08 and another driver, so the list must skip it; only interface 1 with
    // its usbtmc node should come back.
    sysfs.addInterface(scope,
                       {.number = 0, .interfaceClass = "08", .driver = "usb-storage", .node = ""});
    sysfs.addInterface(scope, {.number = 1, .node = "usbtmc3"});

    auto interfaces = listUsbtmcInterfaces(sysfs.root());
    ASSERT_EQ(interfaces.size(), 1u);
    const UsbtmcInterface& found = interfaces[0];
    // The expected ids and strings are the ones a default FakeSysfs::Device carries.
    EXPECT_EQ(found.sysfsName, "1-1:1.1");
    EXPECT_EQ(found.vendor, 0x0957);
    EXPECT_EQ(found.product, 0x1796);
    EXPECT_EQ(found.serial, "MY5400123");
    EXPECT_EQ(found.manufacturer, "Vantrel");
    EXPECT_EQ(found.productName, "VX2040");
    EXPECT_EQ(found.interfaceNumber, 1);
    EXPECT_EQ(found.protocol, 1);
    EXPECT_EQ(found.driver, "usbtmc");
    EXPECT_EQ(found.node, "usbtmc3");
}

TEST_F(UsbtmcSysfsTest, FindsNodeListedOnlyInTheUsbmiscClass) {
    FakeSysfs::Device scope;
    sysfs.registerDriver();
    sysfs.addDevice(scope);
    // The node appears only under the usbmisc class, not beside the interface, and listing still
    // has to find it.
    sysfs.addInterface(scope, {.node = "usbtmc7", .nodeOnlyInClass = true});
    auto interfaces = listUsbtmcInterfaces(sysfs.root());
    ASSERT_EQ(interfaces.size(), 1u);
    EXPECT_EQ(interfaces[0].node, "usbtmc7");
}

TEST_F(UsbtmcSysfsTest, MatchesNumbersInAnyBaseSerialExactlyAndTheLowestInterface) {
    sysfs.registerDriver();
    FakeSysfs::Device scope;
    FakeSysfs::Device meter{.name = "1-2", .vendor = "1ab1", .product = "04ce", .serial = "DS1ZA"};
    sysfs.addDevice(scope);
    // Interface 2 is added before interface 1, so choosing the lowest number cannot rely on the
    // order of the tree.
    sysfs.addInterface(scope, {.number = 2, .node = "usbtmc1"});
    sysfs.addInterface(scope, {.number = 1, .node = "usbtmc0"});
    sysfs.addDevice(meter);
    sysfs.addInterface(meter, {.number = 0, .node = "usbtmc2"});

    struct Case {
        const char* resource;
        ViStatus status;
        const char* node;
    };
    // Decimal 2391 and 6038 equal 0x0957 and 0x1796, so the second case matches the first. With no
    // interface number the lowest, interface 1 with usbtmc0, is chosen, while an explicit 2 gives
    // usbtmc1. Prefix, suffix and hex digits match in any case, but the serial compares exactly,
    // so my5400123 fails. The scope has no interface 0, and product 0x1797 is absent.
    const Case cases[] = {
        {"USB0::0x0957::0x1796::MY5400123::INSTR", VI_SUCCESS, "usbtmc0"},
        {"USB::2391::6038::MY5400123::INSTR", VI_SUCCESS, "usbtmc0"},
        {"USB0::0x0957::0x1796::MY5400123::2::INSTR", VI_SUCCESS, "usbtmc1"},
        {"usb0::0x1AB1::0x04ce::DS1ZA::instr", VI_SUCCESS, "usbtmc2"},
        {"USB0::0x1AB1::0x04CE::DS1ZA::0::INSTR", VI_SUCCESS, "usbtmc2"},
        {"USB0::0x0957::0x1796::my5400123::INSTR", VI_ERROR_RSRC_NFOUND, ""},
        {"USB0::0x0957::0x1796::MY5400123::0::INSTR", VI_ERROR_RSRC_NFOUND, ""},
        {"USB0::0x0957::0x1797::MY5400123::INSTR", VI_ERROR_RSRC_NFOUND, ""},
    };
    for (const Case& c : cases) {
        UsbtmcInterface chosen;
        std::string detail;
        ASSERT_EQ(match(c.resource, chosen, detail), c.status) << c.resource;
        if (c.status == VI_SUCCESS) {
            EXPECT_EQ(chosen.node, c.node) << c.resource;
        }
    }
}

TEST_F(UsbtmcSysfsTest, SaysWhyAnInstrumentCannotBeReached) {
    FakeSysfs::Device scope;
    sysfs.addDevice(scope);
    UsbtmcInterface chosen;
    std::string detail;

    // Nothing with these ids at all.
    ASSERT_EQ(match("USB0::0x0957::0x1796::MY5400123::INSTR", chosen, detail),
              VI_ERROR_RSRC_NFOUND);
    // The detail spells both ids as four hex digits and quotes the serial.
    EXPECT_EQ(detail,
              "No USB test and measurement instrument with vendor ID 0x0957, product ID 0x1796 "
              "and serial number \"MY5400123\" is connected.");

    // The instrument is plugged in, but the driver is not loaded, so there is no node.
    sysfs.addInterface(scope, {.driver = "", .node = ""});
    ASSERT_EQ(match("USB0::0x0957::0x1796::MY5400123::INSTR", chosen, detail),
              VI_ERROR_LIBRARY_NFOUND);
    EXPECT_NE(detail.find("usbtmc kernel driver is not loaded"), std::string::npos) << detail;
    EXPECT_NE(detail.find("modprobe usbtmc"), std::string::npos) << detail;

    // The driver is loaded but has not taken this interface.
    sysfs.registerDriver();
    // With the driver registered, the same unbound interface becomes VI_ERROR_RSRC_BUSY instead of
    // a missing library, because match reads usbtmcDriverPresent anew.
    ASSERT_EQ(match("USB0::0x0957::0x1796::MY5400123::INSTR", chosen, detail), VI_ERROR_RSRC_BUSY);
    EXPECT_NE(detail.find("has not taken"), std::string::npos) << detail;
}

TEST_F(UsbtmcSysfsTest, NamesTheDriverThatHoldsTheInterface) {
    FakeSysfs::Device scope;
    sysfs.registerDriver();
    sysfs.addDevice(scope);
    sysfs.addInterface(scope, {.driver = "usbfs", .node = ""});
    UsbtmcInterface chosen;
    std::string detail;
    ASSERT_EQ(match("USB0::0x0957::0x1796::MY5400123::INSTR", chosen, detail), VI_ERROR_RSRC_BUSY);
    // An interface held by another driver is also busy, and the detail quotes that driver's name.
    EXPECT_NE(detail.find("\"usbfs\""), std::string::npos) << detail;
}

TEST_F(UsbtmcSysfsTest, ListsReachableInstrumentsAsResourceNamesThatParseBack) {
    sysfs.registerDriver();
    FakeSysfs::Device scope;
    // Of these four devices only scope and second can be named: noSerial has an empty serial, and
    // unbound has neither driver nor node.
    FakeSysfs::Device noSerial{.name = "1-2", .serial = ""};
    FakeSysfs::Device unbound{.name = "1-3", .serial = "X"};
    FakeSysfs::Device second{.name = "1-4", .vendor = "1ab1", .product = "04ce", .serial = "S2"};
    sysfs.addDevice(scope);
    sysfs.addInterface(scope, {.number = 0, .node = "usbtmc0"});
    sysfs.addDevice(noSerial);
    sysfs.addInterface(noSerial, {.node = "usbtmc1"});
    sysfs.addDevice(unbound);
    sysfs.addInterface(unbound, {.driver = "", .node = ""});
    sysfs.addDevice(second);
    sysfs.addInterface(second, {.number = 3, .node = "usbtmc2"});

    auto names = usbtmcResourceNames(listUsbtmcInterfaces(sysfs.root()));
    // Interface 0 is left out of the name while interface 3 is spelled out, and the hex ids come
    // out upper case.
    ASSERT_EQ(names, (std::vector<std::string>{"USB0::0x0957::0x1796::MY5400123::INSTR",
                                               "USB0::0x1AB1::0x04CE::S2::3::INSTR"}));
    // Each listed name is parsed and matched against the same tree, so every name leads back to a
    // reachable interface.
    for (const auto& text : names) {
        UsbtmcInterface chosen;
        std::string detail;
        EXPECT_EQ(match(text.c_str(), chosen, detail), VI_SUCCESS) << text;
    }
}

TEST_F(UsbtmcSysfsTest, EmptyOrMissingTreeListsNothing) {
    // A root that does not exist and one with no devices both give an empty list, and without
    // registerDriver no driver is found.
    EXPECT_TRUE(listUsbtmcInterfaces(folder.path() / "absent").empty());
    EXPECT_TRUE(listUsbtmcInterfaces(sysfs.root()).empty());
    EXPECT_FALSE(usbtmcDriverPresent(sysfs.root()));
}

}  // namespace
}  // namespace vantrelvisa
