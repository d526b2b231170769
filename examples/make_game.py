#!/usr/bin/env python3
"""Writes the example Brevaxis game directory examples/game/.

The files are committed; this script only documents how they were made and
lets them be rebuilt after a change:

    python3 examples/make_game.py [OUTPUT_DIR]

OUTPUT_DIR defaults to the folder "game" next to this script.  Every file is
written with CR LF line ends.  Nothing here is random: running the script
twice gives the same bytes.
"""

import os
import sys

# Territories of each continent of the map, continent 1 first.
CONTINENTS = [
    [8, 9, 12, 21, 25, 34],
    [1, 7, 16, 18, 19, 20, 22, 23, 32, 33, 37, 42],
    [10, 17, 24, 39],
    [13, 15, 26, 31, 35, 36, 40],
    [2, 3, 6, 11, 14, 27, 28, 30, 41],
    [4, 5, 29, 38],
]


def continent(n):
    return list(CONTINENTS[n - 1])


# Configuration file: 32 lines, value in column 1, comment after a blank.
CONFIG_LINES = [
    "07 Game set number",
    "255 Maximum number of games",
    "6 Maximum players per game",
    "3 Minimum players per game",
    "14 Days idle before a player is dropped",
    "24 Minimum hours between turns",
    "72 Hours to wait for players to join",
    "5 Games one player may join at once",
    "1 Allow team games (1=yes 0=no)",
    "1 Allow hidden names (1=yes 0=no)",
    "1 Allow unlimited fortifications (1=yes 0=no)",
    "3 Minimum armies received per turn",
    "3 Territories per army received",
    "4 Value of the first set",
    "2 Set value increase up to the fifth set",
    "5 Set value increase after the fifth set",
    "3 Bonus armies for continent 1",
    "7 Bonus armies for continent 2",
    "2 Bonus armies for continent 3",
    "5 Bonus armies for continent 4",
    "5 Bonus armies for continent 5",
    "2 Bonus armies for continent 6",
    "30 Days a completed game is kept",
    "1 Commendation for taking a continent",
    "1 Commendation for eliminating a player",
    "50 Points for winning a game",
    "10 Points for each player beaten",
    "25 Points lost for being dropped",
    "100 Points per rank",
    "1000 Maximum number of winners kept",
    "1 Write bulletins after every turn (1=yes 0=no)",
    "0 Keep a turn log (1=yes 0=no)",
]

# Past winners, best first: points, name.  100 points make one rank.
WINNERS = [
    (2145, "Halvard Stenquist"),
    (1987, "Marisol Achterberg"),
    (1730, "Colonel Brisket"),
    (1662, "Ottoline Varga"),
    (1475, "Teodor Wilkes-Amari"),
    (1218, "QuietHarbour"),
    (1004, "Femke Oyelaran"),
    (981, "Ruben Castellane"),
    (746, "Ingrid Lautermilch"),
    (523, "Sparrowhawk"),
    (364, "Aurelio Brandt"),
    (150, "Nessa Gorrindale"),
    (60, "Piet van der Sluys"),
]


def minutes(day, hh, mm):
    """A turn time on day `day` at hh:mm, as decimal text.

    Minutes that are a multiple of 9, or whole hours that are a multiple
    of 3, have a short exact decimal form, so the time of day reads back
    without rounding doubt."""
    total = hh * 60 + mm
    assert total % 9 == 0 and (mm != 0 or hh % 3 == 0), (hh, mm)
    frac = total / 1440
    text = "%.5f" % (day + frac)
    return text.rstrip("0").rstrip(".") if "." in text else text


def player(name, user, last_turn, commendations):
    return {"name": name, "user": user, "last": last_turn,
            "comm": list(commendations)}


NONE = player("NONE", "0", "0", (0, 0, 0))


def armies_for(slot, strength, territory):
    """Deterministic, uneven army counts: strongholds hold more."""
    spread = (territory * 37 + slot * 11) % 9
    return max(1, (strength * (spread + 1)) // 5)


def game_lines(code, start, players, sets, owners, strengths):
    """Lines 1 to 123 of a game data file.

    owners: slot -> list of territories; every territory 1..42 is listed
    once, or the dict is empty for a game whose map is not dealt yet."""
    assert len(players) == 6
    lines = [str(code), start]
    for p in players:
        assert len(p["name"]) <= 17, p["name"]
        lines.append(p["name"])
        lines.append(p["user"])
        lines.append(p["last"])
        lines.extend(str(c) for c in p["comm"])
    lines.append(str(sets))
    owner_of = {}
    for slot, terrs in owners.items():
        for t in terrs:
            assert t not in owner_of, (code, t)
            owner_of[t] = slot
    if owners:
        assert sorted(owner_of) == list(range(1, 43)), sorted(owner_of)
    for t in range(1, 43):
        slot = owner_of.get(t, 0)
        army = armies_for(slot, strengths.get(slot, 0), t) if slot else 0
        lines.append(str(army))
        lines.append(str(slot))
    assert len(lines) == 123
    return lines


def games():
    g = {}

    # Game 01: normal game in progress, six players, two of them beaten.
    g[1] = game_lines(
        1, "14731.4166666667",
        [
            player("Wenzel Hartigan", "1187", minutes(15328, 21, 36), (2, 1, 3)),
            player("Lysandra Vey", "0412", minutes(15329, 7, 39), (3, 2, 4)),
            player("Bram Kettering", "2290", minutes(15327, 18, 27), (1, 0, 2)),
            player("NightHeron", "0875", minutes(15329, 13, 48), (2, 1, 1)),
            player("Tobias Quell", "1630", minutes(15288, 9, 54), (0, 0, 1)),
            player("Ysolde Fenwick", "0093", minutes(15301, 22, 57), (1, 0, 0)),
        ],
        6,
        {
            1: continent(1) + [1, 7],
            2: continent(3) + continent(6) + [13],
            3: [16, 18, 19, 20, 22, 23, 32, 33, 2, 3],
            4: [37, 42, 15, 26, 31, 35, 36, 40, 6, 11, 14, 27, 28, 30, 41],
        },
        {1: 9, 2: 14, 3: 6, 4: 8},
    )

    # Game 02: team game in progress with hidden names, four players.
    g[2] = game_lines(
        104, "14912.7083333333",
        [
            player("Grimsby Toll", "0561", minutes(15328, 0, 45), (1, 2, 2)),
            player("Juniper Ashgrove", "1904", minutes(15329, 16, 12), (0, 1, 3)),
            player("Caspar Moodie", "0338", minutes(15326, 11, 6), (2, 0, 1)),
            player("Rook Harrowgate", "2011", minutes(15330, 0, 54), (3, 3, 2)),
            NONE, NONE,
        ],
        3,
        {
            1: continent(4) + [2, 3],
            2: [1, 7, 16, 18, 19, 20, 22, 23],
            3: continent(6) + [32, 33, 37, 42, 6, 11],
            4: continent(1) + continent(3) + [14, 27, 28, 30, 41],
        },
        {1: 10, 2: 7, 3: 9, 4: 12},
    )

    # Game 05: normal game in progress, unlimited fortifications, five
    # players (slot 6 is empty), the player of slot 2 beaten.
    g[5] = game_lines(
        1001, "14687.5625",
        [
            player("Pell Marrow", "0720", minutes(15329, 6, 0), (2, 3, 5)),
            player("Orla Dunmore", "1455", minutes(15279, 15, 0), (0, 1, 2)),
            player("Captain Mirelle", "0189", minutes(15328, 3, 18), (3, 2, 4)),
            player("Oskar Brandvold", "2376", minutes(15329, 19, 3), (5, 4, 6)),
            player("TundraWolf", "0947", minutes(15327, 8, 24), (4, 2, 5)),
            NONE,
        ],
        14,
        {
            1: [1, 7, 16, 18, 19, 20, 13, 15],
            3: [22, 23, 32, 33, 37, 42, 26, 31, 35, 36, 40],
            4: continent(5) + continent(3),
            5: continent(1) + continent(6),
        },
        {1: 40, 3: 55, 4: 120, 5: 95},
    )

    # Game 07: completed, waiting to be deleted; slot 3 won.
    g[7] = game_lines(
        2, "14642.3541666667",
        [
            player("Hester Vallance", "0302", minutes(15190, 14, 33), (1, 1, 2)),
            player("Dmitri Ollerton", "1777", minutes(15205, 10, 21), (2, 0, 3)),
            player("Saffi Penrhyn", "0654", minutes(15251, 17, 42), (6, 5, 9)),
            player("Lowell Achebe", "2148", minutes(15233, 23, 6), (3, 2, 4)),
            NONE, NONE,
        ],
        11,
        {3: list(range(1, 43))},
        {3: 30},
    )

    # Game 12: normal game in progress with three players.
    g[12] = game_lines(
        1, "14958.9583333333",
        [
            player("Imre Sorensen", "1320", minutes(15329, 10, 30), (1, 2, 1)),
            player("Beatrix Lomond", "0276", minutes(15327, 22, 12), (0, 1, 2)),
            player("Ferro", "2215", minutes(15328, 12, 0), (2, 1, 4)),
            NONE, NONE, NONE,
        ],
        1,
        {
            1: continent(2),
            2: continent(4) + [2, 3, 6, 11],
            3: continent(1) + continent(3) + continent(6) + [14, 27, 28, 30, 41],
        },
        {1: 6, 2: 5, 3: 7},
    )

    # Game 100: 3-4 players, waiting for players; two have joined.
    g[100] = game_lines(
        34, "15329.3958333333",
        [
            player("Mabel Quarrington", "1066", minutes(15329, 9, 36), (0, 0, 0)),
            player("Anselm Strood", "0431", minutes(15329, 17, 6), (0, 0, 0)),
            NONE, NONE, NONE, NONE,
        ],
        0,
        {},
        {},
    )
    return g


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("ascii"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "game")
    os.makedirs(out, exist_ok=True)
    assert len(CONFIG_LINES) == 32
    for line in CONFIG_LINES:
        blank = line.find(" ")
        assert 0 < blank < 6, line
    write_lines(os.path.join(out, "BVX07.CFG"), CONFIG_LINES)
    winners = []
    for points, name in WINNERS:
        assert len(name) <= 24, name
        winners += [str(points), name]
    write_lines(os.path.join(out, "WINNERS.BVX"), winners)
    for number, lines in games().items():
        num = "%02d" % number
        write_lines(os.path.join(out, "BVX" + num + ".DAT"), lines)


if __name__ == "__main__":
    main()
