/*
 * Runs a firmware update the way the procedures do, with no engine, as the yardstick for timing.
 * Client wraps a Link with newline-terminated commands and trimmed replies. Firmware reads the
 * `%key=value` header lines and leaves its FILE at the first image line. BlockCommand holds one
 * block with spare room in front, so each block's header is written just before the bytes read and
 * the data is never copied. The tarvik path checks replies for "ok". The durnel path first
 * measures the image, takes the block size from the instrument, and checks replies as integers
 * where 0 means accepted.
 */
#include "BaselineClient.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace kestrova::bench {
namespace {

// One instrument session with the plain query pattern of the procedures.
class Client {
  public:
    explicit Client(Link& link) : link_(link) {}
    // The destructor closes the link, so a Client must not outlive the Link it was given.
    ~Client() { link_.close(); }

    bool connect() { return link_.open(); }

    // Taken by value so the line feed goes onto a copy and the caller's string is left as it was.
    bool send(std::string command) {
        command.push_back('\n');
        return link_.write(
            {reinterpret_cast<const unsigned char*>(command.data()), command.size()});
    }
    bool send(std::span<const unsigned char> bytes) { return link_.write(bytes); }
    std::string query(const std::string& command) {
        // A failed write or read comes back as marker text rather than a flag, so callers can put
        // it straight into a failure message.
        if (!send(command)) return "<write failed>";
        return reply();
    }
    std::string query(std::span<const unsigned char> bytes) {
        if (!send(bytes)) return "<write failed>";
        return reply();
    }
    std::string reply() {
        std::string reply;
        if (!link_.read(reply)) return "<read failed>";
        while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
        return reply;
    }
    // The identity exchange of a connection: *idn? and the family's probe.
    bool identify(const std::string& probe) {
        // Short-circuits in order. connect() reopens the link (Link::open closes first). The *idn?
        // reply must contain a comma, and the probe's reply must not contain "failed".
        return connect() && query("*idn?").find(',') != std::string::npos &&
               query(probe).find("failed") == std::string::npos;
    }
    void drainErrors() {
        // Asks at most 50 times and stops at the first reply whose leading number is 0; "-100,..."
        // parses to -100 and goes on.
        for (int i = 0; i < 50; ++i) {
            if (std::atoi(query("syst:err?").c_str()) == 0) break;
        }
    }

  private:
    Link& link_;
};

// The header fields the baseline needs, read line by line; the file is then left at the first
// line of the image, from where the blocks are streamed through a buffer of one block.
struct Firmware {
    std::FILE* file = nullptr;
    std::string model = "VX2040";
    std::string imageaddress;
    std::string imagesize;
    long long blockSize = 0;

    // The file is opened in binary mode and given a 64 KiB stdio buffer for the block reads that
    // follow.
    explicit Firmware(const std::string& path) {
        file = std::fopen(path.c_str(), "rb");
        if (!file) return;
        std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
        char line[256];
        int lines = 1;
        for (int i = 0; i < lines && std::fgets(line, sizeof line, file); ++i) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            const auto eq = text.find('=');
            if (text.empty() || text[0] != '%' || eq == std::string::npos) continue;
            // For "%imagesize=7340032", key is "imagesize" and value is "7340032". The values stay
            // text and go into the start command unchanged.
            const std::string key = text.substr(1, eq - 1);
            const std::string value = text.substr(eq + 1);
            if (key == "headerlength") lines = std::atoi(value.c_str());
            if (key == "imageaddress") imageaddress = value;
            if (key == "imagesize") imagesize = value;
            if (key == "maxblocksize") blockSize = std::atoll(value.c_str());
        }
    }
    ~Firmware() {
        if (file) std::fclose(file);
    }
    Firmware(const Firmware&) = delete;
    Firmware& operator=(const Firmware&) = delete;
};

// ":diag:update:block? ..., #<d><n>" followed by n bytes of the image is built in place: the
// header goes in front of the bytes already read, and the line feed after them.
class BlockCommand {
  public:
    // kRoom bytes in front of data() hold the block header, and the extra byte after maxChars
    // holds the line feed.
    explicit BlockCommand(std::size_t maxChars) : buffer_(kRoom + maxChars + 1) {}
    char* data() { return buffer_.data() + kRoom; }
    std::size_t capacity() const { return buffer_.size() - kRoom - 1; }
    // The whole command for n image bytes after data(), with its line feed.
    std::span<const unsigned char> finish(const std::string& head, std::size_t n) {
        const std::string count = std::to_string(n);
        // Appended piece by piece: GCC 12 at -O3 flags literal + temporary (-Wrestrict).
        std::string header = head;
        header += '#';
        header += std::to_string(count.size());
        header += count;
        char* start = data() - header.size();
        std::memcpy(start, header.data(), header.size());
        data()[n] = '\n';
        return {reinterpret_cast<const unsigned char*>(start), header.size() + n + 1};
    }

  private:
    static constexpr std::size_t kRoom = 64;
    std::vector<char> buffer_;
};

}  // namespace

BaselineResult baselineTarvikUpdate(Link& link, const std::string& filePath) {
    BaselineResult result;
    Firmware firmware(filePath);
    // A blockSize of 0 means the header had no usable maxblocksize, so blocks could not be sized.
    if (!firmware.file || firmware.blockSize <= 0) return {false, "no firmware file", 0};
    Client client(link);
    if (!client.identify(":diag:upd:rev? 1")) return {false, "no instrument", 0};
    client.drainErrors();
    if (client
            .query(":diag:upd:start? \"\",\"" + firmware.model + "\",\"\",#h" +
                   firmware.imageaddress + "," + firmware.imagesize)
            .find("ok") == std::string::npos) {
        return {false, "start refused", 0};
    }
    // Each block is one fread of up to k bytes, numbered from 1. The loop ends after the first
    // read shorter than k. An image that is an exact multiple of k therefore ends with a block of
    // zero bytes ("#10").
    const std::size_t k = static_cast<std::size_t>(firmware.blockSize);
    BlockCommand command(k);
    for (int number = 1;; ++number) {
        const std::size_t n = std::fread(command.data(), 1, k, firmware.file);
        const std::string reply =
            client.query(command.finish(":diag:update:block? " + std::to_string(number) + ", ", n));
        if (reply.find("ok") == std::string::npos) return {false, "block refused: " + reply, 0};
        result.bytesSent += static_cast<long long>(n);
        if (n < k) break;
    }
    // The replies to the two queries after the end command are not checked.
    if (client.query(":diag:upd:end? 2,0").find("ok") == std::string::npos) {
        return {false, "end refused", result.bytesSent};
    }
    client.query("diag:upd:rev? 1");
    client.query("diag:upd:priority? 1");
    result.ok = true;
    return result;
}

BaselineResult baselineDurnelUpdate(Link& link, const std::string& filePath) {
    BaselineResult result;
    Firmware firmware(filePath);
    if (!firmware.file) return {false, "no firmware file", 0};
    // One pass over the image for its size and longest line, as the procedure needs them.
    const long imageStart = std::ftell(firmware.file);
    long long chars = 0;
    long long longest = 0;
    {
        std::vector<char> buffer(1 << 16);
        long long line = 0;
        for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), firmware.file));) {
            chars += static_cast<long long>(got);
            const char* at = buffer.data();
            const char* end = at + got;
            // Line lengths include the line feed, and `line` carries a partial line across buffer
            // reads. With "ab\ncd" then "e\n", longest becomes 3 and then 2 + 2 = 4.
            while (const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
                const char* next = static_cast<const char*>(lf) + 1;
                longest = std::max(longest, line + (next - at));
                line = 0;
                at = next;
            }
            line += end - at;
        }
    }
    std::fseek(firmware.file, imageStart, SEEK_SET);
    Client client(link);
    if (!client.identify("diag:upd:csum?")) return {false, "no instrument", 0};
    client.drainErrors();
    // Identifying again reopens the connection, so the start command goes out on a fresh link
    // after the errors are drained.
    if (!client.identify("diag:upd:csum?")) return {false, "no instrument", 0};
    if (std::atoi(client.query(":diag:upd:start? 66, \"vx2040\",\"0\",0,0").c_str()) != 0) {
        return {false, "start refused", 0};
    }
    const long long blockSize = std::atoll(client.query(":diag:upd:block:size?").c_str());
    // Blocks always end on a line boundary, so a single line longer than a block could not be
    // sent.
    if (blockSize < longest) return {false, "block size below the longest line", 0};
    // With chars 10000 and blockSize 4096, blockCount = 3. With blockSize 4096 and longest 80,
    // fill = 3936, so the fgets below adds at most 80 more and the block stays under 4096. An
    // image that fits one block is read whole with fill = blockSize.
    const long long blockCount = chars > blockSize ? (chars + blockSize - 1) / blockSize : 1;
    const long long fill = chars > blockSize ? std::max(0LL, blockSize - 2 * longest) : blockSize;
    BlockCommand command(static_cast<std::size_t>(blockSize));
    const std::string counts = ", " + std::to_string(blockCount) + ", ";
    for (int number = 1;; ++number) {
        std::size_t n =
            std::fread(command.data(), 1, static_cast<std::size_t>(fill), firmware.file);
        // On to the end of the line (fgets stops after a line feed).
        if (n == static_cast<std::size_t>(fill) &&
            std::fgets(command.data() + n, static_cast<int>(command.capacity() - n + 1),
                       firmware.file)) {
            n += std::strlen(command.data() + n);
        }
        // Nothing left to read ends the loop. Blocks carry no last flag, since the instrument
        // already has the count in `counts`.
        if (n == 0) break;
        const std::string reply = client.query(
            command.finish(":diag:update:block? " + std::to_string(number) + counts, n));
        if (std::atoi(reply.c_str()) != 0) return {false, "block refused: " + reply, 0};
        result.bytesSent += static_cast<long long>(n);
    }
    // The instrument's own checksum reply is echoed back unchanged as the end command's argument.
    const std::string checksum = client.query("diag:upd:csum?");
    if (std::atoi(client.query(":diag:upd:end? " + checksum).c_str()) != 0) {
        return {false, "end refused", result.bytesSent};
    }
    // After the end command the session is reopened and identified. The reboot is then sent
    // without waiting for a reply.
    if (!client.identify("diag:upd:csum?")) return {false, "no reconnection", result.bytesSent};
    client.send(":diag:reboot");
    result.ok = true;
    return result;
}

}  // namespace kestrova::bench
