#!/usr/bin/env bash
# yEnc decoding and CRC-32 throughput of Vexlo against the `yencode` npm package
# (native, SIMD) on the same input in the same run. The package is installed with
# npm into a temporary folder; without npm the comparison is skipped with a message.
# Node writes the input (a 768,000-byte article of 128-character lines encoded by
# yencode, its data, and the article as a server sends it: dots doubled, the end
# line) and times yencode.decodeTo, yencode.crc32 and yencode.decodeChunk (NNTP
# mode: it unstuffs dots and stops at the first keyword line after the data);
# bench_decode times Vexlo's DecodeYencPart (which also takes the CRC-32 of its
# output), Crc32Update and YencNntpDecoder (the whole reply, one piece) on the same
# files. Figures are CPU time, best of ROUNDS rounds; the two sides take turns.
#   bench/yenc_vs_yencode.sh
# Environment: VEXLO_BUILD_DIR (build), ROUNDS (5), YENCODE_DIR (a folder whose
# node_modules holds yencode from an earlier install, used instead of a new one),
# VEXLO_YENC_KERNEL (scalar, sse2, avx2 or avx512: Vexlo's kernel instead of the widest),
# VEXLO_CRC_KERNEL (pclmul, pclmul-avx, pclmul-avx512vl, vpclmulqdq-256 or table: the
# way of Vexlo's CRC-32 line).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VEXLO_BUILD_DIR:-build}"
bench="$PWD/$build/bench/bench_decode"
rounds="${ROUNDS:-5}"
[[ -x "$bench" ]] || { echo "bench: $bench is missing; build the bench_decode target first" >&2; exit 1; }

# The benchmark's own install step: Node and npm from Debian when missing and allowed.
if ! command -v npm >/dev/null && command -v apt-get >/dev/null && [[ $(id -u) -eq 0 ]]; then
    echo "bench: installing nodejs and npm"
    apt-get install -y nodejs npm >/dev/null 2>&1 || true
fi
if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
    echo "bench: npm is missing; the yencode comparison is skipped"
    exit 0
fi

work="$(mktemp -d /tmp/vexlo-yencode.XXXXXX)"
trap 'rm -rf "$work"' EXIT
if [[ -n "${YENCODE_DIR:-}" && -d "$YENCODE_DIR/node_modules/yencode" ]]; then
    ln -s "$YENCODE_DIR/node_modules" "$work/node_modules"
else
    echo "bench: installing yencode with npm into $work (it compiles a native module: minutes)"
fi
if [[ ! -e "$work/node_modules" ]] && ! (cd "$work" && npm install --no-audit --no-fund --silent yencode >"$work/npm.log" 2>&1); then
    echo "bench: npm could not install yencode (see below); the comparison is skipped"
    tail -5 "$work/npm.log"
    exit 0
fi

cat >"$work/peer.js" <<'EOF'
const fs = require('fs');
const crypto = require('crypto');
const y = require(process.argv[2] + '/node_modules/yencode');
const dir = process.argv[2], rounds = +process.argv[3];
const size = 768000;
// The data of the first round is kept, so that every round and both sides decode the same input.
const fresh = !fs.existsSync(dir + '/data.bin');
const data = fresh ? crypto.randomBytes(size) : fs.readFileSync(dir + '/data.bin');
const body = y.encode(data, 128);
const crc = y.crc32(data).toString('hex').toUpperCase();
const head = Buffer.from(`=ybegin part=1 total=1 line=128 size=${size} name=bench.bin\r\n=ypart begin=1 end=${size}\r\n`);
const tail = Buffer.from(`\r\n=yend size=${size} part=1 pcrc32=${crc}\r\n`);
const article = Buffer.concat([head, body, tail]);
if (fresh) fs.writeFileSync(dir + '/article.yenc', article);
if (fresh) fs.writeFileSync(dir + '/data.bin', data);
// As a server sends it: a line starting with '.' gets another, then the end line.
const wire = Buffer.from(article.toString('latin1').split('\r\n').map(l => l.startsWith('.') ? '.' + l : l)
                         .join('\r\n') + '.\r\n', 'latin1');
if (fresh) fs.writeFileSync(dir + '/article.nntp', wire);
const wireData = wire.subarray(head.length);  // decodeChunk takes the data lines on
// Bytes per CPU second of fn over about 0.3 s, best of the rounds.
function best(bytes, fn) {
    let top = 0;
    for (let r = 0; r < rounds; ++r) {
        const t0 = process.cpuUsage();
        let n = 0, used = 0;
        do {
            for (let i = 0; i < 20; ++i) fn();
            n += 20;
            const t = process.cpuUsage(t0);
            used = (t.user + t.system) / 1e6;
        } while (used < 0.3);
        top = Math.max(top, bytes * n / used);
    }
    return top;
}
const out = Buffer.alloc(body.length);
let check = 0;
const decode = best(body.length, () => { check = y.decodeTo(body, out); });
if (!out.subarray(0, check).equals(data)) { console.error('yencode decoded wrong bytes'); process.exit(1); }
const crcRate = best(size, () => y.crc32(data));
const both = best(body.length, () => { const k = y.decodeTo(body, out); y.crc32(out.subarray(0, k)); });
const chunk = y.decodeChunk(wireData, null, out);
if (!chunk.ended || !out.subarray(0, chunk.written).equals(data)) { console.error('yencode decodeChunk decoded wrong bytes'); process.exit(1); }
const nntp = best(wireData.length, () => { const r = y.decodeChunk(wireData, null, out); y.crc32(out.subarray(0, r.written)); });
// decodeTo with stripDots on the data lines alone (it does not stop at the keyword line).
const dataLines = wire.subarray(head.length, wire.length - tail.length - 3);
const strip = best(dataLines.length, () => { const k = y.decodeTo(dataLines, out, true); y.crc32(out.subarray(0, k)); });
console.log(JSON.stringify({ decode, crc: crcRate, decodeCrc: both, nntp, strip }));
EOF
echo "bench: yencode $(cd "$work" && node -p "require('./node_modules/yencode/package.json').version")," \
     "$(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
# The sides take turns, one round each, so that a change in the machine's load hits both.
: >"$work/peer.jsonl"
for ((r = 0; r < rounds; ++r)); do
    node "$work/peer.js" "$work" 1 >>"$work/peer.jsonl"
    VEXLO_BENCH_INPUT="$work" "$bench" --benchmark_filter='BM_YencDecodeFile|BM_Crc32File|BM_YencNntpFile/0' \
        --benchmark_repetitions=1 --benchmark_min_time=0.3 --benchmark_format=json >"$work/ours.$r.json" 2>/dev/null
done

python3 - "$work" "$rounds" <<'EOF'
import json, sys
work, rounds = sys.argv[1], int(sys.argv[2])
runs = [b for r in range(rounds) for b in json.load(open(f"{work}/ours.{r}.json"))["benchmarks"]]
peers = [json.loads(line) for line in open(f"{work}/peer.jsonl") if line.strip()]
peer = {k: max(p[k] for p in peers) for k in peers[0]}
def best(name):
    rates = [r["bytes_per_second"] for r in runs if r.get("run_name") == name and r.get("run_type") == "iteration"]
    labels = {r.get("label", "") for r in runs if r.get("run_name") == name}
    return max(rates), ",".join(sorted(labels))
dec, dl = best("BM_YencDecodeFile")
crc, cl = best("BM_Crc32File")
nntp, nl = best("BM_YencNntpFile/0")
g = 1e9
print(f"yEnc decode + CRC-32  Vexlo ({dl}) {dec/g:6.2f} GB/s   yencode {peer['decodeCrc']/g:6.2f} GB/s   ratio {dec/peer['decodeCrc']:.2f}")
print(f"yEnc decode only                          yencode {peer['decode']/g:6.2f} GB/s   (Vexlo has no decode without the CRC)")
print(f"CRC-32                Vexlo ({cl}) {crc/g:6.2f} GB/s   yencode {peer['crc']/g:6.2f} GB/s   ratio {crc/peer['crc']:.2f}")
print(f"NNTP mode + CRC-32    Vexlo ({nl}) {nntp/g:6.2f} GB/s   yencode {peer['nntp']/g:6.2f} GB/s   ratio {nntp/peer['nntp']:.2f}  (decodeChunk)")
print(f"                                          yencode {peer['strip']/g:6.2f} GB/s   ratio {nntp/peer['strip']:.2f}  (decodeTo stripDots, data lines only)")
EOF
