// game/game_file.cc
#include "game/game_file.h"

#include <string>

#include "game/game_tally.h"
#include "run/line_input.h"
#include "run/number_text.h"
#include "run/short_text.h"

GameTally ReadGameType(TextInput& in) {
  GameTally tally;
  ShortText read;
  // The file's first read before its first line, which the whole-line
  // read then takes in place.
  AtFileEnd(in);
  std::string_view line = ReadWholeLineInto(in, ShortCapacity, &read);
  int16_t code = TextToInt(line);
  // Each flag is removed at most once: 2100 is type 1000 with both flags.
  tally.fortificationsUnlimited = code >= 1000;
  if (tally.fortificationsUnlimited) code = static_cast<int16_t>(code - 1000);
  tally.namesHidden = code >= 100;
  if (tally.namesHidden) code = static_cast<int16_t>(code - 100);
  tally.typeCode = code;
  std::string_view text;
  if (!GameTypeText(code, &text, &tally.inProgress)) {
    text = line;
    tally.inProgress = false;
  }
  tally.typeText += text;
  return tally;
}

void ReadGameStart(TextInput& in, GameTally& tally) {
  tally.startTime = ReadRealField(in, {"start time", 0});
  tally.startTimeAt = in.tokenAt;
}

namespace {

// The numeric fields after the player blocks: the sets turned in, then
// the armies and the owner of each of the 42 territories.
constexpr int TailFields = 1 + 2 * 42;

// What the tail's fields have given so far, by slot: 1 to 6, and 0 for
// nobody.
struct TailState {
  uint8_t heldBy[42] = {};     // the slot that holds territory j, or 0
  uint64_t held[7] = {};       // bit j: the slot holds territory j
  int16_t slotArmies[7] = {};  // wrap within 16 bits
  uint8_t territories[7] = {};
  int16_t armies = 0;  // of the territory whose owner comes next
};

FieldName TailFieldName(int f) {
  if (f == 0) return {"sets turned in", 0};
  int16_t territory = static_cast<int16_t>((f + 1) / 2);
  return f % 2 == 1 ? FieldName{"armies of territory", territory}
                    : FieldName{"owner of territory", territory};
}

// Takes the value of tail field f. A territory held by a number outside 1
// to 6, judged on its low 16 bits, belongs to nobody: it counts in no slot
// and in no continent, and its armies only in the total.
void TakeTailField(GameTally& tally, TailState& state, int f, int32_t value) {
  if (f == 0) {
    tally.setsTurnedIn = Low8(value);
    return;
  }
  if (f % 2 == 1) {
    state.armies = Low16(value);
    return;
  }
  int j = f / 2 - 1;
  uint16_t owner = static_cast<uint16_t>(value);
  tally.ownerOf[j] = static_cast<uint8_t>(owner);
  uint8_t slot = owner - 1u < 6 ? static_cast<uint8_t>(owner) : 0;
  state.heldBy[j] = slot;
  state.held[slot] |= uint64_t{1} << j;
  state.territories[slot] = static_cast<uint8_t>(state.territories[slot] + 1);
  state.slotArmies[slot] =
      static_cast<int16_t>(state.slotArmies[slot] + state.armies);
  tally.totalArmies = static_cast<int16_t>(tally.totalArmies + state.armies);
}

// The territories of each continent, bit j for territory j + 1.
struct ContinentMasks {
  uint64_t mask[6];
  uint8_t first[6];  // a territory of it, from 0
  constexpr ContinentMasks() : mask{}, first{} {
    for (int c = 0; c < 6; ++c) {
      first[c] = static_cast<uint8_t>(ContinentTable[c][0] - 1);
      for (const uint8_t* t = ContinentTable[c]; *t != 0; ++t)
        mask[c] |= uint64_t{1} << (*t - 1);
    }
  }
};

// The tail's sums into the slots, and each continent that a slot holds
// whole.
void TakeTailSums(GameTally& tally, const TailState& state) {
  static constexpr ContinentMasks continents;
  for (int s = 0; s < 6; ++s) {
    tally.slots[s].territories = state.territories[s + 1];
    tally.slots[s].armies = state.slotArmies[s + 1];
  }
  for (int c = 0; c < 6; ++c) {
    uint8_t p = state.heldBy[continents.first[c]];
    uint64_t mask = continents.mask[c];
    if (p != 0 && (state.held[p] & mask) == mask) {
      PlayerSlot& slot = tally.slots[p - 1];
      slot.continents = static_cast<uint8_t>(slot.continents + 1);
    }
  }
}

// A numeric line in the usual form, as the game writes it: one to four
// digits at bytes[pos], then CR LF, all within the buffer's end. Its value
// and size with the line end, or false with nothing read. Up to 6 bytes
// at bytes[pos] are read whatever the line's length: the Slack behind the
// buffer's end holds them, and its bytes are zeros, never a CR, so a line
// end found among them lies within the data.
inline bool UsualNumberAt(const char* bytes, size_t pos, uint32_t* value,
                          size_t* size) {
  const char* at = bytes + pos;
  uint32_t number = 0;
  size_t k = 0;
  for (; k < 4; ++k) {
    uint32_t digit =
        static_cast<uint32_t>(static_cast<unsigned char>(at[k])) - '0';
    if (digit > 9) break;
    number = number * 10 + digit;
  }
  if (k == 0 || at[k] != 13 || at[k + 1] != 10) return false;
  *value = number;
  *size = k + 2;
  return true;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// The 8 bytes at `at`, the first the lowest: as they stand, less '0' each
// (DigitWord) and which are no digits (NonDigits).
struct EightBytes {
  uint64_t word;
  uint64_t digits;
  uint64_t stops;
};
inline EightBytes EightBytesAt(const char* at) {
  uint64_t digits = DigitWord(at);
  return {digits ^ 0x3030303030303030u, digits, NonDigits(digits)};
}
#endif

// A territory record in the shortest usual forms, as most are written:
// armies of one or two digits and an owner of one, each line ended by CR
// LF. The two values, where the owner's line starts and the record's
// size, or false with nothing read; UsualNumberAt reads any other record
// line by line. The 8 bytes at bytes[pos] are read as UsualNumberAt reads
// its bytes, and the line ends found among them lie within the data.
inline bool UsualRecordAt(const char* bytes, size_t pos, uint32_t* armies,
                          uint32_t* owner, size_t* ownerAt, size_t* size) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // A digit that a carry makes seem none hands the record on.
  auto [word, digits, stops] = EightBytesAt(bytes + pos);
  if ((word & 0x0000FFFF00FFFF00u) == 0x00000A0D000A0D00u &&
      (stops & 0x00000000FF0000FFu) == 0) {  // "a\r\no\r\n"
    *armies = static_cast<uint32_t>(digits & 0xFF);
    *owner = static_cast<uint32_t>(digits >> 24 & 0xFF);
    *ownerAt = pos + 3;
    *size = 6;
    return true;
  }
  if ((word & 0x00FFFF00FFFF0000u) == 0x000A0D000A0D0000u &&
      (stops & 0x000000FF0000FFFFu) == 0) {  // "aa\r\no\r\n"
    *armies =
        static_cast<uint32_t>((digits & 0xFF) * 10 + (digits >> 8 & 0xFF));
    *owner = static_cast<uint32_t>(digits >> 32 & 0xFF);
    *ownerAt = pos + 4;
    *size = 7;
    return true;
  }
#else
  (void)bytes;
  (void)pos;
  (void)armies;
  (void)owner;
  (void)ownerAt;
  (void)size;
#endif
  return false;
}

// A player's three commendation counts in their shortest usual form, as
// most are written: a digit on each line, each line ended by CR LF. Their
// sum and size, or false with nothing read; ReadCount reads any others
// line by line. The 9 bytes at bytes[pos] are read as UsualNumberAt reads
// its bytes, and the line ends found among them lie within the data.
inline bool UsualCountsAt(const char* bytes, size_t pos, uint32_t* sum,
                          size_t* size) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  auto [word, digits, stops] = EightBytesAt(bytes + pos);
  // "c\r\nc\r\nc\r\n"
  if ((word & 0xFF00FFFF00FFFF00u) != 0x0D000A0D000A0D00u ||
      (stops & 0x00FF0000FF0000FFu) != 0 || bytes[pos + 8] != 10)
    return false;
  *sum = static_cast<uint32_t>((digits & 0xFF) + (digits >> 24 & 0xFF) +
                               (digits >> 48 & 0xFF));
  *size = 9;
  return true;
#else
  (void)bytes;
  (void)pos;
  (void)sum;
  (void)size;
  return false;
#endif
}

// A commendation count: a line's text read by TextToInt, or a usual
// numeric line straight from the buffer unless General.
template <bool General>
int16_t ReadCount(TextInput& in) {
  uint32_t value;
  size_t size;
  if (!General && UsualNumberAt(in.buffer.get(), in.pos, &value, &size)) {
    in.pos += size;
    return static_cast<int16_t>(value);
  }
  ShortText count;
  return TextToInt(ReadWholeLineInto(in, ShortCapacity, &count));
}

// The tail in the usual form: each field a usual numeric line.
// Reads such fields straight from the buffer, from the first on, and
// gives the first field that differs (or TailFields), with nothing of it
// consumed: the general read goes on from there. What it leaves is what
// the general read of the same fields leaves.
int ReadUsualTail(TextInput& in, GameTally& tally, TailState& state) {
  // The buffer and the position are held apart from `in`: the fields go
  // to bytes of the tally, whose stores could else change them for all
  // the compiler knows, and have them loaded again for every field.
  const char* bytes = in.buffer.get();
  size_t pos = in.pos;
  size_t tokenAt = 0;
  // Takes field f if it is a usual line. Each call below names its field
  // so that the choice TakeTailField makes by it is made as it is built.
  auto take = [&](int f) {
    uint32_t value;
    size_t size;
    if (!UsualNumberAt(bytes, pos, &value, &size)) return false;
    TakeTailField(tally, state, f, static_cast<int32_t>(value));
    tokenAt = pos;
    pos += size;
    return true;
  };
  int f = TailFields;
  if (!take(0)) return 0;
  // The armies, then the owner, of each territory j + 1.
  for (int j = 0; j < 42; ++j) {
    uint32_t armies;
    uint32_t owner;
    size_t ownerAt;
    size_t size;
    if (UsualRecordAt(bytes, pos, &armies, &owner, &ownerAt, &size)) {
      TakeTailField(tally, state, 2 * j + 1, static_cast<int32_t>(armies));
      TakeTailField(tally, state, 2 * j + 2, static_cast<int32_t>(owner));
      tokenAt = ownerAt;
      pos += size;
      continue;
    }
    if (!take(2 * j + 1)) {
      f = 2 * j + 1;
      break;
    }
    if (!take(2 * j + 2)) {
      f = 2 * j + 2;
      break;
    }
  }
  in.tokenAt = in.bufferAt + tokenAt;
  in.lastFieldEmpty = false;
  in.pos = pos;
  return f;
}

// The tail from field `f` on, by the general read.
void ReadGeneralTail(TextInput& in, GameTally& tally, TailState& state, int f) {
  for (; f < TailFields; ++f)
    TakeTailField(tally, state, f, ReadIntegerField(in, TailFieldName(f)));
}

// The player tally, by the general read of every field when General.
template <bool General>
void ReadTally(TextInput& in, GameTally& tally) {
  for (PlayerSlot& slot : tally.slots) slot = PlayerSlot{};
  tally.playerCount = 0;
  tally.totalArmies = 0;
  for (uint8_t i = 1; i <= 6; ++i) {
    PlayerSlot& slot = tally.slots[i - 1];
    // The name and the unused line after it: mostly both within the next
    // 32 bytes, taken by one scan.
    UsualRecord lines;
    if (!General && ScanUsualRecord(in.buffer.get(), in.pos, in.end, &lines)) {
      slot.name = std::string_view(lines.first, lines.firstSize);
      in.pos += lines.size;
    } else {
      ShortText name;
      slot.name = ReadWholeLineInto(in, 17, &name);
      LineAdvance(in);  // not used
    }
    // The test sees the name in the file, hidden or not; only the first
    // "NONE" counts, and one in slot 1 leaves the count open (0).
    if (slot.name == "NONE" && tally.playerCount == 0)
      tally.playerCount = static_cast<uint8_t>(i - 1);
    if (tally.namesHidden) {
      char hidden[] = "Player 0";
      hidden[7] = static_cast<char>('0' + i);
      slot.name = std::string_view(hidden, 8);
    }
    FieldName lastTurn = {"last turn of player", i};
    slot.lastTurn = General ? ReadRealFieldInFull(in, lastTurn)
                            : ReadRealField(in, lastTurn);
    slot.lastTurnAt = in.tokenAt;
    // The sum of the three commendation counts keeps its low 8 bits.
    uint32_t counts;
    size_t size;
    if (!General && UsualCountsAt(in.buffer.get(), in.pos, &counts, &size)) {
      in.pos += size;
    } else {
      uint16_t sum = 0;
      for (int k = 0; k < 3; ++k)
        sum = static_cast<uint16_t>(Low8(sum) + ReadCount<General>(in));
      counts = sum;
    }
    slot.commendations = Low8(static_cast<int32_t>(counts));
  }
  if (tally.playerCount == 0) tally.playerCount = 6;
  TailState state;
  int f = General ? 0 : ReadUsualTail(in, tally, state);
  ReadGeneralTail(in, tally, state, f);
  TakeTailSums(tally, state);
}

}  // namespace

void ReadPlayerTally(TextInput& in, GameTally& tally) {
  ReadTally<false>(in, tally);
}

void ReadPlayerTallyOneWay(TextInput& in, GameTally& tally, bool general) {
  if (general) {
    ReadTally<true>(in, tally);
  } else {
    ReadTally<false>(in, tally);
  }
}
