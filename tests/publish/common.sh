# tests/publish/common.sh: what the korvel-publish tests share. Sourced
# with the source tree's top and the built korvel set in $top and $korvel;
# the built korvel-publish comes in $PUBLISH (ctest sets it).
set -u

export LC_ALL=C
publish=${PUBLISH:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/korvel-publish-test-XXXXXX")
cleanups=()
# The test's own shell alone cleans up. A child of it that bash has just
# forked still has this trap until it resets its signals, and a SIGTERM,
# SIGINT or SIGHUP then runs it there: without this check that child would
# remove $work under the test that goes on.
cleanup() {
  local c
  [ "$BASHPID" = "$$" ] || return 0
  for c in "${cleanups[@]}"; do eval "$c"; done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  [ $failures -eq 0 ] && echo ok
  exit $((failures > 0))
}

# A fresh copy of the example game in a new directory; prints its path.
new_game() {
  local d
  d=$(mktemp -d "$work/game-XXXXXX")
  cp "$top"/examples/game/* "$d"
  printf '%s\n' "$d"
}

# Every entry below a directory with its type, mode, link target and, for a
# regular file, its checksum: to see that a run changed nothing, left no
# temporary file and replaced no file by another.
snapshot() {
  (cd "$1" && find . -printf '%p %y %m %l\n' | sort &&
    find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
}

# The bulletins korvel itself writes for a copy of a game directory, in
# $2/KORVEL and $2/KORVELG (the same day as the run they are compared with).
reference_bulletins() {
  mkdir -p "$2"
  cp "$1"/BVX* "$1"/WINNERS.BVX "$2"
  (cd "$2" && "$korvel" BVX07.CFG >/dev/null)
}

# The Debian architecture of the package that the CPack configuration $1
# makes: the build's target's (an ARM build names it), else this machine's.
package_arch() {
  sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$1" |
    grep . || dpkg --print-architecture
}

# True when the program $1 is for another processor than this machine's,
# so runs under an emulator (an ARM build's suite under qemu-user).
emulated() {
  [ "$(od -An -tx1 -j18 -N2 "$1")" != "$(od -An -tx1 -j18 -N2 /bin/sh)" ]
}

expect_equal_files() {
  cmp -s "$1" "$2" || fail "$3: $1 differs from $2"
}

# Waits at most 10 s for a file; false, with a failure, when it did not
# appear.
wait_for() {
  local i
  for ((i = 0; i < 500; i++)); do
    [ -e "$1" ] && return 0
    sleep 0.02
  done
  fail "$1 did not appear"
  return 1
}
