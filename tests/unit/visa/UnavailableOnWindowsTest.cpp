// What the Windows build cannot do without a VISA installed on the machine (the tests' wine
// prefix has none) says so: USB and GPIB sessions fail with a status and a sentence naming
// the files looked for, and a search names the ways of searching it did not use.
#include <gtest/gtest.h>

#include <string>

#include "vantrelvisa/vantrelvisa.h"

namespace {

std::string describe(ViStatus status) {
    char text[256] = {};
    viStatusDesc(VI_NULL, status, text);
    return text;
}

TEST(UnavailableOnWindows, UsbAndGpibSessionsSayThatAnInstalledVisaIsNeeded) {
    ViSession rm = 0;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    char installed[256] = "unset";
    ASSERT_EQ(viGetAttribute(rm, VI_VANTREL_ATTR_INSTALLED_VISA, installed), VI_SUCCESS);
    EXPECT_STREQ(installed, "");
    for (const char* name :
         {"USB0::0x1AB1::0x04CE::DS1ZA1::INSTR", "GPIB0::7::INSTR", "ASRL1::INSTR"}) {
        ViSession vi = 77;
        EXPECT_EQ(viOpen(rm, name, VI_NO_LOCK, 0, &vi), VI_ERROR_LIBRARY_NFOUND) << name;
        EXPECT_EQ(vi, 0u);
        const std::string text = describe(VI_ERROR_LIBRARY_NFOUND);
        for (const char* part :
             {"an installed VISA, and none was found", "visa64.dll and visa32.dll in ", "system32"})
            EXPECT_NE(text.find(part), std::string::npos) << name << ": " << text;
    }
    viClose(rm);
}

TEST(UnavailableOnWindows, SearchNotesNameMdnsUsbAndGpib) {
    ViSession rm = 0;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(rm, VI_VANTREL_ATTR_FIND_TMO_VALUE, 50), VI_SUCCESS);
    ViFindList list = 0;
    ViUInt32 count = 0;
    char first[VI_FIND_BUFLEN] = {};
    // A machine with instruments on its network may answer the broadcast; the notes are the
    // same either way.
    const ViStatus status = viFindRsrc(rm, "?*::INSTR", &list, &count, first);
    std::string notes;
    if (status == VI_SUCCESS) {
        char text[512] = {};
        ASSERT_EQ(viGetAttribute(list, VI_VANTREL_ATTR_FIND_NOTES, text), VI_SUCCESS);
        notes = text;
    } else {
        ASSERT_EQ(status, VI_ERROR_RSRC_NFOUND);
        notes = describe(status);
    }
    for (const char* way : {"mDNS", "USB", "GPIB"})
        EXPECT_NE(notes.find(way), std::string::npos) << notes;
    viClose(rm);
}

}  // namespace
