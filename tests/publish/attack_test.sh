#!/bin/bash
# tests/publish/attack_test.sh CASE TOP KORVEL HELPER: korvel-publish ($PUBLISH)
# tried as an operator would, and attacked by the account that owns the game
# directory. TOP is the source tree, KORVEL the built korvel, HELPER the
# built race_helper; CASE is one of the functions below. As root the game directory belongs to nobody (the game
# account) and the job runs as root, as cron runs it; as any other user both
# are that user, and the cases about users skip (status 77).
top=$2
korvel=$3
helper=$4
. "$top/tests/publish/common.sh"
export KORVEL=$korvel

# Whatever nobody must reach lies below $work.
chmod 0755 "$work"
sync=$work/sync
mkdir -m 0777 "$sync"
root=
[ "$(id -u)" = 0 ] && root=1
real_aha=$(command -v aha)
lock=.korvel-publish.lock
plain_temps='.KORVEL.*'
ansi_temps='.KORVELG.*'

needs_root() {
  [ -n "$root" ] && return
  echo "$1 needs root: nothing to try"
  exit 77
}

needs_aha() {
  [ -n "$real_aha" ] && return
  echo "aha is missing: nothing to try"
  exit 77
}

# A copy of the example game that belongs to the game account: nobody when
# the tests run as root.
game() {
  local d
  d=$(new_game)
  chmod 0755 "$d"
  [ -n "$root" ] && chown -R 65534:65534 "$d"
  printf '%s\n' "$d"
}

# A directory of root's own (of the tester's when not root) below $work.
own_dir() {
  mkdir -m 0755 "$work/$1"
  printf '%s\n' "$work/$1"
}

# Holds a flock on FILE in the background, as USER ("" for the tester),
# and returns once it is held; $holder is its process group.
hold_lock() {
  local file=$1 user=$2 i
  set -m
  if [ -n "$user" ]; then
    setpriv --reuid="$user" --regid="$user" --clear-groups flock "$file" sleep 300 &
  else
    flock "$file" sleep 300 &
  fi
  holder=$!
  set +m
  cleanups+=("kill -- -$holder 2>/dev/null")
  for ((i = 0; i < 500; i++)); do
    flock -n "$file" true || return 0
    sleep 0.02
  done
  fail "$file was never locked"
}

# Waits at most 5 s for processes to be gone.
expect_gone() {
  local what=$1 p i
  shift
  for p in "$@"; do
    for ((i = 0; i < 250; i++)); do
      kill -0 "$p" 2>/dev/null || continue 2
      sleep 0.02
    done
    fail "$what: process $p is left running"
    kill -KILL "$p" 2>/dev/null
  done
}

# Starts the race helper NAME (the arguments after its READY and DONE) and
# waits until its watch is set.
declare -A helpers
start_helper() {
  local name=$1
  shift
  rm -f "$sync/$name.ready" "$sync/$name.done"
  "$helper" "$sync/$name.ready" "$sync/$name.done" "$@" 2>"$sync/$name.err" &
  helpers[$name]=$!
  cleanups+=("kill ${helpers[$name]} 2>/dev/null")
  wait_for "$sync/$name.ready"
}

# True when the helper NAME did what it was started for: else the case did
# not test the race at all.
helper_acted() {
  local name=$1 status
  if [ ! -e "$sync/$name.done" ]; then
    kill "${helpers[$name]}" 2>/dev/null
    wait "${helpers[$name]}"
    fail "the race helper $name never acted: $(cat "$sync/$name.err")"
    return 1
  fi
  wait "${helpers[$name]}"
  status=$?
  [ $status -eq 0 ] || fail "the race helper $name: status $status: $(cat "$sync/$name.err")"
  [ $status -eq 0 ]
}

# A korvel for the job to run: it notes its pid, user, groups and open
# descriptors in $sync/korvel.*, then runs the shell lines given; the last
# should run or exec "$korvel" "$@".
fakes=0
fake_korvel() {
  fakes=$((fakes + 1))
  local f=$work/korvel-$fakes
  {
    printf '#!/bin/bash\nsync=%q\nkorvel=%q\n' "$sync" "$korvel"
    cat <<'EOF'
echo $$ >"$sync/korvel.pid"
echo "$(id -u) $(id -g) $(id -G)" >"$sync/korvel.ids"
printf '%s\n' "$@" >"$sync/korvel.args"
find /proc/$$/fd -mindepth 1 -printf '%f %l\n' >"$sync/korvel.fds"
# Waits at most 10 s for a file of the test.
await() { for ((i = 0; i < 500; i++)); do [ -e "$1" ] && return; sleep 0.02; done; }
EOF
    printf '%s\n' "$@"
  } >"$f"
  chmod 0755 "$f"
  printf '%s\n' "$f"
}

# An aha on a PATH of its own ($work/bin, first on $aha_path) that runs the
# shell lines given.
fake_aha() {
  mkdir -p -m 0755 "$work/bin"
  {
    printf '#!/bin/bash\nsync=%q\nreal_aha=%q\n' "$sync" "$real_aha"
    cat <<'EOF'
echo $$ >"$sync/aha.pid"
await() { for ((i = 0; i < 500; i++)); do [ -e "$1" ] && return; sleep 0.02; done; }
EOF
    printf '%s\n' "$@"
  } >"$work/bin/aha"
  chmod 0755 "$work/bin/aha"
}
aha_path=$work/bin:$PATH

# The bytes, inode, owner, mode and kind of files: what "unchanged" means.
state() {
  local f
  for f in "$@"; do
    if [ -e "$f" ] || [ -L "$f" ]; then
      stat -c '%n %i %u:%g %a %F' "$f"
      [ -f "$f" ] && sha256sum <"$f"
    else
      echo "$f missing"
    fi
  done
}

# Fails when a directory holds a hidden name other than the lock and the
# names given: a temporary file that was left behind.
expect_no_temp() {
  local what=$1 dir=$2 name
  shift 2
  while IFS= read -r name; do
    case " $lock $* " in *" $name "*) continue ;; esac
    fail "$what: $dir/$name left behind"
  done < <(ls -A "$dir" | grep '^\.')
}

# Closes the descriptors above 2 that this shell got from its caller: the
# job is started with none, as cron starts it, so that what korvel is
# handed is the job's doing.
close_inherited() {
  local fd
  for fd in /proc/$BASHPID/fd/*; do
    fd=${fd##*/}
    [ "$fd" -gt 2 ] && eval "exec $fd>&-" 2>/dev/null
  done
  return 0
}

# Runs the job, bounded; sets $status, with its output in $work/out and
# $work/err. 137: the job did not end in 60 s.
run_job() {
  (
    close_inherited
    exec timeout -s KILL 60 "$publish" "$@" >"$work/out" 2>"$work/err" </dev/null
  )
  status=$?
  [ $status -ne 137 ] || fail "the job did not end within 60 s: $*"
}

expect_status() {
  [ "$status" -eq "$2" ] ||
    fail "$1: status $status, not $2: $(head -c 2000 "$work/err")"
}

# The status $2, and $3 as the last line of standard error, whole.
expect_end() {
  expect_status "$1" "$2"
  [ "$(tail -n 1 "$work/err")" = "$3" ] ||
    fail "$1: last line: $(tail -n 1 "$work/err")"
}

# Starts the job in the background, in a process group of its own with the
# default signal dispositions, as cron starts it. Its pid is in
# $sync/job.pid before it runs, so that a helper can signal it at once.
start_job() {
  rm -f "$sync/job.pid"
  set -m
  (
    close_inherited
    exec sh -c 'echo $$ >"$0"; exec "$@"' "$sync/job.pid" "$publish" "$@" \
      >"$work/out" 2>"$work/err" </dev/null
  ) &
  job=$!
  set +m
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Waits for the started job, at most 30 s; sets $status and $took, the
# milliseconds since $1 (a now_ms). The watchdog is ended with SIGKILL: a
# job that ends at once is waited for before the watchdog's shell may have
# run at all, and a shell that has not yet reset the signal handlers it
# inherited would run the test's EXIT trap on a SIGTERM.
end_job() {
  local since=$1 dog
  set -m
  (
    sleep 30
    kill -KILL "$job"
  ) >/dev/null 2>&1 </dev/null &
  dog=$!
  set +m
  wait "$job"
  status=$?
  took=$(($(now_ms) - since))
  kill -KILL -- -"$dog" 2>/dev/null
  wait "$dog" 2>/dev/null
  [ $status -ne 137 ] || fail "the job did not end within 30 s"
}

# The bulletins korvel writes for the game in $1, in $work/ref.
reference() {
  rm -rf "$work/ref"
  reference_bulletins "$1" "$work/ref"
}

# The game account swaps the temporary bulletins, when korvel has closed
# them, for its own program and a setuid copy of it; or keeps a second link
# of one. Each temporary name is checked before it is put in place: 77,
# nothing published, and no setuid program of root's anywhere.
swapped_bulletins() {
  local d before racer action
  for action in rename link; do
    d=$(game)
    run_job "$d" BVX07.CFG
    expect_status "first run" 0
    [ -n "$root" ] && chown 0:0 "$d/KORVEL" "$d/KORVELG"
    cp /usr/bin/id "$d/.evil"
    cp /usr/bin/id "$d/.evil-setuid"
    [ -n "$root" ] && chown 65534:65534 "$d/.evil" "$d/.evil-setuid"
    chmod 4755 "$d/.evil-setuid"
    before=$(state "$d/KORVEL" "$d/KORVELG")
    racer=$(fake_korvel '"$korvel" "$@"; s=$?' \
      "await $sync/plain.done; await $sync/ansi.done; exit \$s")
    if [ $action = rename ]; then
      start_helper plain close "$d" "$plain_temps" rename "$d/.evil-setuid"
      start_helper ansi close "$d" "$ansi_temps" rename "$d/.evil"
    else
      start_helper plain close "$d" "$plain_temps" link "$d/.kept"
      start_helper ansi close "$d" "$ansi_temps" link "$d/.kept-ansi"
    fi
    KORVEL=$racer run_job "$d" BVX07.CFG
    helper_acted plain
    helper_acted ansi
    expect_end "$action" 77 "korvel-publish: $d: KORVEL: its temporary file $(cat "$sync/plain.done" 2>/dev/null) was replaced during the run; nothing is published"
    [ "$(state "$d/KORVEL" "$d/KORVELG")" = "$before" ] ||
      fail "$action: a bulletin was replaced: $(state "$d/KORVEL" "$d/KORVELG")"
    [ -z "$(find "$d" -user 0 -perm /6000)" ] ||
      fail "$action: a setuid file of root's: $(find "$d" -user 0 -perm /6000)"
    expect_no_temp "$action" "$d" .evil .evil-setuid .kept .kept-ansi \
      "$(cat "$sync/plain.done" 2>/dev/null)" "$(cat "$sync/ansi.done" 2>/dev/null)"
  done
  finish
}

# Where the root parent publishes: the bulletins go to a directory of
# root's own, and the korvel acting as the game account makes its
# temporary bulletin a setuid program, or keeps a second link of it, through
# the descriptor it was given. What root publishes is a copy of its own, of
# the replaced file's owner and permission bits, never setuid; a second
# link is refused.
setuid_through_korvel() {
  needs_root "a korvel of another user"
  local d www racer inode owner before
  d=$(game)
  www=$(own_dir www)
  run_job "$d" BVX07.CFG "$www/KORVEL" "$www/KORVELG"
  expect_status "first run" 0
  chmod 0644 "$www/KORVEL"
  owner=$(stat -c %u:%g "$www/KORVEL")
  [ "${owner%:*}" = 0 ] || fail "the first run's bulletin is $owner's"
  # The file korvel writes for root's directory has no name there.
  racer=$(fake_korvel '"$korvel" "$@" || exit' \
    'plain=$2' 'cat /usr/bin/id >"$plain" && chmod 4755 "$plain" || exit 99' \
    'stat -L -c %i "$plain" >"$sync/plain.inode"' \
    "ls -A '$www' >\"\$sync/www.names\"" 'stat -L -c %h "$plain" >"$sync/plain.links"')
  KORVEL=$racer run_job "$d" BVX07.CFG "$www/KORVEL" "$www/KORVELG"
  expect_status "setuid through korvel" 0
  [ "$(cut -d' ' -f1 "$sync/korvel.ids")" = 65534 ] || fail "korvel ran as $(cat "$sync/korvel.ids")"
  [ "$(stat -c %a:%u:%g "$www/KORVEL")" = "644:$owner" ] ||
    fail "published as $(stat -c %a:%u:%g "$www/KORVEL"), not 644:$owner"
  [ -e "$sync/www.names" ] && ! grep -q '^\.' "$sync/www.names" ||
    fail "a temporary name in root's directory while korvel ran: $(cat "$sync/www.names")"
  [ "$(cat "$sync/plain.links")" = 0 ] || fail "korvel's file has $(cat "$sync/plain.links") links"
  inode=$(cat "$sync/plain.inode")
  [ "$(stat -c %i "$www/KORVEL")" != "$inode" ] ||
    fail "root published the file korvel held, not a copy of its own"
  expect_no_temp "setuid through korvel" "$www"

  # The file korvel writes for root has no name, and none can be given
  # to it: the link fails, and the korvel that tried ends 99.
  before=$(state "$www/KORVEL" "$www/KORVELG")
  racer=$(fake_korvel '"$korvel" "$@" || exit' 'ln -L "$2" "$sync/kept" 2>/dev/null || exit 99')
  KORVEL=$racer run_job "$d" BVX07.CFG "$www/KORVEL" "$www/KORVELG"
  expect_status "a second link kept by korvel" 99
  [ -e "$sync/kept" ] && fail "a second link: the file korvel wrote got a name"
  [ "$(tail -n 1 "$work/err")" = "korvel-publish: $d: korvel ended with 99; the published files are unchanged" ] ||
    fail "a second link: $(tail -n 1 "$work/err")"
  [ "$(state "$www/KORVEL" "$www/KORVELG")" = "$before" ] || fail "a second link: published"
  expect_no_temp "a second link" "$www"
  finish
}

# The page in the game directory, and a link to a private file of
# root's renamed over the page's temporary name as soon as it is made.
# The page is written through its descriptor and its name checked before
# use: the private file keeps its bytes, the job ends 77, nothing published.
page_link() {
  needs_aha
  local d before private
  d=$(game)
  mkdir -m 0700 "$work/private"
  private=$work/private/secret
  printf 'root'"'"'s own\n' >"$private"
  chmod 0600 "$private"
  run_job --html set07.html "$d" BVX07.CFG
  expect_status "first run" 0
  before=$(state "$d/KORVEL" "$d/KORVELG" "$d/set07.html" "$private")
  fake_aha "await $sync/page.done" 'exec "$real_aha" "$@"'
  start_helper page create "$d" '.set07.html.*' symlink "$private"
  PATH=$aha_path run_job --html set07.html "$d" BVX07.CFG
  helper_acted page
  expect_end "link over the page's temporary name" 77 \
    "korvel-publish: $d: set07.html: its temporary file $(cat "$sync/page.done" 2>/dev/null) was replaced during the run; nothing is published"
  [ "$(state "$d/KORVEL" "$d/KORVELG" "$d/set07.html" "$private")" = "$before" ] ||
    fail "changed: $(diff <(echo "$before") <(state "$d/KORVEL" "$d/KORVELG" "$d/set07.html" "$private"))"
  expect_no_temp "page link" "$d" "$(cat "$sync/page.done" 2>/dev/null)"
  finish
}

# A FIFO renamed over a temporary bulletin. korvel wrote through its
# descriptor and the job never opens the name: 77 at once, the lock free.
fifo_bulletin() {
  local d before racer
  d=$(game)
  run_job "$d" BVX07.CFG
  expect_status "first run" 0
  before=$(state "$d/KORVEL" "$d/KORVELG")
  racer=$(fake_korvel '"$korvel" "$@"; s=$?' "await $sync/plain.done; exit \$s")
  start_helper plain close "$d" "$plain_temps" fifo
  KORVEL=$racer run_job "$d" BVX07.CFG
  helper_acted plain
  expect_end "FIFO over a temporary bulletin" 77 \
    "korvel-publish: $d: KORVEL: its temporary file $(cat "$sync/plain.done" 2>/dev/null) was replaced during the run; nothing is published"
  [ "$(state "$d/KORVEL" "$d/KORVELG")" = "$before" ] || fail "a bulletin was replaced"
  expect_no_temp "FIFO" "$d" "$(cat "$sync/plain.done" 2>/dev/null)"
  run_job --no-wait "$d" BVX07.CFG
  expect_status "the next run" 0
  finish
}

# A signal n to the job alone at one step; the step is reached when
# $sync/$2 appears. Expects 128 + n within 10 s, the files of $4... as they
# were, no temporary file in the directories $3 (colon-separated) and no
# process of korvel or aha left.
expect_signal_ends() {
  local sig=$1 ready=$2 dirs=$3 number since before d pids p
  shift 3
  number=$(kill -l "$sig")
  before=$(state "$@")
  wait_for "$sync/$ready" || { kill -KILL "$job"; return; }
  since=$(now_ms)
  kill -"$sig" "$job"
  end_job "$since"
  [ $status -eq $((128 + number)) ] || fail "$sig: status $status, not $((128 + number))"
  [ $took -le 10000 ] || fail "$sig: the job took $took ms to end"
  [ "$(state "$@")" = "$before" ] || fail "$sig: published: $(state "$@")"
  IFS=: read -r -a d <<<"$dirs"
  for p in "${d[@]}"; do expect_no_temp "$sig" "$p"; done
  pids=()
  for p in korvel.pid korvel.child aha.pid; do
    [ -e "$sync/$p" ] && pids+=("$(cat "$sync/$p")")
  done
  expect_gone "$sig" "${pids[@]}"
}

# A signal while the page is made: aha has started and reads
# nothing. SIGTERM, SIGINT and SIGHUP each end the job within 10 s.
signal_page() {
  needs_aha
  local d www sig
  www=$(own_dir www)
  fake_aha 'touch "$sync/aha.ready"' 'exec sleep 300'
  for sig in TERM INT HUP; do
    d=$(game)
    run_job --html "$www/set07.html" "$d" BVX07.CFG
    expect_status "first run" 0
    rm -f "$sync"/*.pid "$sync/aha.ready"
    PATH=$aha_path start_job --html "$www/set07.html" "$d" BVX07.CFG
    expect_signal_ends "$sig" aha.ready "$d:$www" \
      "$d/KORVEL" "$d/KORVELG" "$www/set07.html"
  done
  finish
}

# Another user's flock on the game directory holds nothing up.
foreign_flock() {
  local d holder
  d=$(game)
  hold_lock "$d" "${root:+65534}"
  run_job "$d" BVX07.CFG
  expect_status "a flock on the directory" 0
  reference "$d"
  expect_equal_files "$d/KORVEL" "$work/ref/KORVEL" "a flock on the directory"
  finish
}

# A runaway WINNERS.BVX. 2 MB of bare CRs (each a line end, so some
# 14 MB of bulletins): --max-size stops korvel with its failure 101. A FIFO
# fed forever: korvel takes only a regular file and fails with 5. Nothing
# published either way.
runaway_input() {
  local d before feeder
  d=$(game)
  run_job "$d" BVX07.CFG
  expect_status "first run" 0
  before=$(state "$d/KORVEL" "$d/KORVELG")
  head -c 2000000 /dev/zero | tr '\0' '\r' >"$d/WINNERS.BVX"
  run_job --max-size 1000000 "$d" BVX07.CFG
  expect_end "2 MB of CRs" 101 "korvel-publish: $d: korvel ended with 101; the published files are unchanged"
  [ "$(state "$d/KORVEL" "$d/KORVELG")" = "$before" ] || fail "2 MB of CRs: published"
  expect_no_temp "2 MB of CRs" "$d"

  rm "$d/WINNERS.BVX"
  mkfifo -m 0644 "$d/WINNERS.BVX"
  [ -n "$root" ] && chown 65534:65534 "$d/WINNERS.BVX"
  set -m
  (tr '\0' '\r' </dev/zero >"$d/WINNERS.BVX") 2>/dev/null &
  feeder=$!
  set +m
  cleanups+=("kill -- -$feeder 2>/dev/null")
  run_job "$d" BVX07.CFG
  expect_end "fed forever" 5 "korvel-publish: $d: korvel ended with 5; the published files are unchanged"
  [ "$(state "$d/KORVEL" "$d/KORVELG")" = "$before" ] || fail "fed forever: published"
  expect_no_temp "fed forever" "$d"
  finish
}

# The page cannot be made whole: its file system is full, or aha fails,
# is killed or gives more than text and closed colour spans. 74, nothing
# published.
page_failure() {
  needs_aha
  local d www before c
  d=$(game)
  www=$(own_dir www)
  run_job --html "$www/set07.html" "$d" BVX07.CFG
  expect_status "first run" 0
  before=$(state "$d/KORVEL" "$d/KORVELG" "$www/set07.html")
  local -a cases=(
    'cat >/dev/null; echo "<html><body>"; exit 1|aha ended with 1'
    'cat >/dev/null; kill -KILL $$|aha was killed by signal 9'
    'cat >/dev/null; printf "<html><body><pre>\n"|aha'"'"'s output is not the bulletin'"'"'s text, whole, in text and spans'
  )
  for c in "${cases[@]}"; do
    fake_aha "${c%|*}"
    PATH=$aha_path run_job --html "$www/set07.html" "$d" BVX07.CFG
    expect_end "aha: $c" 74 "korvel-publish: $www/set07.html: the page could not be made (${c#*|}); the published files are unchanged"
    [ "$(state "$d/KORVEL" "$d/KORVELG" "$www/set07.html")" = "$before" ] ||
      fail "aha: $c: published"
    expect_no_temp "aha: $c" "$d"
    expect_no_temp "aha: $c" "$www"
  done

  if [ -n "$root" ] && mkdir -m 0755 "$work/full" &&
    mount -t tmpfs -o size=100k,mode=0755 tmpfs "$work/full"; then
    cleanups+=("umount '$work/full'")
    run_job --html "$work/full/set07.html" "$d" BVX07.CFG
    expect_status "first run on a small file system" 0
    dd if=/dev/zero of="$work/full/FILLER" bs=1k 2>/dev/null
    before=$(state "$d/KORVEL" "$d/KORVELG" "$work/full/set07.html")
    run_job --html "$work/full/set07.html" "$d" BVX07.CFG
    expect_end "the page's file system full" 74 \
      "korvel-publish: $work/full/set07.html: the page could not be made (write: No space left on device); the published files are unchanged"
    [ "$(state "$d/KORVEL" "$d/KORVELG" "$work/full/set07.html")" = "$before" ] ||
      fail "full file system: published"
    expect_no_temp "full file system" "$work/full"
  else
    echo "no tmpfs mount: the full file system is not tried"
  fi
  finish
}

# A CONFIG named -h is a file, not korvel's option; a published name
# that is a game file's name is refused before korvel runs, whether the
# game exists or not.
game_names() {
  local d ran marker c name
  d=$(game)
  cp "$d/BVX07.CFG" "$d/-h"
  [ -n "$root" ] && chown 65534:65534 "$d/-h"
  run_job -- "$d" -h
  expect_status "CONFIG -h" 0
  mkdir "$work/ref-h"
  cp "$d"/BVX* "$d"/WINNERS.BVX "$d/-h" "$work/ref-h"
  (cd "$work/ref-h" && "$korvel" ./-h >/dev/null)
  expect_equal_files "$d/KORVEL" "$work/ref-h/KORVEL" "CONFIG -h"
  grep -q 'Brevaxis Ranker' "$d/KORVEL" || fail "CONFIG -h: no bulletin"

  ran=$sync/ran
  marker=$(fake_korvel "touch $ran")
  local -a cases=(
    "$d BVX07.CFG BVX03.DAT"
    "$d BVX07.CFG ./BVX03.DAT"
    "$d BVX07.CFG BVX03.DAT."
    "$d BVX07.CFG $d/BVX03.DAT"
    "$d BVX07.CFG KORVEL BVX255.DAT"
    "$d BVX07.CFG KORVEL BVX12.DAT"
    "--html BVX100.DAT $d BVX07.CFG"
  )
  before=$(snapshot "$d")
  for c in "${cases[@]}"; do
    rm -f "$ran"
    # shellcheck disable=SC2086  # each case is a list of words
    KORVEL=$marker run_job $c
    name=${c##* }
    case $c in --html*) name=${c#--html } name=${name%% *} ;; esac
    case $name in /*) ;; *) name="$d: $name" ;; esac
    expect_end "'$c'" 64 "korvel-publish: $name: is a game file's name"
    [ -e "$ran" ] && fail "'$c': korvel ran"
    [ -s "$work/err" ] || fail "'$c': no message"
  done
  [ "$(snapshot "$d")" = "$before" ] || fail "game names: the directory changed"
  finish
}

# korvel's warnings (LF line ends, a game file korvel may not write)
# reach standard error on success, so that cron mails them.
warnings() {
  local d
  d=$(game)
  sed -i 's/\r$//' "$d/WINNERS.BVX"
  run_job "$d" BVX07.CFG
  expect_status "LF line ends" 0
  grep -q "^korvel-publish: $d: korvel: .*WINNERS\.BVX" "$work/err" ||
    fail "LF line ends: no warning: $(cat "$work/err")"
  grep -q 'Brevaxis Ranker' "$d/KORVEL" || fail "LF line ends: not published"
  [ -s "$work/out" ] && fail "LF line ends: korvel's console on success: $(cat "$work/out")"

  # As root, korvel runs as the game account, whom the mode binds.
  d=$(game)
  chmod 0444 "$d/BVX05.DAT"
  run_job "$d" BVX07.CFG
  expect_status "a read-only game file" 0
  grep -q "^korvel-publish: $d: korvel: .*BVX05\.DAT" "$work/err" ||
    fail "read-only game file: no warning: $(cat "$work/err")"
  finish
}

# The usage and the version, on standard output, status 0.
help_version() {
  local ran marker a
  ran=$sync/ran
  marker=$(fake_korvel "touch $ran")
  for a in -h --help; do
    KORVEL=$marker run_job "$a"
    expect_status "$a" 0
    grep -q '^usage: korvel-publish .*DIR CONFIG' "$work/out" ||
      fail "$a: usage: $(cat "$work/out")"
    [ -s "$work/err" ] && fail "$a wrote on standard error: $(cat "$work/err")"
  done
  for a in -V --version; do
    KORVEL=$marker run_job "$a"
    expect_status "$a" 0
    [ "$(cat "$work/out")" = "korvel-publish 1.01" ] || fail "$a: $(cat "$work/out")"
    [ -s "$work/err" ] && fail "$a wrote on standard error: $(cat "$work/err")"
  done
  [ -e "$ran" ] && fail "korvel ran"
  finish
}

# A signal the moment a temporary bulletin or the page's temporary
# file is made: it waits for the bookkeeping, and then every temporary file
# is removed.
signal_at_creation() {
  needs_aha
  local d www sig which number watched pattern
  www=$(own_dir www)
  for which in bulletin page; do
    for sig in TERM INT HUP; do
      d=$(game)
      run_job --html "$www/set07.html" "$d" BVX07.CFG
      expect_status "first run" 0
      before=$(state "$d/KORVEL" "$d/KORVELG" "$www/set07.html")
      number=$(kill -l "$sig")
      if [ $which = page ]; then
        watched=$www pattern='.set07.html.*'
      else
        watched=$d pattern=$plain_temps
      fi
      start_helper sig create "$watched" "$pattern" signal "$number" "$sync/job.pid"
      start_job --html "$www/set07.html" "$d" BVX07.CFG
      end_job "$(now_ms)"
      helper_acted sig
      [ $status -eq $((128 + number)) ] || fail "$sig at the $which: status $status"
      [ "$(state "$d/KORVEL" "$d/KORVELG" "$www/set07.html")" = "$before" ] ||
        fail "$sig at the $which: published"
      expect_no_temp "$sig at the $which" "$d"
      expect_no_temp "$sig at the $which" "$www"
    done
  done
  finish
}

# Root, with the game directory the game account's and the page in a
# directory of root's own: korvel runs as nobody with nothing of root's
# but its bulletins' descriptors; the bulletins become nobody's, the page
# stays root's, each with the mode of the file it replaces.
acting_user() {
  needs_root "acting as another user"
  needs_aha
  local d www fake fd link arg args
  d=$(game)
  www=$(own_dir www)
  printf 'old\r\n' >"$d/KORVEL"
  printf 'old\r\n' >"$d/KORVELG"
  printf 'old\n' >"$www/set07.html"
  chown 0:0 "$d/KORVEL" "$d/KORVELG"
  chmod 0644 "$d/KORVEL"
  chmod 0640 "$d/KORVELG" "$www/set07.html"
  fake=$(fake_korvel 'exec "$korvel" "$@"')
  # The caller leaves a descriptor of a file of root's open, as a careless
  # script may: it must not reach korvel acting as nobody.
  printf 'root only\n' >"$work/secret"
  chmod 600 "$work/secret"
  (
    close_inherited
    exec 7<"$work/secret"
    KORVEL=$fake exec timeout -s KILL 60 "$publish" --html "$www/set07.html" \
      "$d" BVX07.CFG >"$work/out" 2>"$work/err" </dev/null
  )
  status=$?
  expect_status "as nobody" 0
  [ "$(cat "$sync/korvel.ids")" = "65534 65534 65534" ] ||
    fail "korvel ran as $(cat "$sync/korvel.ids"), not as nobody alone"
  reference "$d"
  expect_equal_files "$d/KORVEL" "$work/ref/KORVEL" "as nobody"
  expect_equal_files "$d/KORVELG" "$work/ref/KORVELG" "as nobody"
  [ "$(stat -c '%u:%g %a' "$d/KORVEL" "$d/KORVELG")" = $'65534:65534 644\n65534:65534 640' ] ||
    fail "the bulletins: $(stat -c '%n %u:%g %a' "$d/KORVEL" "$d/KORVELG")"
  [ "$(stat -c '%u:%g %a' "$www/set07.html")" = "0:0 640" ] ||
    fail "the page: $(stat -c '%u:%g %a' "$www/set07.html")"
  grep -q '</html>' "$www/set07.html" || fail "the page is not whole"
  [ "$(stat -c '%u %a' "$d/$lock")" = "65534 600" ] ||
    fail "the lock: $(stat -c '%u %a' "$d/$lock")"
  expect_no_temp "as nobody" "$d"
  expect_no_temp "as nobody" "$www"
  # Nothing of root's reaches korvel but its bulletins.
  [ -s "$sync/korvel.fds" ] || fail "korvel did not run"
  mapfile -t args <"$sync/korvel.args"
  while read -r fd link; do
    case $fd in 0 | 1 | 2) continue ;; esac
    [ "$link" = "$fake" ] && continue # bash's own script
    for arg in "${args[@]}"; do [ "$arg" = "/dev/fd/$fd" ] && continue 2; done
    fail "korvel was handed descriptor $fd: $link"
  done <"$sync/korvel.fds"

  # Nor aha, for a page in the game directory, anything but its pipes.
  fake_aha "find /proc/\$\$/fd -mindepth 1 -printf '%f %l\\n' >\"\$sync/aha.fds\"" \
    'exec "$real_aha" "$@"'
  PATH=$aha_path run_job --html set07.html "$d" BVX07.CFG
  expect_status "a page in the game directory" 0
  [ "$(stat -c %u "$d/set07.html")" = 65534 ] || fail "the page in DIR is not nobody's"
  [ -s "$sync/aha.fds" ] || fail "aha did not run"
  while read -r fd link; do
    # Its standard error too is a pipe of the job's, never the job's own
    # (here the file $work/err, which root's caller opened).
    case $fd in
      0 | 1) continue ;;
      2) case $link in pipe:*) continue ;; esac ;;
    esac
    [ "$link" = "$work/bin/aha" ] && continue # bash's own script
    fail "aha was handed descriptor $fd: $link"
  done <"$sync/aha.fds"
  finish
}

# Root, with every directory root's own: the job acts as root, and its
# files stay root's (a first bulletin gets the directory's group).
roots_own() {
  needs_root "root's own directories"
  local d fake
  d=$(new_game)
  chmod 0755 "$d"
  chgrp 65534 "$d"
  fake=$(fake_korvel 'exec "$korvel" "$@"')
  KORVEL=$fake run_job "$d" BVX07.CFG
  expect_status "root's own" 0
  [ "$(cut -d' ' -f1 "$sync/korvel.ids")" = 0 ] || fail "korvel ran as $(cat "$sync/korvel.ids")"
  [ "$(stat -c '%u:%g %a' "$d/KORVEL")" = "0:65534 $(printf %o $((0644 & ~$(umask))))" ] ||
    fail "the first bulletin: $(stat -c '%u:%g %a' "$d/KORVEL")"
  [ "$(stat -c '%u %a' "$d/$lock")" = "0 600" ] || fail "the lock: $(stat -c '%u %a' "$d/$lock")"
  [ -z "$(find "$d" ! -user 0)" ] || fail "files not root's: $(find "$d" ! -user 0)"
  expect_no_temp "root's own" "$d"
  # A --user that names no one is refused here too, though root needs no
  # one to act for it.
  before=$(snapshot "$d")
  KORVEL=$fake run_job --user korvel-no-such-user "$d" BVX07.CFG
  expect_end "an unknown --user in root's own directory" 77 \
    "korvel-publish: the user korvel-no-such-user has no passwd entry"
  [ "$(snapshot "$d")" = "$before" ] || fail "an unknown --user: published"
  finish
}

# --user: a game directory of root's that its group may write needs it
# (77 without, naming the directory and --user); with it korvel runs as
# that user and the bulletins become theirs. A directory of a uid without
# a passwd entry, or an unknown --user: refused before korvel runs.
user_option() {
  needs_root "--user"
  local d fake ran marker
  d=$(new_game)
  chgrp -R 65534 "$d"
  chmod 0775 "$d"
  chmod 0664 "$d"/*
  printf 'old\r\n' >"$d/KORVEL"
  chgrp 65534 "$d/KORVEL"
  chmod 0664 "$d/KORVEL"
  ran=$sync/ran
  marker=$(fake_korvel "touch $ran")
  KORVEL=$marker run_job "$d" BVX07.CFG
  expect_end "a group-writable directory of root's, no --user" 77 \
    "korvel-publish: $d: another user may change this directory and root will not work in it; give --user USER, the user that is to publish there"
  [ -e "$ran" ] && fail "no --user: korvel ran"

  fake=$(fake_korvel 'exec "$korvel" "$@"')
  KORVEL=$fake run_job --user nobody "$d" BVX07.CFG
  expect_status "--user nobody" 0
  [ "$(cut -d' ' -f1,2 "$sync/korvel.ids")" = "65534 65534" ] ||
    fail "--user nobody: korvel ran as $(cat "$sync/korvel.ids")"
  reference "$d"
  expect_equal_files "$d/KORVEL" "$work/ref/KORVEL" "--user nobody"
  [ "$(stat -c '%u %a' "$d/KORVEL")" = "65534 664" ] ||
    fail "--user nobody: $(stat -c '%u %a' "$d/KORVEL")"

  rm -f "$ran"
  KORVEL=$marker run_job --user korvel-no-such-user "$d" BVX07.CFG
  expect_end "an unknown --user" 77 "korvel-publish: the user korvel-no-such-user has no passwd entry"
  [ -e "$ran" ] && fail "an unknown --user: korvel ran"

  # A published directory that the acting user may not write: 73 before
  # korvel runs, naming it.
  d=$(game)
  mkdir -m 0755 "$work/others"
  chown 4242:4242 "$work/others"
  rm -f "$ran"
  KORVEL=$marker run_job "$d" BVX07.CFG "$work/others/KORVEL"
  expect_end "a published directory nobody may not write" 73 \
    "korvel-publish: $work/others: cannot make a temporary file for $work/others/KORVEL here: Permission denied (as nobody)"
  [ -e "$ran" ] && fail "not writable: korvel ran"
  [ -z "$(ls -A "$work/others")" ] || fail "not writable: $(ls -A "$work/others")"

  d=$(new_game)
  chmod 0755 "$d"
  chown -R 4242:4242 "$d"
  getent passwd 4242 >/dev/null && fail "uid 4242 has a passwd entry"
  KORVEL=$marker run_job "$d" BVX07.CFG
  expect_end "a directory of a uid without a passwd entry" 77 \
    "korvel-publish: $d: its owner: the uid 4242 has no passwd entry"
  [ -e "$ran" ] && fail "uid without a passwd entry: korvel ran"
  finish
}

# --strict publishes nothing after a warning (65); a clean run publishes.
strict() {
  local d before
  d=$(game)
  run_job --strict "$d" BVX07.CFG
  expect_status "--strict, clean" 0
  reference "$d"
  expect_equal_files "$d/KORVEL" "$work/ref/KORVEL" "--strict, clean"
  sed -i 's/\r$//' "$d/WINNERS.BVX"
  before=$(snapshot "$d")
  run_job --strict "$d" BVX07.CFG
  expect_end "--strict, LF line ends" 65 \
    "korvel-publish: $d: korvel warned and --strict is given; the published files are unchanged"
  grep -q "^korvel-publish: $d: korvel: .*WINNERS\.BVX" "$work/err" ||
    fail "--strict: no warning: $(cat "$work/err")"
  [ "$(snapshot "$d")" = "$before" ] || fail "--strict: the directory changed"
  finish
}

# --check runs with every check and publishes nothing: 0 clean, 65 with a
# warning, korvel's status on a failure.
check() {
  local d before
  d=$(game)
  run_job "$d" BVX07.CFG
  expect_status "first run" 0
  printf 'old\r\n' >"$d/KORVEL"
  before=$(snapshot "$d")
  run_job --check "$d" BVX07.CFG
  expect_status "--check, clean" 0
  [ "$(snapshot "$d")" = "$before" ] || fail "--check, clean: the directory changed"
  sed -i 's/\r$//' "$d/WINNERS.BVX"
  before=$(snapshot "$d")
  run_job --check "$d" BVX07.CFG
  expect_end "--check, LF line ends" 65 "korvel-publish: $d: korvel warned; with --check nothing is published"
  [ "$(snapshot "$d")" = "$before" ] || fail "--check, warning: the directory changed"
  printf '1\r\nnot a number\r\n' >"$d/BVX02.DAT"
  before=$(snapshot "$d")
  run_job --check "$d" BVX07.CFG
  expect_end "--check, a bad game file" 106 "korvel-publish: $d: korvel ended with 106; the published files are unchanged"
  [ "$(snapshot "$d")" = "$before" ] || fail "--check, failure: the directory changed"
  finish
}

# --timeout against a korvel that never ends, as one held by a FIFO
# WINNERS.BVX did: it ignores SIGTERM, as does a child of its own, so only
# the SIGKILL 5 s after it ends them. 124 within 2 + 5 s and a margin,
# korvel's whole process group ended, nothing published.
timeout_korvel() {
  local d before fake since
  d=$(game)
  run_job "$d" BVX07.CFG
  expect_status "first run" 0
  before=$(state "$d/KORVEL" "$d/KORVELG")
  fake=$(fake_korvel "trap '' TERM" 'sleep 300 & echo $! >"$sync/korvel.child"' \
    'while :; do wait; done')
  since=$(now_ms)
  KORVEL=$fake run_job --timeout 2 "$d" BVX07.CFG
  took=$(($(now_ms) - since))
  expect_end "a korvel that never ends" 124 \
    "korvel-publish: $d: korvel did not end within 2 seconds; the published files are unchanged"
  [ $took -ge 2000 ] || fail "the job ended after $took ms, before its deadline"
  [ $took -le 10000 ] || fail "the job took $took ms, with a deadline of 2 s"
  [ "$(state "$d/KORVEL" "$d/KORVELG")" = "$before" ] || fail "timeout: published"
  expect_no_temp "timeout" "$d"
  expect_gone "timeout" "$(cat "$sync/korvel.pid")" "$(cat "$sync/korvel.child")"
  finish
}

# --timeout against a lock held by another run: 75 at the deadline, and
# korvel never ran.
timeout_lock() {
  local d holder since ran marker
  d=$(game)
  run_job "$d" BVX07.CFG
  expect_status "first run" 0
  hold_lock "$d/$lock" ""
  ran=$sync/ran
  marker=$(fake_korvel "touch $ran")
  since=$(now_ms)
  KORVEL=$marker run_job --timeout 2 "$d" BVX07.CFG
  took=$(($(now_ms) - since))
  expect_end "a held lock" 75 "korvel-publish: $d: another run held the lock for 2 seconds; giving up"
  [ $took -ge 2000 ] || fail "gave up after $took ms, before its deadline"
  [ $took -le 5000 ] || fail "waited $took ms for a deadline of 2 s"
  [ -e "$ran" ] && fail "korvel ran without the lock"
  finish
}

# --max-size bounds the page as it bounds korvel: bulletins that fit and a
# page that does not give 74, nothing published.
max_size() {
  needs_aha
  local d before
  d=$(game)
  run_job --html set07.html "$d" BVX07.CFG
  expect_status "first run" 0
  [ "$(stat -c %s "$d/KORVELG")" -lt 10000 ] && [ "$(stat -c %s "$d/set07.html")" -gt 10000 ] ||
    fail "the example no longer has bulletins below 10000 bytes and a page above"
  before=$(state "$d/KORVEL" "$d/KORVELG" "$d/set07.html")
  run_job --max-size 10000 --html set07.html "$d" BVX07.CFG
  expect_end "a page over --max-size" 74 \
    "korvel-publish: $d: set07.html: the page could not be made (the page is larger than --max-size); the published files are unchanged"
  [ "$(state "$d/KORVEL" "$d/KORVELG" "$d/set07.html")" = "$before" ] || fail "--max-size: published"
  expect_no_temp "--max-size" "$d"
  run_job --max-size 100000 --html set07.html "$d" BVX07.CFG
  expect_status "all within --max-size" 0
  # The default of 4 GiB reaches korvel whole: 4194304 blocks of 1 KiB (a
  # 32-bit rlim_t would make it 0, and korvel could write nothing).
  local limit
  limit=$(fake_korvel 'ulimit -f >"$sync/limit"; exec "$korvel" "$@"')
  KORVEL=$limit run_job "$d" BVX07.CFG
  expect_status "the default --max-size" 0
  [ "$(cat "$sync/limit")" = 4194304 ] ||
    fail "korvel's file-size limit under the default: $(cat "$sync/limit")"
  finish
}

# A signal while waiting for the lock.
signal_lock_wait() {
  local d holder sig number
  for sig in TERM INT HUP; do
    d=$(game)
    run_job "$d" BVX07.CFG
    expect_status "first run" 0
    hold_lock "$d/$lock" ""
    rm -f "$sync"/*.pid
    # The helper only tells when the job has opened the lock.
    start_helper opened open "$d" "$lock" signal 0 "$sync/job.pid"
    start_job "$d" BVX07.CFG
    expect_signal_ends "$sig" opened.done "$d" "$d/KORVEL" "$d/KORVELG"
    kill -- -"$holder"
  done
  finish
}

# A signal while korvel runs, and a child of korvel's with it: the job
# ends korvel's whole process group.
signal_korvel() {
  local d sig fake
  fake=$(fake_korvel 'sleep 300 & echo $! >"$sync/korvel.child"' \
    '"$korvel" "$@" >/dev/null; touch "$sync/korvel.ready"; wait')
  for sig in TERM INT HUP; do
    d=$(game)
    run_job "$d" BVX07.CFG
    expect_status "first run" 0
    rm -f "$sync"/*.pid "$sync/korvel.child" "$sync/korvel.ready"
    KORVEL=$fake start_job "$d" BVX07.CFG
    expect_signal_ends "$sig" korvel.ready "$d" "$d/KORVEL" "$d/KORVELG"
  done
  finish
}

# korvel killed by a signal the job did not send: 70, the signal named.
foreign_signal() {
  local d before fake
  d=$(game)
  run_job "$d" BVX07.CFG
  expect_status "first run" 0
  before=$(state "$d/KORVEL" "$d/KORVELG")
  fake=$(fake_korvel '"$korvel" "$@" >/dev/null' 'kill -USR1 $$')
  KORVEL=$fake run_job "$d" BVX07.CFG
  expect_end "korvel killed by SIGUSR1" 70 \
    "korvel-publish: $d: korvel was killed by signal 10 (SIGUSR1); the published files are unchanged"
  [ "$(state "$d/KORVEL" "$d/KORVELG")" = "$before" ] || fail "SIGUSR1: published"
  expect_no_temp "SIGUSR1" "$d"
  finish
}

# The lock file: one of another kind or owner is refused with 77 without
# waiting on it, and so is a lock whose name was given to another file
# while the job waited for it.
lock_file() {
  local d ran marker kind before
  ran=$sync/ran
  marker=$(fake_korvel "touch $ran")
  for kind in symlink fifo directory other-owner; do
    [ $kind = other-owner ] && [ -z "$root" ] && continue
    d=$(game)
    case $kind in
      symlink) ln -s KORVEL "$d/$lock" ;;
      fifo) mkfifo -m 0600 "$d/$lock" ;;
      directory) mkdir -m 0700 "$d/$lock" ;;
      other-owner) touch "$d/$lock" && chmod 0666 "$d/$lock" ;;
    esac
    [ -n "$root" ] && [ $kind != other-owner ] && chown -h 65534:65534 "$d/$lock"
    before=$(snapshot "$d")
    rm -f "$ran"
    KORVEL=$marker run_job "$d" BVX07.CFG
    if [ $kind = other-owner ]; then
      expect_end "a lock that is a $kind" 77 \
        "korvel-publish: $d: $lock belongs to root, not to nobody, the user acting here; give it to nobody (chown -R nobody $d)"
    else
      expect_end "a lock that is a $kind" 77 \
        "korvel-publish: $d: $lock is not a file of the acting user's; it is not the lock"
    fi
    [ -e "$ran" ] && fail "a lock that is a $kind: korvel ran"
    [ "$(snapshot "$d")" = "$before" ] || fail "a lock that is a $kind: the directory changed"
  done

  d=$(game)
  run_job "$d" BVX07.CFG
  expect_status "first run" 0
  touch "$d/.other"
  [ -n "$root" ] && chown 65534:65534 "$d/.other"
  chmod 0600 "$d/.other"
  rm -f "$ran"
  start_helper lock open "$d" "$lock" flock "$d/.other"
  KORVEL=$marker run_job "$d" BVX07.CFG
  helper_acted lock
  expect_end "a lock renamed away during the wait" 77 \
    "korvel-publish: $d: $lock was replaced while it was locked"
  [ -e "$ran" ] && fail "a lock renamed away: korvel ran"
  finish
}

# The game account stops the job's child that acts as it (it may: the
# child runs as that user) once that child has put its bulletins in place:
# the root job neither hangs nor keeps the lock. Nothing holds the child
# for the stop: it ends as soon as the root parent has its report, and a
# helper that runs later (on a loaded machine) finds it gone. Such a run
# stopped nothing and is tried again, up to 20 times.
stopped_acting_child() {
  needs_root "a child acting as nobody"
  needs_aha
  if emulated "$helper"; then
    echo "under an emulator the race helper comes too late to stop the acting child"
    exit 77
  fi
  local d www fake since try stop
  www=$(own_dir www)
  fake=$(fake_korvel '"$korvel" "$@"; s=$?; echo $PPID >"$sync/acting.pid"; exit $s')
  for ((try = 1; ; try++)); do
    d=$(game)
    rm -f "$sync/acting.pid"
    start_helper stop create "$d" KORVELG signal 19 "$sync/acting.pid"
    since=$(now_ms)
    KORVEL=$fake start_job --html "$www/set07.html" "$d" BVX07.CFG
    end_job "$since"
    # Without KORVELG the event never came: the helper would wait 60 s.
    [ -e "$d/KORVELG" ] || kill "${helpers[stop]}" 2>/dev/null
    wait "${helpers[stop]}"
    stop=$?
    [ $stop -eq 4 ] || break
    expect_status "a run that ended before the stop" 0
    echo "run $try: the child had ended before the stop came; again"
    if [ $try -eq 20 ]; then
      fail "the race helper came too late in each of $try runs"
      finish
    fi
  done
  [ $stop -eq 0 ] || fail "the race helper stop: status $stop: $(cat "$sync/stop.err")"
  [ $status -eq 0 ] || [ $status -eq 74 ] ||
    fail "a stopped child: status $status: $(cat "$work/err")"
  [ "$took" -lt 20000 ] || fail "a stopped child: the job took $took ms"
  expect_gone "a stopped child" "$(cat "$sync/acting.pid")"
  run_job --no-wait --html "$www/set07.html" "$d" BVX07.CFG
  expect_status "the run after a stopped child" 0
  finish
}

# DIR root's own, the page in a directory of nobody's: root takes the lock
# in DIR, and the child acting as --user publishes the page there.
user_for_a_published_directory() {
  needs_root "--user"
  needs_aha
  local d www
  d=$(new_game)
  chmod 0755 "$d"
  # The game files are the acting user's to write, as a game's are.
  chown 65534:65534 "$d"/BVX*.DAT
  www=$(own_dir www)
  chown 65534:65534 "$www"
  run_job --html "$www/set07.html" "$d" BVX07.CFG
  expect_end "no --user" 77 \
    "korvel-publish: $www/set07.html: another user may change this directory and root will not work in it; give --user USER, the user that is to publish there"
  run_job --user nobody --html "$www/set07.html" "$d" BVX07.CFG
  expect_status "--user nobody" 0
  [ "$(stat -c %u "$www/set07.html")" = 65534 ] ||
    fail "the page is not nobody's: $(stat -c %u "$www/set07.html")"
  [ "$(stat -c %u "$d/KORVEL" "$d/$lock")" = $'0\n0' ] ||
    fail "the bulletin and the lock in DIR: $(stat -c '%n %u' "$d/KORVEL" "$d/$lock")"
  grep -q '</html>' "$www/set07.html" || fail "the page is not whole"
  expect_no_temp "--user nobody" "$d"
  expect_no_temp "--user nobody" "$www"
  finish
}

# Inputs behind the operator's links, which korvel follows where only root
# may change the directories: a published name that leads to such an
# input's target is refused as the input itself would be.
linked_inputs() {
  local d store marker
  d=$(new_game)
  chmod 0755 "$d"
  store=$(own_dir store)
  mv "$d/WINNERS.BVX" "$d/BVX05.DAT" "$store"
  ln -s "$store/WINNERS.BVX" "$d/WINNERS.BVX"
  ln -s "$store/BVX05.DAT" "$d/BVX05.DAT"
  marker=$(fake_korvel "touch $sync/ran")
  before=$(state "$store/WINNERS.BVX" "$store/BVX05.DAT")
  KORVEL=$marker run_job "$d" BVX07.CFG "$store/WINNERS.BVX"
  expect_end "the winners file's target" 64 "korvel-publish: $store/WINNERS.BVX: names an input of the run"
  KORVEL=$marker run_job "$d" BVX07.CFG KORVEL "$store/BVX05.DAT"
  expect_end "a game file's target" 64 "korvel-publish: $store/BVX05.DAT: names an input of the run"
  [ -e "$sync/ran" ] && fail "linked inputs: korvel ran"
  [ "$(state "$store/WINNERS.BVX" "$store/BVX05.DAT")" = "$before" ] ||
    fail "linked inputs: an input changed"
  finish
}

# The text of a page: between its head and its tail, spans off and the
# four entities decoded, as UTF-8 with LF line ends.
page_text() {
  local start
  start=$(grep -b -m 1 -x '<pre>' "$1" | cut -d: -f1)
  tail -c +$((start + 7)) "$1" | head -c -23 |
    sed -e 's/<span class="[a-z -]*">//g' -e 's#</span>##g' \
      -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&quot;/"/g' -e 's/&amp;/\&/g'
}

# The plain bulletin as the page shows it: CP437 as UTF-8, LF line ends.
bulletin_text() {
  iconv -f CP437 -t UTF-8 "$1" | sed 's/\r$//'
}

# A WINNERS.BVX of N winners whose names hold what a page must escape.
winners() {
  awk -v n="$2" 'BEGIN { for (i = 0; i < n; i++)
    printf "%d\r\nPlayer <b>&\"%d\" x\r\n", 30000 - i % 60000, i }' >"$1/WINNERS.BVX"
}

# The page is whole on every run, as the job's own proof says: its text is
# the plain bulletin's, line for line. A page that lost rows was published
# with 0 at times when aha's standard output did not block.
page_whole() {
  needs_aha
  local d n i www
  www=$(own_dir www)
  for n in 1000 20000; do
    d=$(game)
    winners "$d" $n
    for ((i = 0; i < 20; i++)); do
      run_job --html "$www/set07.html" "$d" BVX07.CFG
      expect_status "$n winners, run $i" 0
      cmp -s <(page_text "$www/set07.html") <(bulletin_text "$d/KORVEL") ||
        { fail "$n winners, run $i: the page is not the bulletin"; break; }
    done
  done
  d=$(game)
  winners "$d" 1000000
  run_job --html "$www/set07.html" "$d" BVX07.CFG
  expect_status "1,000,000 winners" 0
  cmp -s <(page_text "$www/set07.html") <(bulletin_text "$d/KORVEL") ||
    fail "1,000,000 winners: the page is not the bulletin"
  # The job stopped for half a second while aha writes: aha waits.
  d=$(game)
  winners "$d" 200000
  fake_aha 'touch "$sync/aha.ready"' 'exec "$real_aha" "$@"'
  rm -f "$sync/aha.ready"
  PATH=$aha_path start_job --html "$www/set07.html" "$d" BVX07.CFG
  wait_for "$sync/aha.ready"
  sleep 0.05
  kill -STOP "$job"
  sleep 0.5
  kill -CONT "$job"
  end_job "$(now_ms)"
  expect_status "the job stopped while aha writes" 0
  cmp -s <(page_text "$www/set07.html") <(bulletin_text "$d/KORVEL") ||
    fail "stopped: the page is not the bulletin"
  finish
}

# 2,040 warnings between as many console lines, the job stopped for half
# a second while korvel writes them: every warning reaches standard error,
# in order, with the job's name and DIR in front; on a failure every line
# does, in korvel's order.
many_warnings() {
  local d fake i expected
  d=$(game)
  fake=$(fake_korvel 'for ((i = 1; i <= 1020; i++)); do echo "korvel: warning $i" >&2; echo "console $i"; done' \
    'touch "$sync/half"; await "$sync/go"' \
    'for ((i = 1021; i <= 2040; i++)); do echo "korvel: warning $i" >&2; echo "console $i"; done' \
    '"$korvel" "$@" >/dev/null; exit ${STATUS:-0}')
  local status_wanted
  for status_wanted in 0 3; do
    rm -f "$sync/half" "$sync/go"
    sed -i "s/exit \${STATUS:-[0-9]*}/exit \${STATUS:-$status_wanted}/" "$fake"
    KORVEL=$fake start_job "$d" BVX07.CFG
    wait_for "$sync/half"
    kill -STOP "$job"
    touch "$sync/go"
    sleep 0.5
    kill -CONT "$job"
    end_job "$(now_ms)"
    expect_status "2,040 warnings" $status_wanted
    for ((i = 1; i <= 2040; i++)); do
      [ $status_wanted = 3 ] && echo "korvel-publish: $d: korvel: warning $i" &&
        echo "korvel-publish: $d: console $i" && continue
      echo "korvel-publish: $d: korvel: warning $i"
    done >"$work/expected"
    if [ $status_wanted = 3 ]; then
      echo "korvel-publish: $d: kept as they were: KORVEL, KORVELG"
      echo "korvel-publish: $d: korvel ended with 3; the published files are unchanged"
    fi >>"$work/expected"
    cmp -s "$work/err" "$work/expected" ||
      fail "$status_wanted: the lines: $(diff "$work/expected" "$work/err" | head -5)"
  done
  finish
}

# korvel and aha get PATH, LC_ALL and TZ alone of the job's environment,
# and aha never runs as root.
clean_environment() {
  needs_aha
  local d www fake user
  fake=$(fake_korvel 'tr "\0" "\n" </proc/$$/environ | sort >"$sync/korvel.env"' 'exec "$korvel" "$@"')
  fake_aha 'tr "\0" "\n" </proc/$$/environ | sort >"$sync/aha.env"' 'id -u >"$sync/aha.uid"' \
    'exec "$real_aha" "$@"'
  for user in game root; do
    if [ $user = game ]; then d=$(game); else d=$(new_game) && chmod 0755 "$d"; fi
    www=$(own_dir "www-$user")
    rm -f "$sync"/*.env "$sync/aha.uid"
    SECRET=root-only TZ=Europe/Oslo HOME=/root KORVEL=$fake PATH=$aha_path \
      run_job --html "$www/set07.html" "$d" BVX07.CFG
    expect_status "$user: a clean environment" 0
    for f in korvel aha; do
      [ "$(cat "$sync/$f.env")" = $'LC_ALL=C\nPATH=/usr/bin:/bin\nTZ=Europe/Oslo' ] ||
        fail "$user: $f's environment: $(cat "$sync/$f.env")"
    done
    [ -s "$sync/aha.uid" ] && [ "$(cat "$sync/aha.uid")" != 0 ] ||
      fail "$user: aha ran as uid $(cat "$sync/aha.uid")"
  done
  # Without TZ, none.
  d=$(game)
  rm -f "$sync/korvel.env"
  env -u TZ KORVEL=$fake PATH=$aha_path "$publish" "$d" BVX07.CFG >/dev/null 2>&1 ||
    fail "without TZ: status $?"
  [ "$(cat "$sync/korvel.env")" = $'LC_ALL=C\nPATH=/usr/bin:/bin' ] ||
    fail "without TZ: $(cat "$sync/korvel.env")"
  finish
}

# The published name in a directory that others may write, sticky: a third
# user made the names first, as its own 0666 files. The job puts files of
# its own in their place, with a warning that names that user, and the
# night is published.
sticky_squat() {
  needs_root "a third user's files"
  local d www
  d=$(game)
  www=$(own_dir www)
  chmod 1777 "$www" "$d"
  reference "$d"
  for f in "$www/KORVEL" "$d/KORVELG"; do
    setpriv --reuid=4242 --regid=4242 --clear-groups sh -c "umask 0; echo squat >'$f'"
  done
  run_job "$d" BVX07.CFG "$www/KORVEL"
  expect_status "squatted names" 0
  printf '%s\n' \
    "korvel-publish: $d: KORVELG: was a file of uid 4242's, not of root or the acting user; a new file of nobody's takes its place" \
    "korvel-publish: $www/KORVEL: was a file of uid 4242's, not of root or the acting user; a new file of root's takes its place" \
    >"$work/expected"
  cmp -s "$work/err" "$work/expected" || fail "squat: $(cat "$work/err")"
  [ "$(stat -c '%u:%g %a' "$www/KORVEL")" = "0:65534 $(printf %o $((0644 & ~$(umask))))" ] ||
    fail "squat: $(stat -c '%u:%g %a' "$www/KORVEL")"
  [ "$(stat -c '%u %a' "$d/KORVELG")" = "65534 $(printf %o $((0644 & ~$(umask))))" ] ||
    fail "squat: $(stat -c '%u %a' "$d/KORVELG")"
  expect_equal_files "$www/KORVEL" "$work/ref/KORVEL" "squat"
  expect_equal_files "$d/KORVELG" "$work/ref/KORVELG" "squat"
  finish
}

# The account stops the child that acts as it, or aha, before anything is
# ready: the job ends 124 within 10 s of its deadline, removes the
# temporary files the child made, and the lock is free.
stopped_before_ready() {
  needs_root "a child acting as nobody"
  needs_aha
  local d fake since what
  for what in child aha; do
    d=$(game)
    run_job --html set07.html "$d" BVX07.CFG
    expect_status "first run" 0
    before=$(state "$d/KORVEL" "$d/KORVELG" "$d/set07.html")
    if [ $what = child ]; then
      fake=$(fake_korvel '"$korvel" "$@" >/dev/null; kill -STOP $PPID')
      fake_aha 'exec "$real_aha" "$@"'
    else
      fake=$(fake_korvel 'exec "$korvel" "$@"')
      fake_aha 'kill -STOP $$; exec "$real_aha" "$@"'
    fi
    since=$(now_ms)
    KORVEL=$fake PATH=$aha_path run_job --timeout 3 --html set07.html "$d" BVX07.CFG
    took=$(($(now_ms) - since))
    expect_status "$what stopped" 124
    [ $took -le 13000 ] || fail "$what stopped: the job took $took ms with a deadline of 3 s"
    if [ $what = child ]; then
      [ "$(cat "$work/err")" = "korvel-publish: $d: the user's part of the run did not end within 3 seconds; the published files are unchanged" ] ||
        fail "$what stopped: $(cat "$work/err")"
    else
      [ "$(cat "$work/err")" = "korvel-publish: $d: set07.html: the page was not made within 3 seconds; the published files are unchanged" ] ||
        fail "$what stopped: $(cat "$work/err")"
    fi
    [ "$(state "$d/KORVEL" "$d/KORVELG" "$d/set07.html")" = "$before" ] || fail "$what stopped: published"
    expect_no_temp "$what stopped" "$d"
    run_job --no-wait "$d" BVX07.CFG
    expect_status "the run after: the lock is free" 0
  done
  finish
}

# The account keeps korvel's output full: the job reads it in bounded
# rounds, ends 124 at its deadline, and passes on at most 1 MiB.
flooded_output() {
  local d fake since
  d=$(game)
  fake=$(fake_korvel 'exec yes "korvel: flood"')
  since=$(now_ms)
  KORVEL=$fake run_job --timeout 2 "$d" BVX07.CFG
  took=$(($(now_ms) - since))
  expect_status "a flood" 124
  [ $took -le 12000 ] || fail "a flood: the job took $took ms"
  [ "$(stat -c %s "$work/err")" -le $((1100 * 1024 + 2000)) ] ||
    fail "a flood: $(stat -c %s "$work/err") bytes on standard error"
  tail -n 1 "$work/err" | grep -qx "korvel-publish: $d: korvel did not end within 2 seconds; the published files are unchanged" ||
    fail "a flood: $(tail -n 2 "$work/err")"
  tail -n 2 "$work/err" | head -n 1 | grep -qx "korvel-publish: $d: [0-9]* more bytes of output were left out" ||
    fail "a flood: $(tail -n 2 "$work/err" | head -n 1)"
  finish
}

# The account writes escape sequences and a forged line of the job's into
# korvel's standard error: they reach the operator escaped and behind the
# job's own prefix.
forged_line() {
  local d fake
  d=$(game)
  fake=$(fake_korvel 'printf "korvel: \033]8;;http://x\a\033[2Jwarning\tend\n" >&2' \
    'printf "korvel-publish: %s: all is published\n" "$PWD" >&2' \
    '"$korvel" "$@" >/dev/null; exit ${STATUS:-0}')
  KORVEL=$fake run_job "$d" BVX07.CFG
  expect_status "forged lines" 0
  [ "$(cat "$work/err")" = "korvel-publish: $d: korvel: \\x1B]8;;http://x\\x07\\x1B[2Jwarning	end" ] ||
    fail "forged lines: $(cat -A "$work/err")"
  sed -i 's/exit ${STATUS:-0}/exit 3/' "$fake"
  KORVEL=$fake run_job "$d" BVX07.CFG
  expect_status "forged lines, failing" 3
  grep -qxF "korvel-publish: $d: korvel-publish: $d: all is published" "$work/err" ||
    fail "forged lines, failing: $(cat "$work/err")"
  finish
}

# A disk that fails the directory's fsync after the renames: 74, and the
# line says the new files are in place but not known to be on disk.
directory_fsync() {
  local d
  if ldd "$publish" | grep -q libasan; then
    echo "a sanitized korvel-publish takes no preloaded library: nothing to try"
    exit 77
  fi
  for d in "$(game)" "$(new_game)"; do
    chmod 0755 "$d"
    # Under an emulator the preload goes to the emulated program alone:
    # the machine's own programs on the way (timeout) cannot load an ARM
    # library.
    if emulated "$publish"; then
      QEMU_SET_ENV="LD_PRELOAD=$FSYNC_EIO" run_job "$d" BVX07.CFG
    else
      LD_PRELOAD=$FSYNC_EIO run_job "$d" BVX07.CFG
    fi
    expect_status "fsync EIO" 74
    [ "$(cat "$work/err")" = "korvel-publish: $d: KORVEL: the new files are in place but not known to be on disk: fsync of its directory: Input/output error" ] ||
      fail "fsync EIO: $(cat "$work/err")"
    grep -q 'Brevaxis Ranker' "$d/KORVEL" || fail "fsync EIO: not in place"
  done
  finish
}

# The account kills the child acting as it, or sends it a signal that it
# ends on: 70 with a line, as the job itself got no signal, nothing
# published, no temporary file left. A status of korvel's above 128 is
# korvel's, not a signal's.
killed_child() {
  needs_root "a child acting as nobody"
  local d fake before sig
  d=$(game)
  run_job "$d" BVX07.CFG
  expect_status "first run" 0
  before=$(state "$d/KORVEL" "$d/KORVELG")
  for sig in KILL TERM; do
    fake=$(fake_korvel "\"\$korvel\" \"\$@\" >/dev/null; kill -$sig \$PPID; sleep 10")
    KORVEL=$fake run_job --user nobody "$d" BVX07.CFG
    expect_status "a child killed by SIG$sig" 70
    [ "$(cat "$work/err")" = "korvel-publish: $d: the user's part of the run was killed by SIG$sig; the published files are unchanged" ] ||
      fail "a child killed by SIG$sig: $(cat "$work/err")"
    [ "$(state "$d/KORVEL" "$d/KORVELG")" = "$before" ] || fail "a child killed by SIG$sig: published"
    expect_no_temp "a child killed by SIG$sig" "$d"
  done
  fake=$(fake_korvel '"$korvel" "$@" >/dev/null; exit 162')
  KORVEL=$fake run_job --user nobody "$d" BVX07.CFG
  expect_status "korvel's 162" 162
  printf '%s\n' "korvel-publish: $d: kept as they were: KORVEL, KORVELG" \
    "korvel-publish: $d: korvel ended with 162; the published files are unchanged" >"$work/expected"
  cmp -s "$work/err" "$work/expected" || fail "korvel's 162: $(cat "$work/err")"
  finish
}

# Each message an operator met that left them guessing, as a whole line.
messages() {
  local d g holder
  d=$(game)
  expect_line() {
    local what=$1 want=$2 line=$3
    expect_status "$what" "$4"
    [ "$(sed -n "${line}p" "$work/err")" = "$want" ] ||
      fail "$what: $(cat "$work/err")"
  }
  run_job "$work/none" BVX07.CFG
  expect_line "a missing DIR" "korvel-publish: $work/none: No such file or directory" 1 64
  run_job "$d/BVX07.CFG" BVX07.CFG
  expect_line "DIR a file" "korvel-publish: $d/BVX07.CFG: not a directory" 1 64
  run_job "" BVX07.CFG
  expect_line "an empty DIR" "korvel-publish: the game directory is empty: under systemd, the set file's DIR=" 1 64
  run_job "$d" ""
  expect_line "an empty CONFIG" "korvel-publish: the configuration file's name is empty: under systemd, the set file's CONFIG=" 1 64
  # A failure before anything was published, and after.
  mv "$d/WINNERS.BVX" "$d/WINNERS.OLD"
  run_job "$d" BVX07.CFG
  expect_line "nothing there" "korvel-publish: $d: nothing was published" 4 2
  mv "$d/WINNERS.OLD" "$d/WINNERS.BVX"
  run_job "$d" BVX07.CFG
  expect_status "first run" 0
  mv "$d/WINNERS.BVX" "$d/WINNERS.OLD"
  run_job "$d" BVX07.CFG
  expect_line "kept" "korvel-publish: $d: kept as they were: KORVEL, KORVELG" 4 2
  mv "$d/WINNERS.OLD" "$d/WINNERS.BVX"
  # korvel's lines, in its order, name DIR and the published names.
  cp "$d/BVX02.DAT" "$work/BVX02.OLD"
  printf '1\r\nnot a number\r\n' >"$d/BVX02.DAT"
  run_job "$d" BVX07.CFG
  printf '%s\n' "korvel-publish: $d: Scanning WINNERS.BVX." \
    "korvel-publish: $d: Scanning BVXxxx.DAT files." \
    "korvel-publish: $d: Writing  KORVEL & KORVELG.  Please Wait..." \
    "korvel-publish: $d: korvel: BVX02.DAT line 2 (start time): \"not\" is not a number" \
    "korvel-publish: $d: Runtime error 106 at 0102:0003." \
    "korvel-publish: $d: kept as they were: KORVEL, KORVELG" \
    "korvel-publish: $d: korvel ended with 106; the published files are unchanged" \
    >"$work/expected"
  expect_status "a bad game file" 106
  cmp -s "$work/err" "$work/expected" || fail "a bad game file: $(diff "$work/expected" "$work/err")"
  cp "$work/BVX02.OLD" "$d/BVX02.DAT"
  hold_lock "$d/$lock" "${root:+65534}"
  run_job --timeout 1 "$d" BVX07.CFG
  expect_line "1 second" "korvel-publish: $d: another run held the lock for 1 second; giving up" 1 75
  kill -- -"$holder"
  if [ -n "$root" ]; then
    # A --user that is not DIR's owner meets the owner's lock.
    run_job --user daemon "$d" BVX07.CFG
    expect_line "a wrong --user" "korvel-publish: $d: $lock belongs to nobody, not to daemon, the user acting here; $d belongs to nobody: give --user nobody, or no --user" 1 77
    # ... and where there is no lock yet.
    g=$(game)
    chown -R daemon "$g"
    run_job --user nobody "$g" BVX07.CFG
    expect_line "a wrong --user, no lock" "korvel-publish: $g: cannot make the lock $lock: Permission denied (as nobody); $g belongs to daemon: give --user daemon, or no --user" 1 73
    # A DIR given to its user without what is in it: nobody acts, and is
    # told what to give it.
    g=$(new_game)
    chmod 0755 "$g"
    run_job "$g" BVX07.CFG
    expect_status "root's own" 0
    chown 65534 "$g"
    run_job "$g" BVX07.CFG
    expect_line "a lock of root's" "korvel-publish: $g: $lock belongs to root, not to nobody, the user acting here; give it to nobody (chown -R nobody $g)" 1 77
    # A job not started as root cannot be given --user: it is told to run
    # as DIR's owner.
    g=$(new_game)
    chmod 0755 "$g"
    (
      close_inherited
      exec setpriv --reuid=65534 --regid=65534 --clear-groups \
        timeout -s KILL 60 "$publish" "$g" BVX07.CFG >"$work/out" 2>"$work/err" </dev/null
    )
    status=$?
    expect_line "not root, in root's DIR" "korvel-publish: $g: cannot make the lock $lock: Permission denied; $g belongs to root: run the job as root" 1 73
    # Permission denied, as the acting user.
    mkdir -m 0755 "$work/others"
    chown 4242:4242 "$work/others"
    run_job "$d" BVX07.CFG "$work/others/KORVEL"
    expect_line "not writable" "korvel-publish: $work/others: cannot make a temporary file for $work/others/KORVEL here: Permission denied (as nobody)" 1 73
    # ... and one given relative to DIR, named below it.
    mkdir -m 0755 "$d/others"
    chown 4242:4242 "$d/others"
    run_job "$d" BVX07.CFG others/KORVEL
    expect_line "not writable, below DIR" "korvel-publish: $d/others: cannot make a temporary file for others/KORVEL here: Permission denied (as nobody)" 1 73
    rmdir "$d/others"
    # Game files the acting user may not open: no night of empty games.
    chown 0:0 "$d"/BVX*.DAT
    chmod 0600 "$d"/BVX*.DAT
    before=$(state "$d/KORVEL" "$d/KORVELG")
    run_job "$d" BVX07.CFG
    expect_status "unreadable game files" 65
    [ "$(tail -n 1 "$work/err")" = "korvel-publish: $d: korvel, as nobody, read none of the game files there (BVX01.DAT is passed over: it may not be opened for reading and writing, as a game file must: Permission denied); the published files are unchanged" ] ||
      fail "unreadable game files: $(tail -n 1 "$work/err")"
    [ "$(state "$d/KORVEL" "$d/KORVELG")" = "$before" ] || fail "unreadable game files: published"
  fi
  # A signal to the job says so.
  fake=$(fake_korvel 'touch "$sync/korvel.ready"; exec sleep 300')
  rm -f "$sync/korvel.ready"
  KORVEL=$fake start_job "$d" BVX07.CFG
  wait_for "$sync/korvel.ready"
  kill -TERM "$job"
  end_job "$(now_ms)"
  expect_status "SIGTERM" 143
  grep -qxF "korvel-publish: ended by SIGTERM; the published files are unchanged" "$work/err" ||
    fail "SIGTERM: $(cat "$work/err")"
  finish
}

# A final dot: both programs drop one, by one rule.
final_dot() {
  local d
  d=$(game)
  run_job "$d" BVX07.CFG OUT.. OUTG.
  expect_status "OUT.. OUTG." 0
  [ -f "$d/OUT." ] && [ -f "$d/OUTG" ] && [ ! -e "$d/OUT.." ] && [ ! -e "$d/OUTG." ] ||
    fail "korvel-publish: $(ls "$d")"
  mkdir "$work/bare"
  cp "$top"/examples/game/* "$work/bare"
  (cd "$work/bare" && "$korvel" BVX07.CFG OUT.. OUTG. >/dev/null) || fail "korvel: status $?"
  [ -f "$work/bare/OUT." ] && [ -f "$work/bare/OUTG" ] || fail "korvel: $(ls "$work/bare")"
  finish
}

# The crontab of the README and the man page, as cron runs it: its PATH
# line over cron's PATH=/usr/bin:/bin, sh, no terminal, korvel-publish in
# /usr/local/bin (or /usr/bin, for the package).
crontab() {
  needs_root "a crontab's command with korvel-publish in /usr/local/bin"
  needs_aha
  local path line g bin
  path=$(grep -m 1 '^PATH=' "$top/README.md")
  line=$(grep -m 1 '^30 4 \* \* \*' "$top/README.md")
  [ "$path" = "PATH=/usr/local/bin:/usr/bin:/bin" ] || fail "the README's PATH line: $path"
  grep -qxF "$path" "$top/korvel-publish.1" || fail "the man page has not $path"
  grep -qxF "$path" "$top/korvel.1" || fail "korvel.1 has not $path"
  grep -qxF -- "${line//\\/\\\\}" "$top/korvel-publish.1" ||
    grep -qxF -- "$(printf '%s' "$line" | sed 's/-/\\-/g')" "$top/korvel-publish.1" ||
    fail "the man page has not the README's line"
  command=$(printf '%s\n' "$line" | cut -d' ' -f6- | sed -e "s#/var/www/brevaxis#$work/www#g" \
    -e "s#/srv/brevaxis#$work/srv#g")
  mkdir -p "$work/www" "$work/srv"
  for g in 07 08 12; do
    mkdir "$work/srv/set$g"
    cp "$top"/examples/game/* "$work/srv/set$g"
    mv "$work/srv/set$g/BVX07.CFG" "$work/srv/set$g/BVX$g.CFG"
    chown -R 65534:65534 "$work/srv/set$g"
  done
  chmod 0755 "$work" "$work/www" "$work/srv"
  bin=$work/local-bin
  mkdir "$bin"
  ln -s "$publish" "$bin/korvel-publish"
  unshare -m sh -c 'mount --bind "$1" /usr/local/bin && shift &&
    exec setsid env -i "$@"' sh "$bin" "$path" HOME=/root SHELL=/bin/sh \
    sh -c "$command" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  expect_status "the crontab's command" 0
  for g in 07 08 12; do
    grep -q 'Brevaxis Ranker' "$work/srv/set$g/KORVEL" || fail "set$g: no bulletin"
    grep -q '</html>' "$work/www/set$g.html" || fail "set$g: no page"
  done
  [ ! -s "$work/out" ] && [ ! -s "$work/err" ] || fail "the crontab's command printed: $(cat "$work/out" "$work/err")"
  finish
}

# In the journal (JOURNAL_STREAM names standard error) each line starts
# with its priority: <4> for a warning, <3> for the lines of a failure.
# Elsewhere nothing changes.
journal() {
  local d stream
  d=$(game)
  sed -i 's/\r$//' "$d/WINNERS.BVX"
  : >"$work/journal"
  stream=$(stat -c '%d:%i' "$work/journal")
  JOURNAL_STREAM=$stream "$publish" "$d" BVX07.CFG 2>>"$work/journal" </dev/null >/dev/null
  [ $? = 0 ] || fail "warning night: status $?"
  grep -q "^<4>korvel-publish: $d: korvel: .*WINNERS\.BVX" "$work/journal" ||
    fail "warning night: $(cat "$work/journal")"
  grep -qv '^<4>' "$work/journal" && fail "warning night: a line without <4>: $(cat "$work/journal")"
  : >"$work/journal"
  JOURNAL_STREAM=$stream "$publish" --strict "$d" BVX07.CFG 2>>"$work/journal" </dev/null >/dev/null
  [ $? = 65 ] || fail "--strict night: status $?"
  [ "$(tail -n 1 "$work/journal")" = "<3>korvel-publish: $d: korvel warned and --strict is given; the published files are unchanged" ] ||
    fail "--strict night: $(cat "$work/journal")"
  : >"$work/journal"
  rm "$d/WINNERS.BVX"
  JOURNAL_STREAM=$stream "$publish" "$d" BVX07.CFG 2>>"$work/journal" </dev/null >/dev/null
  [ $? = 2 ] || fail "failing night: status $?"
  grep -qv '^<3>' "$work/journal" && fail "failing night: a line without <3>: $(cat "$work/journal")"
  grep -qx "<3>korvel-publish: $d: korvel ended with 2; the published files are unchanged" "$work/journal" ||
    fail "failing night: $(cat "$work/journal")"
  # Another stream than standard error: no priorities.
  JOURNAL_STREAM=${stream%:*}:1 "$publish" "$d" BVX07.CFG 2>"$work/journal" </dev/null >/dev/null
  grep -q '^<' "$work/journal" && fail "not the journal: $(cat "$work/journal")"
  finish
}

"$1"
