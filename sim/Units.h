#pragma once

#include <string>

namespace kestrova::sim {

// Unit `index` (from 0) of a simulator serving several: its serial number counts up from the
// first unit's trailing digits, keeping their width ("SIM0001", "SIM0002", ...; a serial
// without digits gets "-2", "-3", ...), and its IPv4 address is the first unit's plus index.
std::string unitSerial(const std::string& first, int index);
// False with a message when `first` is not an address (IPv6 only for a single unit) or the
// range leaves it.
bool unitAddress(const std::string& first, int index, std::string& address, std::string& error);

}  // namespace kestrova::sim
