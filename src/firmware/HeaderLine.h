#pragma once

#include <string>

namespace kestrova {

// Parses a key line: "%", a key word, "=", a value word; anything after the value is
// ignored. True when the line has that form: key then holds the key word and value the
// value word, as the line writes them. On false, key may already hold the key word and
// value is unchanged.
//
// The value after the key updatedescription runs on across spaces (up to a tab, LF, "%",
// "=" or the end of the line, trailing spaces kept); every other value ends at the first
// blank. Which rule applies is decided from key before each token, so key should be empty
// (or a previous key) on entry.
bool parseHeaderLine(const std::string& line, std::string& key, std::string& value);

}  // namespace kestrova
