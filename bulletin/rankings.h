// bulletin/rankings.h: the rankings phase, header and ranking table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bulletin/bulletin_pair.h"
#include "run/run_config.h"

// The military rank title of rank number r.
std::string RankTitle(int16_t r);

// Lays the rows of one winner record, its name and points text, with
// rank r, at the end of both bulletins' buffers: by the way the rankings
// phase picks for them, or with `general` by the way that serves every
// row, whose bytes the other must give. The rank's title is made first,
// as for a rank met before. For the tests, which hold the two ways
// against each other.
void AddRankRowsOneWay(BulletinPair& pair, std::string_view name,
                       std::string_view points, int16_t r, bool general);

// Reads the configuration, creates both bulletins, writes the header and
// one ranking row per record of WINNERS.BVX, closes every input and
// writes out the bulletins, which stay open for the games phase.
void RankingsPhase(const RunNames& names, BulletinPair& pair);
