#pragma once

#include <optional>
#include <string>

#include "UpdateFixture.h"
#include "update/UpdateProcedures.h"

namespace kestrova::testing {

// A scripted Vantrel unit of either family behind the fake VISA, and a job whose file suits
// it. Tests change one answer to reach one outcome: a rule set before useDurnel() or
// useTarvik() answers before the unit's usual answer to the same command.
class ProcedureTest : public UpdateTest {
  protected:
    using Response = FakeVisa::Response;

    ProcedureTest() : file(kTestHeader, imageLines(40, 40)) {
        job.filePath = file.path;
        FirmwareHeader& h = job.header;
        h.headerlength = kTestHeaderLines;
        h.models = {"VX2040", "VX2060"};
        h.imagerev = "A.02.00";
        h.imagetype = "instrumentimage";
        h.imageaddress = "00100000";
        h.imagesize = "1600";
        h.maxblocksize = "512";
        visa.descriptions[io::kViErrorTimeout] = "Timeout expired before operation completed.";
        visa.descriptions[io::kViErrorIo] = "Could not perform operation because of I/O error.";
        visa.responder = [this](const std::string& command) -> std::optional<Response> {
            return respond(command);
        };
    }

    void useDurnel(const std::string& method = "durnel") {
        job.header.updatemethod = method;
        visa.reply("diag:upd:csum?", "4711");
        visa.reply("syst:err?", "+0,\"No error\"");
        visa.reply(":diag:upd:block:size?", "4096");
        visa.reply(":diag:upd:start? ", "0");
        visa.reply(":diag:update:block? ", "0");
        visa.reply(":diag:upd:end? ", "0");
    }

    void useTarvik() {
        job.header.updatemethod = "tarvik";
        visa.reply("syst:err?", "+0,\"No error\"");
        visa.reply(":diag:upd:rev? ", "loader_A.01.00");
        visa.reply(":diag:upd:start? ", "ok");
        visa.reply(":diag:update:block? ", "ok");
        visa.reply(":diag:upd:end? ", "ok");
        visa.reply("diag:upd:rev? ", "\"A.02.00\"");
        visa.reply("diag:upd:priority? ", "+1");
        tarvik = true;
    }

    bool run() {
        result.clear();
        return runUpdate(job, "GPIB0", "5", result);
    }

    // Everything the run opened is closed again and no cursor is left on.
    void expectCleanEnd() {
        EXPECT_TRUE(visa.openSessions().empty());
        EXPECT_FALSE(visa.resourceManagerOpen());
        EXPECT_EQ(visa.liveModules(), 0);
        EXPECT_FALSE(fakes.waitCursor.on);
    }

    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : fakes.messageBoxes.shown) texts.push_back(box.request.text);
        return texts;
    }

    std::vector<std::string> commandsAfter(const std::string& marker) const {
        std::vector<std::string> after;
        for (const auto& command : visa.commands()) {
            if (command == marker) {
                after.clear();
            } else {
                after.push_back(command);
            }
        }
        return after;
    }

    // The identity answer follows the unit's mode: ":diag:upd:reb" sends a durnel unit into
    // its loader.
    std::optional<Response> respond(const std::string& command) {
        if (command == ":diag:upd:reb") inLoader = true;  // the rules still answer it
        if (command == "*idn?") {
            if (tarvik) return Response::line("VANTREL," + model + ",SIM0001,A.01.00");
            return Response::line(inLoader
                                      ? "Vantrel,LOADER_" + model + ",SIM0001,0.00-A.01.00-A.00.01"
                                      : "Vantrel," + model + ",SIM0001,A.01.00-A.01.00-A.00.01");
        }
        return std::nullopt;
    }

    TempFirmwareFile file;
    std::string result;
    bool inLoader = false;
    bool tarvik = false;
    std::string model = "VX2040";  // the second "*idn?" field
};

}  // namespace kestrova::testing
