#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::cli {

// The verb closest to `word` by edit distance (letter case ignored), or "" when none is close
// enough to be what was meant.
std::string nearestVerb(const std::string& word, const std::vector<std::string>& verbs);

// A first word that is no verb of `app` (a misspelt "updte") is refused before parsing, naming
// the word and the nearest verb, instead of CLI11's "A subcommand is required". Returns the
// usage exit status after writing the message to `err`, or nothing when the word is a verb
// (or an option, left to the parser).
std::optional<int> refuseUnknownVerb(const CLI::App& app, int argc, const char* const* argv,
                                     std::ostream& err);

}  // namespace kestrova::cli
