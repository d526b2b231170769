#!/bin/bash
# tests/publish/package_checks_test.sh CASE TOP KORVEL CPACK_CONFIG: the
# Debian package and what it ships, as Debian's own tools see them. Each
# tool must print nothing but what the case allows: a tool that warns and
# still ends with 0 fails the case all the same.
#   lintian    lintian --pedantic on the package: no error, no warning
#   units      systemd-analyze verify on an instance of the unpacked units,
#              with the unpacked korvel-publish where ExecStart names it
#   sandbox    systemd-analyze security --offline=true on an instance of the
#              unpacked service: an exposure of 2.0 or less
#   man_pages  mandoc -T lint on both man pages, down to its style notes
#   without_gtest  a configure that finds no GoogleTest builds the
#              programs, hardened, and says in one line that the tests
#              are off
#
# Without the case's tool the case skips (status 77), unless
# KORVEL_REQUIRE_PAGE_TOOLS=1, as in CI, where a skip is a failure.
case=$1
top=$2
korvel=$3
cpack_config=$4
. "$top/tests/publish/common.sh"

# Skips the case, or fails it in CI, when a program is missing.
need() {
  command -v "$1" >/dev/null && return
  echo "$1 is missing (apt-get install $2): the $case case is not tested"
  [ "${KORVEL_REQUIRE_PAGE_TOOLS:-}" = 1 ] && exit 1
  exit 77
}

# Makes the package from the build's install; its name in $deb.
make_package() {
  need dpkg-deb dpkg
  cpack -G DEB --config "$cpack_config" -B "$work/package" \
    >"$work/cpack.log" 2>&1 || {
    fail "cpack: $(tail -n 5 "$work/cpack.log")"
    finish
  }
  deb=$work/package/korvel_1.01_$(package_arch "$cpack_config").deb
  [ -f "$deb" ] || {
    fail "cpack made no ${deb##*/}: $(ls "$work/package")"
    finish
  }
}

case $case in
lintian)
  need lintian lintian
  make_package
  # As root lintian says so on a line of its own, which is no finding.
  lintian --pedantic -I -E "$deb" >"$work/lintian.out" 2>&1
  status=$?
  grep -v '^running with root privileges is not recommended!$' \
    "$work/lintian.out" >"$work/findings"
  # Information and pedantic tags are shown; anything else fails.
  grep -q '^[IPX]: ' "$work/findings" && grep '^[IPX]: ' "$work/findings"
  if grep -qv '^[IPX]: ' "$work/findings"; then
    fail "lintian: $(grep -v '^[IPX]: ' "$work/findings")"
  elif [ $status -ne 0 ]; then
    fail "lintian ended with $status: $(cat "$work/lintian.out")"
  fi
  ;;

units)
  need systemd-analyze systemd
  make_package
  root=$work/root
  dpkg-deb -x "$deb" "$root"
  units=$root/usr/lib/systemd/system
  for f in korvel-publish@.service korvel-publish@.timer; do
    [ -f "$units/$f" ] || fail "the package holds no /usr/lib/systemd/system/$f"
  done
  grep -qx 'ExecStart=/usr/bin/korvel-publish $OPTIONS ${DIR} ${CONFIG} $NAMES' \
    "$units/korvel-publish@.service" ||
    fail "the service's command line: $(grep '^ExecStart' "$units/korvel-publish@.service")"
  # The units are verified inside the unpacked root, where ExecStart's
  # program is the package's; the targets they are ordered after are the
  # machine's own systemd's.
  for t in /lib/systemd/system/*.target; do
    [ -e "$units/${t##*/}" ] || cp "$t" "$units/"
  done
  systemd-analyze verify --man=no --root="$root" \
    /usr/lib/systemd/system/korvel-publish@set07.service \
    /usr/lib/systemd/system/korvel-publish@set07.timer \
    >"$work/verify.out" 2>&1
  status=$?
  [ $status -eq 0 ] && [ ! -s "$work/verify.out" ] ||
    fail "systemd-analyze verify ended with $status: $(cat "$work/verify.out")"
  # The check itself: a misspelt setting only warns, and must be seen.
  sed -i 's/^Type=oneshot$/Type=oneshoot/' "$units/korvel-publish@.service"
  systemd-analyze verify --man=no --root="$root" \
    /usr/lib/systemd/system/korvel-publish@set07.service >"$work/verify.out" 2>&1
  grep -q oneshoot "$work/verify.out" ||
    fail "systemd-analyze verify does not see a misspelt Type: $(cat "$work/verify.out")"
  ;;

sandbox)
  need systemd-analyze systemd
  make_package
  root=$work/root
  dpkg-deb -x "$deb" "$root"
  systemd-analyze security --offline=true --root="$root" --no-pager \
    korvel-publish@set07.service >"$work/security.out" 2>&1
  exposure=$(sed -n 's/^[^ ]* Overall exposure level for korvel-publish@set07.service: \([0-9.]*\) .*/\1/p' \
    "$work/security.out")
  if [ -z "$exposure" ]; then
    fail "systemd-analyze security gave no exposure: $(tail -n 5 "$work/security.out")"
  elif ! awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }'; then
    fail "the service's exposure is $exposure, above 2.0: $(grep '✗' "$work/security.out")"
  else
    echo "exposure $exposure"
  fi
  ;;

without_gtest)
  need ninja ninja-build
  cmake -S "$top" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/configure.out" 2>&1 ||
    fail "cmake without GoogleTest: $(tail -n 5 "$work/configure.out")"
  grep -c 'tests are off' "$work/configure.out" | grep -qx 1 &&
    grep -qx -- '-- GoogleTest not found: the tests are off (apt-get install libgtest-dev)' \
      "$work/configure.out" ||
    fail "cmake does not say once that the tests are off: $(cat "$work/configure.out")"
  cmake --build "$work/build" -j 4 -- korvel korvel-publish >"$work/build.out" 2>&1 ||
    fail "the build without GoogleTest: $(tail -n 5 "$work/build.out")"
  [ -e "$work/build/tests" ] && fail "the build without GoogleTest has tests"
  # Hardened as the package is: PIE, -z relro -z now, the stack
  # protector and _FORTIFY_SOURCE.
  for program in korvel korvel-publish; do
    elf=$work/build/$program
    readelf -h "$elf" | grep -q 'Type: *DYN' || fail "$program is not PIE"
    readelf -l "$elf" | grep -q GNU_RELRO || fail "$program has no relro"
    readelf -d "$elf" | grep -q 'BIND_NOW\|FLAGS_1.*NOW' || fail "$program is not -z now"
    readelf --dyn-syms -W "$elf" | grep -q '__stack_chk_fail' ||
      fail "$program has no stack protector"
    readelf --dyn-syms -W "$elf" | grep -q '__[a-z_]*_chk@' ||
      fail "$program has no fortified functions"
  done
  ;;

man_pages)
  need mandoc mandoc
  for page in korvel.1 korvel-publish.1; do
    mandoc -T lint -W style "$top/$page" >"$work/lint.out" 2>&1
    status=$?
    [ $status -eq 0 ] && [ ! -s "$work/lint.out" ] ||
      fail "mandoc -T lint $page ended with $status: $(cat "$work/lint.out")"
  done
  ;;

*)
  fail "no case $case"
  ;;
esac
finish
