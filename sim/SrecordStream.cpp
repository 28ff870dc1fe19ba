#include "sim/SrecordStream.h"

#include <cstring>

#include "proto/Srecord.h"

namespace kestrova::sim {

bool SrecordStream::fail(std::string text) {
    failed_ = true;
    error_ = "line " + std::to_string(lineNumber_) + ": " + std::move(text);
    return false;
}

bool SrecordStream::feed(std::string_view text) {
    if (failed_) return false;
    while (!text.empty()) {
        const void* found = std::memchr(text.data(), '\n', text.size());
        if (!found) {
            if (partial_.size() + text.size() > maxLineLength) {
                ++lineNumber_;
                return fail("line longer than " + std::to_string(maxLineLength) + " characters");
            }
            partial_.append(text);
            return true;
        }
        const std::size_t end = static_cast<const char*>(found) - text.data();
        bool ok;
        if (partial_.empty()) {
            ok = checkLine(text.substr(0, end));
        } else {
            if (partial_.size() + end > maxLineLength) {
                ++lineNumber_;
                return fail("line longer than " + std::to_string(maxLineLength) + " characters");
            }
            partial_.append(text.substr(0, end));
            ok = checkLine(partial_);
            partial_.clear();
        }
        if (!ok) return false;
        text.remove_prefix(end + 1);
    }
    return true;
}

bool SrecordStream::finish() {
    if (failed_) return false;
    if (!partial_.empty()) {
        const std::string last = std::move(partial_);
        partial_.clear();
        if (!checkLine(last)) return false;
    }
    if (!ended_) return fail("image has no end record");
    return true;
}

bool SrecordStream::checkLine(std::string_view line) {
    ++lineNumber_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return true;
    if (line.size() > maxLineLength) {
        return fail("line longer than " + std::to_string(maxLineLength) + " characters");
    }
    if (ended_) return fail("record after the end record");
    proto::Srecord record;
    const proto::SrecordFault fault = proto::decodeSrecord(line, record);
    if (fault != proto::SrecordFault::none) return fail(proto::srecordFaultText(fault, line));

    const int type = record.type;
    const std::size_t dataLength = record.dataSize;
    const uint8_t* data = record.data();
    ++records_;
    if (type == 0) {
        if (!headerText_) headerText_ = std::string(data, data + dataLength);
    } else if (type >= 1 && type <= 3) {
        const uint32_t address = record.address;
        if (!lowestAddress_ || address < *lowestAddress_) lowestAddress_ = address;
        dataBytes_ += dataLength;
    } else if (type >= 7) {
        ended_ = true;
    }
    return true;
}

}  // namespace kestrova::sim
