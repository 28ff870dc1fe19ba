/*
 * Builds each kLayouts case as real files and symlinks under a per-case temporary folder, runs
 * findMachineVisa on that root with kLink, and checks three results: the MachineVisa fields, the
 * line printInfo writes and the machineVisa object infoJson builds. Link targets are written
 * exactly as listed, so absolute ones point outside the folder and the finder has to map them
 * under the root itself. A separate test checks that on Windows neither output mentions a machine
 * VISA, whatever the survey holds.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/InfoReport.h"
#include "cli/MachineVisa.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// The path every case asks about; each test also expects it back unchanged in visa.link and in the
// JSON link.
constexpr const char* kLink = "/usr/lib/x86_64-linux-gnu/libvisa.so";

// A machine's libvisa.so as update-alternatives, a vendor's installer or a mistake leaves
// it, and what `info` makes of it. Links are (path, target) pairs laid out under a
// temporary root; files are created empty.
struct Layout {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;
    std::vector<std::string> files;
    // Expected visa.target; empty means no library was found, and the JSON path must then be null.
    std::string target;
    // Expected update-alternatives name, empty when the chain does not pass through
    // /etc/alternatives; the JSON alternative is null exactly when this is empty.
    std::string alternative;
    // Matched with find, so only a fragment need be given; an empty value demands an empty
    // problem.
    std::string problem;  // a part of the message
    // Also matched as a substring of the printed output, so a case may give only a prefix, as
    // LinkLoop does.
    std::string line;     // the line `info` prints
};

// Relative targets resolve against the link's own folder: in VendorRelativeLinks,
// ../../../opt/v/libvisa.so.7.2 seen from /usr/lib/x86_64-linux-gnu climbs three levels to the
// root and lands in /opt/v. In LinkLoop, libvisa.so and libvisa.so.7 point at each other, so
// resolution has to stop at a count instead of running forever.
const Layout kLayouts[] = {
    {"Nothing",
     {},
     {},
     "",
     "",
     "",
     "machine VISA:    none (no /usr/lib/x86_64-linux-gnu/libvisa.so)"},
    // Named as update-alternatives names it, not by the versioned file behind the soname.
    {"OursThroughAlternatives",
     {{kLink, "/etc/alternatives/visa"},
      {"/etc/alternatives/visa", "/usr/lib/x86_64-linux-gnu/libvantrelvisa.so.1"},
      {"/usr/lib/x86_64-linux-gnu/libvantrelvisa.so.1", "libvantrelvisa.so.1.9.0"}},
     {"/usr/lib/x86_64-linux-gnu/libvantrelvisa.so.1.9.0"},
     "/usr/lib/x86_64-linux-gnu/libvantrelvisa.so.1",
     "visa",
     "",
     "machine VISA:    /usr/lib/x86_64-linux-gnu/libvantrelvisa.so.1 "
     "(/usr/lib/x86_64-linux-gnu/libvisa.so through update-alternatives visa)"},
    // A vendor's file put over the alternative's link wins, whatever /etc/alternatives says.
    {"VendorFileOverTheLink",
     {{"/etc/alternatives/visa", "/usr/lib/x86_64-linux-gnu/libvantrelvisa.so.1"}},
     {kLink, "/usr/lib/x86_64-linux-gnu/libvantrelvisa.so.1"},
     kLink,
     "",
     "",
     "machine VISA:    /usr/lib/x86_64-linux-gnu/libvisa.so (a file, not through "
     "update-alternatives)"},
    {"VendorRelativeLinks",
     {{kLink, "libvisa.so.7"},
      {"/usr/lib/x86_64-linux-gnu/libvisa.so.7", "../../../opt/v/libvisa.so.7.2"}},
     {"/opt/v/libvisa.so.7.2"},
     "/opt/v/libvisa.so.7.2",
     "",
     "",
     "machine VISA:    /opt/v/libvisa.so.7.2 (/usr/lib/x86_64-linux-gnu/libvisa.so, not "
     "through update-alternatives)"},
    // The alternative's library was removed without the alternative.
    {"AlternativeLeadsNowhere",
     {{kLink, "/etc/alternatives/visa"},
      {"/etc/alternatives/visa", "/usr/lib/x86_64-linux-gnu/libvantrelvisa.so.1"}},
     {},
     "",
     "visa",
     "libvantrelvisa.so.1, which is absent",
     "machine VISA:    none (the link leads to /usr/lib/x86_64-linux-gnu/libvantrelvisa.so.1, "
     "which is absent)"},
    {"LinkLoop",
     {{kLink, "libvisa.so.7"}, {"/usr/lib/x86_64-linux-gnu/libvisa.so.7", "libvisa.so"}},
     {},
     "",
     "",
     "more than 16 links",
     "machine VISA:    none (more than 16 links from"},
    {"FolderInsteadOfFile",
     {},
     {"/usr/lib/x86_64-linux-gnu/libvisa.so/x"},
     "",
     "",
     "is not a file",
     "machine VISA:    none (/usr/lib/x86_64-linux-gnu/libvisa.so is not a file)"},
};

class MachineVisaTest : public ::testing::TestWithParam<Layout> {
  protected:
    void SetUp() override {
        // The process id and the case name keep parallel runs and different cases apart, and
        // remove_all clears anything an aborted earlier run left behind.
        root_ = fs::temp_directory_path() /
                ("kestrova-machine-visa-" + std::to_string(getpid()) + "-" + GetParam().name);
        fs::remove_all(root_);
        for (const auto& file : GetParam().files) {
            // relative_path drops the leading slash, so the machine path lands inside root_ rather
            // than replacing it.
            const fs::path path = root_ / fs::path(file).relative_path();
            fs::create_directories(path.parent_path());
            std::ofstream(path) << "";
        }
        // Absolute targets are written as the machine would have them: under root only
        // through the reader's own mapping.
        for (const auto& [link, target] : GetParam().links) {
            const fs::path path = root_ / fs::path(link).relative_path();
            fs::create_directories(path.parent_path());
            // create_symlink does not require the target to exist, which AlternativeLeadsNowhere
            // and LinkLoop depend on.
            fs::create_symlink(target, path);
        }
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

TEST_P(MachineVisaTest, FindsTheFileStandardProgramsGetAndSaysSo) {
    const Layout& layout = GetParam();
    // The finder is handed root_ as the machine's root, yet its results name machine paths, not
    // paths under the temporary folder.
    const cli::MachineVisa visa = cli::findMachineVisa(root_, kLink);
    EXPECT_EQ(visa.link, kLink);
    EXPECT_EQ(visa.target, layout.target);
    EXPECT_EQ(visa.alternative, layout.alternative);
    if (layout.problem.empty()) {
        EXPECT_EQ(visa.problem, "");
    } else {
        EXPECT_NE(visa.problem.find(layout.problem), std::string::npos) << visa.problem;
    }

    cli::InfoFacts facts;
    facts.platform = cli::InfoPlatform::Linux;
    facts.survey.machineVisa = visa;
    std::ostringstream out;
    cli::printInfo(out, facts);
    EXPECT_NE(out.str().find(layout.line), std::string::npos) << out.str();

    const nlohmann::json json = cli::infoJson(facts)["machineVisa"];
    EXPECT_EQ(json["link"], kLink);
    // The JSON path is null exactly when no target was found.
    EXPECT_EQ(json["path"].is_null(), layout.target.empty());
    if (!layout.target.empty()) {
        EXPECT_EQ(json["path"], layout.target);
    }
    EXPECT_EQ(json["alternative"].is_null(), layout.alternative.empty());
}

INSTANTIATE_TEST_SUITE_P(Layouts, MachineVisaTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

#endif

TEST(MachineVisaOnWindows, InfoHasNoMachineVisa) {
    cli::InfoFacts facts;
    facts.platform = cli::InfoPlatform::Windows;
    // A target is set on purpose: the Windows platform alone must suppress the section, not an
    // empty survey.
    facts.survey.machineVisa.target = "C:\\x";
    std::ostringstream out;
    cli::printInfo(out, facts);
    EXPECT_EQ(out.str().find("machine VISA"), std::string::npos);
    EXPECT_TRUE(cli::infoJson(facts)["machineVisa"].is_null());
}

}  // namespace
}  // namespace kestrova::testing
