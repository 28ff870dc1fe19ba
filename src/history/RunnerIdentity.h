#pragma once

#include <string>

namespace kestrova::history {

// Who ran an update and where, for the records a calibration lab files: the login name of
// the user this program runs as, and the machine's name. Empty when the system tells neither.
std::string operatorLoginName();
std::string stationName();

}  // namespace kestrova::history
