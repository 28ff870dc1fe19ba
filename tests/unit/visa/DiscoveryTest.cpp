// The pieces of viFindRsrc's search that need no network: reading portmapper replies, naming
// DNS-SD services, merging what the searches found, and the missing-Avahi text.
#include <gtest/gtest.h>

#include <cstdlib>

#include "discovery/MdnsBrowser.h"
#include "discovery/ResourceDiscovery.h"
#include "discovery/Vxi11Broadcast.h"
#include "proto/OncRpc.h"

namespace vantrelvisa {
namespace {

namespace rpc = kestrova::proto::rpc;
namespace xdr = kestrova::proto::xdr;

void setVariable(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value);  // an empty value removes the variable
#else
    setenv(name, value, 1);
#endif
}

void removeVariable(const char* name) {
#if defined(_WIN32)
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

std::vector<uint8_t> reply(uint32_t xid, rpc::AcceptStat stat, std::optional<uint32_t> port) {
    xdr::Writer writer;
    rpc::encodeAcceptedReplyHeader(writer, xid, stat);
    if (port) writer.putUint32(*port);
    return writer.take();
}

TEST(Vxi11Broadcast, OnlyASuccessfulAnswerToOurCallWithAPortNamesAServer) {
    constexpr uint32_t xid = 0x1234;
    EXPECT_EQ(vxi11ResourceFromReply(reply(xid, rpc::AcceptStat::success, 1024), xid, "10.0.0.7"),
              "TCPIP0::10.0.0.7::inst0::INSTR");
    // Another call's answer, a refusal, an unregistered program, a reply cut short, and the
    // call itself (a portmapper that echoes broadcasts) are not servers.
    EXPECT_EQ(vxi11ResourceFromReply(reply(xid + 1, rpc::AcceptStat::success, 1024), xid, "h"), "");
    EXPECT_EQ(vxi11ResourceFromReply(reply(xid, rpc::AcceptStat::programUnavailable, {}), xid, "h"),
              "");
    EXPECT_EQ(vxi11ResourceFromReply(reply(xid, rpc::AcceptStat::success, 0), xid, "h"), "");
    EXPECT_EQ(vxi11ResourceFromReply(reply(xid, rpc::AcceptStat::success, 70000), xid, "h"), "");
    EXPECT_EQ(vxi11ResourceFromReply(reply(xid, rpc::AcceptStat::success, {}), xid, "h"), "");
    EXPECT_EQ(vxi11ResourceFromReply(vxi11GetPortCall(xid), xid, "h"), "");
}

// DNS-SD is searched through Avahi, which Windows does not have.
#if !defined(_WIN32)
TEST(MdnsResource, EachServiceTypeBecomesItsResource) {
    EXPECT_EQ(mdnsResource("_hislip._tcp", "10.0.0.7", 4880), "TCPIP0::10.0.0.7::hislip0::INSTR");
    EXPECT_EQ(mdnsResource("_hislip._tcp", "10.0.0.7", 4999),
              "TCPIP0::10.0.0.7::hislip0,4999::INSTR");
    EXPECT_EQ(mdnsResource("_vxi-11._tcp", "10.0.0.7", 111), "TCPIP0::10.0.0.7::inst0::INSTR");
    EXPECT_EQ(mdnsResource("_lxi._tcp", "10.0.0.7", 80), "TCPIP0::10.0.0.7::inst0::INSTR");
    EXPECT_EQ(mdnsResource("_scpi-raw._tcp", "10.0.0.7", 5025), "TCPIP0::10.0.0.7::5025::SOCKET");
    EXPECT_EQ(mdnsResource("_http._tcp", "10.0.0.7", 80), "");
}

TEST(MdnsBrowser, MissingAvahiLibraryIsNamedAndNothingIsFound) {
    MdnsResult result =
        browseMdns(Deadline::after(std::chrono::seconds(1)), "/nonexistent/libavahi-client.so.3");
    EXPECT_TRUE(result.resources.empty());
    EXPECT_NE(result.unavailable.find("libavahi-client.so.3"), std::string::npos)
        << result.unavailable;
}
#endif

TEST(MergeFound, OneNamePerUnitHislipFirstInAddressOrder) {
    const std::vector<std::string> found = {
        "TCPIP0::10.0.0.10::inst0::INSTR",    // broadcast
        "TCPIP0::10.0.0.9::5025::SOCKET",     // DNS-SD, raw socket only
        "TCPIP0::10.0.0.10::hislip0::INSTR",  // DNS-SD of the same unit
        "TCPIP0::10.0.0.10::5025::SOCKET",    // and its raw socket
        "TCPIP0::10.0.0.2::inst0::INSTR",     // sorts before .9 and .10 by value
        "TCPIP0::10.0.0.2::inst0::INSTR",     // found twice
        "GPIB0::5::INSTR",
        "USB0::0x1AB1::0x04CE::DS1ZA1::0::INSTR",
        "not a resource",
    };
    EXPECT_EQ(mergeFound(found), (std::vector<std::string>{
                                     "USB0::0x1AB1::0x04CE::DS1ZA1::0::INSTR",
                                     "GPIB0::5::INSTR",
                                     "TCPIP0::10.0.0.2::inst0::INSTR",
                                     "TCPIP0::10.0.0.9::5025::SOCKET",
                                     "TCPIP0::10.0.0.10::hislip0::INSTR",
                                 }));
}

// What the installed VISA found joins our own list: a name we list already, however it is
// spelt, is not repeated, and the buses keep their order (USB, GPIB, LAN, the rest).
TEST(AddSystemFound, NamesWeListAreNotRepeatedAndBusesKeepTheirOrder) {
    const std::vector<std::string> ours = {"TCPIP0::10.0.0.5::inst0::INSTR",
                                           "TCPIP0::10.0.0.9::hislip0::INSTR"};
    const std::vector<std::string> system = {
        "ASRL1::INSTR",
        "GPIB0::7::INSTR",
        "tcpip::10.0.0.5::INSTR",  // ours in another form: board and device name left out
        "USB0::0x1ab1::0x04ce::DS1ZA1::INSTR",
        "PXI0::3-18::INSTR",  // a bus this library has no name for
        "gpib0::7::instr",    // the installed VISA's own name twice
        "TCPIP0::10.0.0.7::inst0::INSTR",
        "USB0::0x1AB1::0x04CE::DS1ZA1::INSTR",
    };
    EXPECT_EQ(addSystemFound(ours, system),
              (std::vector<std::string>{
                  "USB0::0x1ab1::0x04ce::DS1ZA1::INSTR", "GPIB0::7::INSTR",
                  "TCPIP0::10.0.0.5::inst0::INSTR", "TCPIP0::10.0.0.9::hislip0::INSTR",
                  "TCPIP0::10.0.0.7::inst0::INSTR", "ASRL1::INSTR", "PXI0::3-18::INSTR"}));
    EXPECT_EQ(addSystemFound(ours, {}), ours);
    EXPECT_EQ(addSystemFound({}, {"GPIB0::7::INSTR"}), std::vector<std::string>{"GPIB0::7::INSTR"});
}

TEST(FindTimeout, EnvironmentSetsItAndNonsenseKeepsTheDefault) {
    struct Case {
        const char* value;
        uint32_t expected;
    };
    for (const Case& c : {Case{"2500", 2500u}, Case{"0", 0u}, Case{"", kDefaultFindTimeoutMs},
                          Case{"-1", kDefaultFindTimeoutMs}, Case{"1s", kDefaultFindTimeoutMs},
                          Case{"99999999999", kDefaultFindTimeoutMs}}) {
        setVariable(kFindTimeoutVariable, c.value);
        EXPECT_EQ(findTimeoutFromEnvironment(), c.expected) << c.value;
    }
    removeVariable(kFindTimeoutVariable);
    EXPECT_EQ(findTimeoutFromEnvironment(), kDefaultFindTimeoutMs);
}

// Broadcast answers count only from the networks the call went out on: a host elsewhere
// cannot have heard it, so its answer is forged or misrouted.
TEST(Vxi11Broadcast, AnswersCountOnlyFromTheInterfacesNetworks) {
    auto address = [](const char* text) {
        uint32_t value = 0;
        EXPECT_TRUE(net::parseIpv4(text, value)) << text;
        return value;
    };
    const std::vector<net::Ipv4Network> networks = {
        {address("10.1.0.5"), address("255.255.0.0"), address("10.1.255.255")},
        {address("192.168.3.7"), address("255.255.255.0"), address("192.168.3.255")}};
    const struct {
        const char* sender;
        bool counts;
    } cases[] = {{"10.1.200.3", true}, {"10.1.0.5", true},     {"192.168.3.1", true},
                 {"10.2.0.1", false},  {"192.168.4.1", false}, {"192.0.2.9", false},
                 {"0.0.0.0", false},   {"127.0.0.1", false},   {"11.1.0.5", false}};
    for (const auto& c : cases)
        EXPECT_EQ(fromOwnNetwork(address(c.sender), networks), c.counts) << c.sender;
    EXPECT_FALSE(fromOwnNetwork(address("10.1.0.1"), {}));
}

}  // namespace
}  // namespace vantrelvisa
