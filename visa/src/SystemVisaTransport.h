#pragma once

#include <memory>
#include <optional>
#include <string>

#include "SystemVisa.h"
#include "Transport.h"

namespace vantrelvisa {

// A session of the installed VISA behind one of ours: every call is passed on to it, with
// the call's deadline as its timeout and the session's termination settings as its
// attributes. The installed VISA keeps its own resource manager for each such session, so
// closing it leaves nothing open there.
class SystemVisaTransport final : public Transport {
  public:
    // Opens `resource` through `visa`, within the deadline. A failure keeps the installed
    // VISA's status and records its description for viStatusDesc.
    static ViStatus open(const SystemVisa& visa, const std::string& resource,
                         const Deadline& deadline, std::unique_ptr<Transport>& transport);

    SystemVisaTransport(const SystemVisa& visa, ViSession manager, ViSession session);
    ~SystemVisaTransport() override;
    SystemVisaTransport(const SystemVisaTransport&) = delete;
    SystemVisaTransport& operator=(const SystemVisaTransport&) = delete;

    ViStatus write(const uint8_t* data, size_t size, bool end, const Deadline& deadline,
                   size_t& written) override;
    ViStatus read(uint8_t* buffer, size_t capacity, const ReadSettings& settings,
                  const Deadline& deadline, size_t& count, ReadEnd& why) override;
    ViStatus clear(const Deadline& deadline) override;
    ViStatus readStatusByte(uint16_t& status, const Deadline& deadline) override;
    ViStatus trigger(const Deadline& deadline) override;
    ViStatus gpibControlRen(uint16_t mode, const Deadline& deadline) override;
    ViStatus usbControl(const UsbSetup& setup, uint8_t* data, size_t& transferred,
                        const Deadline& deadline) override;
    void interruptDevice() override;
    ViStatus lock(ViAccessMode type, const std::string& key, const Deadline& deadline) override;
    ViStatus unlock(ViAccessMode type, const Deadline& deadline) override;
    ViStatus close(const Deadline& deadline) override;

  private:
    // Sets an attribute of the installed VISA's session unless it already holds `value`.
    ViStatus setAttribute(ViAttr attribute, ViAttrState value, std::optional<ViAttrState>& held);
    // The installed VISA's timeout for a call that must end by `deadline`; VI_ERROR_ABORT
    // when the call has been cancelled already.
    ViStatus startCall(const Deadline& deadline);
    void releaseSession();

    const SystemVisaCalls& calls_;
    ViSession manager_;
    ViSession session_;
    std::optional<ViAttrState> timeout_;
    std::optional<ViAttrState> sendEnd_;
    std::optional<ViAttrState> termChar_;
    std::optional<ViAttrState> termCharEnabled_;
};

}  // namespace vantrelvisa
