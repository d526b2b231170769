#!/bin/bash
# tests/publish/page_test.sh TOP KORVEL: the page of korvel-publish --html,
# loaded in a real browser. For a clean game its text must be the plain
# bulletin's and each run of text must carry the colour the ANSI bulletin
# gives it. A winner's name of control bytes, line ends and sequences must
# show as glyphs on its own row: no control byte and no row of its own.
#
# Without aha or chromium-headless-shell the test skips (status 77), unless
# KORVEL_REQUIRE_PAGE_TOOLS=1, as in CI, where a skip is a failure.
top=$1
korvel=$2
. "$top/tests/publish/common.sh"
export KORVEL=$korvel

for tool in aha chromium-headless-shell; do
  if ! command -v $tool >/dev/null; then
    echo "$tool is missing (apt-get install aha chromium-headless-shell): the page is not tested"
    [ "${KORVEL_REQUIRE_PAGE_TOOLS:-}" = 1 ] && exit 1
    exit 77
  fi
done

# Publishes the page of game directory $1 and loads it in the browser:
# the page in $1/www/page.html, the DOM the browser made of it in $2.
# Returns nonzero when either step fails.
browse_page() {
  mkdir "$1/www"
  "$publish" --html www/page.html "$1" BVX07.CFG || {
    fail "korvel-publish --html failed for $1"
    return 1
  }
  grep -q '<title>Brevaxis BVX07</title>' "$1/www/page.html" ||
    fail "the page's title"
  # As root the browser needs --no-sandbox, and prints nothing without it.
  HOME=$work timeout 120 chromium-headless-shell --no-sandbox \
    --user-data-dir="$work/profile" --dump-dom "file://$1/www/page.html" \
    >"$2" 2>"$work/browser.log"
  [ -s "$2" ] || {
    fail "the browser showed nothing: $(tail -n 3 "$work/browser.log")"
    return 1
  }
}

# The <pre> of the body, one piece per line: "style<TAB>text", where style is
# the span's (empty outside any span) and the text has \001 for each line
# end. Entities are decoded; the serialiser writes only these four.
dom_runs() {
  tr '\n' '\001' <"$1" |
    sed -e 's/.*<pre>//' -e 's/<\/pre>.*//' \
      -e 's/<span style="\([^"]*\)">/\n\1\t/g' -e 's/<\/span>/\n\t/g' |
    sed -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&nbsp;/\xc2\xa0/g' -e 's/&amp;/\&/g'
}

# The same from the ANSI bulletin: each colour code becomes the style aha
# gives it.
ansi_runs() {
  iconv -f CP437 -t UTF-8 "$1" | tr -d '\r' | tr '\n' '\001' |
    sed -e 's/\x1b\[0;36;40m/\ncolor:aqua;background-color:black;\t/g' \
      -e 's/\x1b\[1;35;40m/\nfont-weight:bold;color:fuchsia;background-color:black;\t/g' \
      -e 's/\x1b\[1;33;40m/\nfont-weight:bold;color:yellow;background-color:black;\t/g' \
      -e 's/\x1b\[1;37;40m/\nfont-weight:bold;color:white;background-color:black;\t/g' \
      -e 's/\x1b\[1;31;40m/\nfont-weight:bold;color:red;background-color:black;\t/g' \
      -e 's/\x1b\[1;36;40m/\nfont-weight:bold;color:aqua;background-color:black;\t/g' \
      -e 's/\x1b\[1;32;40m/\nfont-weight:bold;color:lime;background-color:black;\t/g' \
      -e 's/\x1b\[0;1;30m/\nfont-weight:bold;color:dimgray;\t/g'
}

# Runs without text are dropped and neighbours of one style joined, since
# either side may split a run where the other does not.
join_runs() {
  awk -F'\t' '
    $2 == "" { next }
    $1 == style { text = text $2; next }
    { if (started) print style "\t" text; style = $1; text = $2; started = 1 }
    END { if (started) print style "\t" text }'
}

# The text of joined runs alone, with the line ends back.
runs_text() {
  cut -f2 "$1" | tr -d '\n' | tr '\001' '\n'
}

# A page holds no control byte but the LF of a line end: no CR, no ESC
# left over from a sequence.
expect_no_control_bytes() {
  if tr -d '\n' <"$1" | grep -q '[[:cntrl:]]'; then
    fail "$2 holds a control byte: $(tr -d '\n' <"$1" | grep -o '.\{0,20\}[[:cntrl:]].\{0,20\}' | head -n 3 | od -c | head)"
  fi
}

# A clean game: the page shows the plain bulletin's text in the ANSI
# bulletin's colours.
d=$(new_game)
if browse_page "$d" "$work/dom"; then
  expect_no_control_bytes "$d/www/page.html" "the page"
  dom_runs "$work/dom" | join_runs >"$work/page.runs"
  ansi_runs "$d/KORVELG" | join_runs >"$work/bulletin.runs"
  runs_text "$work/page.runs" >"$work/page.txt"
  iconv -f CP437 -t UTF-8 "$d/KORVEL" | sed 's/\r$//' >"$work/plain.txt"
  [ -s "$work/plain.txt" ] || fail "the plain bulletin is empty"
  cmp -s "$work/page.txt" "$work/plain.txt" ||
    fail "the page's text is not the plain bulletin's: $(diff "$work/plain.txt" "$work/page.txt" | head)"

  [ "$(grep -c . "$work/bulletin.runs")" -gt 5 ] || fail "too few colour runs in the bulletin"
  cmp -s "$work/page.runs" "$work/bulletin.runs" ||
    fail "the page's colours are not the bulletin's: $(diff "$work/bulletin.runs" "$work/page.runs" | head | cut -c1-160)"
fi

# A winner whose name holds control bytes, a lone LF, a screen clear, a
# blink, a colour, a lone ESC and a broken sequence. The record's name line
# ends with a lone CR: korvel ends a line at any CR, so a CR can end a name
# but not stand inside one. The plain bulletin carries the name's bytes as
# they are; the page shows them as glyphs on the winner's row.
d=$(new_game)
{
  printf '\x01\x02\x07Evil\nRow\x1b[2J\x1b[5m\x1b[1;31;40mRed\x1bX\x1b[1;3\x7f\x00\xe1\r'
  printf '2146\r\n'
  cat "$top/examples/game/WINNERS.BVX"
} >"$d/WINNERS.BVX.new"
mv "$d/WINNERS.BVX.new" "$d/WINNERS.BVX"
if browse_page "$d" "$work/hostile.dom"; then
  expect_no_control_bytes "$d/www/page.html" "the page of a hostile name"
  dom_runs "$work/hostile.dom" | join_runs >"$work/hostile.runs"
  runs_text "$work/hostile.runs" >"$work/hostile.txt"
  expect_no_control_bytes "$work/hostile.txt" "the shown text of a hostile name"
  # One row per CR LF of the plain bulletin, and the name on one of them.
  rows=$(tr -cd '\r' <"$d/KORVEL" | wc -c)
  shown=$(wc -l <"$work/hostile.txt")
  [ "$rows" -gt 10 ] || fail "the plain bulletin has $rows lines"
  [ "$shown" -eq "$rows" ] ||
    fail "the page shows $shown rows for the plain bulletin's $rows"
  grep -q '☺☻•Evil◙RowRed←X←\[1;3⌂ ß' "$work/hostile.txt" ||
    fail "the name's glyphs: $(grep -a Evil "$work/hostile.txt")"
  # The name's own colour code is a colour the page shows.
  grep -q '^font-weight:bold;color:red;background-color:black;	Red←X' \
    "$work/hostile.runs" || fail "the name's colour: $(grep -a Red "$work/hostile.runs")"
fi
finish
