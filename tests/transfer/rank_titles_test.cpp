// Rank titles by air force and rank value.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rank_titles.h"

namespace {

TEST(RankTitle, EveryTitleOfTheThreeAirForces) {
    const std::vector<std::string> axis = {"Stabsfeldwebel", "Leutnant",       "Oberleutnant", "Hauptman",
                                           "Major",          "Oberstleutnant", "Oberst"};
    const std::vector<std::string> british = {"Warrant Officer",   "Pilot Officer",   "Flying Officer",
                                              "Flight Lieutenant", "Squadron Leader", "Wing Commander",
                                              "Group Captain"};
    const std::vector<std::string> american = {"Flight Officer", "Second Lieutenant",  "First Lieutenant", "Captain",
                                               "Major",          "Lieutenant Colonel", "Colonel"};
    // Ranks 0 to 6 index the three lists alike, so each list needs seven entries in rank order.
    // The cast to int makes a failure print the number, since a streamed uint8_t would come out as
    // a character.
    for (std::uint8_t rank = 0; rank < 7; ++rank) {
        EXPECT_EQ(rankTitle("Axis", rank), axis[rank]) << int(rank);
        EXPECT_EQ(rankTitle("Allied/British", rank), british[rank]) << int(rank);
        EXPECT_EQ(rankTitle("Allied/American", rank), american[rank]) << int(rank);
    }
}

TEST(RankTitle, NoTitleOutsideTheTable) {
    struct Case {
        std::string side;
        int rank;
    };
    // Three cases pair a known side with a rank past the last one, 6. The other eight have a rank
    // in range but a side that differs from the table's spelling: a side counts only when letter
    // case, blanks and length match exactly.
    const std::vector<Case> cases = {
        {"Axis", 7}, {"Allied/British", 9}, {"Allied/American", 255}, {"axis", 1},           {"AXIS", 1},   {"", 0},
        {"", 6},     {"Axis ", 1},          {"allied/british", 3},    {"Allied/America", 2}, {"Allied", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rankTitle(c.side, static_cast<std::uint8_t>(c.rank)), "") << "'" << c.side << "' " << c.rank;
    }
}

}  // namespace
