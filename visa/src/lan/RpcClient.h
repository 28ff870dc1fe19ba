#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lan/TcpStream.h"
#include "proto/RpcRecord.h"

namespace vantrelvisa {

// ONC RPC calls over one TCP connection with record marking. Calls are synchronous: one
// call, then its reply. Replies are bounded in size before anything is kept.
class RpcClient {
  public:
    RpcClient(uint32_t program, uint32_t version, size_t maxReplySize);

    ViStatus connect(const std::string& host, uint16_t port, const Deadline& deadline);
    // Uses a stream that is already connected, with a known first transaction id (tests).
    void attach(TcpStream stream, uint32_t firstXid);
    void close() { stream_.close(); }
    std::string peerAddress() const { return stream_.peerAddress(); }

    // Sends a call whose arguments are `arguments` followed by `data` as XDR opaque data
    // when `withData` is set (the data is sent from the caller's buffer, not copied), then
    // waits for the matching reply. On VI_SUCCESS `results` views the reply's results,
    // valid until the next call.
    ViStatus call(uint32_t procedure, std::span<const uint8_t> arguments,
                  std::span<const uint8_t> data, bool withData, const Deadline& deadline,
                  std::span<const uint8_t>& results);

  private:
    ViStatus receiveReply(uint32_t xid, const Deadline& deadline,
                          std::span<const uint8_t>& results);

    uint32_t program_;
    uint32_t version_;
    uint32_t nextXid_;
    TcpStream stream_;
    kestrova::proto::rpc::RecordAssembler assembler_;
    std::vector<uint8_t> input_;  // received bytes not yet fed: [inputBegin_, inputEnd_)
    size_t inputBegin_ = 0;
    size_t inputEnd_ = 0;
    bool holdsRecord_ = false;  // the assembler holds a whole record already handed out
};

}  // namespace vantrelvisa
