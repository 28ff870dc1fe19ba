#include "update/ImageText.h"

#include <algorithm>
#include <limits>

namespace kestrova {

void ImageText::skipHeader(int lines, std::int64_t maxChars) {
    const int limit =
        static_cast<int>(std::clamp<std::int64_t>(maxChars, 0, std::numeric_limits<int>::max()));
    std::string line;
    for (int i = 0; i < lines; ++i) {
        // A read that takes nothing means every further read takes nothing too.
        if (!reader_.readLine(line, limit)) break;
    }
}

int ImageText::get() {
    if (ended_) return kEnd;
    const int c = reader_.get();
    if (c == kEnd || c == 0xFF) {
        ended_ = true;
        return kEnd;
    }
    return c;
}

}  // namespace kestrova
