// The programs' command lines: what each program takes (its syntax, with
// its usage text), the parse of the arguments into what they ask for, and
// the answers given without a run (help, version, a usage error).
//
// Pure: no file, terminal or environment is looked at here. programMain
// acts on the result (enters the folder, prints, ends), so a test can take
// every command line as a table.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The release number both programs show with --version: the build's own
// (project(VERSION) in the top CMakeLists.txt), so the package, the tag
// and the programs can never disagree. It is not the "v1.1a" of the title
// screen nor the signature text on the farewell's signature line: those
// are texts of the screens, fixed as the players know them, and stay the
// same from one release to the next.
extern const char* const kProgramVersion;

// What a command line asks for.
struct CommandLine {
    enum class Action {
        Run,          // the program's run, in `folder` when one is given
        ShowHelp,     // the usage text on standard output, exit 0
        ShowVersion,  // the version line on standard output, exit 0
        UsageError,   // `error` and the usage's first line on standard error, exit 2
    };
    Action action = Action::Run;
    // The savedata folder to work in, as typed; nothing: the current folder.
    std::optional<std::string> folder;
    // For an option that takes a value (the argument after it), that value.
    std::string value;
    // For a usage error: what was wrong, naming the argument.
    std::string error;
    bool operator==(const CommandLine&) const = default;
};

// One option a program takes, in each of its spellings.
struct OptionSpec {
    std::string_view spelling;   // "--help", "-h", "/?"
    CommandLine::Action action;  // what it asks for
    bool takes_value = false;    // the next argument is its value
    // For an option that takes a value: the values it takes (nothing: any),
    // and what they are, for the usage error that refuses another.
    bool (*acceptsValue)(std::string_view value) = nullptr;
    std::string_view value_is = {};
    // How the usage text shows one of the program's own options: as its
    // synopsis spells it ("--restore NN") and what it does, its lines
    // parted by "\n". The common options are shown by the shape itself.
    std::string_view shown_as = {};
    std::string_view does = {};
};

// The options every program takes: --help, -h, /?, --version.
extern const std::span<const OptionSpec> kCommonOptions;

// What a program takes on its command line, and its texts: one per program.
struct ProgramSyntax {
    std::string_view name;  // the program's file name, as the texts show it
    // What the program does: the lines of its usage text between the
    // synopsis and the options, each ended by "\n".
    std::string_view about;
    // The program's options beyond the common ones.
    std::span<const OptionSpec> ownOptions = {};
};

// The --help text, one shape for every program: the synopsis (its first
// line, shown with a usage error), what the program does, FOLDER, the
// program's own options and the common ones, each with what it does, and
// the lines on the backup and on NO_COLOR.
std::string usageText(const ProgramSyntax& syntax);

// The arguments after the program's own name. Read left to right: the
// first option that asks for something other than a run decides (so
// "--help" anywhere after the folder still shows the help); an unknown
// option, an option without its value or a second folder is a usage error.
// "--" ends the options: what follows is a folder even if it begins with
// "-". A lone "-" is a folder name too. A value the option does not take,
// or a second value, is a usage error too.
CommandLine parseCommandLine(const ProgramSyntax& syntax, std::span<const std::string> arguments);

// What a program prints and ends with instead of a run.
struct Reply {
    bool to_standard_error = false;
    std::string text;  // whole lines, each ended by "\n"
    int status = 0;
};
// Nothing for a run.
std::optional<Reply> replyWithoutRun(const ProgramSyntax& syntax, const CommandLine& line);

// Lines (each ended by "\n") as written outside a screen: each broken at
// blanks into rows of at most `width` columns, every row starting with a
// blank as the screens' rows do; an empty line stays empty.
std::string linesForWidth(std::string_view text, int width);

// The one line for a FOLDER that cannot be worked in.
std::string folderErrorLine(const ProgramSyntax& syntax, std::string_view folder, std::string_view reason);
inline constexpr const char* kNoSuchFolder = "there is no such folder";
inline constexpr const char* kNotAFolder = "it is not a folder";
