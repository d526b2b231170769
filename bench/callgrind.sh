#!/usr/bin/env bash
# Counts the instructions korvel runs, under callgrind, so that a change can
# be compared before and after by figures that do not vary from run to run.
#
#   bench/callgrind.sh path/to/korvel [--top]
#
# Prints the instructions (Ir) of whole runs and from them
#   - per winner row:  (run with 100,000 winners - run with 10,000) / 90,000,
#                      both with 255 games in progress;
#   - per game block:  (255 games and 1,000 winners - no games and 1,000
#                      winners) / 255;
#   - the fixed cost:  the run of 1 game and no winners;
# and, under cachegrind, the simulated branch mispredictions (conditional
# and indirect) of the run with 100,000 winners. Every run has the
# environment of env -i PATH=/usr/bin:/bin: the size of the environment
# moves the C library's start, and so the one-game run's count.
# With --top, also the functions of most instructions (their own, then
# with their callees) for 1,000,000 winners, for 255 bulky game files and
# for the one-game run. Use a build with optimisation and debug lines,
# such as the default build (RelWithDebInfo, at -O3). Directories are
# generated with seed 1 into a temporary folder, removed at the end.

set -euo pipefail

usage() {
  echo "usage: $0 path/to/korvel [--top]" >&2
  exit 2
}

[[ $# -ge 1 && $# -le 2 ]] || usage
korvel=$1
top=false
if [[ $# -eq 2 ]]; then
  [[ $2 == --top ]] || usage
  top=true
fi
if [[ ! -x $korvel || -d $korvel ]]; then
  echo "$0: not an executable file: $korvel" >&2
  exit 2
fi
korvel=$(cd "$(dirname "$korvel")" && pwd)/$(basename "$korvel")
if ! command -v valgrind >/dev/null; then
  echo "$0: valgrind is missing (apt-get install valgrind)" >&2
  exit 1
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/korvel-callgrind.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# Generates directory `name` with the given options and runs korvel there
# under callgrind; the profile is $work/name.out.
profile() { # name options...
  local name=$1
  shift
  python3 -B "$here/make_bench_dir.py" "$work/$name" --seed 1 "$@"
  if ! (cd "$work/$name" &&
    env -i PATH=/usr/bin:/bin valgrind --tool=callgrind \
      --callgrind-out-file="$work/$name.out" \
      "$korvel" BVX01.CFG >"$work/$name.log" 2>&1); then
    echo "$0: korvel failed in $name:" >&2
    cat "$work/$name.log" >&2
    exit 1
  fi
  rm -rf "${work:?}/$name"
}

# The total instructions of a profile.
total() { awk '/^(summary|totals):/ { print $2; exit }' "$work/$1.out"; }

# The simulated branch mispredictions of a run, "all (conditional,
# indirect)", under cachegrind.
mispredictions() { # options...
  python3 -B "$here/make_bench_dir.py" "$work/branches" --seed 1 "$@"
  if ! (cd "$work/branches" &&
    env -i PATH=/usr/bin:/bin valgrind --tool=cachegrind --cache-sim=no \
      --branch-sim=yes --cachegrind-out-file="$work/branches.out" \
      "$korvel" BVX01.CFG >"$work/branches.log" 2>&1); then
    echo "$0: korvel failed under cachegrind:" >&2
    cat "$work/branches.log" >&2
    exit 1
  fi
  rm -rf "$work/branches"
  awk '/^events:/ { for (i = 2; i <= NF; i++) at[$i] = i }
    /^summary:/ {
      printf "%d (conditional %d, indirect %d)", $at["Bcm"] + $at["Bim"],
        $at["Bcm"], $at["Bim"]
    }' "$work/branches.out"
}

per() { # more less count
  awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.1f", (a - b) / n }'
}

profile winners-10k --winners 10000
profile winners-100k --winners 100000
profile no-games --games 0 --winners 1000
profile typical --winners 1000
profile one --games 1 --winners 0

echo "korvel: $korvel"
printf '%-46s %14s\n' "run" "instructions"
printf '%-46s %14d\n' "1 game, no winners (the fixed cost)" "$(total one)"
printf '%-46s %14d\n' "no games, 1,000 winners" "$(total no-games)"
printf '%-46s %14d\n' "255 games, 1,000 winners" "$(total typical)"
printf '%-46s %14d\n' "255 games, 10,000 winners" "$(total winners-10k)"
printf '%-46s %14d\n' "255 games, 100,000 winners" "$(total winners-100k)"
echo
echo "per winner row:  $(per "$(total winners-100k)" "$(total winners-10k)" 90000) instructions"
echo "per game block:  $(per "$(total typical)" "$(total no-games)" 255) instructions"
echo "one-game run:    $(total one) instructions"
echo "branch mispredictions, 100,000 winners: $(mispredictions --winners 100000)"

$top || exit 0
profile winners-1M --winners 1000000
profile bulky --bulky --winners 1000
for name in winners-1M bulky one; do
  for inclusive in no yes; do
    echo
    if [[ $inclusive == no ]]; then
      echo "== $name: functions by their own instructions"
    else
      echo "== $name: functions with their callees"
    fi
    callgrind_annotate --inclusive=$inclusive "$work/$name.out" \
      >"$work/annotate.txt" 2>/dev/null
    awk '/^-+$/ { rule++; next } /^-- / { exit }
      rule >= 3 && NF { print; if (++n == 18) exit }' \
      "$work/annotate.txt"
  done
done
