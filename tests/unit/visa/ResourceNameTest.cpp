/*
 * Checks parseResourceName against a table of names, and then checks single fields of the parsed
 * ResourceName. Each table row gives the text, the status it must return and, on success, the
 * exact text canonical() must produce. The rows show the rules: a missing board number becomes 0,
 * a bare LAN INSTR name gets inst0, keywords are upper-cased and IPv6 literals need brackets
 * unless they contain no "::". The separate tests check what the canonical form hides: the LAN
 * protocol, the ports, the HiSLIP sub-address, and a host and serial kept exactly as typed.
 */
#include <gtest/gtest.h>

#include "ResourceName.h"

namespace vantrelvisa {
namespace {

// `canonical` is compared only when `status` is VI_SUCCESS, so the failing rows carry "".
struct ParseCase {
    const char* text;
    ViStatus status;
    const char* canonical;  // when the parse succeeds
};

class ResourceNameParse : public testing::TestWithParam<ParseCase> {};

TEST_P(ResourceNameParse, GivesStatusAndCanonicalName) {
    const ParseCase& c = GetParam();
    ResourceName name;
    // ASSERT stops a row whose status differs, so canonical() is never compared after a failed
    // parse; streaming c.text labels the failure with its input.
    ASSERT_EQ(parseResourceName(c.text, name), c.status) << c.text;
    if (c.status == VI_SUCCESS) {
        EXPECT_EQ(name.canonical(), c.canonical) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ResourceNameParse,
    testing::Values(
        ParseCase{"TCPIP::10.0.0.5::INSTR", VI_SUCCESS, "TCPIP0::10.0.0.5::inst0::INSTR"},
        ParseCase{"TCPIP0::10.0.0.5::inst0::INSTR", VI_SUCCESS, "TCPIP0::10.0.0.5::inst0::INSTR"},
        ParseCase{"tcpip3::host.example::INSTR", VI_SUCCESS, "TCPIP3::host.example::inst0::INSTR"},
        ParseCase{"TCPIP::10.0.0.5", VI_SUCCESS, "TCPIP0::10.0.0.5::inst0::INSTR"},
        ParseCase{"TCPIP::h::hislip0::INSTR", VI_SUCCESS, "TCPIP0::h::hislip0::INSTR"},
        ParseCase{"TCPIP::h::hislip0,5000::instr", VI_SUCCESS, "TCPIP0::h::hislip0,5000::INSTR"},
        ParseCase{"TCPIP::h::gpib0,5::INSTR", VI_SUCCESS, "TCPIP0::h::gpib0,5::INSTR"},
        ParseCase{"TCPIP::h,1024::INSTR", VI_SUCCESS, "TCPIP0::h,1024::inst0::INSTR"},
        ParseCase{"TCPIP::h,x::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"TCPIP::,5::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"TCPIP0::h::5025::SOCKET", VI_SUCCESS, "TCPIP0::h::5025::SOCKET"},
        ParseCase{"tcpip::h::5025::socket", VI_SUCCESS, "TCPIP0::h::5025::SOCKET"},
        ParseCase{"TCPIP::h::SOCKET", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"TCPIP::h::0::SOCKET", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"TCPIP::h::70000::SOCKET", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"TCPIP::h::hislip0,::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"TCPIP::h::hislip-0::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"TCPIP::::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"TCPIPx::h::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"TCPIP::a::b::c::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        // IPv6 literals in brackets, with "::" inside and an optional zone.
        ParseCase{"TCPIP0::[::1]::INSTR", VI_SUCCESS, "TCPIP0::[::1]::inst0::INSTR"},
        ParseCase{"TCPIP::[::1]::inst0::INSTR", VI_SUCCESS, "TCPIP0::[::1]::inst0::INSTR"},
        ParseCase{"TCPIP0::[fe80::1%eth0]::hislip0::INSTR", VI_SUCCESS,
                  "TCPIP0::[fe80::1%eth0]::hislip0::INSTR"},
        ParseCase{"TCPIP0::[::1]::5025::SOCKET", VI_SUCCESS, "TCPIP0::[::1]::5025::SOCKET"},
        ParseCase{"TCPIP0::[::1],1024::INSTR", VI_SUCCESS, "TCPIP0::[::1],1024::inst0::INSTR"},
        ParseCase{"TCPIP0::[2001:db8::7]", VI_SUCCESS, "TCPIP0::[2001:db8::7]::inst0::INSTR"},
        ParseCase{"TCPIP0::[::1::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"TCPIP0::::1]::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"TCPIP0::[[::1]]::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"TCPIP0::[]::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"TCPIP0::[host.example]::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"TCPIP0::[::1]x::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"TCPIP0::[fe80::1%]::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"TCPIP0::[::1],::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"TCPIP0::[::1],5::5025::SOCKET", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"TCPIP0::::1::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        // Without brackets only a literal with no "::" fits; a colon alone keeps the field.
        ParseCase{"TCPIP0::1:2:3:4:5:6:7:8::INSTR", VI_SUCCESS,
                  "TCPIP0::[1:2:3:4:5:6:7:8]::inst0::INSTR"},
        ParseCase{"TCPIP0::a:b::INSTR", VI_SUCCESS, "TCPIP0::a:b::inst0::INSTR"},
        ParseCase{"GPIB::5::INSTR", VI_SUCCESS, "GPIB0::5::INSTR"},
        ParseCase{"GPIB0::5::0::INSTR", VI_SUCCESS, "GPIB0::5::0::INSTR"},
        ParseCase{"gpib1::30", VI_SUCCESS, "GPIB1::30::INSTR"},
        ParseCase{"GPIB0::INTFC", VI_SUCCESS, "GPIB0::INTFC"},
        ParseCase{"GPIB0::31::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"USB::0x1AB1::0x04CE::DS1ZA1::INSTR", VI_SUCCESS,
                  "USB0::0x1AB1::0x04CE::DS1ZA1::INSTR"},
        ParseCase{"USB0::6833::1230::DS1ZA1::0::INSTR", VI_SUCCESS,
                  "USB0::0x1AB1::0x04CE::DS1ZA1::0::INSTR"},
        ParseCase{"usb::0x1ab1::0x04ce::SN::raw", VI_SUCCESS, "USB0::0x1AB1::0x04CE::SN::RAW"},
        ParseCase{"USB::0x12345::1::SN::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"USB::1::2::INSTR", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"ASRL1::INSTR", VI_SUCCESS, "ASRL1::INSTR"},
        ParseCase{"myScope", VI_ERROR_RSRC_NFOUND, ""}, ParseCase{"", VI_ERROR_INV_RSRC_NAME, ""},
        ParseCase{"FOO::1::INSTR", VI_ERROR_INV_RSRC_NAME, ""}));

TEST(ResourceName, HislipDeviceNameGivesProtocolPortAndSubAddress) {
    ResourceName name;
    // The keyword is matched without regard to case, yet the sub-address keeps "HiSLIP2" as typed,
    // and the number after the comma becomes `port`.
    ASSERT_EQ(parseResourceName("TCPIP0::127.0.0.1::HiSLIP2,40123::INSTR", name), VI_SUCCESS);
    EXPECT_EQ(name.lanProtocol, LanProtocol::hislip);
    EXPECT_EQ(name.port, 40123);
    EXPECT_EQ(name.hislipSubAddress, "HiSLIP2");

    // The same ResourceName is parsed into again, so `port` must be reset from 40123 to 4880, the
    // value a HiSLIP name without ",port" gets.
    ASSERT_EQ(parseResourceName("TCPIP::h::hislip0::INSTR", name), VI_SUCCESS);
    EXPECT_EQ(name.port, 4880);

    ASSERT_EQ(parseResourceName("TCPIP::h::inst1::INSTR", name), VI_SUCCESS);
    EXPECT_EQ(name.lanProtocol, LanProtocol::vxi11);
    EXPECT_EQ(name.lanDeviceName, "inst1");
    // vxi11Port stays 0 when the name has no ",port" after the host.
    EXPECT_EQ(name.vxi11Port, 0);

    // "host,port" names the VXI-11 core channel directly.
    ASSERT_EQ(parseResourceName("TCPIP0::127.0.0.1,4321::inst0::INSTR", name), VI_SUCCESS);
    // The ",4321" is split off the host, which keeps only the address.
    EXPECT_EQ(name.host, "127.0.0.1");
    EXPECT_EQ(name.vxi11Port, 4321);
}

// canonical() upper-cases the keywords, but the host and USB serial fields keep the letter case
// they were given.
TEST(ResourceName, KeepsHostAndSerialAsTyped) {
    ResourceName name;
    ASSERT_EQ(parseResourceName("tcpip::MyHost::INSTR", name), VI_SUCCESS);
    EXPECT_EQ(name.host, "MyHost");
    ASSERT_EQ(parseResourceName("USB::1::2::abC1::INSTR", name), VI_SUCCESS);
    EXPECT_EQ(name.usbSerial, "abC1");
}

}  // namespace
}  // namespace vantrelvisa
