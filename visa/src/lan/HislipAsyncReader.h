#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "lan/HislipTransport.h"

namespace vantrelvisa {

// Reads a HiSLIP asynchronous channel on a thread of its own, so that the server's
// AsyncServiceRequest messages are seen as they come and not only when a caller happens to
// read the channel. Service requests go to `notify`; every other message is kept for the
// exchange (device clear, status query, lock) that waits for it through `await`. Senders
// keep writing to the channel directly.
class HislipAsyncReader {
  public:
    HislipAsyncReader(HislipChannel& channel, std::function<void()> notify);
    ~HislipAsyncReader();
    HislipAsyncReader(const HislipAsyncReader&) = delete;
    HislipAsyncReader& operator=(const HislipAsyncReader&) = delete;

    // Drops answers that nobody waited for (a late answer to an exchange that timed out);
    // called before sending a request.
    void forgetReplies();
    // The next message of `type`; others are dropped. FatalError gives VI_ERROR_CONN_LOST.
    ViStatus await(kestrova::proto::hislip::MessageType type, const Deadline& deadline,
                   kestrova::proto::hislip::Header& header);
    // Ends the thread; the channel is not touched afterwards.
    void stop();

  private:
    void run();

    HislipChannel& channel_;
    std::function<void()> notify_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<kestrova::proto::hislip::Header> replies_;
    ViStatus failure_ = VI_SUCCESS;  // why the channel can no longer be read
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace vantrelvisa
