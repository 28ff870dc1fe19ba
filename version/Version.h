#pragma once

namespace kestrova::version {

// The project's version, followed by the git revision in parentheses when the build came
// from a checkout, e.g. "1.9 (git 5585170)". Every program prints it for --version and on
// the first line of --help.
const char* versionText();

}  // namespace kestrova::version
