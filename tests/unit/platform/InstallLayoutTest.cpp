#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/InstallLayout.h"
#include "platform/ModuleLoader.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;

TEST(InstallLayout, BesideTheProgramComesBeforeTheInstalledFolders) {
    const fs::path bin = "/opt/kestrova/bin";
    const fs::path installedLib = (bin / platform::installedLibraryFolder()).lexically_normal();
    const fs::path installedData = (bin / platform::installedDataFolder()).lexically_normal();
    EXPECT_EQ(
        platform::librarySearchPaths(bin, "libvantrelvisa.so.1"),
        (std::vector<fs::path>{bin / "libvantrelvisa.so.1", installedLib / "libvantrelvisa.so.1"}));
    EXPECT_EQ(platform::dataSearchPaths(bin, "KestrovaHelp/Kestrovahtml.htm"),
              (std::vector<fs::path>{bin / "KestrovaHelp/Kestrovahtml.htm",
                                     installedData / "KestrovaHelp/Kestrovahtml.htm"}));
    // The installed folders are siblings of bin/ under the same prefix.
    EXPECT_EQ(installedLib.generic_string().rfind("/opt/kestrova/lib", 0), 0u) << installedLib;
    EXPECT_EQ(installedData, fs::path("/opt/kestrova/share/kestrova"));
    // An unknown program folder gives no candidates: only the system's search is left.
    EXPECT_TRUE(platform::librarySearchPaths({}, "libvantrelvisa.so").empty());
}

// A prefix laid out as an installation: bin/ and the installed library folder.
class DlopenSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("kestrova-dlopen-" + std::to_string(std::random_device{}()));
        fs::remove_all(root_);
        bin_ = root_ / "bin";
        lib_ = (bin_ / platform::installedLibraryFolder()).lexically_normal();
        fs::create_directories(bin_);
        fs::create_directories(lib_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // A copy of a real shared library under a name nothing else on the system has.
    void place(const fs::path& folder) {
        fs::copy_file(KESTROVA_SHARED_LIBRARY, folder / kName,
                      fs::copy_options::overwrite_existing);
    }
    std::string loadedPath() {
        platform::DlopenModuleLoader loader(bin_);
        const auto module = loader.load(kName);
        return module ? fs::path(module->path()).lexically_normal().string() : "not loaded";
    }

#ifdef _WIN32
    static constexpr const char* kName = "kestrova-search-probe.dll";
#else
    static constexpr const char* kName = "libkestrova-search-probe.so.1";
#endif
    fs::path root_, bin_, lib_;
};

TEST_F(DlopenSearch, FindsTheLibraryInTheInstalledFolderRelativeToTheProgram) {
    EXPECT_EQ(loadedPath(), "not loaded");
    place(lib_);
    EXPECT_EQ(loadedPath(), (lib_ / kName).string());
}

TEST_F(DlopenSearch, ACopyBesideTheProgramWins) {
    place(lib_);
    place(bin_);
    EXPECT_EQ(loadedPath(), (bin_ / kName).string());
}

#ifdef _WIN32
// A DLL planted in the current folder is never loaded by its bare name (the search covers
// the program's folder and System32 only).
TEST_F(DlopenSearch, ACopyInTheCurrentFolderIsNotLoaded) {
    const fs::path planted = root_ / "cwd";
    fs::create_directories(planted);
    place(planted);
    const fs::path before = fs::current_path();
    fs::current_path(planted);
    const std::string loaded = loadedPath();
    fs::current_path(before);
    EXPECT_EQ(loaded, "not loaded");
}
#endif

}  // namespace
}  // namespace kestrova::testing
