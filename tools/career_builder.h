// Writes career save files byte by byte, for the tests and the demo folder.
// Every byte the programs do not name is filled from a seeded pattern, so a
// stray write or a read of the wrong offset shows up in a comparison.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "career_layout.h"

namespace builder {

struct Pilot {
    std::string name;         // code page 437 bytes; a 0 byte follows when shorter than 20
    std::uint8_t status = 0;  // the availability byte in front of the record
    std::uint8_t rank = 0;
    std::uint8_t decorations = 0;
    std::uint16_t points = 0;
    std::uint16_t missions = 0;
    std::uint16_t victories = 0;
    std::uint8_t byte36 = 3;
    std::uint8_t byte38 = 0;
};

// A roster record with the fields the tests and the demo care about; the
// rest keeps the defaults above.
Pilot pilot(std::string name, std::uint8_t status, std::uint8_t rank = 2, std::uint16_t missions = 10,
            std::uint16_t victories = 1, std::uint16_t points = 0, std::uint8_t decorations = 0);

// The roster filled to its 18 records: records nobody holds are empty and
// not available, so only the pilots named here can come up for transfer.
std::vector<Pilot> squadron(std::vector<Pilot> pilots);

using LogbookEntry = std::array<std::uint8_t, layout::kLogbookSlotSize>;

struct Career {
    bool addon = false;  // lay the fields out as the add-on campaign's career does
    std::uint8_t signature = layout::kSignatureValue;
    std::uint8_t side = 0;
    std::uint8_t start_year = 0x93;
    std::uint8_t start_month = 5;
    std::uint8_t current_year = 0x95;
    std::uint8_t current_month = 11;
    std::string unit_line1 = "JG 26";
    std::string unit_line2 = "II. Gruppe";
    std::vector<Pilot> roster;  // record 0 first; records not given keep the pattern
    std::array<std::uint8_t, 2> logbook_lead{0x11, 0x22};
    std::uint8_t logbook_count = 0;
    std::vector<LogbookEntry> logbook;  // slots 0 onwards; slots not given keep the pattern
    std::uint32_t seed = 1;
    std::size_t size = 0;  // 0: the full size of a career file
};

layout::Offset shiftOf(const Career& career);
std::size_t fullSize(bool addon);

// A logbook entry whose first byte is `event` and whose other bytes are
// derived from `tag`, so that entries can be told apart.
LogbookEntry entry(std::uint8_t event, std::uint8_t tag);

std::vector<std::uint8_t> build(const Career& career);

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);

// The demo savedata folder: careers of all three sides, one in slot XX,
// wingmen of every status, logbooks with notable missions.
void writeDemoFolder(const std::filesystem::path& folder);

}  // namespace builder
