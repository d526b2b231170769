#!/usr/bin/env bash
# Times whole korvel runs against the I/O floors of the same files.
#
#   bench/run_bench.sh path/to/korvel [--runs N] [--no-instructions] [row...]
#
# Rows (default: all of them, in this order):
#   typical      255 games in progress and 1,000 winner records
#   winners-100k 255 games in progress and 100,000 winner records
#   winners-1M   the same with 1,000,000 winner records
#   winners-10M  the same with 10,000,000 (skipped when the disk is short)
#   bulky        255 game files padded to about 1 MiB each, 1,000 winners
#   one          1 game in progress and an empty WINNERS.BVX
#
# Each row's directory is generated with seed 1 into a fresh temporary
# folder, and korvel must end it with exit status 0. The bulky row also
# checks that its bulletins equal those of the same games unpadded. Then,
# N rounds (default 7, and at least 7 for winners-10M) of four commands:
#   - korvel:           korvel BVX01.CFG (writes KORVEL and KORVELG)
#   - plain floor:      bench/io_floor.cc reads every input file of the run
#                       in 1 MiB reads and writes two files of the
#                       bulletins' sizes in 256 KiB writes from one buffer
#   - allocating floor: the same, holding space 4 MiB ahead of its writes
#                       (fallocate, keeping the size) and cutting each file
#                       back to its size at the close: the limit on a file
#                       system that writes a file emptied and filled again
#                       back at its close
#   - checked floor:    every system call that korvel must make to keep its
#                       promises, and no other (the standard descriptors,
#                       the signals, the looks at the names, the bulletins
#                       opened without emptying, the listing, the locks,
#                       space taken ahead as korvel takes it, the
#                       reopening's looks, the console lines, each game
#                       file opened for reading and writing and tested,
#                       the time zone): the floor of korvel's design, which
#                       leaves korvel's start and computing as the
#                       difference
# in two scenarios, each command writing files of its own:
#   - back to back: each timed run comes straight after an untimed run of
#                   the same command, with no sync, so it empties the
#                   files that run has just written while their writeback
#                   may still be going on;
#   - settled:      a sync before each timed run (not timed), so the
#                   previous bulletins are on disk.
# The order of the four turns from round to round, since what one
# command leaves to the disk weighs on the next.
# Each command is timed from fork to wait (bench/run_timed.cc). The
# medians are printed, and the median and quartiles of each round's own
# ratios korvel / floor, with the targets beside them: korvel and a floor
# of one round meet the same load of the machine, so those ratios vary
# less than the ratio of two medians, and the quartiles show how much
# they still vary. The targets hold back to back, but for winners-10M,
# which is judged settled (its back-to-back runs wait on the writeback of
# a gigabyte). The peak resident memory is korvel's largest over the
# row's runs, compared with that of the one-game run. Last, unless
# --no-instructions is given or valgrind is missing, bench/callgrind.sh
# counts korvel's instructions per winner row, per game block and for a
# whole one-game run, and its simulated branch mispredictions on 100,000
# winners. Nothing is written outside the temporary folder, which is
# removed at the end.

set -euo pipefail

all_rows=(typical winners-100k winners-1M winners-10M bulky one)

usage() {
  echo "usage: $0 path/to/korvel [--runs N] [--no-instructions] [row...]" >&2
  echo "rows: ${all_rows[*]}" >&2
  exit 2
}

[[ $# -ge 1 ]] || usage
korvel=$1
shift
runs=7
instructions=true
rows=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --no-instructions)
      instructions=false
      shift
      ;;
    --runs)
      [[ $# -ge 2 && $2 =~ ^[1-9][0-9]*$ ]] || usage
      runs=$2
      shift 2
      ;;
    *)
      [[ " ${all_rows[*]} " == *" $1 "* ]] || usage
      rows+=("$1")
      shift
      ;;
  esac
done
[[ ${#rows[@]} -gt 0 ]] || rows=("${all_rows[@]}")
if [[ ! -x $korvel || -d $korvel ]]; then
  echo "$0: not an executable file: $korvel" >&2
  exit 2
fi
korvel=$(cd "$(dirname "$korvel")" && pwd)/$(basename "$korvel")

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
generator=$here/make_bench_dir.py

work=$(mktemp -d "${TMPDIR:-/tmp}/korvel-bench.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

# The floor and the timer are built for each use: they are small.
g++ -O2 -Wall -Wextra -o "$work/io_floor" "$here/io_floor.cc"
# Static, the timer's own pages (copied into the child by fork) stay far
# below korvel's peak; without libc.a it is built as usual.
g++ -O2 -Wall -Wextra -static -o "$work/run_timed" "$here/run_timed.cc" \
  2>/dev/null || g++ -O2 -Wall -Wextra -o "$work/run_timed" "$here/run_timed.cc"
io_floor=$work/io_floor
run_timed=$work/run_timed

median() {
  printf '%s\n' "$@" | sort -n | awk '
    { v[NR] = $1 }
    END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.0f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
largest() { printf '%s\n' "$@" | sort -n | tail -n 1; }
# The median and the quartiles of the rounds' own ratios, "m (q1-q3)":
# korvel and a floor of one round meet the same load of the machine, so
# their ratio varies less from run to run of the script than the ratio
# of two medians does, and the quartiles show how much it still varies.
round_ratios() { # "korvel times" "floor times"
  local -a k f
  read -ra k <<<"$1"
  read -ra f <<<"$2"
  for ((r = 0; r < ${#k[@]}; r++)); do
    awk -v k="${k[r]}" -v f="${f[r]}" \
      'BEGIN { printf "%.4f\n", (f > 0 ? k / f : 0) }'
  done | sort -n | awk '
    { v[NR] = $1 }
    END {
      q1 = v[int((NR + 3) / 4)]; q3 = v[NR + 1 - int((NR + 3) / 4)]
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.2f (%.2f-%.2f)", m, q1, q3
    }'
}
# The median alone of the rounds' own ratios.
round_median() { round_ratios "$1" "$2" | cut -d' ' -f1; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f MiB", b / 1048576 }'; }

generate() { # directory, then make_bench_dir.py options
  local dir=$1
  shift
  python3 -B "$generator" "$dir" --seed 1 "$@"
}

# Runs `command...` timed in `dir`; sets `ns` and `kib`. Fails the script,
# with the command's output, when the command fails.
timed() { # dir command...
  local dir=$1 result
  shift
  if ! result=$("$run_timed" "$dir" "$work/log.txt" "$@"); then
    echo "$* failed in $dir:" >&2
    cat "$work/log.txt" >&2
    exit 1
  fi
  read -r ns kib <<<"$result"
}

run_korvel() { timed "$1" "$korvel" BVX01.CFG; }

# The row's settings: description, generator options, disk need in KiB,
# targets (against the plain floor back to back; against the allocating
# floor in both scenarios).
row_settings() {
  local winners
  case $1 in
    typical)
      about="255 games in progress, 1,000 winners"
      options=(--winners 1000)
      ;;
    winners-*)
      winners=${1#winners-}
      winners=${winners/k/000}
      winners=${winners/M/000000}
      about="255 games in progress, $(printf "%'d" "$winners" 2>/dev/null || echo "$winners") winners"
      options=(--winners "$winners")
      ;;
    bulky)
      about="255 bulky game files (about 1 MiB each), 1,000 winners"
      options=(--bulky --winners 1000)
      ;;
    one)
      about="1 game in progress, no winners"
      options=(--games 1 --winners 0)
      ;;
  esac
  # Disk space: per winner record about 22 bytes of WINNERS.BVX and 142 of
  # bulletins, four pairs of them (korvel's and each floor's); the bulky
  # row's games three times over.
  need=$((64 * 1024))
  case $1 in
    winners-*) need=$((need + winners * 620 / 1024)) ;;
    bulky) need=$((need + 800 * 1024)) ;;
  esac
  # The targets of the rounds' own ratios, korvel / floor: against the
  # plain, the allocating and the checked floor, back to back (b) and
  # settled (s); - where none is set.
  local t
  case $1 in
    typical) t="1.45 1.5 1.25 - - -" ;;
    bulky) t="1.3 1.3 1.2 - - -" ;;
    one) t="1.1 1.05 1.1 - - -" ;;
    winners-100k) t="1.0 1.6 1.3 - - -" ;;
    winners-1M) t="- 1.5 1.3 - 1.35 -" ;;
    winners-10M) t="- - - - 1.5 1.3" ;;
    *) t="- - - - - -" ;;
  esac
  read -r plain_b alloc_b checked_b plain_s alloc_s checked_s <<<"$t"
  row_runs=$runs
  if [[ $1 == winners-10M && $row_runs -lt 7 ]]; then row_runs=7; fi
}

# The tiny run: its peak resident memory is what every row is held to.
generate "$work/tiny" --games 1 --winners 0
tiny_peaks=()
for i in 1 2 3; do
  run_korvel "$work/tiny"
  tiny_peaks+=("$kib")
done
tiny_kib=$(largest "${tiny_peaks[@]}")
rm -rf "$work/tiny"

echo "korvel: $korvel"
echo "runs per row: $runs (at least 7 for winners-10M); wall times are medians"
echo "peak resident memory of the tiny run (1 game, no winners): $tiny_kib KiB"

ms() { awk -v n="$1" 'BEGIN { printf "%.1f", n / 1e6 }'; }
# "<= t: met" or "<= t: MISSED" for a median against target t; empty for -.
judge() { # median target
  [[ $2 == - ]] && return
  awk -v m="$1" -v t="$2" 'BEGIN { printf "<= %s %s", t, (m <= t ? "met" : "MISSED") }'
}
missed=()

# Prints a line of the rounds' own ratios, both scenarios, with the
# targets judged; a missed one is kept for the end.
rounds_line() { # label korvel-b floor-b korvel-s floor-s target-b target-s
  local back settled verdict=""
  back=$(round_median "$2" "$3")
  settled=$(round_median "$4" "$5")
  [[ $6 == - ]] || verdict="$(judge "$back" "$6") back to back"
  [[ $7 == - ]] || verdict="${verdict:+$verdict; }$(judge "$settled" "$7") settled"
  printf '  %-18s %18s %18s  %s\n' "$1" "$(round_ratios "$2" "$3")" \
    "$(round_ratios "$4" "$5")" "$verdict"
  if [[ $verdict == *MISSED* ]]; then missed+=("$row, $1: $verdict"); fi
}
summary=()
for row in "${rows[@]}"; do
  row_settings "$row"
  echo
  free=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  if ((free < need)); then
    echo "$row: skipped, the temporary folder has $((free / 1024)) MiB free and needs about $((need / 1024)) MiB."
    summary+=("$(printf '%-13s skipped (disk)' "$row")")
    continue
  fi
  dir=$work/$row
  generate "$dir" "${options[@]}"
  run_korvel "$dir"
  if [[ $row == bulky ]]; then
    # The padding must not change what korvel makes of the games.
    generate "$work/unpadded" "${options[@]:1}"
    run_korvel "$work/unpadded"
    for b in KORVEL KORVELG; do
      if ! cmp -s "$dir/$b" "$work/unpadded/$b"; then
        echo "$0: the bulky games give another $b than the unpadded ones" >&2
        exit 1
      fi
    done
    rm -rf "$work/unpadded"
  fi
  inputs=(BVX01.CFG WINNERS.BVX)
  for f in "$dir"/BVX*.DAT; do inputs+=("$(basename "$f")"); done
  plain_bytes=$(stat -c %s "$dir/KORVEL")
  ansi_bytes=$(stat -c %s "$dir/KORVELG")
  # What each bulletin holds at the end of the rankings, for the checked
  # floor: up to the blank line before the first game's rule line.
  split_of() { # bulletin size
    local at
    at=$(grep -a -b -m 1 'Statistics for game number' "$1" | cut -d: -f1)
    if [[ -z $at ]]; then
      echo "$2+0"
    else
      echo "$((at - 2))+$(($2 - at + 2))"
    fi
  }
  plain_split=$(split_of "$dir/KORVEL" "$plain_bytes")
  ansi_split=$(split_of "$dir/KORVELG" "$ansi_bytes")
  input_bytes=$(cd "$dir" && cat "${inputs[@]}" | wc -c)

  # The four commands; index 0 of the times holds the back-to-back runs,
  # 1 the settled ones.
  command_of() { # which (0 korvel, 1 plain, 2 allocating, 3 checked floor)
    case $1 in
      0) cmd=("$korvel" BVX01.CFG) ;;
      1) cmd=("$io_floor" PLAIN1 "$plain_bytes" PLAIN2 "$ansi_bytes" "${inputs[@]}") ;;
      2) cmd=("$io_floor" --allocate HELD1 "$plain_bytes" HELD2 "$ansi_bytes" "${inputs[@]}") ;;
      3) cmd=("$io_floor" --checks CHECKED1 "$plain_split" CHECKED2 "$ansi_split" "${inputs[@]}") ;;
    esac
  }
  k0=() p0=() a0=() c0=() k1=() p1=() a1=() c1=() peaks=()
  for ((i = 1; i <= row_runs; i++)); do
    for scenario in 0 1; do
      # The order turns each round: what a command leaves to the disk
      # weighs on the one after it.
      for ((j = 0; j < 4; j++)); do
        which=$(((i + j) % 4))
        command_of "$which"
        if ((scenario == 0)); then
          # Back to back: straight after a run of its own, untimed.
          timed "$dir" "${cmd[@]}"
        else
          sync
        fi
        timed "$dir" "${cmd[@]}"
        case $which in
          0)
            eval "k$scenario+=(\"\$ns\")"
            peaks+=("$kib")
            ;;
          1) eval "p$scenario+=(\"\$ns\")" ;;
          2) eval "a$scenario+=(\"\$ns\")" ;;
          3) eval "c$scenario+=(\"\$ns\")" ;;
        esac
      done
    done
  done
  kb=$(median "${k0[@]}") pb=$(median "${p0[@]}") ab=$(median "${a0[@]}")
  ks=$(median "${k1[@]}") ps=$(median "${p1[@]}") as=$(median "${a1[@]}")
  cb=$(median "${c0[@]}") cs=$(median "${c1[@]}")
  peak=$(largest "${peaks[@]}")
  over=$((peak - tiny_kib))
  verdict=ok
  ((over <= 1024)) || verdict="more than 1 MiB"

  echo "$row: $about ($row_runs runs; inputs $(mib "$input_bytes"), KORVEL $(mib "$plain_bytes"), KORVELG $(mib "$ansi_bytes"))"
  printf '  peak %d KiB, %+d KiB over the tiny run: %s\n' "$peak" "$over" \
    "$verdict"
  printf '  %-18s %12s %12s\n' "" "back to back" settled
  printf '  %-18s %9s ms %9s ms\n' korvel "$(ms "$kb")" "$(ms "$ks")"
  printf '  %-18s %9s ms %9s ms\n' "plain floor" "$(ms "$pb")" "$(ms "$ps")"
  printf '  %-18s %9s ms %9s ms\n' "allocating floor" "$(ms "$ab")" \
    "$(ms "$as")"
  printf '  %-18s %9s ms %9s ms\n' "checked floor" "$(ms "$cb")" "$(ms "$cs")"
  printf '  %-18s %18s %18s  %s\n' "per round" "back to back" settled target
  rounds_line "korvel / plain" "${k0[*]}" "${p0[*]}" "${k1[*]}" "${p1[*]}" \
    "$plain_b" "$plain_s"
  rounds_line "korvel / alloc." "${k0[*]}" "${a0[*]}" "${k1[*]}" "${a1[*]}" \
    "$alloc_b" "$alloc_s"
  rounds_line "korvel / checked" "${k0[*]}" "${c0[*]}" "${k1[*]}" "${c1[*]}" \
    "$checked_b" "$checked_s"
  rounds_line "checked / plain" "${c0[*]}" "${p0[*]}" "${c1[*]}" "${p1[*]}" - -
  rounds_line "alloc. / plain" "${a0[*]}" "${p0[*]}" "${a1[*]}" "${p1[*]}" - -
  summary+=("$(printf '%-13s %8s %6s %6s %6s %8s %6s %6s %6s %8d %+6d' \
    "$row" "$(ms "$kb")" "$(round_median "${k0[*]}" "${p0[*]}")" \
    "$(round_median "${k0[*]}" "${a0[*]}")" \
    "$(round_median "${k0[*]}" "${c0[*]}")" "$(ms "$ks")" \
    "$(round_median "${k1[*]}" "${p1[*]}")" \
    "$(round_median "${k1[*]}" "${a1[*]}")" \
    "$(round_median "${k1[*]}" "${c1[*]}")" "$peak" "$over")")
  rm -rf "$dir"
done

echo
echo "Summary (ms are korvel's median wall times; the ratios are the medians"
echo "of the rounds' own ratios korvel / floor; peak and growth over the tiny"
echo "run in KiB):"
printf '%-13s %-36s %-36s\n' "" "back to back" settled
printf '%-13s %8s %6s %6s %6s %8s %6s %6s %6s %8s %6s\n' \
  row korvel plain alloc. check. korvel plain alloc. check. peak growth
printf '%s\n' "${summary[@]}"
echo
if [[ ${#missed[@]} -eq 0 ]]; then
  echo "targets: all met"
else
  echo "targets missed:"
  printf '  %s\n' "${missed[@]}"
fi

if $instructions; then
  echo
  if command -v valgrind >/dev/null; then
    "$here/callgrind.sh" "$korvel" | grep -E '^(per |one-game run|branch )'
  else
    echo "instructions: not counted, valgrind is missing"
  fi
fi
