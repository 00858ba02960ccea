// A savedata folder to try the programs on: five careers of all three sides,
// the add-on campaign's among them, with squadrons and logbooks.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "career_builder.h"

namespace builder {

namespace {

constexpr std::uint8_t kAxis = 0;
constexpr std::uint8_t kBritish = 1;
constexpr std::uint8_t kAmerican = 2;

// Year and month codes as the simulator stores them.
constexpr std::uint8_t year(int y) { return static_cast<std::uint8_t>(y - 1792); }
constexpr std::uint8_t month(int m) { return static_cast<std::uint8_t>(m - 1); }

// A logbook of `count` missions; the missions listed in `notable` brought a
// medal, a promotion or a transfer. The slots past the count are empty.
std::vector<LogbookEntry> logbook(std::uint8_t count, const std::vector<std::uint8_t>& notable) {
    std::vector<LogbookEntry> slots(layout::kLogbookSlots, LogbookEntry{});
    for (std::uint8_t i = 0; i < count && i < layout::kLogbookSlots; ++i) {
        std::uint8_t event = 0;
        for (const std::uint8_t n : notable) {
            if (n == i) event = static_cast<std::uint8_t>(1 + i % 3);
        }
        slots[i] = entry(event, static_cast<std::uint8_t>(i + 1));
    }
    return slots;
}

Career career(std::uint8_t side, int startYear, int startMonth, int currentYear, int currentMonth, std::string unit1,
              std::string unit2, std::vector<Pilot> pilots, std::uint8_t missions,
              const std::vector<std::uint8_t>& notable, std::uint32_t seed) {
    Career c;
    c.side = side;
    c.start_year = year(startYear);
    c.start_month = month(startMonth);
    c.current_year = year(currentYear);
    c.current_month = month(currentMonth);
    c.unit_line1 = std::move(unit1);
    c.unit_line2 = std::move(unit2);
    c.roster = squadron(std::move(pilots));
    c.logbook_lead = {0x01, 0x00};
    c.logbook_count = missions;
    c.logbook = logbook(missions, notable);
    c.seed = seed;
    return c;
}

// The transfer program's work file: the values 0 to 83, then its scratch
// area for the logbook.
std::vector<std::uint8_t> workFile() {
    std::vector<std::uint8_t> bytes(1583, 0);
    for (std::uint8_t n = 0; n < 84; ++n) bytes[n] = n;
    return bytes;
}

const char* const kDemoFiles[] = {"Career00.sve", "Career01.sve", "Career03.sve",
                                  "Career04.sve", "CareerXX.sve", "TPN.FIL"};

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The demo is never written over a real savedata folder: a file of one of
// its names, in any letter case, may be a career that holds months of play.
void refuseToOverwrite(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = lowered(entry.path().filename().string());
        for (const char* demo : kDemoFiles) {
            if (name == lowered(demo)) {
                throw std::runtime_error((folder / entry.path().filename()).string() +
                                         " is already there; the demo goes into a folder without career files");
            }
        }
    }
}

}  // namespace

void writeDemoFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    refuseToOverwrite(folder);

    // A finished Axis career, the one to carry over: its squadron holds a
    // pilot of every kind the offers tell apart.
    const Career c00 = career(kAxis, 1939, 9, 1941, 5, "JG 26", "II. Gruppe",
                              {pilot("Kurt Wendel", 0x48, 4, 87, 23, 1840, 1), pilot("Hans Brandt", 0x48, 2, 31, 4),
                               pilot("Otto Keller", 0xC8, 3, 52, 11),
                               pilot("Fritz Adler", 0x00, 1, 12, 0),  // not available
                               pilot("Willi Sauer", 0x49, 2, 40, 6),  // not available
                               pilot("E", 0xC8, 1, 9, 1),             // too short a name
                               pilot("J Smith", 0x48, 1, 15, 2),      // blank in second place
                               pilot("Max Lorenz", 0xC8, 5, 66, 17)},
                              12, {2, 5, 9}, 100);

    const Career c01 = career(kBritish, 1940, 6, 1942, 3, "74 Squadron", "RAF Hornchurch",
                              {pilot("Peter Ashby", 0x48, 3, 64, 14, 1210, 1), pilot("Tom Rigby", 0xC8, 2, 40, 7),
                               pilot("Alan Frost", 0x48, 1, 22, 3), pilot("Ian Doyle", 0x00, 1, 5, 0)},
                              20, {0, 7, 13, 19}, 101);

    const Career c03 = career(kAmerican, 1943, 1, 1944, 11, "56th Fighter Group", "61st Fighter Sqn",
                              {pilot("Robert Hale", 0xC8, 4, 95, 19, 1675, 1), pilot("Jim Carver", 0x48, 2, 58, 9),
                               pilot("Bud Moran", 0xC8, 1, 30, 2), pilot("Lee Walsh", 0x49, 2, 44, 5)},
                              30, {4, 11, 22, 29}, 103);

    // A career just begun: the one to carry a score into.
    const Career c04 = career(
        kAxis, 1941, 6, 1941, 6, "JG 2", "III. Gruppe",
        {pilot("Kurt Wendel", 0x48, 0, 0, 0), pilot("Paul Ritter", 0xC8, 0, 0, 0), pilot("Karl Simon", 0x48, 0, 0, 0)},
        0, {}, 104);

    Career cxx = career(kAxis, 1944, 10, 1945, 3, "JG 7", "I. Gruppe",
                        {pilot("Erich Vogt", 0x48, 5, 48, 21, 1520, 1), pilot("Heinz Lang", 0xC8, 3, 35, 8),
                         pilot("Rudi Hoff", 0x00, 2, 19, 3)},
                        16, {3, 8, 15}, 120);
    cxx.addon = true;

    writeFile(folder / "Career00.sve", build(c00));
    writeFile(folder / "Career01.sve", build(c01));
    writeFile(folder / "Career03.sve", build(c03));
    writeFile(folder / "Career04.sve", build(c04));
    writeFile(folder / "CareerXX.sve", build(cxx));
    writeFile(folder / "TPN.FIL", workFile());
}

}  // namespace builder
