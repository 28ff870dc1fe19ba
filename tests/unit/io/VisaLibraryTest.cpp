/*
 * Tests loading the VISA back end through the fake module loader. loadBackEnd tries library files
 * in a fixed order, resolves every entry point and then opens the default resource manager, while
 * unloadBackEnd closes the manager and frees the library. visaFlavour, loadedLibraryFile and
 * loadedVisa report what was loaded. Each test steers the fake through which files exist, which
 * entry points are missing and which call fails next.
 */
#include <set>
#include <string>
#include <vector>

#include "IoFixture.h"
#include "io/VisaEntryPoints.h"

namespace kestrova::testing {
namespace {

using Entry = FakeVisa::Entry;

class VisaLibraryTest : public IoTest {};

#ifdef _WIN32
// The maker's versioned file name, which is tried first.
constexpr const char* kFirstName = "vantrelvisa32.dll";
#else
constexpr const char* kFirstName = "libvantrelvisa.so.1";
#endif

// With all three files present, only the first is tried; the maker's build gives flavour 1 and
// leaves the resource manager open.
TEST_F(VisaLibraryTest, MakersBuildIsPreferredAndOpensTheResourceManager) {
    visa.files = {kFirstName, kMakersLibrary, kGenericLibrary};
    EXPECT_EQ(io::loadBackEnd(), 0);
    EXPECT_EQ(io::visaFlavour(), 1);
    EXPECT_EQ(visa.loadAttempts, std::vector<std::string>{kFirstName});
    EXPECT_EQ(io::loadedLibraryFile(), kFirstName);
    EXPECT_TRUE(visa.resourceManagerOpen());
    EXPECT_NE(io::loadedVisa(), nullptr);
}

// The maker's build by its versioned name, then by its unversioned one, then the generic
// build (on Windows: vantrelvisa32.dll, then visa32.dll); the first file that loads ends the
// search.
TEST_F(VisaLibraryTest, FileNamesAreTriedInOrder) {
    const struct {
        std::set<std::string> present;
        std::vector<std::string> attempts;
        std::int32_t flavour;
    } cases[] = {
#ifdef _WIN32
        {{"vantrelvisa32.dll"}, {"vantrelvisa32.dll"}, 1},
        {{"vantrelvisa32.dll", "visa32.dll"}, {"vantrelvisa32.dll"}, 1},
        {{"visa32.dll"}, {"vantrelvisa32.dll", "visa32.dll"}, 4},
#else
        {{"libvantrelvisa.so.1"}, {"libvantrelvisa.so.1"}, 1},
        {{"libvantrelvisa.so"}, {"libvantrelvisa.so.1", "libvantrelvisa.so"}, 1},
        {{"libvantrelvisa.so", "libvisa.so"}, {"libvantrelvisa.so.1", "libvantrelvisa.so"}, 1},
        {{"libvisa.so"}, {"libvantrelvisa.so.1", "libvantrelvisa.so", "libvisa.so"}, 4},
#endif
    };
    // attempts.back() is the file that loaded and names the case in the trace; unloading
    // afterwards lets the next case start clean.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempts.back());
        visa.files = c.present;
        visa.loadAttempts.clear();
        EXPECT_EQ(io::loadBackEnd(), 0);
        EXPECT_EQ(visa.loadAttempts, c.attempts);
        EXPECT_EQ(io::visaFlavour(), c.flavour);
        EXPECT_EQ(io::loadedLibraryFile(), c.attempts.back());
        io::unloadBackEnd();
        EXPECT_EQ(io::loadedLibraryFile(), "");
    }
}

// With no file present, the result is errCouldNotLoad with flavour 4, and the resource manager is
// never opened.
TEST_F(VisaLibraryTest, NoLibraryFileGivesCouldNotLoadAndFlavourFour) {
    visa.files.clear();
    EXPECT_EQ(io::loadBackEnd(), io::errCouldNotLoad);
    EXPECT_EQ(io::visaFlavour(), 4);
    EXPECT_EQ(io::loadedVisa(), nullptr);
    EXPECT_EQ(visa.count(Entry::viOpenDefaultRM), 0);
    // A later load of the maker's build sets the flavour back.
    visa.files = {kMakersLibrary};
    io::unloadBackEnd();
    EXPECT_EQ(io::loadBackEnd(), 0);
    EXPECT_EQ(io::visaFlavour(), 1);
}

// The names come from kVisaEntryPointNames in their order, with viLock and viUnlock resolved after
// them.
TEST_F(VisaLibraryTest, EntryPointsAreResolvedInTheirOrder) {
    load();
    std::vector<std::string> expected(io::kVisaEntryPointNames.begin(),
                                      io::kVisaEntryPointNames.end());
    // Then the lock's entry points, which a library may lack.
    expected.insert(expected.end(), {"viLock", "viUnlock"});
    EXPECT_EQ(visa.resolved(), expected);
}

// Every one of the 13 entry points is required, also those never called, such as viClear.
TEST_F(VisaLibraryTest, AnyMissingEntryPointGivesIncorrectVersionAndKeepsTheLibraryLoaded) {
    // For each missing name the load reports errIncorrectVersion before opening the resource
    // manager, yet the module stays loaded until unloadBackEnd frees it.
    for (const char* name : io::kVisaEntryPointNames) {
        SCOPED_TRACE(name);
        visa.missingEntryPoints = {name};
        EXPECT_EQ(io::loadBackEnd(), io::errIncorrectVersion);
        EXPECT_EQ(io::loadedVisa(), nullptr);
        EXPECT_EQ(visa.count(Entry::viOpenDefaultRM), 0);
        EXPECT_EQ(visa.liveModules(), 1);
        io::unloadBackEnd();
        EXPECT_EQ(visa.liveModules(), 0);
    }
}

// Whatever the resource manager's open returns, even kViSuccessMaxCount, becomes the load result.
TEST_F(VisaLibraryTest, ResourceManagerStatusIsTheLoadStatusWarningsIncluded) {
    for (const io::ViStatus status : {io::kViErrorSystem, io::kViSuccessMaxCount}) {
        visa.failNext(Entry::viOpenDefaultRM, status);
        EXPECT_EQ(io::loadBackEnd(), status);
        io::unloadBackEnd();
    }
}

TEST_F(VisaLibraryTest, UnloadClosesTheResourceManagerAndFreesTheLibrary) {
    load();
    EXPECT_EQ(io::unloadBackEnd(), 0);
    EXPECT_FALSE(visa.resourceManagerOpen());
    EXPECT_EQ(visa.liveModules(), 0);
    EXPECT_EQ(io::loadedVisa(), nullptr);
    // Nothing loaded: nothing to do.
    EXPECT_EQ(io::unloadBackEnd(), 0);
    // Only one viClose over both unloads, since the second found nothing loaded.
    EXPECT_EQ(visa.count(Entry::viClose), 1);
}

// releaseFails applies only to modules loaded after it is set, hence the reload; a failed close
// together with a failed free gives the close status with its lowest bit set, and still leaves
// nothing loaded.
TEST_F(VisaLibraryTest, UnloadReportsAFailedCloseAndAFailedFree) {
    load();
    visa.releaseFails = true;  // applies to modules loaded from now on
    io::unloadBackEnd();
    load();
    visa.failNext(Entry::viClose, io::kViErrorSystem);
    EXPECT_EQ(io::unloadBackEnd(), io::kViErrorSystem | 1);
    EXPECT_EQ(io::loadedVisa(), nullptr);
    EXPECT_EQ(visa.liveModules(), 0);
}

// A second load releases the first library and resource manager before loading again: one module
// stays live, and one viClose is counted for the first manager.
TEST_F(VisaLibraryTest, LoadingTwiceDoesNotLeakTheFirstLibraryOrResourceManager) {
    load();
    load();
    EXPECT_EQ(visa.liveModules(), 1);
    EXPECT_EQ(visa.count(Entry::viClose), 1);
}

}  // namespace
}  // namespace kestrova::testing
