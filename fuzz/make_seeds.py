#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets, fuzz/corpus/<target>/.

The seeds are committed; this script documents how they were made and
rebuilds them after a change to an input layout:

    python3 fuzz/make_seeds.py

Nothing here is random: running it twice gives the same bytes.  Files found
by fuzzing (regression seeds, named crash-*, leak-* or timeout-*) are kept.
"""

import os
import struct

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def crlf(lines):
    return b"".join(line + b"\r\n" for line in lines)


def write(target, name, data):
    folder = os.path.join(TOP, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def clear(target):
    folder = os.path.join(TOP, target)
    if not os.path.isdir(folder):
        return
    for name in os.listdir(folder):
        if not name.startswith(("crash-", "leak-", "timeout-", "oom-")):
            os.remove(os.path.join(folder, name))


# --- line_input: byte 0 = number of operation bytes (bits 0-4), bit 7 laid
# across the reader's refill (then one byte: data bytes before the refill);
# the operation bytes; the file.  An operation byte is capacity index << 3
# plus the kind.
CAPACITIES = [1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 18, 23, 24, 25, 31, 32,
              33, 63, 64, 65, 100, 127, 128, 129, 200, 253, 254, 255, 256,
              1000]
WHOLE, WHOLE_INTO, ADVANCE, INTEGER, REAL, AT_END, NAME, END_AND_LINE = range(8)


def op(kind, capacity=255):
    return bytes([CAPACITIES.index(capacity) << 3 | kind])


def lines_seed(ops, data, refill_offset=None):
    head = bytes([len(ops) | (0x80 if refill_offset is not None else 0)])
    if refill_offset is not None:
        return head + ops + bytes([refill_offset]) + data
    return head + ops + data


def line_input_seeds():
    t = "line_input"
    numbers = op(INTEGER) + op(INTEGER) + op(INTEGER) + op(REAL) + op(REAL)
    write(t, "numbers", lines_seed(
        numbers + op(AT_END),
        crlf([b"42", b"\t-7 comment", b"", b"15", b"3.0205833333E+03",
              b"-1.5e2"])))
    write(t, "hex", lines_seed(
        op(INTEGER) * 5 + op(WHOLE),
        crlf([b"$FFFFFFFF", b"-$80000000", b"-$10", b"$0000000ff",
              b"+2147483647", b"$ff"])))
    write(t, "exponents", lines_seed(
        op(REAL) * 6,
        crlf([b"1e63", b"1E-63", b"+.5", b"5.", b".", b"1E$3F",
              b"123456789012345678901234567890e-40"])))
    write(t, "bad_integer", lines_seed(op(INTEGER), crlf([b"42abc"])))
    write(t, "bad_real", lines_seed(op(REAL) * 2, crlf([b"1.5", b"1,5"])))
    write(t, "long_token", lines_seed(
        op(INTEGER) + op(REAL), crlf([b"0" * 38 + b"12", b"0." + b"1" * 70])))
    write(t, "lf_only", lines_seed(
        op(WHOLE, 17) + op(AT_END) + op(WHOLE), b"first\nsecond\nthird\n"))
    write(t, "byte26", lines_seed(
        op(WHOLE) + op(AT_END) + op(INTEGER),
        b"ab\x1acd\r\n12\r\n"))
    write(t, "lone_cr", lines_seed(
        op(WHOLE) + op(WHOLE_INTO) + op(ADVANCE) + op(WHOLE),
        b"one\rtwo\r\r\nfour\n\rfive"))
    write(t, "long_line", lines_seed(
        op(WHOLE, 255) + op(WHOLE, 17) + op(NAME) + op(WHOLE, 8),
        crlf([b"x" * 300, b"y" * 300, b"NONE", b"\nab"])))
    write(t, "no_line_end", lines_seed(
        op(WHOLE) + op(AT_END), b"last line without end"))
    write(t, "empty", lines_seed(op(INTEGER) + op(REAL) + op(AT_END), b""))
    # The refill falls between CR and LF, and inside a number.
    write(t, "refill_crlf", lines_seed(
        op(WHOLE) + op(WHOLE), b"abc\r\ndef\r\n", refill_offset=4))
    write(t, "refill_number", lines_seed(
        op(INTEGER) + op(REAL), b"  123\r\n4.25\r\n", refill_offset=4))
    write(t, "refill_line", lines_seed(
        op(WHOLE, 8) + op(END_AND_LINE), b"0123456789abcdef\r\nz",
        refill_offset=5))


# --- game_file: the whole input is BVX07.DAT.

def game(type_line, start=b"2990.5", players=None, sets=b"3", territories=None,
         line_end=b"\r\n"):
    if players is None:
        players = [
            (b"Ardent Fox", b"3000.75", b"1", b"0", b"2"),
            (b"Brindle", b"2995.25", b"0", b"0", b"0"),
            (b"Copper Wren", b"2980.0625", b"200", b"100", b"0"),
            (b"NONE", b"0", b"", b"", b""),
            (b"", b"0", b"", b"", b""),
            (b"", b"0", b"", b"", b""),
        ]
    if territories is None:
        territories = [(b"%d" % (j % 7 + 1), b"%d" % (j % 3 + 1))
                       for j in range(42)]
    lines = [type_line, start]
    for name, last, c1, c2, c3 in players:
        lines += [name, b"unused", last, c1, c2, c3]
    lines.append(sets)
    for armies, owner in territories:
        lines += [armies, owner]
    return b"".join(line + line_end for line in lines)


def game_file_seeds(t="game_file"):
    write(t, "in_progress", game(b"1"))
    write(t, "team_hidden_unlimited", game(b"1104"))
    write(t, "hidden_names", game(b"101"))
    write(t, "not_started", crlf([b"0"]))
    write(t, "completed_flags", crlf([b"1105"]))
    write(t, "unknown_type", crlf([b"1107"]))
    write(t, "type_not_a_number", crlf([b"1 "]))
    write(t, "empty", b"")
    write(t, "lf_only", game(b"1", line_end=b"\n"))
    write(t, "ends_early", game(b"4")[:400])
    write(t, "byte26", game(b"1")[:300] + b"\x1a" + game(b"1")[300:])
    write(t, "bad_field", game(b"1", sets=b"3x"))
    write(t, "bad_start", game(b"1", start=b"1,5"))
    write(t, "huge_timestamp", game(b"1", start=b"2147483648"))
    write(t, "negative_times", game(b"1", start=b"-0.3", players=[
        (b"Alpha", b"-1.5", b"$ff", b"-1", b"1"),
        (b"Beta", b"2345.0833333", b"5", b"x", b"2"),
        (b"Gamma", b"34489.5", b"0", b"0", b"0"),
        (b"Delta", b"3.0205833333E+03", b"0", b"0", b"0"),
        (b"Epsilon-long-name-over-17", b"1e5", b"0", b"0", b"0"),
        (b"Zeta", b"0.9999999999", b"0", b"0", b"0"),
    ]))
    write(t, "no_armies", game(b"1", territories=[(b"0", b"1")] * 42))
    write(t, "one_owner_wraps", game(
        b"4", sets=b"300", territories=[(b"32767", b"2")] * 42))
    write(t, "odd_owners", game(b"1", sets=b"99", territories=[
        (b"%d" % (j * 37 - 500), b"%d" % (j - 3)) for j in range(42)]))
    write(t, "blank_lines", game(b"1").replace(b"\r\n3\r\n", b"\r\n\r\n\t3 \r\n"))


# --- page_text: the whole input is an ANSI bulletin (its first byte also
# tells where it is cut in two).

def page_text_seeds():
    t = "page_text"
    esc = b"\x1b["
    write(t, "bulletin_lines", crlf([
        esc + b"0;1;36m\xc9\xcd\xcd[ Statistics for game number 07 ]\xcd\xbb",
        esc + b"0;33m      Ardent Fox" + esc + b"1;34m\xb3" + esc + b"0;32m 3000",
        esc + b"m" + esc + b";m" + esc + b"40;37m" + esc + b"00001m plain",
    ]))
    write(t, "dropped_sequences", crlf([
        esc + b"2J" + esc + b"38;5;196m" + esc + b"5m" + esc + b"1;2m"
        + esc + b"?25l" + esc + b"0 q" + esc + b"100m" + b"text",
    ]))
    write(t, "broken_sequences",
          b"\x1bX\x1b[1\x01m\x1b[1 1m\x1b\x1b[\r\n\x1b[" + b"1" * 300 + b"m\x1b[")
    write(t, "line_ends", b"a\rb\nc\r\r\nd\n\re\r")
    write(t, "all_bytes", bytes(range(256)) + b"\r\n")
    write(t, "empty", b"")


# --- publish_options: korvel-publish's words after its name, each ended by
# a byte 0.

def words(*items):
    return b"".join(item + b"\0" for item in items)


def publish_options_seeds():
    t = "publish_options"
    write(t, "all_options", words(
        b"--no-wait", b"--strict", b"--check", b"--timeout", b"30",
        b"--max-size=4096", b"--user=games", b"--html", b"p.html", b"dir",
        b"BVX07.CFG", b"P", b"A"))
    write(t, "zeros", words(b"--timeout=" + b"0" * 25 + b"60", b"--max-size",
                            b"09223372036854775807", b"dir", b"cfg"))
    write(t, "limits", words(b"--timeout", b"86401", b"--max-size=0", b"d", b"c"))
    write(t, "end_of_options", words(b"--", b"-h", b"cfg"))
    write(t, "help_late", words(b"--strict", b"-V", b"--bogus"))
    write(t, "missing_value", words(b"--html"))
    write(t, "empty_names", words(b"dir", b"", b"P"))
    write(t, "too_many", words(b"-", b"c", b"p", b"a", b"x"))


# --- real_text: eight bytes of a double (little-endian), one of decimals.

def real_seed(value, decimals):
    return struct.pack("<d", value) + bytes([decimals])


def real_text_seeds():
    t = "real_text"
    values = [0.0, 0.5, 2.5, 9.5, 10.5, 12.5, 64.5, 99.5, 100.0, 0.49,
              7.142857, -0.3, -2.5, 0.125, 0.0625, 55.4545, 1e11, 3000.75,
              2994.9, 2147483647.5, 2147483648.0, -2147483648.5, 1.7e38, 2.9e-39, 1e-300,
              5e-324, float("inf"), float("-inf"), float("nan")]
    for i, v in enumerate(values):
        for d in (0, 2, 255):
            write(t, "v%02d_d%d" % (i, d), real_seed(v, d))
    write(t, "d11", real_seed(1 / 3, 11))
    write(t, "d12", real_seed(2 / 3, 12))


# --- run: header, CFG, WINNERS.BVX and game files, joined by "@@@@".
# Header: command, flags, today, then the game numbers.

CONFIG = [b"07 Game set number", b"255", b"6", b"3", b"14",
          b"24 Minimum hours between turns"] + [b"%d" % n for n in range(7, 29)] + \
         [b"100 Points per rank", b"1000", b"1", b"0"]
WINNERS = crlf([b"2145", b"Halden Marsh", b"1730", b"Colonel Pike",
                b"523", b"Sparrow", b"-40", b"Lowest Rung", b"$7FF",
                b"Hex Points"])


def run_seed(header, config, winners, games=()):
    return b"@@@@".join([header, config, winners] + list(games))


def run_seeds():
    t = "run"
    cfg = crlf(CONFIG)
    full = [game(b"1"), crlf([b"0"]), game(b"104"), crlf([b"1005"])]
    write(t, "full", run_seed(b"\x00\x00\x00", cfg, WINNERS, full))
    write(t, "three_names", run_seed(b"\x01", cfg, WINNERS, full[:2]))
    write(t, "same_bulletins", run_seed(b"\x02", cfg, WINNERS))
    write(t, "bulletin_is_winners", run_seed(b"\x03", cfg, WINNERS))
    write(t, "bulletin_is_game", run_seed(b"\x04", cfg, WINNERS, full[:1]))
    write(t, "bulletin_becomes_game", run_seed(b"\x04\x00\x00\x05", cfg,
                                               WINNERS, full[:1]))
    write(t, "usage", run_seed(b"\x05", cfg, WINNERS))
    write(t, "no_winners", run_seed(b"\x00\x01", cfg, WINNERS))
    write(t, "game_dir_and_read_only", run_seed(b"\x00\x06\x01", cfg, WINNERS,
                                                full))
    write(t, "numbers_9_255", run_seed(b"\x00\x00\x02\x09\xff\x64\x0a", cfg,
                                       WINNERS, full))
    write(t, "zero_per_rank", run_seed(b"", crlf(CONFIG[:28] + [b"0"]),
                                       WINNERS))
    write(t, "hex_config", run_seed(
        b"", crlf(CONFIG[:5] + [b"$18 hex"] + [b"x"] * 22 + [b"$64 hex"]),
        WINNERS))
    write(t, "short_config_lf", run_seed(b"", b"1\n2\n3\n4\n5\n24\n", WINNERS))
    write(t, "winners_byte26", run_seed(b"", cfg, WINNERS[:30] + b"\x1a" +
                                        WINNERS[30:]))
    write(t, "winners_empty", run_seed(b"", cfg, b""))
    write(t, "winners_long", run_seed(b"", cfg, crlf([b"9" * 300,
                                                     b"N" * 300])))
    write(t, "bad_game", run_seed(b"", cfg, WINNERS,
                                  [full[1], game(b"1", sets=b"3x")]))
    write(t, "huge_game_time", run_seed(b"", cfg, WINNERS,
                                        [game(b"4", start=b"1e10")]))


def main():
    for target, seeds in [("line_input", line_input_seeds),
                          ("game_file", game_file_seeds),
                          # The same files, read both ways.
                          ("game_tally",
                           lambda: game_file_seeds("game_tally")),
                          ("real_text", real_text_seeds),
                          ("run", run_seeds),
                          ("page_text", page_text_seeds),
                          ("publish_options", publish_options_seeds)]:
        clear(target)
        seeds()


if __name__ == "__main__":
    main()
