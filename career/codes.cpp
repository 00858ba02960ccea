/*
 * Translates stored side, year and month bytes by range checks and fixed tables; the short forms
 * repeat the range check of the long ones, so both accept the same codes.
 */
#include "codes.h"

#include <array>

namespace {

constexpr std::uint8_t kFirstYearCode = 0x91;
constexpr std::uint8_t kLastYearCode = 0x9E;
// Added to the code itself: 0x91 is 145, giving 1937, and 0x9E is 158, giving 1950.
constexpr int kYearBase = 1792;

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};

bool yearInTable(std::uint8_t code) { return code >= kFirstYearCode && code <= kLastYearCode; }

}  // namespace

Side sideOf(std::uint8_t code) {
    switch (code) {
        case 0: return Side::Axis;
        case 1: return Side::British;
        case 2: return Side::American;
        default: return Side::Unknown;
    }
}

std::string sideText(Side side) {
    switch (side) {
        case Side::Axis: return "Axis";
        case Side::British: return "Allied/British";
        case Side::American: return "Allied/American";
        case Side::Unknown: break;
    }
    return "";
}

std::string sideText(std::uint8_t code) { return sideText(sideOf(code)); }

std::string yearText(std::uint8_t code) { return yearInTable(code) ? std::to_string(kYearBase + code) : std::string(); }

// The check must precede substr, which throws when asked to start at 2 in an empty string.
std::string shortYearText(std::uint8_t code) { return yearInTable(code) ? yearText(code).substr(2) : std::string(); }

std::string monthText(std::uint8_t code) { return code < kMonths.size() ? std::string(kMonths[code]) : std::string(); }

std::string shortMonthText(std::uint8_t code) {
    if (code >= kMonths.size()) return "";
    // Stored months count from 0, so code 8 is month 9 and becomes "09".
    const int month = code + 1;
    return std::string(1, static_cast<char>('0' + month / 10)) + static_cast<char>('0' + month % 10);
}
