#!/bin/bash
# tests/publish/publish_test.sh CASE TOP KORVEL: end-to-end tests of
# korvel-publish in temporary game directories. TOP is the source tree, KORVEL
# the built korvel; CASE is one of the functions below.
top=$2
korvel=$3
. "$top/tests/publish/common.sh"
export KORVEL=$korvel
lock=.korvel-publish.lock

# A korvel that runs the real one, then says so through the file READY and
# waits: for the file GO when one is given, else until it is killed. Every
# start and end goes to LOG. korvel-publish hands its programs a clean
# environment, so the three names are written into the script.
slow_korvel() {
  local LOG=$1 READY=$2 GO=${3:-}
  cat >"$work/slow-korvel" <<EOF
#!/bin/bash
LOG=$LOG READY=$READY GO=$GO
echo "start \$PWD" >>"\$LOG"
"$korvel" "\$@"
status=\$?
touch "\$READY"
if [ -n "\${GO:-}" ]; then
  while [ ! -e "\$GO" ]; do sleep 0.05; done
else
  exec sleep 60
fi
echo "end \$PWD" >>"\$LOG"
exit \$status
EOF
  chmod +x "$work/slow-korvel"
}

good_run() {
  local d ref before out err
  d=$(new_game)
  ref=$work/ref
  printf 'old plain\r\n' >"$d/KORVEL"
  printf 'old ansi\r\n' >"$d/KORVELG"
  chmod 0640 "$d/KORVEL"
  chmod 0604 "$d/KORVELG"
  [ "$(id -u)" = 0 ] && chown 65534:65534 "$d/KORVELG"
  # A reader that has the old bulletin open keeps reading the old bytes.
  exec 7<"$d/KORVEL"
  "$publish" "$d" BVX07.CFG >"$work/out" 2>"$work/err"
  status=$?
  reference_bulletins "$d" "$ref"
  [ $status -eq 0 ] || fail "good run: status $status"
  [ ! -s "$work/out" ] && [ ! -s "$work/err" ] ||
    fail "good run printed: $(cat "$work/out" "$work/err")"
  expect_equal_files "$d/KORVEL" "$ref/KORVEL" "good run"
  expect_equal_files "$d/KORVELG" "$ref/KORVELG" "good run"
  [ "$(cat <&7)" = $'old plain\r' ] || fail "the old bulletin was rewritten in place"
  exec 7<&-
  [ "$(stat -c %a "$d/KORVEL" "$d/KORVELG")" = $'640\n604' ] ||
    fail "modes not kept: $(stat -c '%n %a' "$d/KORVEL" "$d/KORVELG")"
  if [ "$(id -u)" = 0 ]; then
    [ "$(stat -c %u:%g "$d/KORVELG")" = 65534:65534 ] ||
      fail "owner not kept: $(stat -c %u:%g "$d/KORVELG")"
  fi
  ls -A "$d" | grep -v '^\.korvel-publish\.lock$' | grep -q '^\.' &&
    fail "left behind: $(ls -A "$d" | grep '^\.')"
  # The lock stays, a file that only the acting user may open.
  [ "$(stat -c %F:%a:%u "$d/.korvel-publish.lock")" = "regular empty file:600:$(id -u)" ] ||
    fail "lock: $(stat -c %F:%a:%u "$d/.korvel-publish.lock")"

  # A first run, CONFIG absolute, the bulletins in a folder by a symlink to a
  # bulletin elsewhere and a relative name.
  d=$(new_game)
  mkdir "$d/out" "$work/www"
  printf 'old\r\n' >"$work/www/ANSI.TXT"
  chmod 0600 "$work/www/ANSI.TXT"
  ln -s "$work/www/ANSI.TXT" "$d/out/ANSI"
  (umask 027 && "$publish" "$d" "$d/BVX07.CFG" out/PLAIN out/ANSI)
  status=$?
  [ $status -eq 0 ] || fail "first run: status $status"
  expect_equal_files "$d/out/PLAIN" "$ref/KORVEL" "first run"
  expect_equal_files "$work/www/ANSI.TXT" "$ref/KORVELG" "symlinked bulletin"
  [ -L "$d/out/ANSI" ] || fail "the symlink was replaced, not its target"
  [ "$(stat -c %a "$d/out/PLAIN")" = 640 ] ||
    fail "first run mode $(stat -c %a "$d/out/PLAIN"), not 0644 less umask 027"
  [ "$(stat -c %a "$work/www/ANSI.TXT")" = 600 ] || fail "target's mode not kept"
  [ "$(stat -c %g "$d/out/PLAIN")" = "$(stat -c %g "$d")" ] ||
    fail "first run group is not the directory's"
  ls -A "$d/out" "$work/www" | grep -q '^\.' && fail "temporary files left behind"

  # A replaced bulletin's setuid, setgid and sticky bits are never
  # published.
  local mode
  for mode in 4755 2755 1755; do
    chmod "$mode" "$d/out/PLAIN"
    "$publish" "$d" BVX07.CFG out/PLAIN out/ANSI || fail "mode $mode: status $?"
    [ "$(stat -c %a "$d/out/PLAIN")" = 755 ] ||
      fail "mode $mode published as $(stat -c %a "$d/out/PLAIN")"
  done
  finish
}

# Runs korvel-publish in a directory korvel fails in, with the published
# files in place, and checks that they are untouched and the failure is
# reported as korvel's.
expect_failure() {
  local what=$1 d=$2 expected=$3
  shift 3
  local before status last
  before=$(snapshot "$d")
  "$publish" "$@" >"$work/out" 2>"$work/err"
  status=$?
  [ "$(snapshot "$d")" = "$before" ] ||
    fail "$what: the directory changed: $(diff <(echo "$before") <(snapshot "$d"))"
  [ -z "$expected" ] || [ $status -eq "$expected" ] ||
    fail "$what: status $status, not $expected"
  [ $status -ne 0 ] || fail "$what: status 0"
  last=$(tail -n 1 "$work/err")
  [ "$last" = "korvel-publish: $d: korvel ended with $status; the published files are unchanged" ] ||
    fail "$what: last line of standard error: $last"
}

failing_run() {
  local html=() d
  command -v aha >/dev/null && html=(--html page.html)
  # A first good run publishes what the failing runs must leave alone.
  d=$(new_game)
  "$publish" "${html[@]}" "$d" BVX07.CFG || fail "first run failed"
  printf '1\r\nnot a number\r\n' >"$d/BVX02.DAT"
  expect_failure "bad game file" "$d" 106 "${html[@]}" "$d" BVX07.CFG
  # korvel's console and diagnostics reach standard error in korvel's
  # order, each line with the job's name and DIR in front.
  grep -q "^korvel-publish: $d: Runtime error 106 at " "$work/err" ||
    fail "korvel's message not passed through: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "korvel's console on standard output: $(cat "$work/out")"

  d=$(new_game)
  "$publish" "${html[@]}" "$d" BVX07.CFG || fail "first run failed"
  rm "$d/WINNERS.BVX"
  expect_failure "missing WINNERS.BVX" "$d" 2 "${html[@]}" "$d" BVX07.CFG
  head -n 1 "$work/err" | grep -q "^korvel-publish: $d: Scanning WINNERS.BVX" ||
    fail "korvel's console not passed through: $(cat "$work/err")"
  finish
}

full_disk() {
  local html=() d mnt
  command -v aha >/dev/null && html=(--html page.html)
  mnt=$work/disk
  mkdir "$mnt"
  if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=128k tmpfs "$mnt" 2>/dev/null; then
    cleanups+=("umount '$mnt'")
    d=$mnt/game
    mkdir "$d"
    cp "$top"/examples/game/* "$d"
    "$publish" "${html[@]}" "$d" BVX07.CFG || fail "first run failed"
    dd if=/dev/zero of="$d/FILLER" bs=1k 2>/dev/null
    expect_failure "full disk" "$d" 101 "${html[@]}" "$d" BVX07.CFG
  else
    # Not root: a file size limit stands in for the full disk. korvel
    # ignores SIGXFSZ, so the write fails with EFBIG: failure 101.
    echo "no tmpfs mount: a full disk is stood in for by ulimit -f"
    d=$(new_game)
    "$publish" "${html[@]}" "$d" BVX07.CFG || fail "first run failed"
    (ulimit -c 0 && ulimit -f 2 && expect_failure "file size limit" "$d" 101 "${html[@]}" "$d" BVX07.CFG &&
      exit $failures)
    failures=$((failures + $?))
  fi
  finish
}

# Runs the job with the arguments after the first two, korvel a marker
# that must not run, and expects the status $1 and the whole standard
# error $2, the game directory $d unchanged.
refused() {
  local want_status=$1 want=$2 before
  shift 2
  rm -f "$ran"
  before=$(snapshot "$d")
  KORVEL=${marker_korvel:-$work/marker-korvel} "$publish" "$@" >"$work/out" 2>"$work/err"
  status=$?
  [ $status -eq "$want_status" ] || fail "'$*': status $status, not $want_status"
  [ "$(cat "$work/err")" = "$want" ] ||
    fail "'$*': standard error: $(diff <(echo "$want") "$work/err")"
  [ -e "$ran" ] && fail "'$*': korvel ran"
  [ "$(snapshot "$d")" = "$before" ] || fail "'$*': the game directory changed"
}

# Every refusal and failure before korvel runs, each with its status and
# its whole message.
bad_arguments() {
  local d status long ran usage p=korvel-publish
  d=$(new_game)
  mkdir "$d/sub"
  ran=$work/ran
  printf '#!/bin/sh\ntouch "%s"\n' "$ran" >"$work/marker-korvel"
  chmod +x "$work/marker-korvel"
  long=$(printf 'N%.0s' {1..72})
  usage="$p: usage: korvel-publish [--no-wait] [--strict] [--check] [--timeout S] [--max-size B] [--user USER] [--html PAGE] DIR CONFIG [PLAIN [ANSI]]"
  refused 64 "$p: DIR and CONFIG are needed"$'\n'"$usage"
  refused 64 "$p: DIR and CONFIG are needed"$'\n'"$usage" "$d"
  refused 64 "$p: DIR and CONFIG are needed"$'\n'"$usage" --user "$d" BVX07.CFG
  refused 64 "$p: too many arguments"$'\n'"$usage" "$d" BVX07.CFG A B C
  refused 64 "$p: unknown option --bogus"$'\n'"$usage" --bogus "$d" BVX07.CFG
  refused 64 "$p: --html needs the name of the page"$'\n'"$usage" --html
  refused 64 "$p: --timeout needs a number of seconds from 1 to 86400"$'\n'"$usage" \
    --timeout 0 "$d" BVX07.CFG
  refused 64 "$p: --timeout needs a number of seconds from 1 to 86400"$'\n'"$usage" \
    --timeout 86401 "$d" BVX07.CFG
  refused 64 "$p: --max-size needs a number of bytes above 0"$'\n'"$usage" \
    --max-size x "$d" BVX07.CFG
  refused 64 "$p: the game directory is empty: under systemd, the set file's DIR="$'\n'"$usage" \
    "" BVX07.CFG
  refused 64 "$p: the configuration file's name is empty: under systemd, the set file's CONFIG="$'\n'"$usage" \
    "$d" ""
  refused 64 "$p: $d/none: No such file or directory" "$d/none" BVX07.CFG
  refused 64 "$p: $d/BVX07.CFG: not a directory" "$d/BVX07.CFG" BVX07.CFG
  # The inputs: WINNERS.BVX in any case, a file system may fold it; the
  # lock in its own case, the one name the job opens it by.
  refused 64 "$p: $d: WINNERS.BVX: names an input of the run" "$d" BVX07.CFG WINNERS.BVX
  refused 64 "$p: $d: winners.bvx: names an input of the run" "$d" BVX07.CFG winners.bvx
  refused 64 "$p: $d: Winners.Bvx: names an input of the run" "$d" BVX07.CFG KORVEL Winners.Bvx
  refused 64 "$p: $d: $lock: names an input of the run" "$d" BVX07.CFG "$lock"
  refused 64 "$p: $d: $lock: names an input of the run" --html "$lock" "$d" BVX07.CFG
  refused 64 "$p: $d: BVX07.CFG: names an input of the run" "$d" BVX07.CFG BVX07.CFG
  refused 64 "$p: $d: BVX12.DAT: is a game file's name" "$d" BVX07.CFG KORVEL BVX12.DAT
  refused 64 "$p: $d: bvx12.dat: is a game file's name" "$d" BVX07.CFG bvx12.dat
  refused 64 "$p: $d: SAME: named twice" "$d" BVX07.CFG SAME SAME
  refused 64 "$p: $d: KORVEL: named twice" "$d" BVX07.CFG KORVEL. KORVEL
  refused 64 "$p: $d: KORVELG: named twice" --html KORVELG "$d" BVX07.CFG
  refused 64 "$p: $d: sub: is a directory" "$d" BVX07.CFG sub
  refused 64 "$p: $d: sub/: is a directory" "$d" BVX07.CFG KORVEL sub/
  refused 73 "$p: $d: nodir/KORVEL: its directory cannot be opened: No such file or directory" \
    "$d" BVX07.CFG nodir/KORVEL
  refused 77 "$p: the user korvel-no-such-user has no passwd entry" \
    --user korvel-no-such-user "$d" BVX07.CFG
  refused 77 "$p: the user 4242 has no passwd entry" --user 4242 "$d" BVX07.CFG
  if [ "$(id -u)" = 0 ]; then
    refused 77 "$p: --user root: the user that works in DIR may not be root" \
      --user root "$d" BVX07.CFG
  else
    refused 77 "$p: --user root: only root may act as another user" \
      --user root "$d" BVX07.CFG
  fi
  marker_korvel=$work/none refused 69 "$p: korvel not found: KORVEL names $work/none, which is no executable file" \
    "$d" BVX07.CFG
  marker_korvel=$work refused 69 "$p: korvel not found: KORVEL names $work, which is no executable file" \
    "$d" BVX07.CFG
  # Without KORVEL, no korvel beside the job and none on PATH.
  mkdir "$work/alone"
  cp "$publish" "$work/alone/korvel-publish"
  if PATH=/usr/bin:/bin command -v korvel >/dev/null; then
    echo "korvel is installed on /usr/bin:/bin: its absence is not tried"
  else
    env -u KORVEL PATH=/usr/bin:/bin "$work/alone/korvel-publish" "$d" BVX07.CFG >"$work/out" 2>"$work/err"
    status=$?
    [ $status -eq 69 ] || fail "no korvel: status $status, not 69"
    [ "$(cat "$work/err")" = "$p: korvel not found (set KORVEL or put it on PATH)" ] ||
      fail "no korvel: $(cat "$work/err")"
  fi
  [ -z "$(ls -A "$d/sub")" ] || fail "files left in $d/sub"

  # korvel writes to /dev/fd/N, so a published name past korvel's 79
  # bytes, and its temporary name, are published whole.
  "$publish" "$d" BVX07.CFG "$long" "sub/$long$long" ||
    fail "a name past 79 bytes is refused"
  [ -s "$d/$long" ] && [ -s "$d/sub/$long$long" ] ||
    fail "the bulletins of the long names are missing"

  # Without aha, --html is refused before korvel runs.
  mkdir "$work/bin"
  ln -s /usr/bin/* /bin/* "$work/bin/" 2>/dev/null
  rm -f "$work/bin/aha"
  PATH=$work/bin refused 69 "$p: --html needs aha (apt-get install aha)" \
    --html page.html "$d" BVX07.CFG
  finish
}

two_runs() {
  local d first second status
  d=$(new_game)
  LOG=$work/log READY=$work/ready GO=$work/go
  slow_korvel "$LOG" "$READY" "$GO"
  KORVEL=$work/slow-korvel "$publish" "$d" BVX07.CFG &
  first=$!
  wait_for "$READY" || finish
  rm "$READY"

  "$publish" --no-wait "$d" BVX07.CFG 2>"$work/err"
  status=$?
  [ $status -eq 75 ] || fail "--no-wait while locked: status $status, not 75"
  [ "$(cat "$work/err")" = "korvel-publish: $d: another run is publishing this directory; giving up" ] ||
    fail "--no-wait: message $(cat "$work/err")"

  KORVEL=$work/slow-korvel "$publish" "$d" BVX07.CFG &
  second=$!
  sleep 0.5
  [ "$(grep -c start "$LOG")" = 1 ] || fail "the second run did not wait: $(cat "$LOG")"
  touch "$GO"
  wait $first || fail "first run: status $?"
  wait $second || fail "second run: status $?"
  [ "$(cut -d' ' -f1 "$LOG" | tr '\n' ' ')" = "start end start end " ] ||
    fail "the runs overlapped: $(cat "$LOG")"
  [ -z "$(ls -A "$d" | grep -v '^\.korvel-publish\.lock$' | grep '^\.')" ] ||
    fail "left behind: $(ls -A "$d")"
  finish
}

# The run is started in its own process group with SIGINT at its default
# (job control gives both), and the whole group is signalled, as a terminal's
# Ctrl-C or timeout(1) does.
signal() {
  local d sig number pid status before
  LOG=$work/log READY=$work/ready
  slow_korvel "$LOG" "$READY"
  set -m
  for sig in INT:2 TERM:15 HUP:1; do
    number=${sig#*:}
    sig=${sig%:*}
    d=$(new_game)
    "$publish" "$d" BVX07.CFG || fail "first run failed"
    before=$(snapshot "$d")
    rm -f "$READY"
    KORVEL=$work/slow-korvel "$publish" "$d" BVX07.CFG &
    pid=$!
    wait_for "$READY" || continue
    ls -A "$d" | grep -q '^\.KORVEL\.' || fail "$sig: no temporary bulletin during the run"
    kill -"$sig" -- -"$pid"
    wait "$pid"
    status=$?
    [ $status -eq $((128 + number)) ] || fail "$sig: status $status, not $((128 + number))"
    [ "$(snapshot "$d")" = "$before" ] ||
      fail "$sig: the directory changed: $(diff <(echo "$before") <(snapshot "$d"))"
    sleep 0.1
    kill -0 -- -"$pid" 2>/dev/null && fail "$sig: processes of the run are left"
  done
  finish
}

# SIGKILL to the job, which it cannot catch, while a slow korvel runs in
# a process group of its own: the kernel ends korvel with the job (the
# parent-death signal), so that no korvel goes on writing a temporary file
# that nobody will remove.
killed_job() {
  local d pid child i
  LOG=$work/log READY=$work/ready
  slow_korvel "$LOG" "$READY"
  d=$(new_game)
  KORVEL=$work/slow-korvel "$publish" "$d" BVX07.CFG &
  pid=$!
  wait_for "$READY" || finish
  read -r child _ <"/proc/$pid/task/$pid/children"
  [ -n "$child" ] || fail "no korvel under the job"
  kill -KILL "$pid"
  { wait "$pid"; } 2>/dev/null
  for ((i = 0; i < 250; i++)); do
    kill -0 "$child" 2>/dev/null || break
    sleep 0.02
  done
  if kill -0 "$child" 2>/dev/null; then
    fail "korvel ($child) is left running after the job was killed"
    kill -KILL "$child"
  fi
  finish
}

# A published name behind a link that another user planted is refused
# before korvel runs, and the file it leads to keeps its bytes, mode and
# owner; the operator's own link (root's here) is followed.
planted_link() {
  local d status ran
  if [ "$(id -u)" != 0 ]; then
    echo "a link of another user needs root: nothing to try"
    finish
  fi
  ran=$work/ran
  printf '#!/bin/sh\ntouch "%s"\n' "$ran" >"$work/marker-korvel"
  chmod +x "$work/marker-korvel"
  mkdir "$work/private"
  printf 'the operator'"'"'s own\n' >"$work/private/file"
  chmod 0600 "$work/private/file"
  local -a cases=("KORVEL" "linked/KORVEL")
  local c
  for c in "${cases[@]}"; do
    d=$(new_game)
    if [ "$c" = KORVEL ]; then
      ln -s "$work/private/file" "$d/KORVEL"
      chown -h 65534:65534 "$d/KORVEL"
    else
      ln -s "$work/private" "$d/linked"
      chown -h 65534:65534 "$d/linked"
      mv "$work/private/file" "$work/private/KORVEL"
    fi
    rm -f "$ran"
    KORVEL=$work/marker-korvel "$publish" "$d" BVX07.CFG "$c" >/dev/null 2>"$work/err"
    status=$?
    [ $status -eq 77 ] || fail "$c: status $status, not 77"
    [ -e "$ran" ] && fail "$c: korvel ran"
    [ "$(cat "$work/err")" = "korvel-publish: $d: $c: leads through a symbolic link of another user, which is not followed" ] ||
      fail "$c: message $(cat "$work/err")"
    [ -f "$work/private/file" ] || mv "$work/private/KORVEL" "$work/private/file"
    [ "$(cat "$work/private/file")" = "the operator's own" ] || fail "$c: the file changed"
    [ "$(stat -c %a:%u "$work/private/file")" = 600:0 ] || fail "$c: mode or owner changed"
  done
  d=$(new_game)
  ln -s "$work/private/file" "$d/KORVEL"
  "$publish" "$d" BVX07.CFG || fail "the operator's own link: status $?"
  grep -q "Brevaxis Ranker" "$work/private/file" || fail "the operator's own link was not followed"
  finish
}

"$1"
