#!/usr/bin/env python3
"""Writes a large game directory for timing korvel.

    python3 bench/make_bench_dir.py DIR [--winners N] [--seed S]

DIR receives the configuration file BVX01.CFG, the 255 game data files
BVX01.DAT to BVX255.DAT, every one a game in progress (type codes 1, 4, 101
and 1001 mixed), and WINNERS.BVX with N winner records (default 100000).
All files use CR LF line ends.  The same seed (default 1) gives the same
bytes.  Only the standard library is used.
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
    assert len(lines) == 123
    return lines


def winners_text(rng, count):
    pool = [make_name(rng, 24) for _ in range(5000)]
    points = [str(p) for p in range(0, 3001)]
    out = [""] * (2 * count)
    out[0::2] = rng.choices(points, k=count)
    out[1::2] = rng.choices(pool, k=count)
    return "\r\n".join(out) + "\r\n" if count else ""


def write(path, text):
    with open(path, "wb") as f:
        f.write(text.encode("ascii"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("directory")
    parser.add_argument("--winners", type=int, default=100000,
                        help="number of winner records (default 100000)")
    parser.add_argument("--seed", type=int, default=1,
                        help="random seed (default 1)")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    os.makedirs(args.directory, exist_ok=True)
    crlf = lambda lines: "".join(line + "\r\n" for line in lines)
    write(os.path.join(args.directory, "BVX01.CFG"), crlf(config_lines()))
    for number in range(1, 256):
        name = "BVX%02d.DAT" % number
        write(os.path.join(args.directory, name),
              crlf(game_lines(rng, number)))
    write(os.path.join(args.directory, "WINNERS.BVX"),
          winners_text(rng, args.winners))


if __name__ == "__main__":
    main()
