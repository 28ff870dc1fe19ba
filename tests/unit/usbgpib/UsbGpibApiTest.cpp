// USB, GPIB and aliases as a client of the shared library sees them.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "vantrelvisa/vantrelvisa.h"

namespace {

// Session 0 is allowed for descriptions, and the 256-character buffer is the size VISA requires
// for viStatusDesc.
std::string describe(ViStatus status) {
    ViChar text[256];
    // Session 0: what a caller has in hand after a failed open.
    EXPECT_EQ(viStatusDesc(0, status, text), VI_SUCCESS);
    return text;
}

class UsbGpibApi : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS); }
    void TearDown() override { viClose(rm); }
    ViSession rm = 0;
};

TEST_F(UsbGpibApi, GpibWithoutLinuxGpibFailsWithATextThatSaysSo) {
    // With the real library present, a GPIB open would not fail with this status, so the test
    // cannot run.
    if (void* present = dlopen("libgpib.so.0", RTLD_NOW | RTLD_LOCAL)) {
        dlclose(present);
        GTEST_SKIP() << "linux-gpib is installed here";
    }
    // vi starts nonzero so the test can see that a failed open writes 0 into it.
    ViSession vi = 123;
    ViStatus status = viOpen(rm, "GPIB0::7::INSTR", VI_NO_LOCK, 0, &vi);
    ASSERT_EQ(status, VI_ERROR_LIBRARY_NFOUND);
    EXPECT_EQ(vi, 0u);
    std::string text = describe(status);
    // rfind from position 0 returning 0 means the text begins with this prefix.
    EXPECT_EQ(text.rfind("VI_ERROR_LIBRARY_NFOUND: The GPIB support library is not installed", 0),
              0u)
        << text;
}

TEST_F(UsbGpibApi, AbsentUsbInstrumentIsNotFoundWithItsIdsInTheText) {
    ViSession vi = 0;
    // The detail spells out the vendor and product IDs in hex and quotes the serial number, so the
    // user can compare them with the connected device.
    ViStatus status =
        viOpen(rm, "USB0::0xFFFE::0xFFFD::KESTROVA-ABSENT::INSTR", VI_NO_LOCK, 0, &vi);
    ASSERT_EQ(status, VI_ERROR_RSRC_NFOUND);
    std::string text = describe(status);
    EXPECT_NE(text.find("vendor ID 0xFFFE, product ID 0xFFFD and serial number "
                        "\"KESTROVA-ABSENT\" is connected"),
              std::string::npos)
        << text;
    // A later failure for another reason does not carry the old sentence.
    ASSERT_EQ(viOpen(rm, "USB0::1::2::INSTR", VI_NO_LOCK, 0, &vi), VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(describe(VI_ERROR_RSRC_NFOUND).find("KESTROVA-ABSENT"), std::string::npos);
}

// A listening socket on the loopback interface, for an alias to point at.
class Listener {
  public:
    // The address is zeroed, so sin_port is 0 and the kernel picks a free loopback port, which
    // getsockname reads back. On any failure port_ stays 0, which the test checks.
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(fd_, 4) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~Listener() {
        if (fd_ >= 0) close(fd_);
    }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(UsbGpibApi, OpenAndParseResolveAliasesFromTheUserFile) {
    Listener listener;
    ASSERT_NE(listener.port(), 0);
    // A temporary folder stands in for XDG_CONFIG_HOME, with the user alias file at
    // vantrelvisa/aliases inside it.
    std::string pattern = (std::filesystem::temp_directory_path() / "aliases-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::filesystem::path config = pattern;
    std::filesystem::create_directories(config / "vantrelvisa");
    std::string target = "TCPIP0::127.0.0.1::" + std::to_string(listener.port()) + "::SOCKET";
    std::ofstream(config / "vantrelvisa" / "aliases") << "bench = " << target << "\n";
    // The old value is copied before setenv, because setenv may invalidate the pointer getenv
    // returned.
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    std::string savedValue = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    ViUInt16 type = 0, board = 0;
    ViChar cls[256], expanded[256], alias[256];
    // "Bench" matches the lowercase definition. The expanded output receives the target name, and
    // the alias output keeps the typed spelling.
    EXPECT_EQ(viParseRsrcEx(rm, "Bench", &type, &board, cls, expanded, alias), VI_SUCCESS);
    EXPECT_EQ(type, VI_INTF_TCPIP);
    EXPECT_STREQ(cls, "SOCKET");
    EXPECT_EQ(std::string(expanded), target);
    EXPECT_STREQ(alias, "Bench");

    ViSession vi = 0;
    // The alias points at the live listener, so opening the socket resource can succeed.
    EXPECT_EQ(viOpen(rm, "bench", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    EXPECT_NE(vi, 0u);
    viClose(vi);

    EXPECT_EQ(viOpen(rm, "nobench", VI_NO_LOCK, 0, &vi), VI_ERROR_RSRC_NFOUND);
    std::string text = describe(VI_ERROR_RSRC_NFOUND);
    EXPECT_NE(text.find("\"nobench\" is neither a resource name nor an alias"), std::string::npos)
        << text;

    // Restores the environment exactly as it was, either the old value or unset, then deletes the
    // folder.
    if (saved)
        setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(config);
}

}  // namespace
