// game/statistics_section_test.cc
#include "game/statistics_section.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "bulletin/colour_codes.h"
#include "game/game_tally.h"
#include "run/real.h"
#include "run/short_text.h"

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

// The country cells, formed once a run, against the share formed anew,
// for every count, each asked twice: once forming it, once copying it.
TEST(ShareText, CountryCellsAsFormedAnew) {
  for (int round = 0; round < 2; ++round) {
    for (int t = 0; t <= 255; ++t) {
      SCOPED_TRACE(t);
      ShortText cell;
      cell += "x";
      AddCountryShareText(static_cast<uint8_t>(t), &cell);
      ShortText anew;
      anew += "x";
      AddShareText(Mul40(Div40(t, 42.0), 100.0), &anew);
      EXPECT_EQ(anew.view(), cell.view());
    }
  }
  ShortText c;
  AddCountryShareText(21, &c);
  EXPECT_EQ("(50%)", c.view());
}

// The share laid from whole numbers against the share formed anew: every
// part of every whole up to 400, a spread of parts of the wider wholes,
// and the wholes next to the 16-bit limit; a true half and anything
// outside 0 to a whole above 0 are left to the general way.
TEST(ShareText, WholeSharesAsFormedAnew) {
  auto check = [](int32_t part, int32_t whole) {
    ShortText fast;
    fast += "x";
    bool laid = AddWholeShareText(static_cast<int16_t>(part),
                                  static_cast<int16_t>(whole), &fast);
    bool half = whole > 0 && 200 * part % whole == 0 && 200 * part / whole % 2;
    bool usual = whole > 0 && part >= 0 && part <= whole && !half;
    if (laid != usual) {
      ADD_FAILURE() << part << " of " << whole << (laid ? " laid" : " left");
      return;
    }
    if (!laid) {
      EXPECT_EQ("x", fast.view());
      return;
    }
    ShortText anew;
    anew += "x";
    AddShareText(Mul40(Div40(part, whole), 100.0), &anew);
    if (anew.view() != fast.view())
      ADD_FAILURE() << part << " of " << whole << ": " << fast.view() << " for "
                    << anew.view();
  };
  for (int32_t whole = -3; whole <= 400; ++whole)
    for (int32_t part = -2; part <= whole + 2; ++part) check(part, whole);
  uint32_t seed = 12345;
  for (int32_t whole = 401; whole <= 32767; whole += 7) {
    for (int k = 0; k < 40; ++k) {
      seed = seed * 1103515245u + 12345u;
      check(
          static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(whole + 1)),
          whole);
    }
    // The parts next to every half the whole has, and the ends.
    for (int32_t part : {0, 1, whole / 2, whole / 2 + 1, whole - 1, whole})
      check(part, whole);
  }
  for (int32_t whole = 32000; whole <= 32767; ++whole)
    for (int32_t part : {0, 1, 2, whole / 200, whole / 200 + 1, whole / 2,
                         whole / 2 + 1, whole - 1, whole})
      check(part, whole);
  // Halves found from their shares: 100 part / whole = k + 1/2.
  for (int32_t whole = 2; whole <= 32767; whole += 2)
    for (int32_t k : {0, 4, 9, 10, 49, 50, 99})
      if (int64_t{2 * k + 1} * whole % 200 == 0)
        check(static_cast<int32_t>(int64_t{2 * k + 1} * whole / 200), whole);
  ShortText t;
  EXPECT_TRUE(AddWholeShareText(3, 7, &t));  // 42.857...
  EXPECT_TRUE(AddWholeShareText(7, 7, &t));
  EXPECT_TRUE(AddWholeShareText(0, 7, &t));
  EXPECT_TRUE(AddWholeShareText(1, 11, &t));  // 9.09...
  EXPECT_EQ("(43%)(100%)(00%)(09%)", t.view());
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

namespace {

const std::string Bar(1, BarVertical);

// The row as it was once written: seven joined strings, each cut on its
// own, so that the laid row can be held against it.
std::string JoinedRow(const PlayerRowTexts& t, bool ansi) {
  const std::string c(ansi ? t.colour : "");
  const std::string frame = ansi ? AnsiFrame : "";
  const std::string name(t.name);
  const std::string pad17(name.size() < 17 ? 17 - name.size() : 0, ' ');
  auto right = [](std::string_view text, size_t width) {
    std::string s(text);
    return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
  };
  const std::string pieces[] = {
      c + pad17 + name,
      frame + Bar + c + std::string(t.last.view()),
      frame + Bar + c + std::string(t.next.view()) + frame + Bar + c,
      std::string(t.armyShare.view()) + right(t.armies.view(), 4) + frame +
          Bar + c,
      std::string(t.countryShare.view()) + right(t.territories.view(), 2) +
          frame + Bar + c,
      right(t.continents.view(), 5) + frame + "    " + Bar + c,
      right(t.commendations.view(), 4),
  };
  std::string row;
  for (const std::string& piece : pieces) row += KeepShort(piece);
  return row;
}

std::string LaidRow(const PlayerRowTexts& t, bool ansi) {
  std::string room(LongestPlayerRow, '\x01');
  char* end = LayPlayerRow(room.data(), t, ansi);
  return std::string(room.data(), end);
}

PlayerRowTexts ArdentFox() {
  PlayerRowTexts t;
  t.colour = AnsiAlive;
  t.name = "Ardent Fox";
  t.last += "03/20/93 @ 18:00";
  t.next += "03/21/93";
  t.armyShare += "(55%)";
  t.armies += "61";
  t.countryShare += "(40%)";
  t.territories += "17";
  t.continents += "1";
  t.commendations += "3";
  return t;
}

TEST(LayPlayerRow, RowOfALivePlayerInBothForms) {
  const PlayerRowTexts t = ArdentFox();
  EXPECT_EQ("       Ardent Fox" + Bar + "03/20/93 @ 18:00" + Bar + "03/21/93" +
                Bar + "(55%)  61" + Bar + "(40%)17" + Bar + "    1    " + Bar +
                "   3",
            LaidRow(t, false));
  const std::string a = AnsiAlive;
  const std::string f = std::string(AnsiFrame) + Bar + a;
  EXPECT_EQ(a + "       Ardent Fox" + f + "03/20/93 @ 18:00" + f + "03/21/93" +
                f + "(55%)  61" + f + "(40%)17" + f + "    1" + AnsiFrame +
                "    " + Bar + a + "   3",
            LaidRow(t, true));
}

TEST(LayPlayerRow, EachPieceIsCutOnItsOwn) {
  // A game's row never comes near 255 bytes a piece; texts that long show
  // that every piece is cut by itself while the row runs past 255.
  const std::string long255(255, 'x');
  struct Case {
    const char* what;
    void (*change)(PlayerRowTexts&, std::string_view);
  } cases[] = {
      {"dead player",
       [](PlayerRowTexts& t, std::string_view) {
         t.colour = AnsiDead;
         t.next.clear();
         t.next += "**DEAD**";
       }},
      {"empty texts",
       [](PlayerRowTexts& t, std::string_view) {
         t = PlayerRowTexts();
         t.colour = AnsiAlive;
       }},
      {"wide numbers",
       [](PlayerRowTexts& t, std::string_view) {
         t.armies.clear();
         t.armies += "-32768";
         t.territories.clear();
         t.territories += "255";
         t.continents.clear();
         t.continents += "123456";
         t.commendations.clear();
         t.commendations += "12345";
       }},
      {"long name", [](PlayerRowTexts& t, std::string_view x) { t.name = x; }},
      {"long last turn",
       [](PlayerRowTexts& t, std::string_view x) { t.last += x; }},
      {"long next turn",
       [](PlayerRowTexts& t, std::string_view x) { t.next += x; }},
      {"long share and armies",
       [](PlayerRowTexts& t, std::string_view x) {
         t.armyShare += x;
         t.armies += x;
       }},
      {"long territories",
       [](PlayerRowTexts& t, std::string_view x) { t.territories += x; }},
      {"long continents",
       [](PlayerRowTexts& t, std::string_view x) { t.continents += x; }},
      {"long commendations",
       [](PlayerRowTexts& t, std::string_view x) { t.commendations += x; }},
      {"every text long",
       [](PlayerRowTexts& t, std::string_view x) {
         t.name = x;
         for (ShortText* text :
              {&t.last, &t.next, &t.armyShare, &t.armies, &t.countryShare,
               &t.territories, &t.continents, &t.commendations})
           *text += x;
       }},
  };
  for (const Case& c : cases) {
    for (bool ansi : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (ansi ? ", ANSI" : ", plain"));
      PlayerRowTexts t = ArdentFox();
      c.change(t, long255);
      EXPECT_EQ(JoinedRow(t, ansi), LaidRow(t, ansi));
    }
  }
  // The last-turn piece loses its last byte, and the row goes on.
  PlayerRowTexts t = ArdentFox();
  t.last.clear();
  t.last += long255;
  const std::string plain = LaidRow(t, false);
  EXPECT_EQ("       Ardent Fox" + Bar + long255.substr(0, 254) + Bar +
                "03/21/93" + Bar,
            plain.substr(0, 17 + 255 + 10));
}

TEST(LayPlayerRow, StaysWithinItsRoom) {
  PlayerRowTexts t;
  t.colour = AnsiAlive;
  const std::string x(255, 'x');
  t.name = x;
  for (ShortText* text :
       {&t.last, &t.next, &t.armyShare, &t.armies, &t.countryShare,
        &t.territories, &t.continents, &t.commendations})
    *text += x;
  for (bool ansi : {false, true}) {
    std::string room(LongestPlayerRow + 64, '\x01');
    char* end = LayPlayerRow(room.data(), t, ansi);
    EXPECT_LE(static_cast<size_t>(end - room.data()), LongestPlayerRow - 2);
    EXPECT_EQ(std::string(64, '\x01'), room.substr(LongestPlayerRow - 2 + 2));
  }
}

}  // namespace
