/*
 * Implements the incremental scan for the end of a message. find resumes at scanned_ and keeps any
 * open quote across calls. The caller calls reset once it has removed a message, which clears that
 * state.
 */
#include "sim/MessageSplitter.h"

#include "proto/Ieee488Block.h"

namespace kestrova::sim {

void MessageSplitter::reset() {
    scanned_ = 0;
    quote_ = 0;
    overlong_ = false;
}

std::optional<std::size_t> MessageSplitter::find(std::string_view buffer, std::size_t maxBlock) {
    while (scanned_ < buffer.size()) {
        const char c = buffer[scanned_];
        if (quote_) {
            if (c == quote_) quote_ = 0;
            ++scanned_;
            continue;
        }
        // An LF outside quotes ends the message, and the returned length counts it: "*IDN?\n"
        // gives 6. scanned_ stays there until reset.
        if (c == '\n') return ++scanned_;
        if (c == '"' || c == '\'') {
            quote_ = c;
            ++scanned_;
            continue;
        }
        if (c == '#') {
            const auto header = proto::ieee488::parseBlockHeader(buffer.substr(scanned_), maxBlock);
            if (header.status == proto::DecodeStatus::needMore) return std::nullopt;
            if (header.status == proto::DecodeStatus::tooLarge) {
                overlong_ = true;
                return std::nullopt;
            }
            if (header.status == proto::DecodeStatus::complete) {
                // Header and data are skipped in one step, so an LF or quote inside block data
                // never ends the message.
                scanned_ += header.headerLength + header.dataLength;
                continue;
            }
            // Not a block: "#H1F" and friends are non-decimal numbers.
        }
        ++scanned_;
    }
    return std::nullopt;
}

}  // namespace kestrova::sim
