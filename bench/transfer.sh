#!/usr/bin/env bash
# Downloading a 200 MB file from the local HTTP server (tests/support/
# http_fixture.py) through the environment's content transfer (CRC-32 and
# SHA-256 computed on the fly, written beside its place and renamed) against
# curl -o of the same URL (release build), run by hand:
#   bench/transfer.sh
# Prints the median time of five runs of each and the throughput ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
cmake --build build/bench --target bench_transfer >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
coproc FIXTURE { exec python3 tests/support/http_fixture.py "$work/server"; }
read -r _ port _ <&"${FIXTURE[0]}"
head -c 200000000 /dev/urandom > "$work/server/files/big.bin"
url="http://127.0.0.1:$port/files/big.bin"
export no_proxy=127.0.0.1
export ZORVIK_TRANSFER_URL=$url ZORVIK_TRANSFER_SIZE=200000000
ZORVIK_TRANSFER_CRC=$(python3 -c 'import sys, zlib; print("%08X" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$work/server/files/big.bin")
ZORVIK_TRANSFER_SHA256=$(sha256sum "$work/server/files/big.bin" | cut -d' ' -f1)
export ZORVIK_TRANSFER_CRC ZORVIK_TRANSFER_SHA256
build/bench/bench/bench_transfer --benchmark_out="$work/ours.json" --benchmark_out_format=json >&2
curl_times=()
for _ in 1 2 3 4 5; do
  rm -f "$work/curl.bin"
  start=$EPOCHREALTIME
  curl -s --noproxy '*' -o "$work/curl.bin" "$url"
  curl_times+=("$(awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { print e - s }')")
done
exec {FIXTURE[1]}>&-
wait "$FIXTURE_PID" 2>/dev/null || true
python3 - "$work/ours.json" "${curl_times[@]}" <<'PY'
import json, statistics, sys

runs = [run for run in json.load(open(sys.argv[1]))["benchmarks"] if run.get("run_type") == "iteration"]
ours = statistics.median(run["real_time"] for run in runs) / 1000.0
peer = statistics.median(float(t) for t in sys.argv[2:])
mb = 200.0
print(f"200 MB over local HTTP, median seconds: TransferFiles {ours:.3f} ({mb / ours:.0f} MB/s), "
      f"curl -o {peer:.3f} ({mb / peer:.0f} MB/s); throughput ratio {peer / ours:.2f}")
PY
