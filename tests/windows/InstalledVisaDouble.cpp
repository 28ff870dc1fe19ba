// A stand-in for a VISA installed on a Windows machine, built as a DLL that the lane puts into
// a wine prefix's system folder as visa64.dll. It serves the resource names listed in the
// variable KESTROVA_VISA_DOUBLE by passing their bytes to a simulator's raw SCPI socket on
// the loopback: "GPIB0::7::INSTR=127.0.0.1:5025;USB0::0x0F7A::0x0002::SN1::INSTR=...". A
// name with nothing after '=' is only listed by viFindRsrc (as an installed VISA lists the
// LAN instruments configured in it). A reply ends at its newline, as a GPIB device ends it
// with EOI. KESTROVA_VISA_DOUBLE_ALIASES holds its alias table: "bench-meter=GPIB0::7::INSTR;...".
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "vantrelvisa/vantrelvisa.h"

namespace {

// One entry of KESTROVA_VISA_DOUBLE as targets() parses it: the text before '=' is the resource
// name, and host and port come from the text after it, split at its last colon.
struct Target {
    std::string name;
    std::string host;
    unsigned short port = 0;  // 0: listed only
};

// The state of one open resource session, kept in `instruments` under the handle viOpen returned.
// Its socket belongs to it alone and is closed by closeInstrument when the session or its manager
// is closed.
struct Instrument {
    SOCKET socket = INVALID_SOCKET;
    ViSession manager = 0;
    // VI_TMO_INFINITE means wait without limit, both in waitFor and in viRead's deadline.
    ViUInt32 timeoutMs = 2000;
    // Consulted only while termCharEnabled is set; otherwise viRead ends a reply at '\n'.
    unsigned char termChar = '\n';
    bool termCharEnabled = false;
    std::string pending;  // received, not yet read
};

// A viFindRsrc result: the matched names, frozen at the time of the call, and the index of the
// next one viFindNext hands out.
struct FindList {
    ViSession manager = 0;
    std::vector<std::string> names;
    size_t next = 0;
};

// Guards the three maps and nextHandle; every entry point takes it before touching any of them.
std::mutex mutex;
// One counter serves managers, instruments and find lists alike, so a handle value belongs to
// exactly one map, and viClose can tell what it closes by which map holds it.
ViSession nextHandle = 1;
std::map<ViSession, bool> managers;
std::map<ViSession, Instrument> instruments;
std::map<ViFindList, FindList> findLists;

// Case-insensitive equality, so "gpib0::7::instr" opens the entry named "GPIB0::7::INSTR"; names
// of different lengths never match.
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// VISA's find patterns as far as callers use them: '?' is any one character, '*' repeats what
// comes before it, anything else is itself, letter case ignored ("?*::INSTR", "USB?*INSTR").
bool matches(const char* pattern, const char* name) {
    // An exhausted pattern matches only an exhausted name.
    if (!*pattern) return !*name;
    const bool any = *pattern == '?';
    auto same = [&](char c) {
        return any || std::toupper(static_cast<unsigned char>(*pattern)) ==
                          std::toupper(static_cast<unsigned char>(c));
    };
    // A starred element tries the rest of the pattern at every position, starting with zero
    // repeats. For "?*::INSTR" against "GPIB0::7::INSTR", "::INSTR" fails at "::7::INSTR" and
    // succeeds once `at` reaches the final "::INSTR".
    if (pattern[1] == '*') {
        for (const char* at = name;; ++at) {
            if (matches(pattern + 2, at)) return true;
            if (!*at || !same(*at)) return false;
        }
    }
    // An unstarred element consumes exactly one matching character of the name.
    return *name && same(*name) && matches(pattern + 1, name + 1);
}

// Re-reads the environment on every call, so a change to KESTROVA_VISA_DOUBLE takes effect at the
// next viFindRsrc or viOpen. Entries without '=' are skipped.
std::vector<Target> targets() {
    std::vector<Target> list;
    const char* text = std::getenv("KESTROVA_VISA_DOUBLE");
    std::string rest = text ? text : "";
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string entry = rest.substr(0, end);
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
        const size_t equals = entry.find('=');
        if (equals == std::string::npos) continue;
        Target target;
        target.name = entry.substr(0, equals);
        const std::string address = entry.substr(equals + 1);
        const size_t colon = address.rfind(':');
        if (colon != std::string::npos) {
            target.host = address.substr(0, colon);
            // No colon, an empty address or a non-numeric port all leave port 0, which marks the
            // entry as listed only.
            target.port = static_cast<unsigned short>(std::atoi(address.c_str() + colon + 1));
        }
        list.push_back(target);
    }
    return list;
}

// Resetting the socket makes a second call harmless.
void closeInstrument(Instrument& instrument) {
    if (instrument.socket != INVALID_SOCKET) closesocket(instrument.socket);
    instrument.socket = INVALID_SOCKET;
}

// Waits until the socket is readable or writable, by the session's timeout.
bool waitFor(SOCKET socket, bool write, ViUInt32 timeoutMs) {
    WSAPOLLFD poll{};
    poll.fd = socket;
    poll.events = write ? POLLWRNORM : POLLRDNORM;
    // WSAPoll takes an int of milliseconds, where -1 means wait forever; larger finite timeouts
    // are clamped to INT's maximum.
    const INT wait = timeoutMs == VI_TMO_INFINITE
                         ? -1
                         : static_cast<INT>(std::min<ViUInt32>(timeoutMs, 0x7FFFFFFF));
    // Returns false on both timeout and poll error; callers report either one as VI_ERROR_TMO.
    return WSAPoll(&poll, 1, wait) > 0;
}

}  // namespace

extern "C" {

ViStatus viOpenDefaultRM(ViPSession vi) {
    // Winsock is started once per process by the static initializer; a failed start is remembered,
    // and every later call fails with VI_ERROR_SYSTEM_ERROR.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!vi || !started) return VI_ERROR_SYSTEM_ERROR;
    std::lock_guard lock(mutex);
    *vi = nextHandle++;
    managers[*vi] = true;
    return VI_SUCCESS;
}

ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt,
                    ViChar desc[]) {
    std::lock_guard lock(mutex);
    if (!managers.count(sesn)) return VI_ERROR_INV_OBJECT;
    FindList list;
    list.manager = sesn;
    // A null expression matches nothing, so the call ends with VI_ERROR_RSRC_NFOUND and creates no
    // handle.
    for (const Target& target : targets())
        if (expr && matches(expr, target.name.c_str())) list.names.push_back(target.name);
    if (list.names.empty()) return VI_ERROR_RSRC_NFOUND;
    if (retCnt) *retCnt = static_cast<ViUInt32>(list.names.size());
    // The first match goes back through `desc`, so the list starts at index 1 for viFindNext.
    if (desc) std::snprintf(desc, VI_FIND_BUFLEN, "%s", list.names[0].c_str());
    list.next = 1;
    const ViFindList handle = nextHandle++;
    findLists[handle] = list;
    if (vi) *vi = handle;
    return VI_SUCCESS;
}

// Hands out the remaining names in environment order; after the last one, each further call
// returns VI_ERROR_RSRC_NFOUND.
ViStatus viFindNext(ViFindList vi, ViChar desc[]) {
    std::lock_guard lock(mutex);
    auto it = findLists.find(vi);
    if (it == findLists.end()) return VI_ERROR_INV_OBJECT;
    if (it->second.next >= it->second.names.size()) return VI_ERROR_RSRC_NFOUND;
    std::snprintf(desc, VI_FIND_BUFLEN, "%s", it->second.names[it->second.next++].c_str());
    return VI_SUCCESS;
}

// Access mode and timeout are ignored.
ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode, ViUInt32, ViPSession vi) {
    if (!vi || !name) return VI_ERROR_INV_PARAMETER;
    *vi = 0;
    {
        // The lock is dropped before the name lookup and connect, so a slow connect does not block
        // other sessions.
        std::lock_guard lock(mutex);
        if (!managers.count(sesn)) return VI_ERROR_INV_OBJECT;
    }
    // Only the first entry with a matching name is tried; a failure on it ends the search.
    for (const Target& target : targets()) {
        if (!sameName(target.name, name)) continue;
        // A listed-only name is found by viFindRsrc but cannot be opened.
        if (target.port == 0) return VI_ERROR_RSRC_NFOUND;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(target.host.c_str(), std::to_string(target.port).c_str(), &hints, &found) !=
            0)
            return VI_ERROR_RSRC_NFOUND;
        SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
        const bool connected = s != INVALID_SOCKET &&
                               connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0;
        freeaddrinfo(found);
        if (!connected) {
            if (s != INVALID_SOCKET) closesocket(s);
            return VI_ERROR_RSRC_NFOUND;
        }
        // The handle is allocated only after the connect succeeds, so a failed open consumes no
        // handle.
        std::lock_guard lock(mutex);
        *vi = nextHandle++;
        instruments[*vi].socket = s;
        instruments[*vi].manager = sesn;
        return VI_SUCCESS;
    }
    return VI_ERROR_RSRC_NFOUND;
}

// Tries instruments first, then find lists, then managers. Closing a manager also closes every
// session it opened and drops its find lists.
ViStatus viClose(ViObject vi) {
    std::lock_guard lock(mutex);
    if (auto it = instruments.find(vi); it != instruments.end()) {
        closeInstrument(it->second);
        instruments.erase(it);
        return VI_SUCCESS;
    }
    if (findLists.erase(vi)) return VI_SUCCESS;
    if (!managers.erase(vi)) return VI_ERROR_INV_OBJECT;
    for (auto it = instruments.begin(); it != instruments.end();) {
        if (it->second.manager != vi) {
            ++it;
            continue;
        }
        closeInstrument(it->second);
        it = instruments.erase(it);
    }
    std::erase_if(findLists, [vi](const auto& entry) { return entry.second.manager == vi; });
    return VI_SUCCESS;
}

ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue) {
    std::lock_guard lock(mutex);
    auto it = instruments.find(vi);
    // A manager accepts any attribute and ignores it.
    if (it == instruments.end()) return managers.count(vi) ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
    Instrument& instrument = it->second;
    switch (attrName) {
        case VI_ATTR_TMO_VALUE:
            instrument.timeoutMs = static_cast<ViUInt32>(attrValue);
            return VI_SUCCESS;
        case VI_ATTR_TERMCHAR:
            instrument.termChar = static_cast<unsigned char>(attrValue);
            return VI_SUCCESS;
        case VI_ATTR_TERMCHAR_EN:
            instrument.termCharEnabled = attrValue != 0;
            return VI_SUCCESS;
        // Accepted and ignored: every write goes out as plain bytes.
        case VI_ATTR_SEND_END_EN:
            return VI_SUCCESS;
        default:
            return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    if (retCnt) *retCnt = 0;
    SOCKET s = INVALID_SOCKET;
    ViUInt32 timeoutMs = 0;
    {
        std::lock_guard lock(mutex);
        auto it = instruments.find(vi);
        if (it == instruments.end()) return VI_ERROR_INV_OBJECT;
        s = it->second.socket;
        timeoutMs = it->second.timeoutMs;
    }
    ViUInt32 sent = 0;
    while (sent < cnt) {
        if (!waitFor(s, true, timeoutMs)) return VI_ERROR_TMO;
        // Sends at most 1 MiB per call; `retCnt` tracks the running total, so a timeout or lost
        // connection still reports how much went out.
        const int n = send(s, reinterpret_cast<const char*>(buf) + sent,
                           static_cast<int>(std::min<ViUInt32>(cnt - sent, 1 << 20)), 0);
        if (n <= 0) return VI_ERROR_CONN_LOST;
        sent += static_cast<ViUInt32>(n);
        if (retCnt) *retCnt = sent;
    }
    return VI_SUCCESS;
}

// Holds the mutex for the whole read, including socket waits, so other calls wait until it
// returns.
ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    if (retCnt) *retCnt = 0;
    std::unique_lock lock(mutex);
    auto it = instruments.find(vi);
    if (it == instruments.end()) return VI_ERROR_INV_OBJECT;
    Instrument& instrument = it->second;
    const unsigned char end = instrument.termCharEnabled ? instrument.termChar : '\n';
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(instrument.timeoutMs);
    for (;;) {
        // Example with pending "1.5\nX" and the terminator disabled. With cnt 10, at is 3 and take
        // is 4: the call returns VI_SUCCESS and "X" stays pending. With cnt 2, take is 2, which is
        // less than 4, so the call returns VI_SUCCESS_MAX_CNT.
        const size_t at = instrument.pending.find(static_cast<char>(end));
        if (at != std::string::npos || instrument.pending.size() >= cnt) {
            const size_t take = std::min<size_t>(at == std::string::npos ? cnt : at + 1, cnt);
            std::memcpy(buf, instrument.pending.data(), take);
            instrument.pending.erase(0, take);
            if (retCnt) *retCnt = static_cast<ViUInt32>(take);
            // The buffer filled before a terminator arrived, or the terminator lay beyond `cnt`.
            if (at == std::string::npos || take < at + 1) return VI_SUCCESS_MAX_CNT;
            return instrument.termCharEnabled ? VI_SUCCESS_TERM_CHAR : VI_SUCCESS;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The deadline covers the whole read across all receives, not each wait on its own.
        if (instrument.timeoutMs != VI_TMO_INFINITE && left.count() <= 0) return VI_ERROR_TMO;
        const ViUInt32 wait = instrument.timeoutMs == VI_TMO_INFINITE
                                  ? VI_TMO_INFINITE
                                  : static_cast<ViUInt32>(left.count());
        if (!waitFor(instrument.socket, false, wait)) return VI_ERROR_TMO;
        char chunk[65536];
        const int n = recv(instrument.socket, chunk, sizeof chunk, 0);
        if (n <= 0) return VI_ERROR_CONN_LOST;
        instrument.pending.append(chunk, static_cast<size_t>(n));
    }
}

// Drops only the buffered input; the socket and attributes are kept.
ViStatus viClear(ViSession vi) {
    std::lock_guard lock(mutex);
    auto it = instruments.find(vi);
    if (it == instruments.end()) return VI_ERROR_INV_OBJECT;
    it->second.pending.clear();
    return VI_SUCCESS;
}

// The status byte is always 0.
ViStatus viReadSTB(ViSession vi, ViPUInt16 status) {
    std::lock_guard lock(mutex);
    if (!instruments.count(vi)) return VI_ERROR_INV_OBJECT;
    if (status) *status = 0;
    return VI_SUCCESS;
}

// Locking always succeeds on an open session and returns an empty access key.
ViStatus viLock(ViSession vi, ViAccessMode, ViUInt32, ViConstString, ViChar accessKey[]) {
    std::lock_guard lock(mutex);
    if (accessKey) accessKey[0] = '\0';
    return instruments.count(vi) ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
}

ViStatus viUnlock(ViSession vi) {
    std::lock_guard lock(mutex);
    return instruments.count(vi) ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
}

// Resolves only names found in KESTROVA_VISA_DOUBLE_ALIASES. Aliases are re-read on each call and
// compared case-insensitively, and the first matching entry wins.
ViStatus viParseRsrcEx(ViSession sesn, ViConstRsrc name, ViPUInt16 intfType, ViPUInt16 intfNum,
                       ViChar rsrcClass[], ViChar expandedUnaliasedName[], ViChar aliasIfExists[]) {
    {
        std::lock_guard lock(mutex);
        if (!managers.count(sesn)) return VI_ERROR_INV_OBJECT;
    }
    const char* table = std::getenv("KESTROVA_VISA_DOUBLE_ALIASES");
    std::string rest = table ? table : "";
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string entry = rest.substr(0, end);
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
        const size_t equals = entry.find('=');
        if (equals == std::string::npos || !sameName(entry.substr(0, equals), name)) continue;
        const std::string resource = entry.substr(equals + 1);
        // The interface type is GPIB when the resource starts with "GPIB" (case-sensitive) and USB
        // otherwise; the interface number is always 0.
        if (intfType) *intfType = resource.rfind("GPIB", 0) == 0 ? VI_INTF_GPIB : VI_INTF_USB;
        if (intfNum) *intfNum = 0;
        if (rsrcClass) std::snprintf(rsrcClass, VI_FIND_BUFLEN, "INSTR");
        if (expandedUnaliasedName)
            std::snprintf(expandedUnaliasedName, VI_FIND_BUFLEN, "%s", resource.c_str());
        // The name passed in is echoed back as the alias.
        if (aliasIfExists) std::snprintf(aliasIfExists, VI_FIND_BUFLEN, "%s", name);
        return VI_SUCCESS;
    }
    return VI_ERROR_RSRC_NFOUND;
}

// The text holds the status code in hex and is bounded at 256 characters including the terminator.
ViStatus viStatusDesc(ViObject, ViStatus status, ViChar desc[]) {
    std::snprintf(desc, 256, "status 0x%08lX of the installed VISA's stand-in",
                  static_cast<unsigned long>(status));
    return VI_SUCCESS;
}

}  // extern "C"
