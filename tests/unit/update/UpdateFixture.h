#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "firmware/FirmwareHeaderReader.h"
#include "io/VisaLibrary.h"
#include "support/FakeVisa.h"
#include "support/ScriptedPlatform.h"
#include "update/UpdateJob.h"

namespace kestrova::testing {

// A temporary firmware file: the header lines, then the image text, written as given.
class TempFirmwareFile {
  public:
    TempFirmwareFile(const std::string& header, const std::string& image) {
        // A name of its own in the system's temporary folder; the file is created by the write.
        path = (std::filesystem::temp_directory_path() /
                ("kestrova-update-" + std::to_string(std::random_device{}()) + ".xs"))
                   .string();
        std::ofstream(path, std::ios::binary) << header << image;
    }
    ~TempFirmwareFile() { std::remove(path.c_str()); }
    TempFirmwareFile(const TempFirmwareFile&) = delete;
    TempFirmwareFile& operator=(const TempFirmwareFile&) = delete;

    std::string path;
};

// Three header lines, as every test file here has; the transfers only skip them.
inline const std::string kTestHeader = "%a=3\n#b\n\n";  // lines shorter than any block
inline constexpr int kTestHeaderLines = 3;

// n image lines of the given length each, LF included.
inline std::string imageLines(int lines, int length) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        std::string line = "S3" + std::to_string(i);
        line.resize(static_cast<std::size_t>(length - 1), 'A');
        text += line + "\n";
    }
    return text;
}

// A fixture file of tests/unit/update/fixtures: its header as the file page reads it, and its
// image part, the text after the header's lines (every fixture header line is shorter than
// the 99 characters the reader takes at once, so its lines are the reader's pieces).
struct FixtureFile {
    std::string path;
    FirmwareHeader header;
    std::string image;
};

inline FixtureFile readFixture(const std::string& name) {
    FixtureFile fixture;
    fixture.path = std::string(KESTROVA_UPDATE_FIXTURES) + "/" + name;
    TextReader file;
    EXPECT_TRUE(file.open(fixture.path)) << fixture.path;
    std::vector<std::string> models;
    ScriptedMessageBoxes boxes;
    EXPECT_TRUE(readFirmwareHeader(file, fixture.path, fixture.header, models, boxes));
    std::ifstream raw(fixture.path, std::ios::binary);
    std::string line;
    for (int i = 0; i < fixture.header.headerlength && std::getline(raw, line); ++i) {
    }
    fixture.image.assign(std::istreambuf_iterator<char>(raw), std::istreambuf_iterator<char>());
    return fixture;
}

// The fake VISA as the I/O layer's library and a scripted platform around one job.
class UpdateTest : public ::testing::Test {
  protected:
    UpdateTest() : job(makePlatform()) {
        io::setModuleLoader(&visa);
        visa.clock = &fakes.clock;
    }

    platform::Platform makePlatform() {
        platform::Platform p = fakes.platform();
        p.moduleLoader = &visa;
        return p;
    }

    // Loads the library and opens the unit's session, as a connection would leave it.
    void connect(io::InstrumentSession& unit) {
        ASSERT_EQ(io::loadBackEnd(), 0);
        ASSERT_EQ(unit.open("GPIB0", "5", 2.0), 0);
        visa.clearLog();
    }

    // The image commands sent, in order.
    std::vector<std::string> blockCommands() const {
        std::vector<std::string> blocks;
        for (const auto& command : visa.commands()) {
            if (command.rfind(":diag:update:block? ", 0) == 0) blocks.push_back(command);
        }
        return blocks;
    }

    // The characters a block command carries after its #<digits><count> argument head.
    static std::string blockPayload(const std::string& command) {
        const std::size_t hash = command.find('#');
        const auto digits = static_cast<std::size_t>(command[hash + 1] - '0');
        const std::size_t count = std::stoul(command.substr(hash + 2, digits));
        EXPECT_EQ(command.size(), hash + 2 + digits + count) << command.substr(0, 40);
        return command.substr(hash + 2 + digits);
    }

    ScriptedPlatform fakes;
    FakeVisa visa;
    UpdateJob job;
};

}  // namespace kestrova::testing
