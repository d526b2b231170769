#!/usr/bin/env python3
"""Writes a game directory for timing korvel.

    python3 bench/make_bench_dir.py DIR [--games G] [--winners N] [--bulky]
                                        [--seed S]

DIR receives the configuration file BVX01.CFG, the game data files BVX01.DAT
to BVX<G>.DAT (G from 0 to 255, default 255), every one a game in progress
(type codes 1, 4, 101 and 1001 mixed), and WINNERS.BVX with N winner records
(default 100000; 0 gives an empty file).  All files use CR LF line ends.
The same seed (default 1) gives the same bytes.

--bulky pads every game data file to about 1 MiB in ways the reading rules
pass over, so the bulletins are byte for byte those of the same directory
without --bulky:
  - the unused line of each player block is 96 KiB long;
  - every number field has 2 KiB of blanks, two line ends among them, in
    front of its number;
  - every real carries a tail of 32 KiB zeros ("15327.51234567890000...");
  - every number field has text after its number, behind a blank.
Lines read whole (names, type code, commendation counts) are left as they
are.  Only the standard library is used.
"""

import argparse
import os
import random

CONTINENTS = [
    [8, 9, 12, 21, 25, 34],
    [1, 7, 16, 18, 19, 20, 22, 23, 32, 33, 37, 42],
    [10, 17, 24, 39],
    [13, 15, 26, 31, 35, 36, 40],
    [2, 3, 6, 11, 14, 27, 28, 30, 41],
    [4, 5, 29, 38],
]

FIRST = [
    "Aino", "Bastian", "Cressida", "Dorian", "Elske", "Fabrice", "Greta",
    "Horatio", "Ilse", "Jasper", "Kalinda", "Leopold", "Maren", "Niall",
    "Odile", "Percival", "Quilla", "Rasmus", "Solveig", "Thaddeus", "Ulla",
    "Valentin", "Wilhelmina", "Xander", "Yara", "Zebulon", "Agnieszka",
    "Benedikt", "Cosima", "Desmond", "Eulalie", "Florian", "Gwendolyn",
    "Hamish", "Isolde", "Joachim", "Katrien", "Lorcan", "Mireille", "Nils",
]
LAST = [
    "Abernathy", "Bellweather", "Castellano", "Drummond", "Eckhardt",
    "Falkenrath", "Gallagher", "Halloran", "Ingersoll", "Jablonski",
    "Kettleborough", "Lindqvist", "Montgomery", "Nakashima", "Oyelowo",
    "Pemberton", "Quartermain", "Rasmussen", "Szczepanski", "Thornbury",
    "Umberfield", "Vandersloot", "Whitlock", "Yarborough", "Zimmerli",
    "Achterberg", "Blackwood", "Carrow", "Delacroix", "Esterhazy",
]
HANDLES = [
    "IronMarmot", "QuietHarbour", "RedKestrel", "Nightjar", "StormPetrel",
    "GreyLantern", "Sparrowhawk", "OldBadger", "CopperFox", "SaltMarsh",
    "TinSoldier", "NorthWind", "AshenCrow", "Bramblethorn", "Wildcat",
]

TYPES = [1, 4, 101, 1001]


def make_name(rng, limit):
    """A made-up player name of at most `limit` characters."""
    for _ in range(8):
        if rng.random() < 0.2:
            name = rng.choice(HANDLES)
            if rng.random() < 0.5:
                name += str(rng.randint(1, 99))
        else:
            name = rng.choice(FIRST) + " " + rng.choice(LAST)
        if len(name) <= limit:
            return name
    return name[:limit]


def config_lines():
    lines = ["%d Setting %d (not used here)" % (i, i) for i in range(1, 33)]
    lines[5] = "24 Minimum hours between turns"
    lines[28] = "100 Points per rank"
    return lines


def turn_text(value):
    return "%.10f" % value


# How each line of a game data file is read: whole ("line"), whole but
# unused ("unused"), or as a number field ("int", "real").
LINE_KINDS = (["line", "real"]
              + ["line", "unused", "real", "line", "line", "line"] * 6
              + ["int"] * 85)


def game_lines(rng, number):
    code = TYPES[(number + rng.randint(0, 3)) % 4]
    players = rng.choice([3, 4, 4, 5, 6, 6, 6])
    start = rng.uniform(14610.0, 15250.0)
    lines = [str(code), turn_text(start)]

    # Some of the shown players are already beaten and hold nothing.
    alive = list(range(1, players + 1))
    for _ in range(rng.randint(0, players - 2)):
        alive.remove(rng.choice(alive))

    for slot in range(1, 7):
        if slot > players:
            lines += ["NONE", "0", "0", "0", "0", "0"]
            continue
        if slot in alive:
            last = rng.uniform(15325.0, 15330.0)
        else:
            last = rng.uniform(max(start, 15250.0), 15320.0)
        lines += [
            make_name(rng, 17),
            "%04d" % rng.randint(1, 2999),
            turn_text(last),
            str(rng.randint(0, 6)),
            str(rng.randint(0, 6)),
            str(rng.randint(0, 8)),
        ]
    lines.append(str(rng.randint(0, 30)))

    # Deal the map: a continent is often held whole by one living player,
    # the remaining territories go to living players at random.
    owner = {}
    for terrs in CONTINENTS:
        if rng.random() < 0.35:
            holder = rng.choice(alive)
            for t in terrs:
                owner[t] = holder
    for t in range(1, 43):
        if t not in owner:
            owner[t] = rng.choice(alive)

    big = code >= 1000
    for t in range(1, 43):
        top = 120 if big else 25
        lines.append(str(rng.randint(1, rng.randint(1, top))))
        lines.append(str(owner[t]))
    assert len(lines) == len(LINE_KINDS) == 123
    return lines


UNUSED_TAIL = ("unused by the reader; " * 4500)[:96 * 1024]
BLANKS = (" " * 1022 + "\r\n") * 2
ZEROS = "0" * (32 * 1024)


def bulky_line(kind, text):
    """The line `text` padded so that it reads as before."""
    if kind == "unused":
        return text + " " + UNUSED_TAIL
    if kind == "real":
        if "." not in text:
            text += "."
        return BLANKS + text + ZEROS + " real field, padded"
    if kind == "int":
        return BLANKS + text + " number field, padded"
    return text


def write_winners(path, rng, count):
    """Writes `count` records in chunks: 10 million fit in little memory."""
    pool = [make_name(rng, 24) for _ in range(5000)]
    points = [str(p) for p in range(0, 3001)]
    chunk = 100000
    with open(path, "wb") as f:
        for first in range(0, count, chunk):
            k = min(chunk, count - first)
            out = [""] * (2 * k + 1)
            out[0:-1:2] = rng.choices(points, k=k)
            out[1:-1:2] = rng.choices(pool, k=k)
            f.write("\r\n".join(out).encode("ascii"))


def write(path, text):
    with open(path, "wb") as f:
        f.write(text.encode("ascii"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("directory")
    parser.add_argument("--games", type=int, default=255,
                        help="number of game data files, 0 to 255 "
                        "(default 255)")
    parser.add_argument("--winners", type=int, default=100000,
                        help="number of winner records (default 100000)")
    parser.add_argument("--bulky", action="store_true",
                        help="pad the game data files to about 1 MiB each")
    parser.add_argument("--seed", type=int, default=1,
                        help="random seed (default 1)")
    args = parser.parse_args()
    if not 0 <= args.games <= 255 or args.winners < 0:
        parser.error("--games takes 0 to 255, --winners 0 or more")

    rng = random.Random(args.seed)
    os.makedirs(args.directory, exist_ok=True)
    crlf = lambda lines: "".join(line + "\r\n" for line in lines)
    write(os.path.join(args.directory, "BVX01.CFG"), crlf(config_lines()))
    for number in range(1, args.games + 1):
        name = "BVX%02d.DAT" % number
        lines = game_lines(rng, number)
        if args.bulky:
            lines = [bulky_line(k, t) for k, t in zip(LINE_KINDS, lines)]
        write(os.path.join(args.directory, name), crlf(lines))
    write_winners(os.path.join(args.directory, "WINNERS.BVX"), rng,
                  args.winners)


if __name__ == "__main__":
    main()
