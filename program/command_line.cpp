/*
 * Turns a program's arguments into an action with an optional folder and value, and builds the
 * texts that answer them. parseCommandLine reads the arguments once, left to right, and returns at
 * the first error or at a request for help or version. replyWithoutRun then takes its result and
 * gives the finished text and status, or nothing when the program should go on and run. The
 * caller's ProgramSyntax supplies the name and own options to both. Nothing here prints or keeps
 * state between calls: texts are returned as strings.
 */
#include "command_line.h"

#include <algorithm>
#include <array>

#include "screen.h"

const char* const kProgramVersion = TELV_RELEASE_VERSION;

namespace {

// usageText spells these options out by hand, so a spelling added here must be added there too.
constexpr std::array<OptionSpec, 4> kCommon = {{
    {"--help", CommandLine::Action::ShowHelp},
    {"-h", CommandLine::Action::ShowHelp},
    {"/?", CommandLine::Action::ShowHelp},  // as DOS and Windows programs answer it
    {"--version", CommandLine::Action::ShowVersion},
}};

// The common options are searched first, so a program's own option cannot take over one of their
// spellings. The pointer returned leads into the option tables, which must outlive its use.
const OptionSpec* findOption(const ProgramSyntax& syntax, std::string_view argument) {
    for (const std::span<const OptionSpec> options : {kCommonOptions, syntax.ownOptions}) {
        for (const OptionSpec& option : options) {
            if (option.spelling == argument) return &option;
        }
    }
    return nullptr;
}

// A lone "-" and an empty argument count as folders, not options. "--" would pass as an option, so
// parseCommandLine tests for it first.
bool looksLikeOption(std::string_view argument) {
    return argument == "/?" || (argument.size() > 1 && argument[0] == '-');
}

// Starts from a fresh CommandLine, so a folder or value read before the error is dropped.
CommandLine usageError(std::string error) {
    CommandLine line;
    line.action = CommandLine::Action::UsageError;
    line.error = std::move(error);
    return line;
}

// Built piece by piece: gcc 12 at -O3 takes "\"" + std::string(text) for
// an overlapping copy (-Wrestrict) and a Release build with warnings as
// errors would fail.
std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

// The result is a view into `text` and lives no longer than it does.
std::string_view firstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

// One entry of the usage's list: its name in a column of 16 after two
// blanks, what it does beside it, the further lines below that.
void appendEntry(std::string& text, std::string_view name, std::string_view does) {
    constexpr std::size_t kNameColumn = 16;
    std::string_view indent = "  ";
    text += indent;
    text += name;
    // "-h, --help, /?" has 14 characters and gets 2 blanks; a name of 16 or more gets one, so it
    // never touches its description.
    text.append(name.size() < kNameColumn ? kNameColumn - name.size() : 1, ' ');
    for (std::size_t from = 0; from < does.size();) {
        const std::size_t end = std::min(does.find('\n', from), does.size());
        if (from > 0) text.append(indent.size() + kNameColumn, ' ');
        text.append(does.substr(from, end - from));
        text += '\n';
        // Without a further line break `end` is the size, and this step past it ends the loop. An
        // empty `does` would skip the loop and leave the entry without its line end.
        from = end + 1;
    }
}

std::string withLineEnd(std::string_view text) {
    std::string out(text);
    if (out.empty() || out.back() != '\n') out += '\n';
    return out;
}

}  // namespace

const std::span<const OptionSpec> kCommonOptions = kCommon;

std::string usageText(const ProgramSyntax& syntax) {
    // The whole synopsis must stay on the first line, which is all that a usage error shows of
    // this text.
    std::string text = "Usage: " + std::string(syntax.name) + " [--help | --version";
    for (const OptionSpec& option : syntax.ownOptions) {
        text += " | ";
        text += option.shown_as;
    }
    text += "] [FOLDER]\n";
    text += syntax.about;
    text += '\n';
    appendEntry(text, "FOLDER",
                "the savedata folder to work in (default: the current\n"
                "folder); the programs need not be copied into it");
    for (const OptionSpec& option : syntax.ownOptions) appendEntry(text, option.shown_as, option.does);
    appendEntry(text, "-h, --help, /?", "show this help and end");
    appendEntry(text, "--version", "show the program's name and version and end");
    text +=
        "\n"
        "Before the new career CareerNN.sve is changed, it is copied to\n"
        "BackupNN.sve in the same folder. With NO_COLOR set, no colours are shown.\n";
    return text;
}

CommandLine parseCommandLine(const ProgramSyntax& syntax, std::span<const std::string> arguments) {
    CommandLine line;
    bool optionsEnded = false;
    bool valueGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && looksLikeOption(argument)) {
            const OptionSpec* option = findOption(syntax, argument);
            if (option == nullptr) return usageError("unknown option " + quoted(argument));
            if (option->takes_value) {
                if (i + 1 == arguments.size()) return usageError("option " + quoted(argument) + " needs a value");
                // Which of two values counts would be a guess.
                if (valueGiven) return usageError("option " + quoted(argument) + " is given more than once");
                // The next argument is taken as the value whatever it looks like, even "--" or
                // "-h".
                const std::string& value = arguments[++i];
                if (option->acceptsValue != nullptr && !option->acceptsValue(value)) {
                    return usageError("option " + quoted(argument) + " takes " + std::string(option->value_is) +
                                      ", not " + quoted(value));
                }
                line.value = value;
                valueGiven = true;
            }
            // A later option replaces the action of an earlier one.
            line.action = option->action;
            // Arguments after this one are not checked: "--help a b" shows the help, while "a b
            // --help" fails at "b".
            if (line.action == CommandLine::Action::ShowHelp || line.action == CommandLine::Action::ShowVersion) {
                return line;
            }
            continue;
        }
        if (line.folder) return usageError("unexpected argument " + quoted(argument) + ": one folder at most");
        line.folder = argument;
    }
    return line;
}

std::optional<Reply> replyWithoutRun(const ProgramSyntax& syntax, const CommandLine& line) {
    switch (line.action) {
        case CommandLine::Action::ShowHelp: return Reply{false, usageText(syntax), 0};
        case CommandLine::Action::ShowVersion:
            return Reply{false, std::string(syntax.name) + " " + kProgramVersion + "\n", 0};
        case CommandLine::Action::UsageError:
            // The usage text is a temporary that lasts until the end of this expression;
            // withLineEnd copies the line out of it in time.
            return Reply{
                true, std::string(syntax.name) + ": " + line.error + "\n" + withLineEnd(firstLine(usageText(syntax))),
                2};
        case CommandLine::Action::Run: break;
    }
    return std::nullopt;
}

std::string folderErrorLine(const ProgramSyntax& syntax, std::string_view folder, std::string_view reason) {
    return std::string(syntax.name) + ": the folder " + quoted(folder) + " cannot be used: " + std::string(reason) +
           "\n";
}

std::string linesForWidth(std::string_view text, int width) {
    std::string out;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        if (line.find_first_not_of(' ') != std::string_view::npos) {
            for (const std::string& row : breakAtBlanks(line, width, width)) out += row + "\n";
        } else {
            out += "\n";
        }
        // The last line may lack a line break; `end + 1` would then pass the end of the view,
        // which remove_prefix does not allow.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return out;
}
