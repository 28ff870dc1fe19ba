#pragma once

#include <memory>
#include <string>

#include "Transport.h"
#include "gpib/GpibLibrary.h"
#include "gpib/GpibSrqPoller.h"

namespace vantrelvisa {

// The VISA status for a failed linux-gpib call: a timeout first, then by iberr.
ViStatus gpibFailureStatus(const GpibResult& result);

// GPIB INSTR resources through linux-gpib: one device descriptor per session, opened with
// EOI on the last byte of each write; reads stop on EOI, or on the termination character
// when it is enabled.
class GpibTransport final : public Transport {
  public:
    // Opens the device through the system's linux-gpib.
    static ViStatus open(const ResourceName& name, const OpenSettings& settings,
                         const Deadline& deadline, std::unique_ptr<Transport>& transport);
    // The same through the library file `libraryFile`; on failure `detail` says why.
    static ViStatus openWith(const std::string& libraryFile, const ResourceName& name,
                             const OpenSettings& settings, std::unique_ptr<Transport>& transport,
                             std::string& detail);

    GpibTransport(std::shared_ptr<const GpibLibrary> library, int descriptor, int timeout,
                  const ResourceName& name = {});
    ~GpibTransport() override;

    ViStatus write(const uint8_t* data, size_t size, bool end, const Deadline& deadline,
                   size_t& written) override;
    ViStatus read(uint8_t* buffer, size_t capacity, const ReadSettings& settings,
                  const Deadline& deadline, size_t& count, ReadEnd& why) override;
    ViStatus clear(const Deadline& deadline) override;
    ViStatus readStatusByte(uint16_t& status, const Deadline& deadline) override;
    ViStatus trigger(const Deadline& deadline) override;
    // The device's SRQ, seen by a poller thread (ibwait's RQS, then ibrsp).
    ViStatus startServiceRequests(std::function<void()> notify, const Deadline& deadline) override;
    ViStatus gpibControlRen(uint16_t mode, const Deadline& deadline) override;
    ViStatus close(const Deadline& deadline) override;

  private:
    ViStatus applyTimeout(const Deadline& deadline);

    std::shared_ptr<const GpibLibrary> library_;
    int descriptor_;
    int timeoutSet_;
    int eosSet_ = 0;
    int eotSet_ = 1;
    std::unique_ptr<GpibSrqPoller> srqPoller_;
    int board_ = 0;
    int primary_ = 0;
    int secondary_ = VI_NO_SEC_ADDR;
};

}  // namespace vantrelvisa
