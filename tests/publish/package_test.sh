#!/bin/bash
# tests/publish/package_test.sh TOP KORVEL CPACK_CONFIG: makes the Debian
# package from the build's install, unpacks it into a temporary root and
# runs the example game through the unpacked korvel and korvel-publish.
top=$1
korvel=$2
. "$top/tests/publish/common.sh"

if ! command -v dpkg-deb >/dev/null; then
  echo "dpkg-deb is missing: the package is not tested"
  exit 77
fi
cpack -G DEB --config "$3" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { fail "cpack: $(tail -n 5 "$work/cpack.log")"; finish; }
deb=$(ls "$work"/package/korvel_*_amd64.deb 2>/dev/null)
[ "${deb##*/}" = korvel_1.01_amd64.deb ] || fail "package name: ${deb##*/}"
[ -f "$deb" ] || finish

dpkg-deb -f "$deb" Package Version Recommends Maintainer >"$work/control"
grep -qx 'Package: korvel' "$work/control" || fail "control: $(cat "$work/control")"
grep -qx 'Version: 1.01' "$work/control" || fail "control: $(cat "$work/control")"
grep -qx 'Recommends: aha' "$work/control" || fail "control: $(cat "$work/control")"
dpkg-deb -f "$deb" Depends | grep -q util-linux && fail "util-linux is declared"

root=$work/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/korvel usr/bin/korvel-publish; do
  [ -x "$root/$f" ] || fail "$f is missing or not executable"
done
for f in usr/share/man/man1/korvel.1.gz usr/share/man/man1/korvel-publish.1.gz; do
  # gzip -n: no name, and a zero time, in the header.
  gzip -t "$root/$f" 2>/dev/null || fail "$f is not gzip data"
  [ "$(od -An -tx1 -j3 -N5 "$root/$f" | tr -d ' ')" = 0000000000 ] ||
    fail "$f carries a name or a time"
done
page=usr/share/man/man1/korvel.1.gz
[ "$(gzip -dc "$root/$page")" = "$(cat "$top/korvel.1")" ] || fail "$page is not korvel.1"
expect_equal_files "$root/usr/share/doc/korvel/README.md" "$top/README.md" "doc"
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
rm "$game/KORVEL" "$game/KORVELG"
env -u KORVEL PATH=/usr/bin:/bin "$root/usr/bin/korvel-publish" "$game" BVX07.CFG ||
  fail "unpacked korvel-publish failed"
expect_equal_files "$game/KORVEL" "$work/ref/KORVEL" "unpacked korvel-publish"
finish
