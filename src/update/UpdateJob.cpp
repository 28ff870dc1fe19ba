/*
 * Builds a job around its copied platform bundle and forgets the file state on reset.
 */
#include "update/UpdateJob.h"

namespace kestrova {

UpdateJob::UpdateJob(const platform::Platform& platform)
    : platform_(platform), durnelUnit(&platform_), tarvikUnit(&platform_) {
    reset();
}

void UpdateJob::reset() {
    header.reset();
    filePath.clear();
    image.close();
    ramBased = false;
}

}  // namespace kestrova
