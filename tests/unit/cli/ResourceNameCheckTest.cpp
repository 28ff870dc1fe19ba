/*
 * Feeds checkResourceName two fixed lists of names. Every name in the first list must pass, and
 * any error it leaves is only shown on failure. Every name in the second must fail with a message
 * containing the given fragment. The cases fix where the limits fall: GPIB primary address 22
 * passes and 31 fails, LAN board 3 passes and 26 fails, and GPIB board 1 passes and 100 fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/ResourceNameCheck.h"

namespace kestrova::cli {
namespace {

TEST(ResourceNameCheck, NamesTheLibraryCanParseAndAliasesPass) {
    // Besides resource strings in several forms, lowercase included, bare words such as rack-left
    // and my_scope pass as aliases; a bracketed IPv6 host may hold a :: of its own.
    for (const std::string name :
         {"TCPIP0::10.77.0.11::hislip0,37793::INSTR", "tcpip::host::inst0::instr",
          "TCPIP3::bench-7::INSTR", "TCPIP0::[fe80::1%eth0]::hislip0::INSTR",
          "TCPIP0::10.0.0.5::5025::SOCKET", "TCPIP0::host,1024::inst0::INSTR", "GPIB0::7",
          "GPIB1::22::INSTR", "GPIB0::5::2::INSTR", "USB0::0x1234::0x0001::SIM0001::INSTR",
          "USB::4660::1::SN::0::INSTR", "USB0::0x1234::0x0001::SIM0001::RAW", "ASRL1::INSTR",
          "rack-left", "my_scope"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_TRUE(checkResourceName(name, error)) << error;
    }
}

// The message names the part that is wrong, so a typing slip is found without a trace.
TEST(ResourceNameCheck, AWrongNameIsRefusedNamingTheWrongPart) {
    // part is looked for with find, so it need only be a piece of the message.
    const struct {
        std::string name;
        const char* part;
    } cases[] = {
        {"TCPIP0::10.77.0.11::hislip0,abc::INSTR", "HiSLIP port \"abc\""},
        {"TCPIP0::host::hislip0,70000::INSTR", "HiSLIP port \"70000\""},
        {"TCPIP0::host::hislip-0::INSTR", "HiSLIP device name \"hislip-0\""},
        // What --lan used to form from a whole resource name.
        {"TCPIP0::TCPIP0::10.0.0.1::hislip0::INSTR::INSTR", "the part \"hislip0\""},
        {"TCPIP0::host::port::SOCKET", "port \"port\""},
        {"TCPIP0::host::0::SOCKET", "port \"0\""},
        {"TCPIP26::host::INSTR", "LAN board number \"26\""},
        {"TCPIPx::host::INSTR", "board number \"x\""},
        {"TCPIP0::INSTR", "no host name"},
        {"TCPIP0::::INSTR", "empty part"},
        {"TCPIP0::[fe80::1::INSTR", "unclosed"},
        {"GPIB0::31::INSTR", "GPIB primary address \"31\""},
        {"GPIB0::abc::INSTR", "GPIB primary address \"abc\""},
        {"GPIB0::5::99::INSTR", "GPIB secondary address \"99\""},
        {"GPIB0::INTFC", "resource class \"INTFC\""},
        {"GPIB100::5::INSTR", "board number \"100\""},
        {"USB0::0x12345::0x0001::SN::INSTR", "USB vendor id \"0x12345\""},
        {"USB0::0x1234::xyz::SN::INSTR", "USB product id \"xyz\""},
        {"USB0::0x1234::0x0001::INSTR", "VENDOR::PRODUCT::SERIAL"},
        {"USB0::0x1234::0x0001::SN::x::INSTR", "USB interface number \"x\""},
        {"VXI0::1::INSTR", "interface type \"VXI0\""},
        {"TPCIP0::host::INSTR", "interface type \"TPCIP0\""},
        {"", "empty"},
        {"rack left", "blank"},
    };
    // Both checks run for every case, so a refused name whose message lacks the fragment still
    // fails the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(checkResourceName(c.name, error));
        EXPECT_NE(error.find(c.part), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace kestrova::cli
