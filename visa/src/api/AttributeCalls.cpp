// Entry points for attributes and status texts.
#include <cstring>

#include "Attributes.h"
#include "FailureDetail.h"
#include "StatusText.h"
#include "trace/TracedCalls.h"
#include "vantrelvisa/vantrelvisa.h"

using namespace vantrelvisa;

extern "C" {

// The handle is looked up with find. An unknown handle gives VI_ERROR_INV_OBJECT before
// getAttribute runs.
static ViStatus untracedGetAttribute(ViObject vi, ViAttr attrName, void* attrValue) {
    auto object = ObjectTable::instance().find(vi);
    if (!object) return VI_ERROR_INV_OBJECT;
    return getAttribute(*object, attrName, attrValue);
}

ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue) {
    // The untraced work is handed to trace::getAttribute as a lambda that captures the arguments
    // by reference.
    return trace::getAttribute(vi, attrName,
                               [&] { return untracedGetAttribute(vi, attrName, attrValue); });
}

static ViStatus untracedSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue) {
    auto object = ObjectTable::instance().find(vi);
    if (!object) return VI_ERROR_INV_OBJECT;
    return setAttribute(*object, attrName, attrValue);
}

ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue) {
    return trace::setAttribute(vi, attrName, attrValue,
                               [&] { return untracedSetAttribute(vi, attrName, attrValue); });
}

// Works for any handle, including 0 and closed ones: the text depends on the status only.
ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[]) {
    if (!desc) return VI_ERROR_INV_PARAMETER;
    bool known = false;
    std::string text = describeStatusWithDetail(status, known);
    // desc must hold at least 256 bytes: longer texts are cut at 255 bytes and a terminator always
    // follows. For example, a 300-byte text gives bytes 0 to 254 and a zero at 255.
    size_t n = std::min(text.size(), static_cast<size_t>(255));
    std::memcpy(desc, text.data(), n);
    desc[n] = '\0';
    // A status with no known text still fills desc, but the call returns the warning.
    return known ? VI_SUCCESS : VI_WARN_UNKNOWN_STATUS;
}

}  // extern "C"
