// bulletin/rankings.h: the rankings phase, header and ranking table.
#pragma once

#include <cstdint>
#include <string>

#include "bulletin/bulletin_pair.h"
#include "run/run_config.h"

// The military rank title of rank number r.
std::string RankTitle(int16_t r);

// Reads the configuration, creates both bulletins, writes the header and
// one ranking row per record of WINNERS.BVX, closes every input and
// writes out the bulletins, which stay open for the games phase.
void RankingsPhase(const RunNames& names, BulletinPair& pair);
