#!/usr/bin/env bash
# Times korvel against the plain I/O floor of the same files.
#
#   bench/run_bench.sh path/to/korvel [runs]
#
# For 100000 and (when the temporary directory has room) 1000000 winner
# records a game directory with 255 games in progress is generated into a
# fresh temporary folder.  Then, `runs` times (default 5) in alternation:
#   - one korvel run:  korvel BVX01.CFG  (writes KORVEL and KORVELG)
#   - the I/O floor:   cat of the same input files into one file, and
#                      cat KORVEL > copy1; cat KORVELG > copy2
# The medians of both and their ratio are printed.  Peak resident memory
# of korvel is measured for 10 winner records and for the largest size.
# Nothing is written outside the temporary folder, which is removed at the
# end.

set -euo pipefail

usage() {
  echo "usage: $0 path/to/korvel [runs]" >&2
  exit 2
}

[[ $# -ge 1 && $# -le 2 ]] || usage
korvel=$1
runs=${2:-5}
[[ $runs =~ ^[1-9][0-9]*$ ]] || usage
if [[ ! -x $korvel || -d $korvel ]]; then
  echo "$0: not an executable file: $korvel" >&2
  exit 2
fi
korvel=$(cd "$(dirname "$korvel")" && pwd)/$(basename "$korvel")

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
generator=$here/make_bench_dir.py
sizes=(100000 1000000)
# Bytes of temporary space per winner record: the winners file, both
# bulletins and the floor's copies of all three, with a margin.
bytes_per_record=400

work=$(mktemp -d "${TMPDIR:-/tmp}/korvel-bench.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

timer=/usr/bin/time
if [[ ! -x $timer ]]; then
  echo "/usr/bin/time is missing; installing the package 'time'."
  apt-get install -y -qq time >/dev/null 2>&1 ||
    { apt-get update -qq >/dev/null 2>&1 && apt-get install -y -qq time >/dev/null 2>&1; } || true
  if [[ ! -x $timer ]]; then
    echo "Could not install 'time'; peak memory is not measured."
    timer=
  fi
fi

now_ns() { date +%s%N; }

# Median of the numbers given as arguments.
median() {
  printf '%s\n' "$@" | sort -n | awk '
    { v[NR] = $1 }
    END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.0f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ms() { awk -v ns="$1" 'BEGIN { printf "%.1f ms", ns / 1e6 }'; }

generate() { # directory records
  python3 -B "$generator" "$1" --winners "$2" --seed 1
}

# One korvel run in directory $1; fails the script when korvel does.
run_korvel() {
  local dir=$1 status=0
  (cd "$dir" && "$korvel" BVX01.CFG >"$work/console.txt" 2>&1) || status=$?
  if [[ $status -ne 0 || ! -f $dir/KORVEL || ! -f $dir/KORVELG ]]; then
    echo "korvel failed in $dir (exit status $status):" >&2
    cat "$work/console.txt" >&2
    exit 1
  fi
}

peak_kib() { # directory
  local dir=$1
  (cd "$dir" && "$timer" -f %M -o "$work/peak.txt" "$korvel" BVX01.CFG >/dev/null 2>&1)
  tail -n 1 "$work/peak.txt"
}

file_mib() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f MiB", b / 1048576 }'; }

echo "korvel: $korvel"
echo "runs per size: $runs"

small_peak=
if [[ -n $timer ]]; then
  generate "$work/small" 10
  run_korvel "$work/small"
  small_peak=$(peak_kib "$work/small")
  rm -rf "$work/small"
fi

largest=
largest_peak=
for size in "${sizes[@]}"; do
  echo
  need=$(( size * bytes_per_record / 1024 + 32 * 1024 ))
  free=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  if (( free < need )); then
    echo "$size winner records: skipped, the temporary directory has $((free / 1024)) MiB free and needs about $((need / 1024)) MiB."
    continue
  fi
  dir=$work/games-$size
  generate "$dir" "$size"

  korvel_ns=()
  floor_ns=()
  for ((i = 1; i <= runs; i++)); do
    # Each timed command empties files that the one before it wrote; a sync
    # first (not timed) keeps either from waiting for the other's writeback.
    sync
    t0=$(now_ns)
    run_korvel "$dir"
    t1=$(now_ns)
    korvel_ns+=($((t1 - t0)))

    sync
    t0=$(now_ns)
    (
      cd "$dir"
      cat BVX01.CFG WINNERS.BVX BVX*.DAT >floor.in
      cat KORVEL >copy1
      cat KORVELG >copy2
    )
    t1=$(now_ns)
    floor_ns+=($((t1 - t0)))
  done

  k=$(median "${korvel_ns[@]}")
  f=$(median "${floor_ns[@]}")
  echo "$size winner records (WINNERS.BVX $(file_mib "$dir/WINNERS.BVX"), KORVEL $(file_mib "$dir/KORVEL"), KORVELG $(file_mib "$dir/KORVELG")):"
  echo "  korvel median:    $(ms "$k")"
  echo "  I/O floor median: $(ms "$f")"
  awk -v k="$k" -v f="$f" 'BEGIN { printf "  ratio korvel / floor: %.2f\n", (f > 0 ? k / f : 0) }'

  if [[ -n $timer ]]; then
    largest=$size
    largest_peak=$(peak_kib "$dir")
  fi
  rm -rf "$dir"
done

echo
if [[ -z $timer ]]; then
  echo "Peak resident memory: not measured (/usr/bin/time is missing)."
elif [[ -z $largest ]]; then
  echo "Peak resident memory for 10 winner records: $small_peak KiB (no larger size ran)."
else
  echo "Peak resident memory for 10 winner records:  $small_peak KiB"
  echo "Peak resident memory for $largest winner records: $largest_peak KiB"
  echo "Difference: $((largest_peak - small_peak)) KiB"
fi
