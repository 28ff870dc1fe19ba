// How fast kestrova-sim takes large blocks: one 16 MB tarvik block (S-record text, every
// record checked) per iteration, over HiSLIP, VXI-11 and the raw socket on loopback.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BuiltSimulator.h"
#include "LanClients.h"
#include "TestImage.h"

using namespace kestrova::sim::testing;

namespace {

// This is 16 << 20 = 16,777,216 bytes. The same figure is given to the simulator as --block-size,
// so each block is as large as it accepts.
constexpr std::size_t blockSize = 16 << 20;

const std::string& blockCommand() {
    // Built once on the first call, as a function-local static. The image text is cut to at most
    // blockSize characters and sent as block 1.
    static const std::string command = [] {
        std::string text = image("A.02.00", 7 << 20).substr(0, blockSize);
        return tarvikBlock(1, text);
    }();
    return command;
}

// The size 7340032 in this query equals the 7 << 20 given to image() above.
const std::string start = ":diag:upd:start? \"\",\"VX2040\",\"\",#h00100000,7340032\n";
// Sent after each block, so every iteration runs the same start, block and end sequence.
const std::string abortEnd = ":diag:upd:end? 1,1\n";

std::unique_ptr<BuiltSimulator> startSim() {
    // Building the block here keeps its one-time construction out of the first timed iteration.
    // Port 0 for each listener lets the simulator choose its own ports, which are then looked up
    // through port().
    blockCommand();  // built before any timing
    return std::make_unique<BuiltSimulator>(
        std::vector<std::string>{"--hislip", "0", "--vxi11", "0", "--socket", "0", "--block-size",
                                 std::to_string(blockSize)});
}

void hislipBlocks(benchmark::State& state) {
    const auto sim = startSim();
    HislipClient client;
    if (!client.open(sim->port("hislip"))) return state.SkipWithError("no HiSLIP");
    // Each piece plus its 16-byte message header then fits within the server's largest message.
    client.maxPiece = client.serverMaxMessage - 16;
    for (auto _ : state) {
        client.query(start);
        const auto reply = client.query(blockCommand());
        if (!reply || reply->find("ok") == std::string::npos) {
            return state.SkipWithError("block refused");
        }
        client.query(abortEnd);
    }
    // The rate counts the whole block command, header included. The start and end queries are not
    // counted.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blockCommand().size()));
}

void vxi11Blocks(benchmark::State& state) {
    const auto sim = startSim();
    Vxi11Client client;
    if (!client.open(sim->port("inst0"))) return state.SkipWithError("no VXI-11");
    for (auto _ : state) {
        client.query(start);
        const auto reply = client.query(blockCommand());
        if (!reply || reply->find("ok") == std::string::npos) {
            return state.SkipWithError("block refused");
        }
        client.query(abortEnd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blockCommand().size()));
}

void socketBlocks(benchmark::State& state) {
    const auto sim = startSim();
    TcpClient client;
    if (!client.connect(sim->port("SOCKET"))) return state.SkipWithError("no socket");
    for (auto _ : state) {
        client.send(start);
        // The raw socket has no message framing, so the reply to start is read and discarded to
        // keep the next reply paired with the block.
        client.receiveLine();
        client.send(blockCommand());
        // Only the block's reply gets an explicit wait limit of 30000, since it comes back after
        // the whole 16 MiB has been taken.
        const auto reply = client.receiveLine(30000);
        if (!reply || reply->find("ok") == std::string::npos) {
            return state.SkipWithError("block refused");
        }
        client.send(abortEnd);
        client.receiveLine();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blockCommand().size()));
}

// Wall time is used because the work happens in the simulator process, which this thread's CPU
// time would not count.
BENCHMARK(hislipBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(vxi11Blocks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(socketBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
