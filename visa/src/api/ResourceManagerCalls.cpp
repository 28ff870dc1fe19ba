// Entry points of the resource manager: sessions, finding and parsing resources, opening
// and closing.
#include <chrono>
#include <cstring>

#include "Aliases.h"
#include "FailureDetail.h"
#include "FindExpression.h"
#include "ObjectTable.h"
#include "TransportRegistry.h"
#include "discovery/ResourceDiscovery.h"
#include "locks/LockSession.h"
#include "trace/TracedCalls.h"
#include "vantrelvisa/vantrelvisa.h"

using namespace vantrelvisa;

namespace {

// Copies at most VI_FIND_BUFLEN - 1 bytes and always ends with a NUL, so the caller's buffer must
// hold VI_FIND_BUFLEN characters; a name of exactly VI_FIND_BUFLEN characters loses its last one.
void copyName(const std::string& text, ViChar* out) {
    size_t n = std::min(text.size(), static_cast<size_t>(VI_FIND_BUFLEN - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Used by untracedOpen when the caller passes an open timeout of 0.
constexpr std::chrono::milliseconds kDefaultOpenTimeout{5000};

// Masks off the three known flags and passes only if no other bit is left; both lock bits together
// still pass here, and untracedOpen rejects that pair.
bool validAccessMode(ViAccessMode mode) {
    return (mode &
            ~static_cast<ViAccessMode>(VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK | VI_LOAD_CONFIG)) == 0;
}

}  // namespace

extern "C" {

// Each call makes a fresh manager object and handle. The find timeout is read from the environment
// now, so later changes to the variable leave this manager unchanged.
static ViStatus untracedOpenDefaultRM(ViPSession vi) {
    if (!vi) return VI_ERROR_INV_PARAMETER;
    auto manager = std::make_shared<VisaObject>();
    manager->kind = VisaObject::Kind::resourceManager;
    manager->managerAttributes.findTimeoutMs = findTimeoutFromEnvironment();
    *vi = ObjectTable::instance().add(std::move(manager));
    return VI_SUCCESS;
}

// The work runs in the lambda handed to trace::openDefaultRM.
ViStatus viOpenDefaultRM(ViPSession vi) {
    return trace::openDefaultRM(vi, [&] { return untracedOpenDefaultRM(vi); });
}

static ViStatus untracedFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi,
                                 ViPUInt32 retCnt, ViChar desc[]) {
    // Outputs are zeroed first, so every early return leaves 0 in them.
    if (vi) *vi = 0;
    if (retCnt) *retCnt = 0;
    auto manager = ObjectTable::instance().find(sesn);
    if (!manager || manager->kind != VisaObject::Kind::resourceManager) return VI_ERROR_INV_OBJECT;
    if (!expr) return VI_ERROR_INV_EXPR;
    // Cleared before anything can fail, so viStatusDesc does not report a detail left over from an
    // earlier call.
    clearFailureDetail();
    FindExpression expression;
    // A malformed expression returns here, before any discovery starts.
    ViStatus status = expression.compile(expr);
    if (status != VI_SUCCESS) return status;
    auto list = std::make_shared<VisaObject>();
    list->kind = VisaObject::Kind::findList;
    list->manager = sesn;
    DiscoverySettings settings;
    settings.timeout = std::chrono::milliseconds(manager->managerAttributes.findTimeoutMs);
    settings.expression = expr;
    Discovery discovery = discoverResources(settings);
    // Only this library's own results go through expression.select; the system resources are
    // merged in afterwards by addSystemFound.
    list->found = addSystemFound(expression.select(std::move(discovery.resources)),
                                 discovery.systemResources);
    // foundOrigins runs parallel to found, index for index, with an empty string for a name that
    // has no recorded origin.
    for (const std::string& name : list->found) {
        const auto origin = discovery.origins.find(name);
        list->foundOrigins.push_back(origin == discovery.origins.end() ? "" : origin->second);
    }
    list->findNotes = discovery.notes;
    if (list->found.empty()) {
        // viStatusDesc then says which way of searching could not be used, if one could not.
        if (!discovery.notes.empty())
            recordFailureDetail(VI_ERROR_RSRC_NFOUND, "nothing found. " + discovery.notes);
        // No handle is made for an empty result, so the caller has nothing to close.
        return VI_ERROR_RSRC_NFOUND;
    }
    if (retCnt) *retCnt = static_cast<ViUInt32>(list->found.size());
    if (desc) copyName(list->found.front(), desc);
    // desc already holds entry 0, so viFindNext starts at entry 1.
    list->nextFound = 1;
    // The list is registered only once it is known to be non-empty.
    ViFindList handle = ObjectTable::instance().add(std::move(list));
    if (vi) *vi = handle;
    return VI_SUCCESS;
}

ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt,
                    ViChar desc[]) {
    return trace::findResources(sesn, expr, retCnt,
                                [&] { return untracedFindRsrc(sesn, expr, vi, retCnt, desc); });
}

// nextFound walks the list once: with 3 names found, two calls return entries 1 and 2, and every
// later call returns VI_ERROR_RSRC_NFOUND while leaving the list open.
ViStatus viFindNext(ViFindList vi, ViChar desc[]) {
    auto list = ObjectTable::instance().find(vi);
    if (!list || list->kind != VisaObject::Kind::findList) return VI_ERROR_INV_OBJECT;
    if (list->nextFound >= list->found.size()) return VI_ERROR_RSRC_NFOUND;
    if (desc) copyName(list->found[list->nextFound], desc);
    ++list->nextFound;
    return VI_SUCCESS;
}

// The session is checked only for being a manager. Every output pointer is optional, and the alias
// buffer gets whatever parseResourceOrAlias reported, which is an empty string when it reported
// none.
ViStatus viParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType,
                       ViPUInt16 intfNum, ViChar rsrcClass[], ViChar expandedUnaliasedName[],
                       ViChar aliasIfExists[]) {
    if (!ObjectTable::instance().isManager(rmSesn)) return VI_ERROR_INV_OBJECT;
    if (!rsrcName) return VI_ERROR_INV_RSRC_NAME;
    ResourceName name;
    std::string alias;
    ViStatus status = parseResourceOrAlias(rsrcName, name, alias);
    if (status != VI_SUCCESS) return status;
    if (intfType) *intfType = static_cast<ViUInt16>(name.interface);
    if (intfNum) *intfNum = name.board;
    if (rsrcClass) copyName(name.className(), rsrcClass);
    if (expandedUnaliasedName) copyName(name.canonical(), expandedUnaliasedName);
    if (aliasIfExists) copyName(alias, aliasIfExists);
    return VI_SUCCESS;
}

ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType,
                     ViPUInt16 intfNum) {
    // Same parse, without the three string outputs.
    return viParseRsrcEx(rmSesn, rsrcName, intfType, intfNum, nullptr, nullptr, nullptr);
}

static ViStatus untracedOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                             ViPSession vi) {
    if (vi) *vi = 0;
    auto manager = ObjectTable::instance().find(sesn);
    if (!manager || manager->kind != VisaObject::Kind::resourceManager) return VI_ERROR_INV_OBJECT;
    // The session is checked before the output pointer, so a bad session with a null vi reports
    // VI_ERROR_INV_OBJECT.
    if (!vi) return VI_ERROR_INV_PARAMETER;
    if (!name) return VI_ERROR_INV_RSRC_NAME;
    const ViAccessMode lockMode = mode & (VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK);
    // For example, a mode with both VI_EXCLUSIVE_LOCK and VI_SHARED_LOCK is rejected, while
    // VI_LOAD_CONFIG alone passes.
    if (!validAccessMode(mode) || lockMode == (VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK))
        return VI_ERROR_INV_ACC_MODE;
    ResourceName resource;
    std::string alias;
    ViStatus status = parseResourceOrAlias(name, resource, alias);
    if (status != VI_SUCCESS) return status;

    SessionAttributes attributes;
    OpenSettings settings;
    // The session's default attributes seed the transport; the HiSLIP limit is kept in kilobytes
    // and converted to bytes here.
    settings.hislipMaxMessageBytes = attributes.hislipMaxMessageKb * 1024;
    settings.ioTimeoutMs = attributes.timeoutMs;
    // Opening exchanges a few messages with the device (portmapper, create_link, HiSLIP's
    // initialisation); they share one wait, bounded by the caller's open timeout. 0 (what
    // pyvisa passes unless told otherwise) keeps the default bound.
    Deadline deadline =
        timeout == 0 ? Deadline::after(kDefaultOpenTimeout) : Deadline::fromVisaTimeout(timeout);
    std::unique_ptr<Transport> transport;
    status = openTransport(resource, settings, deadline, transport);
    if (status != VI_SUCCESS) return status;

    auto session = std::make_shared<Session>(resource, std::move(transport));
    session->attributes = attributes;
    // A lock mode opens with that lock held, waiting for it up to the open timeout.
    if (lockMode) {
        std::string key;
        // The lock wait uses the caller's timeout afresh, not what is left of the open deadline.
        // Warnings are positive and count as success; any error closes the session, so the
        // transport is not left open.
        status = lockSession(*session, lockMode, timeout, nullptr, key);
        if (status < VI_SUCCESS) {
            session->close();
            return status;
        }
    }

    // The instrument is registered only after the transport and any lock have succeeded.
    auto instrument = std::make_shared<VisaObject>();
    instrument->kind = VisaObject::Kind::instrument;
    instrument->manager = sesn;
    instrument->session = std::move(session);
    *vi = ObjectTable::instance().add(std::move(instrument));
    return VI_SUCCESS;
}

ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                ViPSession vi) {
    return trace::open(sesn, name, timeout, vi,
                       [&] { return untracedOpen(sesn, name, mode, timeout, vi); });
}

static ViStatus untracedClose(ViObject vi) {
    // A null handle returns a warning, not an error.
    if (vi == VI_NULL) return VI_WARN_NULL_OBJECT;
    auto removed = ObjectTable::instance().remove(vi);
    // remove may return more than one object; an empty result means the handle was unknown.
    if (removed.empty()) return VI_ERROR_INV_OBJECT;
    // A call blocked in another thread ends at once; its own reference keeps the session
    // alive until it has returned, however the two threads interleave.
    for (auto& object : removed)
        if (object->kind == VisaObject::Kind::instrument) object->session->abortForClose();
    // The second pass runs only after every session has been aborted. Taking ioMutex waits for any
    // call still inside I/O before the transport is closed.
    for (auto& object : removed) {
        if (object->kind != VisaObject::Kind::instrument) continue;
        object->session->stopBackgroundWork();
        std::lock_guard lock(object->session->ioMutex);
        // The handle is gone whatever the device says; a failed goodbye is not an error.
        object->session->close();
    }
    return VI_SUCCESS;
}

ViStatus viClose(ViObject vi) {
    return trace::close(vi, [&] { return untracedClose(vi); });
}

}  // extern "C"
