#!/usr/bin/env bash
# Download speed and CPU time of Vexlo against NZBGet on loopback.
# `nzbget --nserv` (in-memory article cache) serves SIZE_MB of random data in
# ARTICLE byte articles; each client downloads the same NZB over CONNECTIONS
# connections into its own folder. NZBGet runs as a daemon with a generated
# nzbget.conf (par check, repair and unpack off) and is driven by its command line.
# Wall time counts from the start of the download until the last file is complete
# (both polled every 50 ms); CPU time is user + system of the client process,
# printed per downloaded GB. The ceiling is vexlo-sink, which fetches the same
# articles over the same connections (8 requests in flight on each, 64 with a
# latency) and throws them away: what the server and the loopback can deliver at most.
#   bench/download_vs_nzbget.sh
# Environment: VEXLO_BUILD_DIR (build), SIZE_MB (1024), ARTICLE (750000),
# CONNECTIONS (20), ROUNDS (2; the best round of each client is compared),
# LATENCY (milliseconds the server waits before each reply; none),
# SERVER (nzbget: `nzbget --nserv`, whose -w latency holds each connection's next
# reply back until the last was sent; vexlo: this build's vexlo-nserv with its
# bodies cached after the warm-up (--cache), whose --latency counts from each
# command's arrival, as over a slow link),
# TLS (1: `nzbget --nserv -s` with a certificate made here by openssl; Vexlo
# trusts it through SSL_CERT_FILE, NZBGet with Encryption=yes; no ceiling leg),
# BENCH_DIR (a new folder under /tmp, removed at the end).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VEXLO_BUILD_DIR:-build}"
vexlo="$PWD/$build/vexlo"
size_mb="${SIZE_MB:-1024}"
article="${ARTICLE:-750000}"
conns="${CONNECTIONS:-20}"
rounds="${ROUNDS:-2}"
latency="${LATENCY:-}"
server="${SERVER:-nzbget}"
tls="${TLS:-}"
[[ "$tls" == 1 ]] || tls=""
nserv_bin="$PWD/$build/tools/nserv/vexlo-nserv"
sink_bin="$PWD/$build/tools/sink/vexlo-sink"
[[ -n "$tls" && "$server" == vexlo ]] && { echo "bench: TLS=1 needs SERVER=nzbget" >&2; exit 1; }
[[ -n "$tls" || -x "$sink_bin" ]] || { echo "bench: $sink_bin is missing; build vexlo-sink first" >&2; exit 1; }
[[ -z "$tls" ]] || command -v openssl >/dev/null || { echo "bench: openssl is missing" >&2; exit 1; }
[[ "$server" != vexlo || -x "$nserv_bin" ]] || { echo "bench: $nserv_bin is missing; build vexlo-nserv first" >&2; exit 1; }
[[ -x "$vexlo" ]] || { echo "bench: $vexlo is missing; build first" >&2; exit 1; }
command -v nzbget >/dev/null || { echo "bench: nzbget is missing (apt-get install nzbget)" >&2; exit 1; }

work="${BENCH_DIR:-$(mktemp -d /tmp/vexlo-bench.XXXXXX)}"
mkdir -p "$work"
nserv_pid="" nzbget_conf="$work/nzbget.conf"
cleanup() {
    [[ -f "$nzbget_conf" ]] && nzbget -c "$nzbget_conf" -Q >/dev/null 2>&1 || true
    [[ -n "$nserv_pid" ]] && { kill "$nserv_pid" 2>/dev/null; wait "$nserv_pid" 2>/dev/null || true; }
    [[ -z "${BENCH_DIR:-}" ]] && rm -rf "$work"
    return 0
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # user + system clock ticks
hz=$(getconf CLK_TCK)

# ---- data: four files in one folder, served as one NZB
files=4
per_file=$(( size_mb * 1024 * 1024 / files ))
mkdir -p "$work/served/set"
echo "bench: writing $size_mb MB of random data in $files files"
for i in $(seq 1 $files); do
    head -c "$per_file" /dev/urandom > "$work/served/set/file$i.bin"
done
if [[ "$server" == vexlo ]]; then
    "$nserv_bin" --dir "$work/served/set" --article-size "$article" --nzb "$work/served/set.nzb" --nzb-only
fi
# nzbget --nserv has been seen to crash now and then while it writes the NZB: try again.
for attempt in 1 2 3; do
    [[ -s "$work/served/set.nzb" ]] && break
    (cd "$work" && nzbget --nserv -d "$work/served" -z "$article" -q -v 0 >/dev/null 2>&1) && [[ -s "$work/served/set.nzb" ]] && break
    echo "bench: nzbget --nserv failed writing the NZB (attempt $attempt)" >&2
    rm -f "$work/served/set.nzb"
    [[ $attempt -lt 3 ]] || exit 1
done
mv "$work/served/set.nzb" "$work/set.nzb"
echo "bench: $(grep -c '<segment ' "$work/set.nzb") articles of $article bytes, $conns connections${latency:+, $latency ms latency}, server $server${tls:+ over TLS}"

tls_args=()
if [[ -n "$tls" ]]; then
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
        -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
    tls_args=(-s "$work/cert.pem" "$work/key.pem")
fi

port=$(free_port)
if [[ "$server" == vexlo ]]; then
    "$nserv_bin" --dir "$work/served/set" --article-size "$article" --port "$port" --cache ${latency:+--latency "$latency"} \
        > "$work/nserv.log" 2>&1 &
else
    nzbget --nserv -d "$work/served" -b 127.0.0.1 -p "$port" -m ${latency:+-w "$latency"} "${tls_args[@]}" -v 0 \
        > "$work/nserv.log" 2>&1 &
fi
nserv_pid=$!
for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null && break; sleep 0.1; done

# True when every served file is in folder $1 (any depth) with its full size.
complete() {
    local f name got
    for f in "$work/served/set"/*; do
        name=$(basename "$f")
        got=$(find "$1" -name "$name" -type f -size "$(stat -c %s "$f")c" 2>/dev/null | head -1)
        [[ -n "$got" ]] || return 1
    done
}
check_identical() {
    local f
    for f in "$work/served/set"/*; do
        cmp -s "$f" "$(find "$1" -name "$(basename "$f")" -type f | head -1)" || { echo "bench: $(basename "$f") differs in $1" >&2; exit 1; }
    done
}

# Little-endian 32-bit number and length-prefixed text of the server list file.
u32() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(( $1 & 255 )) $(( ($1 >> 8) & 255 )) $(( ($1 >> 16) & 255 )) $(( ($1 >> 24) & 255 )))"; }
str() { u32 ${#1}; printf '%s' "$1"; }
# servers.vex with one TLS server: enabled, name, address, port, connections,
# no login (user, scrambled password empty), UseSSL, no group first, BODY.
write_tls_server_list() {
    { printf 'Ver\x03'; u32 1; u32 1; printf '\x01'; str loopback; str 127.0.0.1; str "$port"; str "$conns"
      printf '\x00'; str ""; str ""; printf '\x01\x00\x00'; } > "$1"
}

# ---- Vexlo: one headless run with --exit-when-done
run_vexlo() {  # $1 = folder; prints "wall_ms cpu_s"
    local data="$1" t0 pid cpu
    rm -rf "$data"; mkdir -p "$data/misc"
    cat > "$data/misc/config.vex" <<EOF
[Server]
ServerAddress=127.0.0.1
ServerPort=$port
NumberOfConnections=$conns
[Basic]
CheckForNewVersion=0
RegisterNZBextension=0
LowFreeSpace=10
[Log]
DetailedLog=0
[Startup]
Connect=1
EOF
    [[ -z "$tls" ]] || write_tls_server_list "$data/misc/servers.vex"
    t0=$(now_ms)
    SSL_CERT_FILE="$work/cert.pem" /usr/bin/time -f "%U %S" -o "$data/time.txt" "$vexlo" --headless --data-dir "$data" --exit-when-done \
        "$work/set.nzb" > "$data/vexlo.log" 2>&1 &
    pid=$!
    until complete "$data/download"; do
        kill -0 "$pid" 2>/dev/null || { echo "bench: vexlo ended before the download was complete" >&2; tail -20 "$data/vexlo.log" >&2; exit 1; }
        sleep 0.05
    done
    local wall=$(( $(now_ms) - t0 ))
    wait "$pid"
    cpu=$(awk '{printf "%.2f", $1 + $2}' "$data/time.txt")
    check_identical "$data/download"
    echo "$wall $cpu"
}

# ---- NZBGet: a daemon, the NZB appended through its command line
control_port=$(free_port)
mkdir -p "$work/nzbget"
cat > "$nzbget_conf" <<EOF
MainDir=$work/nzbget
DestDir=$work/nzbget/dst
InterDir=$work/nzbget/inter
NzbDir=$work/nzbget/nzb
QueueDir=$work/nzbget/queue
TempDir=$work/nzbget/tmp
ScriptDir=$work/nzbget/scripts
LockFile=$work/nzbget/nzbget.lock
LogFile=$work/nzbget/nzbget.log
WebDir=
ConfigTemplate=
WriteLog=none
ControlIP=127.0.0.1
ControlPort=$control_port
ControlUsername=nzbget
ControlPassword=bench
SecureControl=no
DaemonUsername=$(id -un)
UMask=022
Server1.Active=yes
Server1.Name=loopback
Server1.Level=0
Server1.Host=127.0.0.1
Server1.Port=$port
Server1.Encryption=$([[ -n "$tls" ]] && echo yes || echo no)
CertCheck=no
Server1.Connections=$conns
Server1.JoinGroup=no
Server1.Retention=0
ParCheck=manual
ParRepair=no
ParScan=limited
Unpack=no
DirectUnpack=no
DupeCheck=no
HealthCheck=none
NzbDirInterval=0
UpdateCheck=none
CrashTrace=no
CrashDump=no
ContinuePartial=no
FlushQueue=no
AppendCategoryDir=no
EOF
nzbget -c "$nzbget_conf" -D >/dev/null
for _ in $(seq 100); do nzbget -c "$nzbget_conf" -V >/dev/null 2>&1 && break; sleep 0.1; done
nzbget_pid=$(cat "$work/nzbget/nzbget.lock")
nzbget -c "$nzbget_conf" -U >/dev/null

run_nzbget() {  # $1 = round; prints "wall_ms cpu_s"
    local name="set$1" c0 t0 wall c1
    cp "$work/set.nzb" "$work/$name.nzb"
    c0=$(ticks "$nzbget_pid")
    t0=$(now_ms)
    nzbget -c "$nzbget_conf" -A "$work/$name.nzb" >/dev/null
    until complete "$work/nzbget/dst/$name" && nzbget -c "$nzbget_conf" -L H 2>/dev/null | grep -q "$name"; do
        kill -0 "$nzbget_pid" 2>/dev/null || { echo "bench: nzbget ended" >&2; exit 1; }
        sleep 0.05
    done
    wall=$(( $(now_ms) - t0 ))
    c1=$(ticks "$nzbget_pid")
    check_identical "$work/nzbget/dst/$name"
    rm -rf "$work/nzbget/dst/$name"
    awk -v w="$wall" -v t=$(( c1 - c0 )) -v hz="$hz" 'BEGIN { printf "%d %.2f\n", w, t / hz }'
}

# ---- ceiling: vexlo-sink reads and discards the same articles (deep enough to cover the latency)
sink_depth=8
[[ -n "$latency" ]] && sink_depth=64
run_sink() {  # prints "wall_ms cpu_s"
    local out got missing bytes secs
    out=$(/usr/bin/time -f "%U %S" -o "$work/sink-time.txt" "$sink_bin" --host 127.0.0.1 --port "$port" \
        --connections "$conns" --depth "$sink_depth" "$work/set.nzb") || { echo "bench: vexlo-sink failed: $out" >&2; exit 1; }
    read -r got missing bytes secs <<< "$out"
    [[ "$missing" == 0 ]] || { echo "bench: vexlo-sink: $missing of $((got + missing)) articles missing" >&2; exit 1; }
    (( bytes >= size_mb * 1024 * 1024 )) || { echo "bench: vexlo-sink read only $bytes bytes" >&2; exit 1; }
    awk -v s="$secs" -v t="$(cat "$work/sink-time.txt")" 'BEGIN { split(t, c, " "); printf "%d %.2f\n", s * 1000, c[1] + c[2] }'
}

echo "bench: warm-up download (fills the server's article cache)"
run_vexlo "$work/vexlo" >/dev/null

echo "bench: load average before the rounds: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores; wall times are only comparable on an idle machine)"
best_v_wall="" best_v_cpu="" best_n_wall="" best_n_cpu="" best_s_wall="" best_s_cpu=""
for r in $(seq 1 "$rounds"); do
    read -r nw nc < <(run_nzbget "$r")
    read -r vw vc < <(run_vexlo "$work/vexlo")
    sink_text=""
    if [[ -z "$tls" ]]; then
        read -r sw sc < <(run_sink)
        sink_text=$(printf ' | ceiling %6d ms %6.2f s CPU' "$sw" "$sc")
        [[ -z "$best_s_wall" || $sw -lt $best_s_wall ]] && best_s_wall=$sw
        [[ -z "$best_s_cpu" ]] || awk -v a="$sc" -v b="$best_s_cpu" 'BEGIN{exit !(a<b)}' && best_s_cpu=$sc
    fi
    printf 'round %d: NZBGet %6d ms %6.2f s CPU | Vexlo %6d ms %6.2f s CPU%s\n' "$r" "$nw" "$nc" "$vw" "$vc" "$sink_text"
    [[ -z "$best_n_wall" || $nw -lt $best_n_wall ]] && best_n_wall=$nw
    [[ -z "$best_v_wall" || $vw -lt $best_v_wall ]] && best_v_wall=$vw
    [[ -z "$best_n_cpu" ]] || awk -v a="$nc" -v b="$best_n_cpu" 'BEGIN{exit !(a<b)}' && best_n_cpu=$nc
    [[ -z "$best_v_cpu" ]] || awk -v a="$vc" -v b="$best_v_cpu" 'BEGIN{exit !(a<b)}' && best_v_cpu=$vc
done

echo "bench: load average after the rounds: $(cut -d' ' -f1-3 /proc/loadavg)"
gb=$(awk -v m="$size_mb" 'BEGIN { printf "%.3f", m / 1024 }')
# Targets: on loopback wall <= 0.8 and CPU <= 0.5; with latency twice the throughput (wall <= 0.5).
wall_target=0.80
[[ -n "$latency" ]] && wall_target=0.50
awk -v vw="$best_v_wall" -v vc="$best_v_cpu" -v nw="$best_n_wall" -v nc="$best_n_cpu" -v sw="$best_s_wall" -v sc="$best_s_cpu" \
    -v gb="$gb" -v wt="$wall_target" 'BEGIN {
    printf "\n%-8s %10s %10s %12s\n", "client", "wall s", "MB/s", "CPU s per GB"
    printf "%-8s %10.2f %10.1f %12.2f\n", "NZBGet", nw / 1000, gb * 1024 / (nw / 1000), nc / gb
    printf "%-8s %10.2f %10.1f %12.2f\n", "Vexlo", vw / 1000, gb * 1024 / (vw / 1000), vc / gb
    if (sw != "") printf "%-8s %10.2f %10.1f %12.2f\n", "ceiling", sw / 1000, gb * 1024 / (sw / 1000), sc / gb
    printf "\nVexlo / NZBGet: wall time %.2f (target <= %.2f), CPU time %.2f (target <= 0.50)\n", vw / nw, wt, vc / nc
    if (sw != "") printf "Vexlo / ceiling: wall time %.2f (target <= 1.10)\n", vw / sw
}'
