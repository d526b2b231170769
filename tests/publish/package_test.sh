#!/bin/bash
# tests/publish/package_test.sh TOP KORVEL CPACK_CONFIG: makes the Debian
# package from the build's install, unpacks it into a temporary root and
# runs the example game through the unpacked korvel, and through the
# unpacked korvel-publish as the systemd service's command line runs it.
top=$1
korvel=$2
. "$top/tests/publish/common.sh"

if ! command -v dpkg-deb >/dev/null; then
  echo "dpkg-deb is missing: the package is not tested"
  exit 77
fi
cpack -G DEB --config "$3" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { fail "cpack: $(tail -n 5 "$work/cpack.log")"; finish; }
arch=$(package_arch "$3")
deb=$(ls "$work"/package/korvel_*_"$arch".deb 2>/dev/null)
[ "${deb##*/}" = "korvel_1.01_$arch.deb" ] || fail "package name: ${deb##*/}"
[ -f "$deb" ] || finish

dpkg-deb -f "$deb" Package Version Recommends Maintainer Section >"$work/control"
for field in 'Package: korvel' 'Version: 1.01' 'Recommends: aha' 'Section: utils'; do
  grep -qx "$field" "$work/control" || fail "control: no $field in $(cat "$work/control")"
done
# The account that runs aha for root is made with adduser.
dpkg-deb -f "$deb" Depends | grep -qw adduser || fail "adduser is not declared"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst | grep -q "adduser --system" ||
  fail "postinst makes no system account"

root=$work/root
dpkg-deb -x "$deb" "$root"
# Depends names the libraries the programs link and no other: the C
# library, and the C++ runtime only where it is not linked in (a sanitizer
# build).
depends=$(dpkg-deb -f "$deb" Depends)
# True when Depends names the package $1.
depends_on() { [[ ", $depends," == *", $1 "* || ", $depends," == *", $1,"* ]]; }
depends_on libc6 || fail "Depends names no libc6: $depends"
needed=$(readelf -d "$root/usr/bin/korvel" "$root/usr/bin/korvel-publish" | grep NEEDED)
for pair in libstdc++.so.6:libstdc++6 libgcc_s.so.1:libgcc-s1; do
  depends_on "${pair#*:}" && [[ $needed != *"[${pair%%:*}]"* ]] &&
    fail "Depends names ${pair#*:}, which is not linked: $depends"
done
for f in usr/bin/korvel usr/bin/korvel-publish; do
  [ -x "$root/$f" ] || fail "$f is missing or not executable"
  # Stripped, without the compilers' notes.
  readelf -S "$root/$f" | grep -q '\.debug_\|\.symtab\|\.comment' &&
    fail "$f carries debug information, symbols or notes"
done
for f in usr/share/man/man1/korvel.1.gz usr/share/man/man1/korvel-publish.1.gz \
  usr/share/doc/korvel/changelog.gz; do
  # gzip -n: no name, and a zero time, in the header.
  gzip -t "$root/$f" 2>/dev/null || fail "$f is not gzip data"
  [ "$(od -An -tx1 -j3 -N5 "$root/$f" | tr -d ' ')" = 0000000000 ] ||
    fail "$f carries a name or a time"
done
page=usr/share/man/man1/korvel.1.gz
[ "$(gzip -dc "$root/$page")" = "$(cat "$top/korvel.1")" ] || fail "$page is not korvel.1"
expect_equal_files "$root/usr/share/doc/korvel/README.md" "$top/README.md" "doc"
gzip -dc "$root/usr/share/doc/korvel/changelog.gz" | head -n 1 |
  grep -qx 'korvel (1.01) unstable; urgency=medium' ||
  fail "the changelog does not start with 1.01"
# The licence is in the copyright file alone, word for word.
[ -e "$root/usr/share/doc/korvel/LICENSE" ] && fail "LICENSE is installed"
# The stand-alone License paragraph, after a blank line, holds the text.
awk 'on; prev == "" && $0 == "License: Expat" { on = 1 } { prev = $0 }' \
  "$root/usr/share/doc/korvel/copyright" |
  sed -e 's/^ //' -e 's/^\.$//' >"$work/licence"
grep -q '^Permission is hereby granted' "$work/licence" ||
  fail "the copyright file holds no licence text"
sed -n '/^Permission is hereby granted/,$p' "$top/LICENSE" >"$work/LICENSE.text"
expect_equal_files "$work/licence" "$work/LICENSE.text" "the copyright file's licence"
for f in "$top"/examples/game/*; do
  expect_equal_files "$root/usr/share/doc/korvel/examples/game/${f##*/}" "$f" "example game"
done

# The unpacked korvel writes what the built one writes, and the unpacked
# korvel-publish finds the korvel beside it.
game=$work/game
mkdir "$game"
cp "$root"/usr/share/doc/korvel/examples/game/* "$game"
(cd "$game" && "$root/usr/bin/korvel" BVX07.CFG >/dev/null) || fail "unpacked korvel failed"
reference_bulletins "$top/examples/game" "$work/ref"
expect_equal_files "$game/KORVEL" "$work/ref/KORVEL" "unpacked korvel"
expect_equal_files "$game/KORVELG" "$work/ref/KORVELG" "unpacked korvel"

# The service's command line, as systemd runs it for game set 07: the
# shipped example of a set's file, its directories moved into the test's
# own, gives the environment. ${X} is one argument, $X is split at blanks
# and gives none when empty; a blank in DIR tests the first.
service=$root/usr/lib/systemd/system/korvel-publish@.service
exec_start=$(sed -n 's/^ExecStart=//p' "$service")
[ -n "$exec_start" ] || fail "no ExecStart in $service"
set=$work/'game set07'
mkdir -p "$set" "$work/www"
cp "$root"/usr/share/doc/korvel/examples/game/* "$set"
sed -e "s|^DIR=.*|DIR=$set|" -e "s|/var/www/brevaxis/|$work/www/|" \
  "$root/usr/share/doc/korvel/examples/set07.conf" >"$work/set07.conf"
grep -q '^OPTIONS=--html ' "$work/set07.conf" ||
  fail "the example set's file has no page: $(grep OPTIONS "$work/set07.conf")"
if ! command -v aha >/dev/null; then
  echo "aha is missing: the service's run makes no page"
  sed -i 's/^OPTIONS=.*/OPTIONS=/' "$work/set07.conf"
fi

# Runs the service's command line with the environment file $1, NAMES set
# to $2, and the unpacked korvel-publish in place of /usr/bin's.
run_service() {
  local -A env=()
  local key value word
  while IFS= read -r line; do
    [[ $line =~ ^([A-Z]+)=(.*)$ ]] || continue
    key=${BASH_REMATCH[1]} value=${BASH_REMATCH[2]}
    [[ $value =~ ^\"(.*)\"$ ]] && value=${BASH_REMATCH[1]}
    env[$key]=$value
  done <"$1"
  env[NAMES]=$2
  local -a args=()
  set -f
  for word in $exec_start; do
    if [[ $word =~ ^\$\{([A-Z]+)\}$ ]]; then
      args+=("${env[${BASH_REMATCH[1]}]-}")
    elif [[ $word =~ ^\$([A-Z]+)$ ]]; then
      args+=(${env[${BASH_REMATCH[1]}]-})
    else
      args+=("$word")
    fi
  done
  set +f
  [ "${args[0]}" = /usr/bin/korvel-publish ] ||
    fail "ExecStart runs ${args[0]}, not /usr/bin/korvel-publish"
  args[0]=$root/usr/bin/korvel-publish
  # systemd's PATH for a system service starts with /usr/local and holds
  # /usr/bin, where aha is; the unpacked korvel is the one beside
  # korvel-publish.
  env -u KORVEL PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    "${args[@]}"
}
run_service "$work/set07.conf" '' || fail "the service's korvel-publish failed"
expect_equal_files "$set/KORVEL" "$work/ref/KORVEL" "the service's korvel-publish"
expect_equal_files "$set/KORVELG" "$work/ref/KORVELG" "the service's korvel-publish"
if command -v aha >/dev/null; then
  grep -q '<title>Brevaxis BVX07</title>' "$work/www/set07.html" ||
    fail "the service made no page of set 07"
fi
# Bulletins named in NAMES, split at the blank between them.
run_service "$work/set07.conf" 'PLAIN.TXT ANSI.TXT' ||
  fail "the service's korvel-publish failed with NAMES"
expect_equal_files "$set/PLAIN.TXT" "$work/ref/KORVEL" "NAMES' plain bulletin"
expect_equal_files "$set/ANSI.TXT" "$work/ref/KORVELG" "NAMES' ANSI bulletin"
finish
