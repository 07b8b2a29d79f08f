#!/usr/bin/env bash
# Takes a screenshot of the main window during a download: vexlo-nserv serves a
# generated post on loopback, vexlo (with its window, under Xvfb) downloads it
# at a limited speed, and after a few seconds the screen is grabbed with
# ImageMagick's import. The picture goes to docs/screenshot-main.png.
# Then the setup dialog's test program saves one picture of each of its pages
# as docs/setup-<page>.png (under Xvfb as well), the site tabs' test program
# a picture of the Binsearch tab filled from its loopback site as
# docs/screenshot-binsearch.png, and the RSS tab's test program
# docs/screenshot-rss.png, the tab watching a feed; the language test program the
# window and two setup pages with a German language file, docs/language-*.png.
#   scripts/screenshots.sh [OUT.png]
# Environment: VEXLO_BUILD_DIR (default build), SHOT_DELAY seconds (default 35),
# SHOTS (default "main setup sites rss lang tabs": which pictures to take).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VEXLO_BUILD_DIR:-build}"
vexlo="$PWD/$build/vexlo"
nserv="$PWD/$build/tools/nserv/vexlo-nserv"
out="$(realpath -m "${1:-docs/screenshot-main.png}")"
delay="${SHOT_DELAY:-35}"
shots="${SHOTS:-main setup sites rss lang tabs}"

# A picture a window test program saves under Xvfb: shot NAME TEST FILTER WHAT.
shot() {
    [[ " $shots " == *" $1 "* ]] || return 0
    local test="$PWD/$build/tests/$2"
    [[ -x "$test" ]] || { echo "screenshots: $test is missing; build it first" >&2; exit 1; }
    xvfb-run -a -s "-screen 0 1280x900x24" env -u QT_QPA_PLATFORM VEXLO_SHOT_DIR="$PWD/docs" \
        "$test" --gtest_filter="$3" --gtest_also_run_disabled_tests > /dev/null
    echo "screenshots: $4"
}
shot setup ui_test_setup_dialog '*PagePictures*' 'docs/setup-*.png'
# Every tab of the window over a queue of several collections, at two screen sizes
# (into $TAB_SHOT_DIR, default /tmp/vexlo-tabs, to look at; docs/ keeps the pictures above).
if [[ " $shots " == *" tabs "* ]]; then
    tabs_dir="${TAB_SHOT_DIR:-/tmp/vexlo-tabs}"
    mkdir -p "$tabs_dir"
    # The scene's folders away from the busy /tmp, which the Explorer tab would list and watch.
    scene_tmp="$(mktemp -d /var/tmp/vexlo-scene.XXXXXX)"
    trap 'rm -rf "$scene_tmp"' EXIT
    test="$PWD/$build/tests/ui_test_window_pictures"
    [[ -x "$test" ]] || { echo "screenshots: $test is missing; build it first" >&2; exit 1; }
    for size in 1280x800 1920x1080; do
        xvfb-run -a -s "-screen 0 ${size}x24" env -u QT_QPA_PLATFORM TMPDIR="$scene_tmp" VEXLO_SHOT_DIR="$tabs_dir" VEXLO_SHOT_SIZE="$size" \
            "$test" --gtest_filter='*EveryTab*' --gtest_also_run_disabled_tests > "$tabs_dir/window-$size.log" ||
            { cat "$tabs_dir/window-$size.log" >&2; exit 1; }
        mkdir -p "$tabs_dir/$size"
        xvfb-run -a -s "-screen 0 ${size}x24" env -u QT_QPA_PLATFORM VEXLO_SHOT_DIR="$tabs_dir/$size" \
            "$PWD/$build/tests/ui_test_setup_dialog" --gtest_filter='*PagePictures*' --gtest_also_run_disabled_tests > /dev/null
    done
    echo "screenshots: $tabs_dir/window-<size>-<tab>.png, $tabs_dir/<size>/setup-*.png"
    rm -rf "$scene_tmp"
    trap - EXIT
fi
shot sites ui_test_site_tabs '*TabPicture*' docs/screenshot-binsearch.png
shot rss ui_test_rss_tab '*TabPicture*' docs/screenshot-rss.png
shot lang ui_test_language_coverage '*LanguagePictures*' 'docs/language-*.png'
[[ " $shots " == *" main "* ]] || exit 0

for p in "$vexlo" "$nserv"; do
    [[ -x "$p" ]] || { echo "screenshots: $p is missing; build first (scripts/build.sh)" >&2; exit 1; }
done
for t in xvfb-run import; do
    command -v "$t" >/dev/null || { echo "screenshots: $t is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

work="$(mktemp -d /tmp/vexlo-shot.XXXXXX)"
nserv_pid=""
cleanup() {
    [[ -n "$nserv_pid" ]] && kill "$nserv_pid" 2>/dev/null && wait "$nserv_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/post" "$work/data/misc"
for i in 1 2 3 4 5 6; do head -c 12000000 /dev/urandom > "$work/post/holiday.2007.part0$i.rar"; done
echo "Holiday pictures, six volumes." > "$work/post/holiday.2007.nfo"
"$nserv" --dir "$work/post" --port 0 --port-file "$work/nserv.port" --article-size 384000 \
    --nzb "$work/holiday.2007.nzb" > "$work/nserv.log" 2>&1 &
nserv_pid=$!
for _ in $(seq 100); do [[ -s "$work/nserv.port" ]] && break; sleep 0.1; done
port=$(cat "$work/nserv.port")

# Eight connections held to 60 % of a 2 MB/s line; the download queue tab is
# shown with the post's files in it, the window wide enough for every tab.
cat > "$work/data/misc/config.vex" <<CFG
[Main form]
Left=0
Top=0
Width=1540
Height=860
[Server]
ServerAddress=127.0.0.1
ServerPort=$port
NumberOfConnections=8
[Connection]
MaxSpeed=2000
[Basic]
CheckForNewVersion=0
RegisterNZBextension=0
ShowInfoInApplicationsCaption=1
[Startup]
Connect=1
SpeedLimit=4
[Thread tree]
Column0Width=36
Column1Width=230
Column2Width=300
Column3Width=150
Column4Width=120
[UIMisc]
ThreadListHeight=230
CFG

xvfb-run -a -s "-screen 0 1540x860x24" sh -c "
    '$vexlo' --data-dir '$work/data' '$work/holiday.2007.nzb' > '$work/vexlo.log' 2>&1 &
    pid=\$!
    sleep $delay
    import -window root '$out'
    kill -TERM \$pid
    wait \$pid
"
echo "screenshot: $out"
