/*
 * Decides whether a firmware file's header fits the identity that the named update family reports
 * for the unit: first the model, then excluded revisions and ranges, then whether the file is
 * older than the unit. Revisions compare as raw byte strings, with the file's revision texts
 * lowered when the unit reports lowered revisions. checkCompatibility may ask the user about an
 * older file through a message box, while fileRevisionOrder works out the same ordering without
 * asking. The bypass helpers look for a standalone /b word in the program's argument text.
 */
#include "update/Compatibility.h"

#include "update/OutcomeTexts.h"
#include "update/TextRules.h"
#include "update/UpdateFamily.h"
#include "update/UpdateJob.h"

namespace kestrova {
namespace {

// A name that no family carries yields a default UnitIdentity rather than stopping here.
UnitIdentity identityFor(const UpdateJob& job, const std::string& updatemethod) {
    const UpdateFamily* family = familyNamed(updatemethod);
    return family ? family->identity(job) : UnitIdentity{};
}

// Each rule can only set excluded, never clear it, so any one matching rule excludes the unit.
bool revisionExcluded(const FirmwareHeader& header, const std::string& current) {
    bool excluded = false;
    // revsBelow excludes a unit whose revision sorts before it, and revsAbove one whose revision
    // sorts after it.
    if (!header.revsBelow.empty() && revisionBefore(current, header.revsBelow)) excluded = true;
    if (!header.revsAbove.empty() && revisionBefore(header.revsAbove, current)) excluded = true;
    for (const auto& revision : header.excludedRevs) {
        if (current == revision) excluded = true;
    }
    // When any highs are given, range lists of unequal length exclude every unit.
    if (!header.rangeHighs.empty() && header.rangeHighs.size() != header.rangeLows.size()) {
        excluded = true;
    }
    // Bounds are exclusive: with low "B" and high "D", revision "C" is excluded but "B" and "D"
    // are not.
    const std::size_t ranges = std::min(header.rangeHighs.size(), header.rangeLows.size());
    for (std::size_t i = 0; i < ranges; ++i) {
        if (revisionBefore(current, header.rangeHighs[i]) &&
            revisionBefore(header.rangeLows[i], current)) {
            excluded = true;
        }
    }
    return excluded;
}

// The file's revision texts as the comparisons with this unit see them. A unit's revisions
// that arrive in lower case, compared case-sensitively with the file's own spelling, would
// call every file written in capitals older than the unit and miss its exclusions.
FirmwareHeader comparableRevisions(const FirmwareHeader& header, bool lowered) {
    // Only the revision fields are copied, and the other fields stay default, so models must be
    // read from the original header.
    FirmwareHeader revisions;
    revisions.revsBelow = header.revsBelow;
    revisions.revsAbove = header.revsAbove;
    revisions.excludedRevs = header.excludedRevs;
    revisions.rangeLows = header.rangeLows;
    revisions.rangeHighs = header.rangeHighs;
    revisions.imagerev = header.imagerev;
    if (!lowered) return revisions;
    for (std::string* text : {&revisions.revsBelow, &revisions.revsAbove, &revisions.imagerev}) {
        *text = text::toLower(*text);
    }
    for (auto* list : {&revisions.excludedRevs, &revisions.rangeLows, &revisions.rangeHighs}) {
        for (std::string& text : *list) text = text::toLower(text);
    }
    return revisions;
}

// The unit's revision that the older-version test compares the file's imagerev with.
const std::string& revisionJudgedForAge(const UnitIdentity& unit) {
    // ageBySecond makes the unit's second revision, not its current one, the yardstick for the
    // older-file test and for fileRevisionOrder.
    return unit.ageBySecond ? unit.second : unit.current;
}

}  // namespace

bool containsAnyCase(const std::vector<std::string>& list, std::string_view value) {
    for (const auto& entry : list) {
        if (equalsIgnoringCase(entry, value)) return true;
    }
    return false;
}

// So "1.10" sorts before "1.9", and "A" before "a".
bool revisionBefore(std::string_view a, std::string_view b) {
    // string_view compares as unsigned bytes through char_traits<char>::compare.
    return a.compare(b) < 0;
}

bool bypassInArguments(std::string_view argumentsText) {
    // Words are separated by blanks outside double quotes; only a word that is exactly the
    // switch counts, so that a path such as /home/bob/fw.xs or /build/x.xs never switches
    // the checks off.
    std::string_view::size_type start = std::string_view::npos;
    bool quoted = false;
    // Running i one past the end treats the end as a blank, so the last word is checked in the
    // same loop.
    for (std::size_t i = 0; i <= argumentsText.size(); ++i) {
        const bool atEnd = i == argumentsText.size();
        const char c = atEnd ? ' ' : argumentsText[i];
        if (c == '"') quoted = !quoted;
        // A blank inside quotes stays in its word, but the end always closes the word; for `fw.xs
        // /B` the word "/B" matches, while `"/b x"` is one word, quotes included, and does not.
        const bool blank = (c == ' ' || c == '\t') && (!quoted || atEnd);
        if (!blank) {
            if (start == std::string_view::npos) start = i;
            continue;
        }
        if (start != std::string_view::npos &&
            equalsIgnoringCase(argumentsText.substr(start, i - start), "/b")) {
            return true;
        }
        start = std::string_view::npos;
    }
    return false;
}

bool bypassRequested(const platform::ProgramInfo& program) {
    return bypassInArguments(program.argumentsText());
}

bool checkCompatibility(UpdateJob& job, const std::string& updatemethod, std::string& message) {
    const FirmwareHeader& header = job.header;
    const UnitIdentity unit = identityFor(job, updatemethod);

    // The model test ignores case and uses the file's own spelling; only the revisions are
    // lowered.
    if (!containsAnyCase(header.models, unit.model)) {
        message = text::fill(texts::kModelNotSupported, {unit.model});
        return false;
    }
    const FirmwareHeader revisions = comparableRevisions(header, unit.lowered);
    // Exclusions are tested against the current revision even when ageBySecond picks the second
    // one for the age test.
    if (revisionExcluded(revisions, unit.current)) {
        message = texts::kVersionNotCompatible;
        return false;
    }
    // An empty imagerev is refused only after the model and exclusion checks pass, so their
    // messages take precedence.
    if (header.imagerev.empty()) {
        message = texts::kFileNotValid;
        return false;
    }

    const std::string& unitRevision = revisionJudgedForAge(unit);
    // A file whose revision equals or sorts after the unit's passes without asking; only a
    // strictly older one reaches the warning.
    if (!revisionBefore(revisions.imagerev, unitRevision)) return true;

    // The warning shows the file's revision as written, though the comparison above used the
    // lowered copy.
    message = text::fill(texts::kOlderVersionWarning, {header.imagerev, unitRevision});
    platform::MessageBoxRequest box;
    box.text = message;
    box.caption = texts::kWarningCaption;
    box.buttons = platform::Buttons::OkCancel;
    box.icon = platform::Icon::Exclamation;
    box.owner = platform::Owner::ManualDetectPage;
    box.question = platform::Question::OlderVersion;
    // Cancel empties the message so that the caller can tell a declined warning from a refusal; OK
    // lets the update go on.
    if (job.platform().messageBoxes->show(box) == platform::Answer::Cancel) {
        message.clear();
        return false;
    }
    return true;
}

// Uses the same identity, yardstick and case folding as the age test of checkCompatibility, but
// asks nothing.
RevisionOrder fileRevisionOrder(const UpdateJob& job, const std::string& updatemethod,
                                std::string& unitRevision) {
    const UnitIdentity unit = identityFor(job, updatemethod);
    unitRevision = revisionJudgedForAge(unit);
    const std::string fileRevision = comparableRevisions(job.header, unit.lowered).imagerev;
    if (revisionBefore(fileRevision, unitRevision)) return RevisionOrder::Older;
    // Equality is exact bytes after the optional lowering; anything neither before nor equal
    // counts as Newer.
    return fileRevision == unitRevision ? RevisionOrder::Same : RevisionOrder::Newer;
}

}  // namespace kestrova
