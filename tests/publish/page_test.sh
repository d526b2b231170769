#!/bin/bash
# tests/publish/page_test.sh TOP KORVEL: the page of korvel-publish --html,
# loaded in a real browser. Its text must be the plain bulletin's and each
# run of text must carry the colour the ANSI bulletin gives it.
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

d=$(new_game)
mkdir "$d/www"
"$publish" --html www/page.html "$d" BVX07.CFG || fail "korvel-publish --html failed"
grep -q '<title>Brevaxis BVX07</title>' "$d/www/page.html" || fail "the page's title"

# As root the browser needs --no-sandbox, and prints nothing without it.
HOME=$work timeout 120 chromium-headless-shell --no-sandbox \
  --user-data-dir="$work/profile" --dump-dom "file://$d/www/page.html" \
  >"$work/dom" 2>"$work/browser.log"
[ -s "$work/dom" ] || {
  fail "the browser showed nothing: $(tail -n 3 "$work/browser.log")"
  finish
}

# The <pre> of the body, one piece per line: "style<TAB>text", where style is
# the span's (empty outside any span) and the text has \n for each line end.
# Entities are decoded; the serialiser writes only these four.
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

dom_runs "$work/dom" | join_runs >"$work/page.runs"
ansi_runs "$d/KORVELG" | join_runs >"$work/bulletin.runs"

# The text alone, with the line ends back.
cut -f2 "$work/page.runs" | tr -d '\n' | tr '\001' '\n' >"$work/page.txt"
iconv -f CP437 -t UTF-8 "$d/KORVEL" | sed 's/\r$//' >"$work/plain.txt"
[ -s "$work/plain.txt" ] || fail "the plain bulletin is empty"
cmp -s "$work/page.txt" "$work/plain.txt" ||
  fail "the page's text is not the plain bulletin's: $(diff "$work/plain.txt" "$work/page.txt" | head)"

[ "$(grep -c . "$work/bulletin.runs")" -gt 5 ] || fail "too few colour runs in the bulletin"
cmp -s "$work/page.runs" "$work/bulletin.runs" ||
  fail "the page's colours are not the bulletin's: $(diff "$work/bulletin.runs" "$work/page.runs" | head | cut -c1-160)"
finish
