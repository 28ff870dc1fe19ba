// A raw socket's byte stream through the message splitter, each message through the
// instrument of the family the first byte picks, and any block data through the S-record
// checker: the path every byte of a raw SCPI connection takes.
#include <string>
#include <string_view>

#include "sim/EventLog.h"
#include "sim/Instrument.h"
#include "sim/MessageSplitter.h"
#include "sim/SrecordStream.h"

using namespace kestrova::sim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static EventLog log;
    SimConfig config;
    config.family = data[0] & 1 ? Family::durnel : Family::tarvik;
    config.blockSize = 512;
    config.rebootSeconds = 0;
    Instrument instrument(config, log);
    std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

    SrecordStream records;
    records.feed(stream);
    records.finish();

    MessageSplitter splitter;
    while (!stream.empty()) {
        const auto length = splitter.find(stream, config.blockSize);
        if (!length) {
            instrument.execute(stream, Transport::socket);  // as if END had come
            break;
        }
        instrument.execute(stream.substr(0, *length), Transport::socket);
        stream.remove_prefix(*length);
        splitter.reset();
    }
    return 0;
}
