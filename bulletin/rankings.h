// bulletin/rankings.h: the rankings phase, header and ranking table.
#pragma once

#include <cstdint>
#include <string>

#include "bulletin/bulletin_pair.h"
#include "run/line_input.h"
#include "run/run_config.h"

// The military rank title of rank number r.
std::string RankTitle(int16_t r);

// Lays one ranking row for each record of `winners` from its reading
// position to the end of data, at the end of both bulletins' buffers, as
// the rankings phase lays them, or with `general` each by the way that
// serves every row, whose bytes the usual way must give. For the tests,
// which hold the two ways against each other.
void AddWinnerRowsOneWay(BulletinPair& pair, TextInput& winners,
                         int16_t pointsPerRank, bool general);

// Reads the configuration, creates both bulletins, writes the header and
// one ranking row per record of WINNERS.BVX, closes every input and
// writes out the bulletins, which stay open for the games phase.
void RankingsPhase(const RunNames& names, BulletinPair& pair);
