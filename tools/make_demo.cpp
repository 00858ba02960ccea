// career-builder: writes career save files to try the programs on.
//
//   career-builder demo <folder>
//       a savedata folder with several careers (Career00, 01, 03, 04, XX)
//   career-builder career <file> [--addon] [--side=N] [--signature=N]
//                  [--start=YYYY-MM] [--current=YYYY-MM] [--name=TEXT]
//                  [--unit=TEXT] [--size=BYTES] [--seed=N]
//       one career file
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "career_builder.h"

namespace {

int usage() {
    std::fputs(
        "usage: career-builder demo <folder>\n"
        "       career-builder career <file> [--addon] [--side=N] [--signature=N]\n"
        "                      [--start=YYYY-MM] [--current=YYYY-MM] [--name=TEXT]\n"
        "                      [--unit=TEXT] [--size=BYTES] [--seed=N]\n",
        stderr);
    // Status 2 marks a command line that could not be used; main() returns 1 when the work itself
    // throws.
    return 2;
}

bool number(std::string_view text, unsigned long max, unsigned long& out) {
    // Ten digits are enough for 4294967295, the largest limit passed in. Signs and blanks fail the
    // digit test below, and out keeps its old value on every refusal.
    if (text.empty() || text.size() > 10) return false;
    unsigned long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value > max) return false;
    out = value;
    return true;
}

// "1941-06" as the simulator's year and month codes.
bool date(std::string_view text, std::uint8_t& yearCode, std::uint8_t& monthCode) {
    // Splits at the first dash. A further one, as in 1941-06-01, ends up in the month text and is
    // refused there as a non-digit.
    const std::size_t dash = text.find('-');
    unsigned long y = 0, m = 0;
    if (dash == std::string_view::npos || !number(text.substr(0, dash), 2047, y) ||
        !number(text.substr(dash + 1), 12, m) || y < 1792 || m < 1) {
        return false;
    }
    // Reached only when both parts are valid, so a bad date changes neither code. The accepted
    // years 1792 to 2047 fill one byte exactly: 1941-06 becomes 149 and 5.
    yearCode = static_cast<std::uint8_t>(y - 1792);
    monthCode = static_cast<std::uint8_t>(m - 1);
    return true;
}

int writeCareer(int argc, char** argv) {
    builder::Career career;
    builder::Pilot player;
    player.name = "Kurt Wendel";
    player.status = 0x48;
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const std::size_t eq = arg.find('=');
        // Without an equals sign, eq is npos and the key is the whole argument; the value is then
        // empty, which number() and date() refuse.
        const std::string_view key = arg.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : arg.substr(eq + 1);
        // The conditions below parse as they test: number() leaves its result in n, while date()
        // stores straight into the career, so the date branches have empty bodies. A known key
        // with an unusable value falls through to the final else.
        unsigned long n = 0;
        if (arg == "--addon") {
            career.addon = true;
        } else if (key == "--side" && number(value, 255, n)) {
            career.side = static_cast<std::uint8_t>(n);
        } else if (key == "--signature" && number(value, 255, n)) {
            career.signature = static_cast<std::uint8_t>(n);
        } else if (key == "--start" && date(value, career.start_year, career.start_month)) {
        } else if (key == "--current" && date(value, career.current_year, career.current_month)) {
        } else if (key == "--name" && eq != std::string_view::npos && value.size() <= layout::kNameWidth) {
            // The length is checked above because build() would cut a longer name without a word.
            // An empty name is accepted if the equals sign is there.
            player.name = std::string(value);
        } else if (key == "--unit" && eq != std::string_view::npos && value.size() <= layout::unit_line1.width) {
            career.unit_line1 = std::string(value);
        } else if (key == "--size" && number(value, 16u << 20, n) && n > 0) {
            // Zero is refused above since build() takes a size of 0 to mean the full size.
            career.size = n;
        } else if (key == "--seed" && number(value, 0xFFFFFFFFul, n)) {
            career.seed = static_cast<std::uint32_t>(n);
        } else {
            // The first unusable argument ends the run before anything is written.
            std::fprintf(stderr, "career-builder: cannot use %s\n", argv[i]);
            return usage();
        }
    }
    // Added after the loop, so that --name has taken effect. Only record 0 is given; the other
    // records keep the seeded pattern, as squadron() is not used here.
    career.roster.push_back(player);
    builder::writeFile(argv[2], builder::build(career));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // The argument count is tested first, so argv[1] is read only when it exists. The demo
        // takes exactly one folder and no options.
        if (argc == 3 && std::string_view(argv[1]) == "demo") {
            builder::writeDemoFolder(argv[2]);
            return 0;
        }
        if (argc >= 3 && std::string_view(argv[1]) == "career") return writeCareer(argc, argv);
        return usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "career-builder: %s\n", e.what());
        return 1;
    }
}
