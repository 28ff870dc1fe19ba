// Every transport call returns by its deadline against devices that keep answering without
// ever completing the answer (the scripts are those of the read-deadline fuzzer).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "HostileDevice.h"

namespace vantrelvisa {
namespace {

using namespace hostile;

// A named script for runScript; the name is both the test's name and what PrintTo shows for the
// parameter.
struct Behaviour {
    const char* name;
    // runScript takes byte 0 modulo 3 as the transport and makes the read size 1 + byte 1 % 200,
    // so 99 gives 100 bytes and 199 gives 200; the pairs then repeat for as long as the client
    // asks.
    std::vector<uint8_t> script;  // transport, read size, then (move, argument) pairs
};

void PrintTo(const Behaviour& behaviour, std::ostream* out) {
    *out << behaviour.name;
}

class HostileDevices : public testing::TestWithParam<Behaviour> {};

TEST_P(HostileDevices, EveryCallReturnsByItsDeadline) {
    const auto& script = GetParam().script;
    Overrun overrun = runScript(script.data(), script.size());
    // The limit is 10 ms call timeout plus 1500 ms lateness, plus 10 ms grace on VXI-11, so 1520
    // ms there and 1510 ms elsewhere.
    EXPECT_FALSE(overrun.happened) << overrun.call << " took " << overrun.took.count() << " ms";
}

// Worked arguments: HiSLIP move 5 with 22 sends dataEnd (22 is even) for the current id (22 & 2 is
// set) with a payload length of 1 << 42; move 3 with 255 sends 255 * 256 = 65280 bytes for lastId
// - 2; VXI-11 move 3 with 0x21 replies to xid lastId - 2 with reason 2 and one byte.
INSTANTIATE_TEST_SUITE_P(
    Scripts, HostileDevices,
    testing::Values(Behaviour{"Vxi11EmptyRepliesWithoutEnd", {overVxi11, 99, 1, 0}},
                    Behaviour{"Vxi11StaleReplies", {overVxi11, 99, 3, 0x21}},
                    Behaviour{"Vxi11FewBytesWithoutEnd", {overVxi11, 199, 2, 0x03}},
                    Behaviour{"Vxi11Silent", {overVxi11, 99, 0, 0}},
                    Behaviour{"Vxi11DataLongerThanItsRecord", {overVxi11, 99, 5, 0}},
                    Behaviour{"Vxi11HugeFragmentThenEmptyReplies", {overVxi11, 99, 6, 0, 1, 0}},
                    Behaviour{"HislipEmptyDataWithoutEnd", {overHislip, 99, 1, 0}},
                    Behaviour{"HislipStaleMessagesOf64KiB", {overHislip, 99, 3, 255}},
                    Behaviour{"HislipHeaderPromisingTerabytes", {overHislip, 99, 5, 22}},
                    Behaviour{"HislipInterruptedForEver", {overHislip, 99, 6, 13}},
                    Behaviour{"HislipSilent", {overHislip, 99, 0, 0}},
                    Behaviour{"SocketBytesWithoutLineFeed", {overSocket, 99, 1, 15}},
                    Behaviour{"SocketBurstsWithoutLineFeed", {overSocket, 199, 3, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrelvisa
