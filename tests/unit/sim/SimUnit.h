#pragma once

// An Instrument with a hand-moved clock, and helpers that drive it the way the update
// procedures do.

#include <chrono>
#include <optional>
#include <string>

#include "TestImage.h"
#include "sim/EventLog.h"
#include "sim/Instrument.h"

namespace kestrova::sim::testing {

class SimUnit {
  public:
    explicit SimUnit(SimConfig config = {})
        : instrument(std::move(config), log, [this] { return now; }) {}

    Outcome run(const std::string& message) {
        return instrument.execute(message, Transport::socket);
    }
    std::string ask(const std::string& message) { return run(message).reply.value_or("<none>"); }
    void pass(double seconds) {
        now += std::chrono::duration_cast<Instrument::Clock::duration>(
            std::chrono::duration<double>(seconds));
    }
    std::string mode() { return instrument.state()["mode"]; }

    // Sends a whole image as durnel line blocks; returns the first reply that is not +0
    // ("+0" when every block was accepted).
    std::string sendDurnelBlocks(const std::string& text, std::size_t blockSize = 4096) {
        const auto blocks = lineBlocks(text, blockSize - 2 * 79);
        const int count = static_cast<int>((text.size() + blockSize - 1) / blockSize);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const std::string reply = ask(durnelBlock(static_cast<int>(i + 1), count, blocks[i]));
            if (reply != "+0") return reply;
        }
        return "+0";
    }

    std::string sendTarvikBlocks(const std::string& text, std::size_t blockSize = 4096) {
        const auto blocks = fixedBlocks(text, blockSize);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const std::string reply = ask(tarvikBlock(static_cast<int>(i + 1), blocks[i]));
            if (reply.find("ok") == std::string::npos) return reply;
        }
        return "+0,\"ok\"";
    }

    // The durnel end as the update program sends it: the checksum read back, echoed.
    std::string durnelEnd() { return ask(":diag:upd:end? " + ask("diag:upd:csum?")); }

    EventLog log;
    Instrument::Clock::time_point now{};
    Instrument instrument;
};

inline SimConfig durnel() {
    SimConfig config;
    config.family = Family::durnel;
    return config;
}

inline SimConfig tarvik() {
    return SimConfig{};
}

inline const std::string& sampleImage() {
    static const std::string text = image("A.02.00", 8192);
    return text;
}

inline const std::string tarvikStart(std::size_t size = 8192, const char* model = "VX2040") {
    return ":diag:upd:start? \"\",\"" + std::string(model) + "\",\"\",#h00100000," +
           std::to_string(size);
}

inline const std::string durnelStart(int code = 66, const char* model = "vx2040") {
    return ":diag:upd:start? " + std::to_string(code) + ", \"" + model + "\",\"0\",0,0";
}

}  // namespace kestrova::sim::testing
