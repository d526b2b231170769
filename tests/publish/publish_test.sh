#!/bin/bash
# tests/publish/publish_test.sh CASE TOP KORVEL: end-to-end tests of
# korvel-publish in temporary game directories. TOP is the source tree, KORVEL
# the built korvel; CASE is one of the functions below.
top=$2
korvel=$3
. "$top/tests/publish/common.sh"
export KORVEL=$korvel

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

bad_arguments() {
  local d status long ran
  d=$(new_game)
  mkdir "$d/sub"
  ran=$work/ran
  printf '#!/bin/sh\ntouch "%s"\n' "$ran" >"$work/marker-korvel"
  chmod +x "$work/marker-korvel"
  long=$(printf 'N%.0s' {1..72})
  local -a cases=(
    ""
    "$d"
    "$d BVX07.CFG A B C"
    "--bogus $d BVX07.CFG"
    "--html"
    "$d/none BVX07.CFG"
    "$d BVX07.CFG WINNERS.BVX"
    "$d BVX07.CFG BVX07.CFG"
    "$d BVX07.CFG KORVEL BVX12.DAT"
    "$d BVX07.CFG SAME SAME"
    "$d BVX07.CFG KORVEL. KORVEL"
    "--html KORVELG $d BVX07.CFG"
    "$d BVX07.CFG sub"
  )
  local c
  for c in "${cases[@]}"; do
    rm -f "$ran"
    # shellcheck disable=SC2086  # each case is a list of words
    KORVEL=$work/marker-korvel "$publish" $c >/dev/null 2>"$work/err"
    status=$?
    [ $status -eq 64 ] || fail "'$c': status $status, not 64"
    [ -e "$ran" ] && fail "'$c': korvel ran"
    [ -s "$work/err" ] || fail "'$c': no message"
  done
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
  rm -f "$ran"
  PATH=$work/bin KORVEL=$work/marker-korvel "$publish" --html page.html "$d" BVX07.CFG \
    2>"$work/err"
  status=$?
  [ $status -eq 69 ] || fail "without aha: status $status, not 69"
  [ -e "$ran" ] && fail "without aha: korvel ran"
  grep -q aha "$work/err" || fail "without aha: message $(cat "$work/err")"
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
  grep -q "^korvel-publish: $d: " "$work/err" || fail "--no-wait: message $(cat "$work/err")"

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
    grep -q "link of another user" "$work/err" || fail "$c: message $(cat "$work/err")"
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
