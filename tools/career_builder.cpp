/*
 * Turns a Career description into the bytes of a save file, and moves such byte arrays to and from
 * disk. build() settles the size, floods the array with the seeded pattern and only then stamps
 * the named fields over it through put(), putWord() and putText(); filling later would wipe them.
 * Field positions come from the layout header, moved by shiftOf() for an add-on career. No state
 * is kept between calls, so equal descriptions give equal bytes.
 */
#include "career_builder.h"

#include <fstream>
#include <stdexcept>
#include <utility>

namespace builder {

namespace {

// Drops a write past the end instead of growing the array, so a Career with a small size becomes a
// cut-off file: fields that fit are set, the others are absent.
void put(std::vector<std::uint8_t>& bytes, layout::Offset offset, std::uint8_t value) {
    if (offset < bytes.size()) bytes[offset] = value;
}

// Low byte first: 1840 is 0x0730 and is stored as 0x30, 0x07.
void putWord(std::vector<std::uint8_t>& bytes, layout::Offset offset, std::uint16_t value) {
    put(bytes, offset, static_cast<std::uint8_t>(value & 0xFF));
    put(bytes, offset + 1, static_cast<std::uint8_t>(value >> 8));
}

void putText(std::vector<std::uint8_t>& bytes, layout::Offset offset, const std::string& text, layout::Offset width) {
    // Text that reaches the width fills the field with no 0 after it, and any excess is dropped.
    // An empty text still writes one 0, which makes the field read as empty despite the pattern
    // behind it.
    for (layout::Offset i = 0; i < width; ++i) {
        const std::uint8_t b = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
        put(bytes, offset + i, b);
        if (i >= text.size()) break;  // one 0 ends it; the rest keeps the pattern
    }
}

}  // namespace

layout::Offset shiftOf(const Career& career) { return career.addon ? layout::kAddonShift : 0; }

std::size_t fullSize(bool addon) { return layout::kEndOfRoster + (addon ? layout::kAddonShift : 0) + 3072; }

Pilot pilot(std::string name, std::uint8_t status, std::uint8_t rank, std::uint16_t missions, std::uint16_t victories,
            std::uint16_t points, std::uint8_t decorations) {
    Pilot p;
    p.name = std::move(name);
    p.status = status;
    p.rank = rank;
    p.missions = missions;
    p.victories = victories;
    p.points = points;
    p.decorations = decorations;
    return p;
}

// A list already longer than the roster comes back uncut; build() leaves out the surplus.
std::vector<Pilot> squadron(std::vector<Pilot> pilots) {
    while (pilots.size() < layout::kRosterRecords) pilots.push_back(pilot("", 0, 0, 0, 0));
    return pilots;
}

LogbookEntry entry(std::uint8_t event, std::uint8_t tag) {
    LogbookEntry e{};
    e[0] = event;
    // Tag 2 gives 0x21, 0x22 and so on from index 1; the cast keeps the low eight bits.
    for (std::size_t i = 1; i < e.size(); ++i) e[i] = static_cast<std::uint8_t>(tag * 16 + i);
    return e;
}

std::vector<std::uint8_t> build(const Career& career) {
    const std::size_t size = career.size != 0 ? career.size : fullSize(career.addon);
    std::vector<std::uint8_t> bytes(size);
    // Unsigned 32-bit arithmetic wraps by definition, so a seed gives the same pattern on every
    // platform. The added constant starts seed 0 from 12345 rather than 0.
    std::uint32_t state = career.seed * 2654435761u + 12345u;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>((state >> 16) | 1);  // never 0, so texts read to their width
    }
    const layout::Offset shift = shiftOf(career);
    using namespace layout;
    put(bytes, at(signature, shift), career.signature);
    put(bytes, at(side, shift), career.side);
    put(bytes, at(start_year, shift), career.start_year);
    put(bytes, at(start_month, shift), career.start_month);
    put(bytes, at(current_year, shift), career.current_year);
    put(bytes, at(current_month, shift), career.current_month);
    putText(bytes, at(unit_line1, shift), career.unit_line1, unit_line1.width);
    putText(bytes, at(unit_line2, shift), career.unit_line2, unit_line2.width);
    put(bytes, at(logbook_lead, shift), career.logbook_lead[0]);
    put(bytes, at(logbook_lead, shift, 1), career.logbook_lead[1]);
    // Written as given, not derived from the entries: a count of 4 with no entries leaves
    // patterned slots under that count.
    put(bytes, at(logbook_count, shift), career.logbook_count);
    for (Offset slot = 0; slot < career.logbook.size() && slot < kLogbookSlots; ++slot) {
        for (Offset i = 0; i < kLogbookSlotSize; ++i) {
            put(bytes, at(logbookSlot(slot), shift, i), career.logbook[slot][i]);
        }
    }
    for (Offset k = 0; k < career.roster.size() && k < kRosterRecords; ++k) {
        const Pilot& p = career.roster[k];
        const Offset record = rosterRecordOffset(k);
        // The status byte lies in front of the record, so its place is found by stepping back from
        // the record's shifted start.
        put(bytes, at(recordField(record, 0), shift) - kStatusBeforeRecord, p.status);
        putText(bytes, at(recordField(record, kRecordName), shift), p.name, kNameWidth);
        put(bytes, at(recordField(record, kRecordDecorations), shift), p.decorations);
        put(bytes, at(recordField(record, kRecordRank), shift), p.rank);
        put(bytes, at(recordField(record, kRecordUnknown36), shift), p.byte36);
        put(bytes, at(recordField(record, kRecordUnknown38), shift), p.byte38);
        putWord(bytes, at(recordField(record, kRecordPoints), shift), p.points);
        putWord(bytes, at(recordField(record, kRecordMissions), shift), p.missions);
        putWord(bytes, at(recordField(record, kRecordVictories), shift), p.victories);
    }
    return bytes;
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Also catches a path that could not be opened: the stream stays failed and the write above
    // does nothing.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace builder
