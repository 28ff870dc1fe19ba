#pragma once

#include "ObjectTable.h"

namespace vantrelvisa {

// viGetAttribute for any object: writes exactly the attribute's own width into `value`
// (strings: at most 256 bytes with the NUL).
ViStatus getAttribute(const VisaObject& object, ViAttr attribute, void* value);

// viSetAttribute: `value` is masked to the attribute's width before it is checked, since
// callers pass 32 or 64 bits depending on their binding.
ViStatus setAttribute(VisaObject& object, ViAttr attribute, ViAttrState value);

}  // namespace vantrelvisa
