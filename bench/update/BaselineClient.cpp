#include "BaselineClient.h"

#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "io/VisaTypes.h"

namespace kestrova::bench {
namespace {

using namespace kestrova::io;

struct Visa {
    void* module = nullptr;
    ViOpenDefaultRMFn openDefaultRM = nullptr;
    ViOpenFn open = nullptr;
    ViCloseFn close = nullptr;
    ViReadFn read = nullptr;
    ViWriteFn write = nullptr;
    ViSetAttributeFn setAttribute = nullptr;

    explicit Visa(const std::string& path) {
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) return;
        openDefaultRM = reinterpret_cast<ViOpenDefaultRMFn>(dlsym(module, "viOpenDefaultRM"));
        open = reinterpret_cast<ViOpenFn>(dlsym(module, "viOpen"));
        close = reinterpret_cast<ViCloseFn>(dlsym(module, "viClose"));
        read = reinterpret_cast<ViReadFn>(dlsym(module, "viRead"));
        write = reinterpret_cast<ViWriteFn>(dlsym(module, "viWrite"));
        setAttribute = reinterpret_cast<ViSetAttributeFn>(dlsym(module, "viSetAttribute"));
    }
    ~Visa() {
        if (module) dlclose(module);
    }
    bool ready() const { return openDefaultRM && open && close && read && write && setAttribute; }
};

// One instrument session with the plain query pattern of the procedures.
class Client {
  public:
    Client(Visa& visa, const std::string& resource) : visa_(visa), resource_(resource) {
        visa_.openDefaultRM(&rm_);
    }
    ~Client() {
        disconnect();
        if (rm_) visa_.close(rm_);
    }

    bool connect() {
        disconnect();
        if (visa_.open(rm_, resource_.c_str(), kViNoLock, 0, &session_) != 0) return false;
        visa_.setAttribute(session_, kViAttrTimeoutValue, 30000);
        return true;
    }
    void disconnect() {
        if (session_) visa_.close(session_);
        session_ = 0;
    }

    bool send(std::string command) {
        command.push_back('\n');
        ViUInt32 count = 0;
        return visa_.write(session_, reinterpret_cast<const unsigned char*>(command.data()),
                           static_cast<ViUInt32>(command.size()), &count) == 0 &&
               count == command.size();
    }
    std::string query(const std::string& command) {
        if (!send(command)) return "<write failed>";
        char buffer[256];
        ViUInt32 count = 0;
        if (visa_.read(session_, reinterpret_cast<unsigned char*>(buffer), sizeof buffer - 1,
                       &count) < 0) {
            return "<read failed>";
        }
        std::string reply(buffer, count);
        while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
        return reply;
    }
    // The identity exchange of a connection: *idn? and the family's probe.
    bool identify(const std::string& probe) {
        return connect() && query("*idn?").find(',') != std::string::npos &&
               query(probe).find("failed") == std::string::npos;
    }
    void drainErrors() {
        for (int i = 0; i < 50; ++i) {
            if (std::atoi(query("syst:err?").c_str()) == 0) break;
        }
    }

  private:
    Visa& visa_;
    std::string resource_;
    ViSession rm_ = 0;
    ViSession session_ = 0;
};

struct Firmware {
    std::string text;  // the image part
    std::string model = "VX2040";
    std::string imageaddress;
    std::string imagesize;
    long long blockSize = 0;
};

std::string field(const std::string& header, const std::string& key) {
    const auto at = header.find("%" + key + "=");
    if (at == std::string::npos) return {};
    const auto start = at + key.size() + 2;
    return header.substr(start, header.find('\n', start) - start);
}

Firmware readFirmware(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream whole;
    whole << file.rdbuf();
    std::string all = whole.str();
    Firmware firmware;
    const int lines = std::atoi(field(all, "headerlength").c_str());
    std::size_t at = 0;
    for (int i = 0; i < lines && at != std::string::npos; ++i) {
        at = all.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    firmware.imageaddress = field(all, "imageaddress");
    firmware.imagesize = field(all, "imagesize");
    firmware.blockSize = std::atoll(field(all, "maxblocksize").c_str());
    firmware.text = at == std::string::npos ? std::string() : all.substr(at);
    return firmware;
}

// "#<digits><n>". Appended piece by piece: GCC 12 at -O3 flags literal + temporary
// (-Wrestrict).
std::string counted(std::size_t n) {
    const std::string count = std::to_string(n);
    std::string header = "#";
    header += std::to_string(count.size());
    header += count;
    return header;
}

}  // namespace

BaselineResult baselineTarvikUpdate(const std::string& visaLibrary, const std::string& resource,
                                    const std::string& filePath) {
    BaselineResult result;
    Visa visa(visaLibrary);
    if (!visa.ready()) return {false, "no VISA library", 0};
    const Firmware firmware = readFirmware(filePath);
    Client client(visa, resource);
    if (!client.identify(":diag:upd:rev? 1")) return {false, "no instrument", 0};
    client.drainErrors();
    if (client
            .query(":diag:upd:start? \"\",\"" + firmware.model + "\",\"\",#h" +
                   firmware.imageaddress + "," + firmware.imagesize)
            .find("ok") == std::string::npos) {
        return {false, "start refused", 0};
    }
    const std::size_t k = static_cast<std::size_t>(firmware.blockSize);
    std::size_t at = 0;
    for (int number = 1;; ++number) {
        const std::size_t n = std::min(k, firmware.text.size() - at);
        const std::string reply = client.query(":diag:update:block? " + std::to_string(number) +
                                               ", " + counted(n) + firmware.text.substr(at, n));
        if (reply.find("ok") == std::string::npos) return {false, "block refused: " + reply, 0};
        at += n;
        result.bytesSent += static_cast<long long>(n);
        if (n < k) break;
    }
    if (client.query(":diag:upd:end? 2,0").find("ok") == std::string::npos) {
        return {false, "end refused", result.bytesSent};
    }
    client.query("diag:upd:rev? 1");
    client.query("diag:upd:priority? 1");
    result.ok = true;
    return result;
}

BaselineResult baselineDurnelUpdate(const std::string& visaLibrary, const std::string& resource,
                                    const std::string& filePath) {
    BaselineResult result;
    Visa visa(visaLibrary);
    if (!visa.ready()) return {false, "no VISA library", 0};
    const Firmware firmware = readFirmware(filePath);
    Client client(visa, resource);
    if (!client.identify("diag:upd:csum?")) return {false, "no instrument", 0};
    client.drainErrors();
    if (!client.identify("diag:upd:csum?")) return {false, "no instrument", 0};
    if (std::atoi(client.query(":diag:upd:start? 66, \"vx2040\",\"0\",0,0").c_str()) != 0) {
        return {false, "start refused", 0};
    }
    const long long blockSize = std::atoll(client.query(":diag:upd:block:size?").c_str());
    const std::string& text = firmware.text;
    long long longest = 0;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        longest = std::max<long long>(longest, static_cast<long long>(end - start + 1));
    }
    const long long chars = static_cast<long long>(text.size());
    const long long blockCount = chars > blockSize ? (chars + blockSize - 1) / blockSize : 1;
    const long long fill = chars > blockSize ? std::max(0LL, blockSize - 2 * longest) : blockSize;
    std::size_t at = 0;
    for (int number = 1; at < text.size(); ++number) {
        std::size_t end = std::min(text.size(), at + static_cast<std::size_t>(fill));
        if (end < text.size()) {
            const std::size_t lineEnd = text.find('\n', end);
            end = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
        }
        const std::string reply = client.query(":diag:update:block? " + std::to_string(number) +
                                               ", " + std::to_string(blockCount) + ", " +
                                               counted(end - at) + text.substr(at, end - at));
        if (std::atoi(reply.c_str()) != 0) return {false, "block refused: " + reply, 0};
        result.bytesSent += static_cast<long long>(end - at);
        at = end;
    }
    const std::string checksum = client.query("diag:upd:csum?");
    if (std::atoi(client.query(":diag:upd:end? " + checksum).c_str()) != 0) {
        return {false, "end refused", result.bytesSent};
    }
    if (!client.identify("diag:upd:csum?")) return {false, "no reconnection", result.bytesSent};
    client.send(":diag:reboot");
    result.ok = true;
    return result;
}

}  // namespace kestrova::bench
