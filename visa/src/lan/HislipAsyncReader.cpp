#include "lan/HislipAsyncReader.h"

#include <algorithm>
#include <chrono>

#include "Cancellation.h"

namespace vantrelvisa {

namespace hislip = kestrova::proto::hislip;
using hislip::MessageType;

namespace {

// How often the reader looks whether it should stop while the channel is quiet.
constexpr std::chrono::milliseconds kStopCheck{50};
// Answers kept for waiting exchanges; a server that floods the channel loses the oldest.
constexpr size_t kMaxKeptReplies = 64;

}  // namespace

HislipAsyncReader::HislipAsyncReader(HislipChannel& channel, std::function<void()> notify)
    : channel_(channel), notify_(std::move(notify)), thread_([this] { run(); }) {}

HislipAsyncReader::~HislipAsyncReader() {
    stop();
}

void HislipAsyncReader::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

void HislipAsyncReader::run() {
    ViStatus status = VI_SUCCESS;
    while (!stopping_) {
        const Deadline slice = Deadline::after(kStopCheck);
        // A message cut by the slice resumes where it stopped: the channel keeps its place.
        if (channel_.payloadLeft() > 0) {
            status = channel_.skipPayload(slice);
            if (status == VI_SUCCESS || status == VI_ERROR_TMO) continue;
            break;
        }
        hislip::Header header;
        status = channel_.nextHeader(slice, header);
        if (status == VI_ERROR_TMO) continue;
        if (status != VI_SUCCESS) break;
        if (header.messageType() == MessageType::asyncServiceRequest) {
            notify_();
            continue;
        }
        std::lock_guard lock(mutex_);
        if (replies_.size() == kMaxKeptReplies) replies_.pop_front();
        replies_.push_back(header);
        arrived_.notify_all();
    }
    // Whoever waits for an answer from now on learns why none comes.
    std::lock_guard lock(mutex_);
    failure_ = status != VI_SUCCESS && status != VI_ERROR_TMO ? status : VI_ERROR_CONN_LOST;
    arrived_.notify_all();
}

void HislipAsyncReader::forgetReplies() {
    std::lock_guard lock(mutex_);
    replies_.clear();
}

ViStatus HislipAsyncReader::await(MessageType type, const Deadline& deadline,
                                  hislip::Header& header) {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!replies_.empty()) {
            hislip::Header next = replies_.front();
            replies_.pop_front();
            if (next.messageType() == type) {
                header = next;
                return VI_SUCCESS;
            }
            if (next.messageType() == MessageType::fatalError) return VI_ERROR_CONN_LOST;
        }
        if (failure_ != VI_SUCCESS) return failure_;
        if (ViStatus aborted = abortStatus(deadline); aborted != VI_SUCCESS) return aborted;
        if (deadline.expired()) return VI_ERROR_TMO;
        // In slices, so that viTerminate or viClose of the waiting call is seen soon.
        auto wait = kStopCheck;
        if (!deadline.infinite())
            wait = std::min(wait, std::chrono::milliseconds(deadline.pollMilliseconds()));
        arrived_.wait_for(lock, wait);
    }
}

}  // namespace vantrelvisa
