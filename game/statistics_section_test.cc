// game/statistics_section_test.cc
#include "game/statistics_section.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bulletin/colour_codes.h"
#include "game/game_tally.h"
#include "run/real.h"

TEST(ShareText, WholePercentWithTwoDigitsBelowTen) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {5, "(05%)"},
      {45, "(45%)"},
      {100, "(100%)"},
      {0, "(00%)"},
      {9.4, "(09%)"},
      {9.5, "(10%)"},  // below 10, yet two digits once rounded
      {9.99, "(10%)"},
      {0.49, "(00%)"},
      {0.5, "(01%)"},
      {10.5, "(10%)"},  // by the 40-bit scaling of the text
      {52.5, "(53%)"},  // a true half goes up
      {99.5, "(99%)"},
      {250, "(250%)"},
      // A negative share keeps its sign, and with it two characters.
      {-5, "(-5%)"},
      {-0.3, "(-0%)"},
      {-12, "(-12%)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.text, ShareText(Round40(c.value)));
  }
}

TEST(NextSetWorth, RulesUpTo255Sets) {
  struct Case {
    uint8_t sets;
    int16_t worth;
  } cases[] = {
      {0, 4},
      {1, 6},
      {2, 8},
      {3, 10},
      {4, 12},
      {5, 15},
      {6, 20},
      {7, 25},
      {99, 485},
      // Past 99 the last rule goes on, 5 s - 10.
      {100, 490},
      {150, 740},
      {255, 1265},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.sets});
    EXPECT_EQ(c.worth, NextSetWorth(c.sets));
  }
}

TEST(RowColour, AliveWhileHoldingATerritory) {
  PlayerSlot slot;
  slot.armies = 12;  // armies alone do not keep a player alive
  EXPECT_STREQ(AnsiDead, RowColour(slot));
  slot.territories = 1;
  slot.armies = 0;
  EXPECT_STREQ(AnsiAlive, RowColour(slot));
  slot.territories = 42;
  EXPECT_STREQ(AnsiAlive, RowColour(slot));
}
