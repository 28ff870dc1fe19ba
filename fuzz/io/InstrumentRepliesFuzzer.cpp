// Feeds arbitrary bytes as the instrument's reply to every command of the identification and
// the update command set, through the real session code over the in-process fake VISA.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "families/durnel/DurnelInstrument.h"
#include "families/tarvik/TarvikInstrument.h"
#include "io/ReplyText.h"
#include "io/VisaLibrary.h"
#include "support/FakeVisa.h"

namespace {

using kestrova::testing::FakeVisa;

// Built once, because of the static in the entry point, so the fake VISA, the back end and both
// open sessions persist across runs; only the reply and the log change per input.
struct Bench {
    Bench() {
        // The loader is set before the back end loads, so the loading goes through the fake.
        kestrova::io::setModuleLoader(&visa);
        if (kestrova::io::loadBackEnd() != 0) std::abort();
        // If either session fails to open, the fuzzer aborts at start-up instead of testing
        // nothing.
        if (durnel.open("GPIB0", "7", 2.0) != 0 || tarvik.open("GPIB0", "8", 2.0) != 0) {
            std::abort();
        }
        // The responder is installed after opening, so from here on every command gets the current
        // input bytes as its reply, whatever the command.
        visa.responder = [this](const std::string&) {
            return std::optional<FakeVisa::Response>(FakeVisa::Response::bytes(reply));
        };
    }
    FakeVisa visa;
    kestrova::io::DurnelInstrument durnel;
    kestrova::io::TarvikInstrument tarvik;
    std::string reply;
};

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Bench bench;
    // Clearing the log makes the count of error queries below cover only this run.
    bench.visa.clearLog();
    bench.reply.assign(reinterpret_cast<const char*>(data), size);
    auto& durnel = bench.durnel;
    auto& tarvik = bench.tarvik;

    std::string text;
    check(durnel.readReply(text, 100) != 0 || text.size() <= 100);  // nothing pending: timeout

    if (durnel.queryIdentity() == 0) {
        check(durnel.manufacturer == kestrova::io::lowerCase(durnel.manufacturer));
        check(!durnel.manufacturer.empty() && !durnel.model.empty() && !durnel.revision.empty());
        check(durnel.manufacturer.find(',') == std::string::npos);
        if (durnel.splitRevision()) check(durnel.revision.find('-') == std::string::npos);
    }
    std::int32_t number = 0;
    durnel.querySystemError(number, text);
    check(text.size() <= 256);
    durnel.drainErrors();
    // This count includes the single query above, so draining may send at most 50 more.
    check(bench.visa.countCommand("syst:err?") <= 51);
    std::int32_t status = 0;
    durnel.startUpdate("66", status);
    durnel.endUpdate();
    durnel.queryBlockSize(status);

    tarvik.queryRunningRevision("updateimage");
    std::string refusal;
    tarvik.startUpdate("00100000", "4096", refusal);
    check(refusal.find('"') == std::string::npos);
    tarvik.endUpdate("instrumentimage", false, refusal);
    check(refusal.find('"') == std::string::npos);
    std::string revision;
    if (tarvik.queryImageRevision("updateimage", revision) == 0) {
        check(revision.find('"') == std::string::npos && revision.size() <= 100);
    }
    // Removal must repeat until nothing is left: in "loadloader_er_", removing one "loader_"
    // leaves "load" and "er_", which join into a new "loader_".
    check(kestrova::io::withoutAll(bench.reply, "loader_").find("loader_") == std::string::npos);
    return 0;
}
