// game/statistics_section_test.cc
#include "game/statistics_section.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "bulletin/bulletin_pair.h"
#include "bulletin/colour_codes.h"
#include "calendar/day_number.h"
#include "calendar/turn_time.h"
#include "game/game_tally.h"
#include "run/line_input.h"
#include "run/output_file.h"
#include "run/real.h"
#include "run/short_text.h"

// Holds the share cell, the set worth and the row colour against tables of expected values, and
// the player row against a second, plainer way of building it. ArdentFox supplies the sample
// texts, the row tests change them, and LaidRow runs LayPlayerRow in a buffer of LongestPlayerRow
// bytes. JoinedRow builds the same row from joined strings, so a change to the row's layout has to
// be made there and in the row written out by hand as well.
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
    // The halves in the table follow no single rounding rule: 9.5 and 52.5 go up, 10.5 and 99.5 go
    // down. Each value therefore passes through Round40 first, and rounding the double directly
    // would not give these texts.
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
    char cell[WholeShareSize + 1];
    std::memset(cell, '#', sizeof cell);
    size_t size = LayWholeShare(static_cast<int16_t>(part),
                                static_cast<int16_t>(whole), cell);
    bool laid = size != 0;
    const std::string fast = "x" + std::string(cell, size);
    EXPECT_EQ(std::string(sizeof cell - size, '#'),
              std::string(cell + size, sizeof cell - size));
    bool half = whole > 0 && 200 * part % whole == 0 && 200 * part / whole % 2;
    bool usual = whole > 0 && part >= 0 && part <= whole && !half;
    if (laid != usual) {
      ADD_FAILURE() << part << " of " << whole << (laid ? " laid" : " left");
      return;
    }
    if (!laid) return;
    ShortText anew;
    anew += "x";
    AddShareText(Mul40(Div40(part, whole), 100.0), &anew);
    if (anew.view() != fast)
      ADD_FAILURE() << part << " of " << whole << ": " << fast << " for "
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
  std::string cells;
  for (auto [part, whole] : {std::pair<int16_t, int16_t>{3, 7},  // 42.857...
                             {7, 7},
                             {0, 7},
                             {1, 11}}) {  // 9.09...
    char cell[WholeShareSize];
    cells.append(cell, LayWholeShare(part, whole, cell));
  }
  EXPECT_EQ("(43%)(100%)(00%)(09%)", cells);
}

// Two rules meet between 4 and 5 sets: 4 + 2 s gives 12 at 4, and 5 s - 10 gives 15 at 5. The
// largest count a uint8_t holds, 255, is worth 1265, which no longer fits a byte.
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
    // Widened to int because a uint8_t would be printed as a character in the trace.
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
  // In the plain form the colour and the frame are empty, so one list of pieces serves both forms.
  const std::string c(ansi ? t.colour : "");
  const std::string frame = ansi ? AnsiFrame : "";
  const std::string name(t.name);
  // A name is set to the right of 17 columns: "Ardent Fox" has 10 bytes and gets 7 blanks. The
  // test of the size keeps the unsigned subtraction from wrapping on a longer name.
  const std::string pad17(name.size() < 17 ? 17 - name.size() : 0, ' ');
  // Pads but never cuts: "61" at width 4 becomes two blanks and "61", while "-32768" keeps its six
  // characters.
  auto right = [](std::string_view text, size_t width) {
    std::string s(text);
    return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
  };
  // Where one piece ends and the next begins decides what a cut takes away. The bar after the next
  // turn closes the third piece, so an overlong next turn loses that bar and not the share behind
  // it.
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
  // The filler makes a byte that LayPlayerRow skips inside the row show up as a difference.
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
  // This joint stands at every bar but the last, where four blanks come between the frame code and
  // the bar.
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
  // The lambdas capture nothing, as they must to become function pointers, so the long text
  // reaches them as an argument.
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
         // Leaves padding, bars and codes alone, such as 17 blanks for the name and 4 for the
         // armies.
         t = PlayerRowTexts();
         t.colour = AnsiAlive;
       }},
      {"wide numbers",
       [](PlayerRowTexts& t, std::string_view) {
         // Each number is wider than its column, so the row must grow instead of losing digits.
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
      // Made anew for each form, since most changes append and would otherwise pile up.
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
  // Compares 282 bytes: 17 of the name, 255 of the cut piece (a bar and 254 x's), and 10 of the
  // next one (a bar, eight of the date, a bar).
  EXPECT_EQ("       Ardent Fox" + Bar + long255.substr(0, 254) + Bar +
                "03/21/93" + Bar,
            plain.substr(0, 17 + 255 + 10));
}

// The usual row laid in place against its texts formed in full and laid
// piece by piece, in both forms: names of 0 to 17 bytes, the widest
// numbers, shares whole and half, the living and the dead, last turns
// from yesterday on and long ago; a row with an unusual text is left to
// the general way, laying nothing past its room.
TEST(LayPlayerRow, UsualRowAsFormedInFull) {
  FixTodayForTesting({1993, 3, 15});  // timestamp day 2995
  const std::string letters = "Zephyr Quillbright";
  const double turns[] = {2994.2,   2994.99999,   2995.5,      3001.0,
                          1500.25,  1.0,          0.5,         -3.25,
                          65535.75, 2147483645.5, 2147483646.0};
  struct Armies {
    int16_t armies;
    int16_t total;
  } armies[] = {{0, 0},       {0, 10},        {5, 10},       {1, 200},
                {3, 200},     {7, 7},         {1, 3},        {2, 3},
                {9999, 9999}, {32767, 32767}, {1, 32767},    {-5, 10},
                {11, 10},     {4, -8},        {99, 1000},    {100, 1000},
                {999, 1000},  {1000, 1000},   {10000, 20000}};
  const uint8_t counts[] = {0, 1, 9, 10, 42, 99, 100, 255};
  TextInput in;
  int rows = 0;
  int usualRows = 0;
  for (size_t n = 0; n <= PlayerName::Capacity; ++n) {
    for (double turn : turns) {
      for (const Armies& a : armies) {
        for (uint8_t count : counts) {
          GameTally tally;
          tally.totalArmies = a.total;
          tally.playerCount = 2;
          PlayerSlot& s = tally.slots[1];
          s.name = std::string_view(letters).substr(0, n);
          s.lastTurn = Round40(turn);
          s.armies = a.armies;
          s.territories = count;
          s.continents = counts[(n + 3) % 8];
          s.commendations = counts[(n + rows) % 8];
          std::string plain(UsualRowRoom + 64, '\x01');
          std::string ansi(UsualRowRoom + 64, '\x01');
          size_t plainSize = 0;
          size_t ansiSize = 0;
          bool laid = LayUsualPlayerRow(tally, 2, plain.data(), &plainSize,
                                        ansi.data(), &ansiSize);
          char share[WholeShareSize];
          bool usual = s.lastTurn >= 1.0 && s.lastTurn < UsualTurnLimit &&
                       LayWholeShare(a.armies, a.total, share) != 0;
          ++rows;
          SCOPED_TRACE(
              std::to_string(n) + " bytes, turn " + std::to_string(turn) +
              ", armies " + std::to_string(a.armies) + " of " +
              std::to_string(a.total) + ", count " + std::to_string(count));
          ASSERT_EQ(usual, laid);
          EXPECT_EQ(std::string(64, '\x01'), plain.substr(UsualRowRoom));
          EXPECT_EQ(std::string(64, '\x01'), ansi.substr(UsualRowRoom));
          if (!laid) continue;
          ++usualRows;
          PlayerRowTexts t;
          FormPlayerRowTexts(tally, 2, in, &t);
          ASSERT_EQ(LaidRow(t, false), plain.substr(0, plainSize));
          ASSERT_EQ(LaidRow(t, true), ansi.substr(0, ansiSize));
        }
      }
    }
  }
  EXPECT_GT(usualRows, rows / 3);
  EXPECT_LT(usualRows, rows);
  ClockToday();
}

// The lines of a block laid at once against the same lines written line
// by line: from the buffers' start and where they end just at, or one
// byte past, the end of the buffer, for game numbers of 2 and 3 digits,
// type texts up to and past the length at which a line is cut, every
// flag, and set counts of 1 to 3 digits.
TEST(GameSectionLines, LaidAtOnceAsWrittenLineByLine) {
  BulletinPair fast;
  BulletinPair slow;
  for (OutputFile* out : {&fast.plain, &fast.ansi, &slow.plain, &slow.ansi})
    ReserveOutput(*out);
  auto bytes = [](const OutputFile& out, size_t from) {
    return std::string(out.buffer.get() + from, out.used - from);
  };
  int laid = 0;
  // Runs `lay` and `write` from `from` in both buffers (the ANSI one
  // `shift` bytes further), and again where the lines end just at the
  // buffers' end and one byte past it.
  auto check = [&](const std::string& what, auto lay, auto write) {
    SCOPED_TRACE(what);
    fast.plain.used = fast.ansi.used = 0;
    ASSERT_TRUE(lay(fast));
    const size_t plainSize = fast.plain.used;
    const size_t ansiSize = fast.ansi.used;
    struct Start {
      size_t plain, ansi;
      bool fits;
    } starts[] = {
        {0, 0, true},
        {7, 300, true},
        {OutputBufferSize - plainSize, OutputBufferSize - ansiSize, true},
        {OutputBufferSize - plainSize, 0, true},
        {OutputBufferSize - plainSize + 1, 0, false},
        {0, OutputBufferSize - ansiSize + 1, false},
    };
    for (const Start& start : starts) {
      fast.plain.used = slow.plain.used = start.plain;
      fast.ansi.used = slow.ansi.used = start.ansi;
      ASSERT_EQ(start.fits, lay(fast)) << start.plain << ", " << start.ansi;
      if (!start.fits) {
        EXPECT_EQ(start.plain, fast.plain.used);
        EXPECT_EQ(start.ansi, fast.ansi.used);
        continue;
      }
      ++laid;
      write(slow);
      ASSERT_EQ(bytes(slow.plain, start.plain), bytes(fast.plain, start.plain));
      ASSERT_EQ(bytes(slow.ansi, start.ansi), bytes(fast.ansi, start.ansi));
    }
  };
  for (int n : {1, 9, 10, 99, 100, 255}) {
    uint8_t number = static_cast<uint8_t>(n);
    check(
        "rule " + std::to_string(n),
        [number](BulletinPair& p) { return LayGameRule(p, number); },
        [number](BulletinPair& p) { WriteGameRuleLines(p, number); });
  }
  check(
      "table head", [](BulletinPair& p) { return LayTableHead(p, "03/15/93"); },
      [](BulletinPair& p) { WriteTableHeadLines(p, "03/15/93"); });
  fast.plain.used = fast.ansi.used = 0;
  EXPECT_FALSE(LayTableHead(fast, "03/15/9"));
  EXPECT_FALSE(LayTableHead(fast, "03/15/935"));
  EXPECT_EQ(0u, fast.plain.used + fast.ansi.used);
  for (size_t typeSize : {0, 1, 22, 212, 213}) {
    for (int flags = 0; flags < 8; ++flags) {
      for (int sets : {0, 9, 10, 99, 100, 255}) {
        GameTally tally;
        tally.typeText += std::string(typeSize, 'T');
        tally.fortificationsUnlimited = flags & 1;
        tally.namesHidden = flags & 2;
        tally.inProgress = flags & 4;
        tally.setsTurnedIn = static_cast<uint8_t>(sets);
        check(
            "facts, type of " + std::to_string(typeSize) + ", flags " +
                std::to_string(flags) + ", sets " + std::to_string(sets),
            [&tally](BulletinPair& p) { return LayGameFacts(p, tally); },
            [&tally](BulletinPair& p) { WriteGameFactsLines(p, tally); });
      }
    }
  }
  // A type of 214 bytes or more has its ANSI line cut: written line by
  // line.
  for (size_t typeSize : {214, 233, 234, 255}) {
    GameTally tally;
    tally.typeText += std::string(typeSize, 'T');
    fast.plain.used = fast.ansi.used = 0;
    EXPECT_FALSE(LayGameFacts(fast, tally)) << typeSize;
    EXPECT_EQ(0u, fast.plain.used + fast.ansi.used);
  }
  EXPECT_GT(laid, 900);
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
    // The last two bytes of LongestPlayerRow are for the line end, which LayPlayerRow does not
    // write.
    EXPECT_LE(static_cast<size_t>(end - room.data()), LongestPlayerRow - 2);
    // The 64 bytes past the room must still hold the filler; a write beyond the returned end would
    // escape the length check.
    EXPECT_EQ(std::string(64, '\x01'), room.substr(LongestPlayerRow - 2 + 2));
  }
}

}  // namespace
