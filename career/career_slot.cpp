/*
 * Turns a typed answer into a slot and tells which files and bytes belong to it. Slot texts are
 * spelled only in parse and all, as two digits or capital XX, and the shift and file names rest on
 * that spelling.
 */
#include "career_slot.h"

#include "folder_lookups.h"

std::optional<CareerSlot> CareerSlot::parse(std::string_view typed) {
    if (typed.size() != 2) return std::nullopt;
    const char a = typed[0], b = typed[1];
    if ((a == 'x' || a == 'X') && (b == 'x' || b == 'X')) return CareerSlot("XX");
    if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
    if ((a - '0') * 10 + (b - '0') > 20) return std::nullopt;
    return CareerSlot(std::string(typed));
}

const std::array<CareerSlot, 22>& CareerSlot::all() {
    static const std::array<CareerSlot, 22> slots = {
        CareerSlot("00"), CareerSlot("01"), CareerSlot("02"), CareerSlot("03"), CareerSlot("04"), CareerSlot("05"),
        CareerSlot("06"), CareerSlot("07"), CareerSlot("08"), CareerSlot("09"), CareerSlot("10"), CareerSlot("11"),
        CareerSlot("12"), CareerSlot("13"), CareerSlot("14"), CareerSlot("15"), CareerSlot("16"), CareerSlot("17"),
        CareerSlot("18"), CareerSlot("19"), CareerSlot("20"), CareerSlot("XX")};
    return slots;
}

bool CareerSlot::isWholeCareer(const std::vector<std::uint8_t>& bytes) const {
    // The signature stays at the head of the file in the add-on layout too.
    const layout::Offset signature = layout::at(layout::signature, shift());
    // The bounds check comes first, so empty bytes are refused before any is read.
    return signature < bytes.size() && isWholeCareer(bytes.size(), bytes[signature]);
}

bool CareerSlot::isWholeCareer(std::uint64_t size, std::uint8_t signature) const {
    // The roster ends at 144805 + 18 * 78 = 146209, the least size of a numbered career; XX needs
    // 5760 more, 151969.
    return isCareer(signature) && size >= static_cast<std::uint64_t>(layout::kEndOfRoster) + shift() &&
           size <= layout::kMostCareerBytes;
}

bool CareerSlot::ownsName(std::string_view name) const {
    // The stem has no extension, so slot 05 owns Backup05.sve.K and backup05.lst, but not
    // Career05.lck.
    const std::string stem = "Backup" + text_;
    return sameIgnoringCase(name, careerName()) ||
           (name.size() >= stem.size() && sameIgnoringCase(name.substr(0, stem.size()), stem));
}
