// GPIB discovery through linux-gpib's ibln, against the stand-in library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "StandInGpib.h"
#include "discovery/GpibListeners.h"

namespace vantrelvisa {
namespace {

TEST(GpibListeners, ListsEachListenerOfTheConfiguredBoardButNotTheBoardItself) {
    void* handle = dlopen(STANDIN_GPIB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    auto* device = reinterpret_cast<StandInGpibStateCall>(dlsym(handle, "standInGpibState"))();
    device->boardPad = 0;
    // Address 0 is both a listener and the board's own address, so only 5 and 30 may be reported.
    // They must keep board 0 and the scripted order.
    device->listeners = {0, 5, 30};  // 0 is the board's own address
    std::vector<std::string> names;
    findGpibListeners(STANDIN_GPIB_LIBRARY, Deadline::after(std::chrono::seconds(5)), names);
    EXPECT_EQ(names, (std::vector<std::string>{"GPIB0::5::INSTR", "GPIB0::30::INSTR"}));
    // The listener list is emptied before dlclose so that nothing scripted here remains in the
    // library's state.
    device->listeners.clear();
    dlclose(handle);
}

TEST(GpibListeners, MissingLibraryFindsNothing) {
    std::vector<std::string> names;
    // A library that cannot be loaded yields an empty list and no error.
    findGpibListeners("/nonexistent/libgpib.so.0", Deadline::after(std::chrono::seconds(1)), names);
    EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace vantrelvisa
