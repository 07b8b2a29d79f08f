#!/usr/bin/env bash
# Demo: serves a generated sample post (several files and a PAR2 set) with
# vexlo-nserv on loopback and downloads it with the headless program.
#   scripts/demo.sh [--keep]     (--keep leaves the demo folder in place)
# Environment: VEXLO_BUILD_DIR (default build), VEXLO_DEMO_DIR (default a new folder under /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VEXLO_BUILD_DIR:-build}"
vexlo="$PWD/$build/vexlo"
nserv="$PWD/$build/tools/nserv/vexlo-nserv"
keep=0
[[ "${1:-}" == "--keep" ]] && keep=1

for p in "$vexlo" "$nserv"; do
    [[ -x "$p" ]] || { echo "demo: $p is missing; build first (scripts/build.sh)" >&2; exit 1; }
done
command -v par2 >/dev/null || { echo "demo: the par2 tool is missing (apt-get install par2)" >&2; exit 1; }

demo="${VEXLO_DEMO_DIR:-$(mktemp -d /tmp/vexlo-demo.XXXXXX)}"
mkdir -p "$demo"
post="$demo/post" data="$demo/data"
rm -rf "$post" "$data"
mkdir -p "$post" "$data/misc"
nserv_pid=""
cleanup() {
    [[ -n "$nserv_pid" ]] && kill "$nserv_pid" 2>/dev/null && wait "$nserv_pid" 2>/dev/null || true
    if [[ $keep == 0 && -z "${VEXLO_DEMO_DIR:-}" ]]; then rm -rf "$demo"; fi
}
trap cleanup EXIT

echo "== 1. A sample post in $post"
{
    echo "Vexlo demo post, made $(date -u '+%Y-%m-%d %H:%M UTC')."
    echo "The .bin files are random data; sample.par2 and its volumes protect all files."
} > "$post/readme.nfo"
head -c 3000000 /dev/urandom > "$post/sample.part1.bin"
head -c 2500000 /dev/urandom > "$post/sample.part2.bin"
head -c 777777 /dev/urandom > "$post/sample.part3.bin"
(cd "$post" && par2 c -q -q -r10 -n3 sample.par2 readme.nfo sample.part*.bin)
ls -l "$post"

echo "== 2. vexlo-nserv serves it on 127.0.0.1 in 250 KB articles"
"$nserv" --dir "$post" --port 0 --port-file "$demo/nserv.port" --article-size 250000 \
    --nzb "$demo/sample.nzb" > "$demo/nserv.log" 2>&1 &
nserv_pid=$!
for _ in $(seq 100); do [[ -s "$demo/nserv.port" ]] && break; sleep 0.1; done
port=$(cat "$demo/nserv.port")
echo "port $port, NZB $demo/sample.nzb ($(grep -c '<segment ' "$demo/sample.nzb") articles)"

echo "== 3. A data folder whose settings point at that server: $data"
cat > "$data/misc/config.vex" <<EOF
[Server]
ServerAddress=127.0.0.1
ServerPort=$port
NumberOfConnections=4

[Connection]
ConnectionTimeout=10

[Basic]
CheckForNewVersion=0
RegisterNZBextension=0
LowFreeSpace=10

[Log]
DetailedLog=0

[Startup]
Connect=1
EOF
cat "$data/misc/config.vex"

echo "== 4. vexlo --headless --exit-when-done (log follows)"
start=$(date +%s%N)
"$vexlo" --headless --data-dir "$data" --exit-when-done "$demo/sample.nzb"
echo "finished in $(( ($(date +%s%N) - start) / 1000000 )) ms"

echo "== 5. The downloaded files"
folder="$data/download/sample"
ls -l "$folder"
bad=0
for f in "$post"/*; do
    name=$(basename "$f")
    if cmp -s "$f" "$folder/$name"; then echo "  $name: identical to the original"
    elif [[ "$name" == *.vol* ]]; then echo "  $name: recovery volume, fetched only when a repair needs it"
    else echo "  $name: DIFFERS or missing"; bad=1; fi
done
echo
echo "Downloads: $folder"
echo "Settings, queue, history: $data/misc; daily logs: $data/log"
[[ $keep == 1 || -n "${VEXLO_DEMO_DIR:-}" ]] || echo "(the demo folder is removed at exit; run with --keep to look around)"
exit $bad
