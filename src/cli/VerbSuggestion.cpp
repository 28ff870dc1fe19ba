#include "cli/VerbSuggestion.h"

#include <algorithm>
#include <cctype>
#include <ostream>

#include "cli/Commands.h"

namespace kestrova::cli {
namespace {

// Optimal string alignment distance: insertions, deletions, substitutions and the swap of two
// neighbours ("udpate") each count one.
std::size_t editDistance(const std::string& a, const std::string& b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[n][m];
}

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string nearestVerb(const std::string& word, const std::vector<std::string>& verbs) {
    // Words far longer than any verb are no typing slip; the bound also keeps the table small.
    if (word.empty() || word.size() > 64) return {};
    const std::string key = lowered(word);
    std::string best;
    std::size_t bestDistance = 0;
    for (const auto& verb : verbs) {
        std::size_t distance = editDistance(key, verb);
        // A verb the word begins or ends ("insp", "updates") is meant more often than not.
        if (verb.starts_with(key) || key.starts_with(verb))
            distance = std::min<std::size_t>(distance, 1);
        if (best.empty() || distance < bestDistance) {
            best = verb;
            bestDistance = distance;
        }
    }
    // At most a third of the word wrong (and at least one letter of slack).
    const std::size_t allowed = std::max<std::size_t>(1, (key.size() + 2) / 3);
    return bestDistance <= allowed ? best : std::string();
}

std::optional<int> refuseUnknownVerb(const CLI::App& app, int argc, const char* const* argv,
                                     std::ostream& err) {
    if (argc < 2 || argv[1][0] == '-') return std::nullopt;
    const std::string word = argv[1];
    std::vector<std::string> verbs;
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == word) return std::nullopt;
        if (!command->get_group().empty()) verbs.push_back(command->get_name());
    }
    std::string verbList;
    for (const auto& verb : verbs) verbList += (verbList.empty() ? "" : ", ") + verb;
    err << "kestrova-cli: unknown command \"" << word << "\"";
    if (const std::string nearest = nearestVerb(word, verbs); !nearest.empty()) {
        err << "; did you mean \"" << nearest << "\"?\n";
    } else {
        err << "; the commands are " << verbList << ".\n";
    }
    err << "Run with --help for more information." << std::endl;
    return kExitUsage;
}

}  // namespace kestrova::cli
