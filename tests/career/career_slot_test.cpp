// The career slot: what the player may type for it, the one spelling of its
// files' names, its layout, and which bytes are a whole career of it.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "career_builder.h"
#include "career_layout.h"
#include "career_slot.h"

namespace {

// One row: what is typed, and the slot text parse must give back. The same text is the middle of
// both file names, so "xx" has to yield CareerXX.sve and BackupXX.sve.
struct TypedCase {
    const char* name;
    const char* typed;
    const char* slot;  // nullptr: no slot
};
// GoogleTest finds this by the argument's namespace and prints the row's name in place of the
// struct's raw bytes.
void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.name; }

class SlotTyped : public ::testing::TestWithParam<TypedCase> {};

}  // namespace

TEST_P(SlotTyped, NamesOneSlotOrNone) {
    const TypedCase& c = GetParam();
    const std::optional<CareerSlot> slot = CareerSlot::parse(c.typed);
    if (c.slot == nullptr) {
        // The streamed text is evaluated only when the expectation fails, that is when a slot did
        // come back, so the empty optional is not dereferenced.
        EXPECT_FALSE(slot.has_value()) << slot->text();
        return;
    }
    // An assertion and not an expectation: it ends the test here, before the lines below
    // dereference an empty optional.
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(slot->text(), c.slot);
    // Whatever the case typed, the names are spelled one way.
    EXPECT_EQ(slot->careerName(), std::string("Career") + c.slot + ".sve");
    EXPECT_EQ(slot->backupName(), std::string("Backup") + c.slot + ".sve");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SlotTyped,
    ::testing::Values(TypedCase{"first", "00", "00"}, TypedCase{"last_numbered", "20", "20"},
                      TypedCase{"addon", "XX", "XX"}, TypedCase{"addon_lower_case", "xx", "XX"},
                      TypedCase{"addon_mixed_case", "Xx", "XX"}, TypedCase{"beyond_the_last", "21", nullptr},
                      TypedCase{"one_digit", "7", nullptr}, TypedCase{"blank_and_digit", " 7", nullptr},
                      TypedCase{"three_digits", "007", nullptr}, TypedCase{"empty", "", nullptr},
                      TypedCase{"a_path", "../05", nullptr}, TypedCase{"half_addon", "X1", nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Slot, AllAreListedInOrderWithTheAddonLastAndOnlyItShifted) {
    std::vector<std::string> texts;
    for (const CareerSlot& slot : CareerSlot::all()) {
        texts.push_back(slot.text());
        EXPECT_EQ(slot.shift(), slot.isAddon() ? layout::kAddonShift : 0u) << slot.text();
    }
    ASSERT_EQ(texts.front(), "00");
    EXPECT_EQ(texts[20], "20");
    EXPECT_EQ(texts.back(), "XX");
    // The loop compares against the constant itself and would follow any change of it; the literal
    // pins the number of bytes.
    EXPECT_EQ(CareerSlot::parse("xx")->shift(), 5760u);
    // Two-digit texts sort as their numbers do, and strictly less also rules out duplicates. The
    // bound leaves out the last pair, where the add-on follows "20".
    for (std::size_t i = 1; i + 1 < texts.size(); ++i) EXPECT_LT(texts[i - 1], texts[i]);
}

namespace {

// One file to build and the verdict expected for it. The slot and the layout are set separately,
// since the slot decides where the roster has to end and the layout decides how the bytes are
// built.
struct WholeCase {
    const char* name;
    const char* slot;
    bool addonLayout;  // the bytes as the add-on career lays them out
    long sizeFromEnd;  // the file's size minus the end of the roster (+ the slot's shift)
    bool signature;
    bool whole;
};
void PrintTo(const WholeCase& c, std::ostream* out) { *out << c.name; }

class SlotWholeCareer : public ::testing::TestWithParam<WholeCase> {};

}  // namespace

TEST_P(SlotWholeCareer, NeedsTheSignatureAndEveryByteUpToTheRostersEnd) {
    const WholeCase& c = GetParam();
    const CareerSlot slot = CareerSlot::parse(c.slot).value();
    builder::Career career;
    career.addon = c.addonLayout;
    career.signature = c.signature ? layout::kSignatureValue : 0;
    // Summed as signed long because sizeFromEnd may be negative. Slot 05 has no shift, so -1 gives
    // kEndOfRoster - 1, one byte short; for XX the same -1 gives kEndOfRoster + 5760 - 1. The
    // signature_only row cancels kEndOfRoster and leaves a file of one byte.
    career.size = static_cast<std::size_t>(static_cast<long>(layout::kEndOfRoster + slot.shift()) + c.sizeFromEnd);
    EXPECT_EQ(slot.isWholeCareer(builder::build(career)), c.whole);
    // No bytes at all must be answered with false, whichever slot is asked.
    EXPECT_FALSE(slot.isWholeCareer({}));
}

INSTANTIATE_TEST_SUITE_P(Files, SlotWholeCareer,
                         ::testing::Values(WholeCase{"numbered_full", "05", false, 3072, true, true},
                                           WholeCase{"numbered_ending_at_the_roster", "05", false, 0, true, true},
                                           WholeCase{"numbered_one_byte_short", "05", false, -1, true, false},
                                           WholeCase{"numbered_without_signature", "05", false, 3072, false, false},
                                           WholeCase{"addon_full", "XX", true, 3072, true, true},
                                           WholeCase{"addon_one_byte_short", "XX", true, -1, true, false},
                                           WholeCase{"signature_only", "05", false,
                                                     1 - static_cast<long>(layout::kEndOfRoster), true, false}),
                         [](const auto& p) { return std::string(p.param.name); });
