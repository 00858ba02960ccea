// The map of the career save file: every byte the programs touch, by name.
// Nothing outside this header spells a file offset. The add-on campaign's
// career lies further on in its file; `at()` is the one place that adds it.
#pragma once

#include <cstdint>

namespace layout {

using Offset = std::uint32_t;

// The add-on campaign's career (slot XX) keeps every shifted field this many
// bytes further on than a numbered career does.
inline constexpr Offset kAddonShift = 5760;

struct Field {
    Offset offset;  // in a numbered career
    Offset width;   // bytes
    bool shifted;   // whether the add-on shift applies
};

// The file offset of a field, or of `extra` bytes into it, in a career whose
// add-on shift is `shift`.
constexpr Offset at(const Field& field, Offset shift, Offset extra = 0) {
    return field.offset + extra + (field.shifted ? shift : 0);
}

inline constexpr std::uint8_t kSignatureValue = 26;

inline constexpr Field signature{0, 1, false};
inline constexpr Field header_block{5, 24, true};
inline constexpr Field side{42, 1, false};
inline constexpr Field start_year{139437, 1, true};
inline constexpr Field start_month{139439, 1, true};
inline constexpr Field current_year{139441, 1, true};
inline constexpr Field current_month{139443, 1, true};
inline constexpr Field unit_line2{143121, 24, true};
inline constexpr Field unit_line1{143201, 24, true};

// The logbook block: two lead bytes, the count, then 80 slots of 16 bytes.
inline constexpr Offset kLogbookSlotSize = 16;
inline constexpr Offset kLogbookSlots = 80;
inline constexpr Field logbook_lead{143504, 2, true};
inline constexpr Field logbook_count{143506, 1, true};
inline constexpr Field logbook_entries{143507, kLogbookSlots* kLogbookSlotSize, true};
inline constexpr Field logbook_block{143504, 3 + kLogbookSlots* kLogbookSlotSize, true};
// Byte 0 of a logbook slot: not 0 when the mission brought a medal, a
// promotion or a transfer.
inline constexpr Offset kMissionEventByte = 0;

constexpr Field logbookSlot(Offset slot) {
    return Field{logbook_entries.offset + kLogbookSlotSize * slot, kLogbookSlotSize, true};
}

// The pilot roster: 18 records of 78 bytes, record 0 the player's own.
inline constexpr Offset kRosterRecordSize = 78;
inline constexpr Offset kRosterRecords = 18;
inline constexpr Field pilot_roster{144805, kRosterRecords* kRosterRecordSize, true};

constexpr Offset rosterRecordOffset(Offset record) { return pilot_roster.offset + kRosterRecordSize * record; }
inline constexpr Offset kFirstRosterRecord = rosterRecordOffset(0);
inline constexpr Offset kLastRosterRecord = rosterRecordOffset(kRosterRecords - 1);

// Fields inside a roster record, as byte positions from the record's start.
inline constexpr Offset kNameWidth = 20;
inline constexpr Offset kRecordName = 0;
inline constexpr Offset kRecordDecorations = 32;
inline constexpr Offset kRecordRank = 34;
// Two bytes whose meaning to the game is not known: every record the
// transfer writes gets the values below in them, as the game's own tool did.
inline constexpr Offset kRecordUnknown36 = 36;
inline constexpr Offset kRecordUnknown38 = 38;
inline constexpr Offset kRecordPoints = 54;     // 16-bit little-endian
inline constexpr Offset kRecordMissions = 62;   // 16-bit little-endian
inline constexpr Offset kRecordVictories = 66;  // 16-bit little-endian
inline constexpr std::uint8_t kUnknown36OnTransfer = 0;
inline constexpr std::uint8_t kUnknown38OnTransfer = 255;

// The availability byte of a record lies this many bytes in front of it.
inline constexpr Offset kStatusBeforeRecord = 4;
// The two values that mark a pilot who may be offered as a wingman; what
// else they tell the game is not known.
inline constexpr std::uint8_t kStatusOfferableA = 0xC8;
inline constexpr std::uint8_t kStatusOfferableB = 0x48;
constexpr bool isOfferableStatus(std::uint8_t status) {
    return status == kStatusOfferableA || status == kStatusOfferableB;
}
// A wingman travels as the span from his status byte to his victories.
inline constexpr Offset kTransferSpanWidth = 74;

// A field of roster record `record`, as a Field (shifted like the roster).
constexpr Field rosterField(Offset record, Offset byteInRecord, Offset width = 1) {
    return Field{rosterRecordOffset(record) + byteInRecord, width, true};
}
// A field of the record that starts at `recordOffset` (numbered-career form).
constexpr Field recordField(Offset recordOffset, Offset byteInRecord, Offset width = 1) {
    return Field{recordOffset + byteInRecord, width, true};
}
constexpr Field transferSpan(Offset recordOffset) {
    return Field{recordOffset - kStatusBeforeRecord, kTransferSpanWidth, true};
}

// The first byte past the roster: nothing at or beyond it is ever touched.
inline constexpr Offset kEndOfRoster = pilot_roster.offset + pilot_roster.width;

// More bytes than any career file can hold (careers are about 150 KB, the
// add-on's a little more): a file larger than this is no career and is
// never read, not even to be copied.
inline constexpr std::uint64_t kMostCareerBytes = 1024 * 1024;
static_assert(kEndOfRoster + kAddonShift < kMostCareerBytes, "a whole career of either layout fits");

}  // namespace layout
