#!/bin/bash
# tests/publish/page_test.sh TOP KORVEL: the page of korvel-publish --html,
# loaded in a real browser 400 and 1200 px wide. For a clean game its text
# must be the plain bulletin's, each run of text must carry the colour a PC
# text screen gives it, and the page must be no wider than the window. A winner's name of control bytes, line ends and sequences must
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

# The harness loads the page in an iframe as wide as the window and
# writes what the browser made of it into its own DOM: the widths of the
# document and of the bulletin's block, the text size, then one line per
# piece of text in the block, "colour<TAB>background<TAB>text" as computed
# (where no background is set, the body's shows) with \001 for each line
# end in the text.
cat >"$work/harness.html" <<'EOF'
<!DOCTYPE html>
<html><body style="margin:0">
<iframe id="page" src="page.html" style="border:0;display:block;width:100vw;height:100vh"></iframe>
<pre id="out"></pre>
<script>
const frame = document.getElementById("page");
frame.onload = () => {
  const doc = frame.contentDocument, win = frame.contentWindow;
  const pre = doc.querySelector("pre");
  const bodyStyle = win.getComputedStyle(doc.body);
  const lines = [
    "document " + doc.documentElement.scrollWidth + " " + doc.documentElement.clientWidth,
    "block " + pre.scrollWidth + " " + pre.clientWidth,
    "size " + win.getComputedStyle(pre).fontSize];
  const walk = doc.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
  for (let n = walk.nextNode(); n; n = walk.nextNode()) {
    const style = win.getComputedStyle(n.parentNode);
    let background = style.backgroundColor;
    if (background === "rgba(0, 0, 0, 0)") background = bodyStyle.backgroundColor;
    lines.push(style.color + "\t" + background + "\t" + n.data.replace(/\n/g, "\x01"));
  }
  document.getElementById("out").textContent = lines.join("\n") + "\n";
};
</script>
</body></html>
EOF

# Publishes the page of game directory $1 as $1/www/page.html (once) and
# loads it through the harness in a window $3 px wide; what the harness
# wrote goes to $2. Returns nonzero when either step fails.
browse_page() {
  if [ ! -e "$1/www/page.html" ]; then
    mkdir -p "$1/www"
    "$publish" --html www/page.html "$1" BVX07.CFG || {
      fail "korvel-publish --html failed for $1"
      return 1
    }
    cp "$work/harness.html" "$1/www/harness.html"
  fi
  # As root the browser needs --no-sandbox, and prints nothing without it;
  # a page loaded from a file may look into another file's page only with
  # --allow-file-access-from-files.
  HOME=$work timeout 120 chromium-headless-shell --no-sandbox \
    --user-data-dir="$work/profile" --allow-file-access-from-files \
    --hide-scrollbars --window-size="$3,900" --virtual-time-budget=10000 \
    --dump-dom "file://$1/www/harness.html" >"$work/harness.dom" \
    2>"$work/browser.log"
  # The serialiser writes only these four entities; \003 stands for its
  # line ends while the <pre> is cut out.
  tr '\n' '\003' <"$work/harness.dom" |
    sed -n -e 's/.*<pre id="out">//' -e 's/<\/pre>.*//p' | tr '\003' '\n' |
    sed -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&nbsp;/\xc2\xa0/g' \
      -e 's/&amp;/\&/g' >"$2"
  grep -q '^size ' "$2" || {
    fail "the browser showed nothing: $(tail -n 3 "$work/browser.log")"
    return 1
  }
}

# The pieces of text of what the harness wrote.
dom_runs() {
  grep -a "$(printf '\t')" "$1"
}

# The same from the ANSI bulletin, as a PC text screen shows it: light grey
# on black to begin with and after 0; 1 brightens the text, not the
# background; 30 to 37 and 40 to 47 set the colours. The palette is the
# screen's, as an ANSI art viewer renders it.
ansi_runs() {
  iconv -f CP437 -t UTF-8 "$1" | tr -d '\r' | tr '\n' '\001' |
    awk 'BEGIN {
      RS = "\033\\["; ORS = ""
      split("0,0,0 170,0,0 0,170,0 170,85,0 0,0,170 170,0,170 0,170,170 170,170,170 " \
            "85,85,85 255,85,85 85,255,85 255,255,85 85,85,255 255,85,255 85,255,255 255,255,255",
            p, " ")
      for (i = 1; i <= 16; i++) { gsub(",", ", ", p[i]); rgb[i - 1] = "rgb(" p[i] ")" }
      fg = 7; bg = 0; bold = 0
    }
    NR == 1 { print rgb[fg] "\t" rgb[bg] "\t" $0 "\n"; next }
    {
      match($0, /^[0-9;]*m/)
      n = split(substr($0, 1, RLENGTH - 1), codes, ";")
      for (i = 1; i <= n; i++) {
        c = codes[i] + 0
        if (c == 0) { fg = 7; bg = 0; bold = 0 }
        else if (c == 1) bold = 1
        else if (c >= 30 && c <= 37) fg = c - 30
        else if (c >= 40 && c <= 47) bg = c - 40
      }
      print rgb[fg + 8 * bold] "\t" rgb[bg] "\t" substr($0, RLENGTH + 1) "\n"
    }'
}

# Runs without text are dropped and neighbours of one colour joined, since
# either side may split a run where the other does not.
join_runs() {
  awk -F'\t' '
    $3 == "" { next }
    $1 "\t" $2 == style { text = text $3; next }
    { if (started) print style "\t" text; style = $1 "\t" $2; text = $3; started = 1 }
    END { if (started) print style "\t" text }'
}

# The text of joined runs alone, with the line ends back.
runs_text() {
  cut -f3 "$1" | tr -d '\n' | tr '\001' '\n'
}

# A page holds no control byte but the LF of a line end: no CR, no ESC
# left over from a sequence.
expect_no_control_bytes() {
  if tr -d '\n' <"$1" | grep -q '[[:cntrl:]]'; then
    fail "$2 holds a control byte: $(tr -d '\n' <"$1" | grep -o '.\{0,20\}[[:cntrl:]].\{0,20\}' | head -n 3 | od -c | head)"
  fi
}

# A clean game: the page is an HTML5 document in UTF-8 that shows the plain
# bulletin's text in the colours a PC text screen gives the ANSI bulletin,
# on a phone's screen as on a desktop's, without scrolling sideways.
d=$(new_game)
for width in 400 1200; do
  browse_page "$d" "$work/shown.$width" $width || continue
  read -r _ page_width view_width < <(grep '^document ' "$work/shown.$width")
  [ "$page_width" -le "$view_width" ] ||
    fail "at $width px the page is $page_width px wide in a $view_width px view: it scrolls sideways"
  read -r _ block_width block_view < <(grep '^block ' "$work/shown.$width")
  [ "$block_width" -le "$block_view" ] ||
    fail "at $width px the 79 columns need $block_width px of $block_view: they do not fit"
  size=$(sed -n 's/^size \([0-9]*\).*px$/\1/p' "$work/shown.$width")
  case $width in
  400) [ "${size:-0}" -ge 7 ] || fail "at 400 px the text is ${size}px: too small to read" ;;
  1200) [ "${size:-0}" -ge 14 ] || fail "at 1200 px the text is ${size}px: not a comfortable size" ;;
  esac

  dom_runs "$work/shown.$width" | join_runs >"$work/page.runs"
  ansi_runs "$d/KORVELG" | join_runs >"$work/bulletin.runs"
  runs_text "$work/page.runs" >"$work/page.txt"
  iconv -f CP437 -t UTF-8 "$d/KORVEL" | sed 's/\r$//' >"$work/plain.txt"
  [ -s "$work/plain.txt" ] || fail "the plain bulletin is empty"
  cmp -s "$work/page.txt" "$work/plain.txt" ||
    fail "at $width px the page's text is not the plain bulletin's: $(diff "$work/plain.txt" "$work/page.txt" | head)"
  [ "$(grep -c . "$work/bulletin.runs")" -gt 5 ] || fail "too few colour runs in the bulletin"
  cmp -s "$work/page.runs" "$work/bulletin.runs" ||
    fail "at $width px the page's colours are not the screen's: $(diff "$work/bulletin.runs" "$work/page.runs" | head | cut -c1-160)"
  # The header is dark cyan (0;36), the rankings bright cyan (1;36).
  dark=$(grep -a 'Brevaxis Ranker' "$work/page.runs" | cut -f1)
  bright=$(grep -a 'Halvard Stenquist' "$work/page.runs" | cut -f1)
  [ -n "$dark" ] && [ -n "$bright" ] && [ "$dark" != "$bright" ] ||
    fail "at $width px dark cyan ($dark) and bright cyan ($bright) look the same"
done
page=$d/www/page.html
if [ -e "$page" ]; then
  expect_no_control_bytes "$page" "the page"
  [ "$(head -n 4 "$page" | tr '\n' ' ')" = '<!DOCTYPE html> <html lang="en"> <head> <meta charset="utf-8"> ' ] ||
    fail "the page does not start as an HTML5 document in UTF-8: $(head -n 4 "$page")"
  grep -q '^<meta name="viewport" content="width=device-width, initial-scale=1">$' "$page" ||
    fail "the page has no viewport"
  grep -q '^<title>Brevaxis BVX07</title>$' "$page" || fail "the page's title"
  grep -qi 'http-equiv\|xhtml' "$page" && fail "the page declares another content type"
fi
# Screenshots for a person to look at, with KORVEL_PAGE_SHOTS=DIR: the
# whole page at each width.
if [ -n "${KORVEL_PAGE_SHOTS:-}" ] && [ -e "$page" ]; then
  for shot in 400,1000 1200,2260; do
    width=${shot%,*}
    HOME=$work timeout 120 chromium-headless-shell --no-sandbox \
      --user-data-dir="$work/profile" --hide-scrollbars \
      --window-size="$shot" \
      --screenshot="$KORVEL_PAGE_SHOTS/page-$width.png" "file://$page" \
      >/dev/null 2>>"$work/browser.log" || fail "no screenshot at $width px"
  done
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
if browse_page "$d" "$work/hostile.shown" 1200; then
  expect_no_control_bytes "$d/www/page.html" "the page of a hostile name"
  dom_runs "$work/hostile.shown" | join_runs >"$work/hostile.runs"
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
  # The name's own colour code (1;31;40) is a colour the page shows.
  grep -q '^rgb(255, 85, 85)	rgb(0, 0, 0)	Red←X' \
    "$work/hostile.runs" || fail "the name's colour: $(grep -a Red "$work/hostile.runs")"
fi
finish
