#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

class UpdateJob;
namespace platform {
class ProgramInfo;
}

// True when some entry equals text with letter case ignored.
bool containsAnyCase(const std::vector<std::string>& list, std::string_view text);

// Revision order: byte-wise, case-sensitive, a prefix ordering first. Never numeric.
bool revisionBefore(std::string_view a, std::string_view b);

// True when one of the words of the text is "/b" in any letter case. Words are separated by
// blanks and tabs outside double quotes (a quoted run belongs to its word).
bool bypassInArguments(std::string_view argumentsText);
// The bypass flag of the running program, read afresh from its arguments.
bool bypassRequested(const platform::ProgramInfo& program);

// Decides whether the job's file may go into the unit that updatemethod selects ("durnel"
// or "tarvik"). On false, message holds the reason, or is empty when the user declined the
// older-version warning. Sends nothing; its message box belongs to the update page.
bool checkCompatibility(UpdateJob& job, const std::string& updatemethod, std::string& message);

enum class RevisionOrder { Older, Same, Newer };

// How the job's imagerev orders against the unit's revision that the older-version test of
// checkCompatibility compares it with (given back in unitRevision), for the unit that
// updatemethod selects. Reads state only.
RevisionOrder fileRevisionOrder(const UpdateJob& job, const std::string& updatemethod,
                                std::string& unitRevision);

}  // namespace kestrova
