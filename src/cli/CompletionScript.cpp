/*
 * Generates bash, zsh or fish completion scripts by walking a CLI11 parser at run time. verbsOf
 * and collectOptions reduce the parser to plain VerbWords and OptionWords records, skipping hidden
 * entries, and each shell writer turns those records into its own syntax. The result is just text:
 * completionScript chooses the writer by shell name, and the hidden --completion option prints
 * that text and ends parsing through CLI::Success. Because the scripts come from the parser
 * itself, adding an option or a checked value list to any verb changes the completion with no edit
 * here.
 */
#include "cli/CompletionScript.h"

#include <iostream>
#include <sstream>
#include <vector>

namespace kestrova::cli {
namespace {

struct OptionWords {
    std::string name;         // "--lan"
    std::string description;  // one line, without characters the shells give a meaning
    bool takesValue = false;
    bool repeatable = false;
    bool file = false;                // a file name is its value
    std::vector<std::string> values;  // the values its check lists, or none
};

struct VerbWords {
    std::string name;
    std::string description;
    bool takesFile = false;  // a FILE positional
    std::vector<OptionWords> options;
};

// Keeps only the first line and drops every character that quoting or bracket syntax in any of the
// three shells would treat specially. For example, "path: the 'xs' file [opt]" becomes "path the
// xs file opt". The result is placed inside single quotes and brackets without further escaping.
std::string plainText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') break;
        if (c == '[' || c == ']' || c == ':' || c == '\'' || c == '"' || c == '`' || c == '\\' ||
            c == '$')
            continue;
        out += c;
    }
    return out;
}

// The values of an "{a,b}" part of a type name such as "TEXT:{durnel,tarvik}".
std::vector<std::string> listedValues(const std::string& typeName) {
    // For "TEXT:{durnel,tarvik}" this yields {"durnel","tarvik"}; a type name with no braces
    // yields none. Empty items, as in "{a,,b}", are skipped.
    std::vector<std::string> values;
    const auto open = typeName.find('{');
    // When open is npos, find starting at npos also returns npos, so the check below catches both
    // cases.
    const auto close = typeName.find('}', open);
    if (open == std::string::npos || close == std::string::npos) return values;
    std::stringstream list(typeName.substr(open + 1, close - open - 1));
    for (std::string value; std::getline(list, value, ',');) {
        if (!value.empty()) values.push_back(value);
    }
    return values;
}

// Options of a command, with those of its option groups (nameless subcommands in CLI11).
void collectOptions(const CLI::App& command, VerbWords& verb) {
    for (const CLI::Option* option : command.get_options()) {
        // Hidden options have an empty group, and options without a long name cannot be completed
        // as "--name". Both are left out; the only positional noted is one named FILE.
        if (option->get_group().empty() || option->get_lnames().empty()) {
            if (option->get_positional() && option->get_name() == "FILE") verb.takesFile = true;
            continue;
        }
        OptionWords words;
        words.name = "--" + option->get_lnames().front();
        words.description = plainText(option->get_description());
        // A flag expects no items; any option that can take at least one counts as taking a value.
        words.takesValue = option->get_items_expected_max() != 0;  // 0 for a flag
        words.repeatable = option->get_expected_max() > 1 ||
                           option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
        const std::string typeName = option->get_type_name();
        // A prefix test: "FILE" or "FILE:..." type names mark a file value.
        words.file = typeName.rfind("FILE", 0) == 0;
        words.values = listedValues(typeName);
        verb.options.push_back(words);
    }
    // The empty filter returns every subcommand. Nameless ones are CLI11 option groups, whose
    // options belong to this verb, so they are merged in recursively.
    for (const CLI::App* group : command.get_subcommands({})) {
        if (group->get_name().empty()) collectOptions(*group, verb);
    }
}

std::vector<VerbWords> verbsOf(const CLI::App& app) {
    std::vector<VerbWords> verbs;
    for (const CLI::App* command : app.get_subcommands({})) {
        // Skips option groups and hidden verbs, which have an empty group name.
        if (command->get_name().empty() || command->get_group().empty()) continue;
        VerbWords verb;
        verb.name = command->get_name();
        verb.description = plainText(command->get_description());
        collectOptions(*command, verb);
        verbs.push_back(verb);
    }
    return verbs;
}

// Shell function names cannot hold '-', so "kestrova-cli" becomes "_kestrova_cli".
std::string functionName(const std::string& program) {
    std::string out = "_";
    for (const char c : program) out += (c == '-' ? '_' : c);
    return out;
}

std::string joined(const std::vector<std::string>& words, const char* separator = " ") {
    std::string out;
    for (const auto& word : words) out += (out.empty() ? "" : separator) + word;
    return out;
}

// Writes one helper function per verb, switching on the previous word, plus a dispatcher
// registered with complete -F. The dispatcher takes the first word before the cursor that does not
// start with '-' as the verb. It relies on bash-completion's _init_completion and _filedir.
std::string bashScript(const std::vector<VerbWords>& verbs, const std::string& program) {
    const std::string name = functionName(program);
    std::ostringstream out;
    out << "# bash completion for " << program << ", generated from its parser by `" << program
        << " --completion bash`.\n\n";
    for (const auto& verb : verbs) {
        std::vector<std::string> all;
        std::vector<std::string> valued;
        out << name << "_" << verb.name << "() {\n    case $prev in\n";
        for (const auto& option : verb.options) {
            all.push_back(option.name);
            if (!option.takesValue) continue;
            // After an option with listed values, only those values are offered. After a file
            // option, file names are offered. After any other value-taking option, the case
            // returns with nothing, so no option names are offered where a value is expected.
            if (!option.values.empty()) {
                out << "        " << option.name << ") mapfile -t COMPREPLY < <(compgen -W \""
                    << joined(option.values) << "\" -- \"$cur\"); return ;;\n";
            } else if (option.file) {
                out << "        " << option.name << ") _filedir; return ;;\n";
            } else {
                valued.push_back(option.name);
            }
        }
        // All free-value options share one case branch, for example "--timeout | --lan) return
        // ;;".
        if (!valued.empty()) out << "        " << joined(valued, " | ") << ") return ;;\n";
        out << "    esac\n    if [[ $cur == -* ]]; then\n"
            << "        mapfile -t COMPREPLY < <(compgen -W \"" << joined(all)
            << "\" -- \"$cur\")\n";
        // Word completion outside an option's value offers .xs files, and only for verbs that take
        // a FILE.
        if (verb.takesFile) out << "    else\n        _filedir xs\n";
        out << "    fi\n}\n\n";
    }
    std::vector<std::string> names;
    for (const auto& verb : verbs) names.push_back(verb.name);
    out << name << "() {\n"
        << "    local cur prev words cword verb i\n"
        << "    _init_completion || return\n"
        << "    for ((i = 1; i < cword; i++)); do\n"
        << "        if [[ ${words[i]} != -* ]]; then verb=${words[i]}; break; fi\n"
        << "    done\n"
        << "    case $verb in\n"
        << "        \"\") mapfile -t COMPREPLY < <(compgen -W \"" << joined(names)
        << " --help --version\" -- \"$cur\") ;;\n";
    for (const auto& verb : verbs) {
        out << "        " << verb.name << ") " << name << "_" << verb.name << " ;;\n";
    }
    out << "    esac\n}\ncomplete -F " << name << " " << program << "\n";
    return out.str();
}

// The second word is completed from the verb list, with descriptions. After that, $words[2]
// selects that verb's _arguments spec, with one quoted spec per option.
std::string zshScript(const std::vector<VerbWords>& verbs, const std::string& program) {
    const std::string name = functionName(program);
    std::ostringstream out;
    out << "#compdef " << program << "\n# zsh completion for " << program
        << ", generated from its parser by `" << program << " --completion zsh`.\n\n"
        << name << "() {\n    local -a verbs\n    verbs=(\n";
    for (const auto& verb : verbs) {
        out << "        '" << verb.name << ":" << verb.description << "'\n";
    }
    out << "    )\n"
        << "    if (( CURRENT == 2 )); then\n"
        << "        _describe 'command' verbs\n"
        << "        return\n"
        << "    fi\n"
        << "    case $words[2] in\n";
    for (const auto& verb : verbs) {
        out << "        " << verb.name << ")\n            _arguments -S \\\n";
        for (const auto& option : verb.options) {
            // A leading '*' lets zsh offer a repeatable option again after it has been used. The
            // description sits in brackets, which is why plainText removes '[' and ']'.
            out << "                '" << (option.repeatable ? "*" : "") << option.name << "["
                << option.description << "]";
            if (!option.values.empty()) {
                out << ":value:(" << joined(option.values) << ")";
            } else if (option.file) {
                out << ":file:_files";
            } else if (option.takesValue) {
                // An empty action after ":value:" makes zsh expect a value without suggesting any.
                out << ":value: ";
            }
            out << "' \\\n";
        }
        // The positional spec limits FILE to names that match *.xs.
        if (verb.takesFile) out << "                ':firmware file:_files -g \"*.xs\"' \\\n";
        out << "            ;;\n";
    }
    out << "    esac\n}\n\n" << name << " \"$@\"\n";
    return out.str();
}

// Unlike the other two writers, this one makes no functions. It writes complete lines, gated by
// __fish_use_subcommand for verbs and by __fish_seen_subcommand_from for each verb's options.
std::string fishScript(const std::vector<VerbWords>& verbs, const std::string& program) {
    std::ostringstream out;
    std::vector<std::string> names;
    for (const auto& verb : verbs) names.push_back(verb.name);
    out << "# fish completion for " << program << ", generated from its parser by `" << program
        << " --completion fish`.\n\n"
        << "complete -c " << program << " -f\n"
        << "complete -c " << program << " -n __fish_use_subcommand -l help -d 'print the help'\n"
        << "complete -c " << program
        << " -n __fish_use_subcommand -l version -d 'print the version'\n";
    for (const auto& verb : verbs) {
        out << "complete -c " << program << " -n __fish_use_subcommand -a " << verb.name << " -d '"
            << verb.description << "'\n";
        const std::string when = "-n '__fish_seen_subcommand_from " + verb.name + "'";
        for (const auto& option : verb.options) {
            // fish takes the long name without its dashes: "--lan" becomes "-l lan".
            out << "complete -c " << program << " " << when << " -l " << option.name.substr(2);
            if (!option.values.empty()) {
                // -x means the option needs a value and no files are offered; -r -F means a value
                // is required and files are offered.
                out << " -x -a '" << joined(option.values) << "'";
            } else if (option.file) {
                out << " -r -F";
            } else if (option.takesValue) {
                out << " -x";
            }
            out << " -d '" << option.description << "'\n";
        }
        if (verb.takesFile) {
            // -k keeps the suffix-filtered .xs names in the order the function returns them.
            out << "complete -c " << program << " " << when
                << " -k -a '(__fish_complete_suffix .xs)'\n";
        }
    }
    return out.str();
}

}  // namespace

std::string completionScript(const CLI::App& app, const std::string& program,
                             const std::string& shell) {
    const std::vector<VerbWords> verbs = verbsOf(app);
    if (shell == "bash") return bashScript(verbs, program);
    if (shell == "zsh") return zshScript(verbs, program);
    if (shell == "fish") return fishScript(verbs, program);
    // Any shell other than the three named returns an empty script. The --completion check rejects
    // other names before this point is reached.
    return {};
}

void addCompletionOption(CLI::App& app, const std::string& program) {
    // The lambda holds app by reference, so app must outlive parsing; the verbs are read when the
    // option fires, after every command has been added.
    app.add_option_function<std::string>(
           "--completion",
           [&app, program](const std::string& shell) {
               std::cout << completionScript(app, program, shell) << std::flush;
               // CLI::Success makes CLI11 end parsing with a successful exit, so no verb runs
               // after the script is printed.
               throw CLI::Success();
           },
           "print the shell completion script")
        ->check(CLI::IsMember({"bash", "zsh", "fish"}))
        ->group("");
}

}  // namespace kestrova::cli
