#!/usr/bin/env bash
# The video stream scene by scene against x11vnc and TigerVNC's x0vncserver
# (its program X0tigervnc), where installed (apt-get install x11vnc
# tigervnc-scraping-server), by hand, not in CI:
#   bench/video_stream.sh [RUNS [BENCHMARK ARGUMENTS...]]
# On one private 1920x1080 desktop (scripts/desktop-session.sh), each scene
# and server runs RUNS times (default 3), the runs of all of them
# interleaved in a random order: 5 s of the scene, then 30 s measured.
# Prints the median (and the smallest and largest value) of frames a
# second, bytes a second, the server's CPU, the noise scene's PSNR, the
# latency (median and 95th percentile) of the idle marker, typing and the
# full-screen change, and the server's peak resident memory with one
# viewer, with our medians over the peers'; then each server's resident
# memory with 50 clients watching the typing scene (at the start, the peak,
# per client, and 10 s after they left). Extra arguments go to the
# benchmark program (for example --benchmark_filter=ManyClients). Run it
# pinned to a few processors (taskset -c 9-14 bench/video_stream.sh 5):
# the servers, the clients and the desktop then share them.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
shift || true
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
cmake --build build/bench -j4 --target bench_video_stream brimsol-server >&2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# The repetitions of every scene and server are interleaved in a random
# order, so that a change of the machine's load falls on all of them. The
# run lasts longer than a test may, so the desktop's hang report (which
# stops every process to print its stacks) waits a day.
ZORVIK_HANG_REPORT_SECONDS=${ZORVIK_HANG_REPORT_SECONDS:-86400} scripts/desktop-session.sh \
  build/bench/bench/bench_video_stream --benchmark_repetitions="$runs" --benchmark_enable_random_interleaving=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@" >&2 || true
python3 - "$out" <<'PY'
import json, statistics, sys

scenes = {0: "S0 idle (10 Hz marker)", 1: "S1 typing", 2: "S2 scrolling", 3: "S3 window drag",
          4: "S4 video 640x360", 5: "S5 full-screen change"}
servers = {0: "brimsol", 1: "x11vnc", 2: "x0vncserver"}
# Every repetition's counters, by (scene, server) and by server.
runs, many = {}, {}
for run in json.load(open(sys.argv[1]))["benchmarks"]:
    if run.get("error_occurred") or run.get("run_type") == "aggregate":
        continue
    fields = dict(part.split(":") for part in run["run_name"].split("/")[1:] if ":" in part)
    if run["run_name"].startswith("BM_ManyClients"):
        many.setdefault(int(fields["server"]), []).append(run)
    else:
        runs.setdefault((int(fields["scene"]), int(fields["server"])), []).append(run)

def median(reps, key, scale=1):
    values = [r[key] * scale for r in reps if key in r]
    return statistics.median(values) if values else None

def cell(reps, key, digits, scale=1):
    """The median, with the smallest and largest value after it when runs differ."""
    values = [r[key] * scale for r in reps if key in r]
    if not values:
        return "-"
    text = f"{statistics.median(values):.{digits}f}"
    if len(values) > 1:
        text += f" ({min(values):.{digits}f}-{max(values):.{digits}f})"
    return text

columns = [("fps", "fps", 1, 1), ("kB/s", "bytes_per_s", 1, 0.001), ("CPU %", "cpu_percent", 2, 1),
           ("PSNR", "psnr", 1, 1), ("p50 ms", "latency_ms", 0, 1), ("p95 ms", "latency_p95_ms", 0, 1),
           ("peak MiB", "rss_peak_mib", 1, 1)]
print(f"{'scene':24} {'server':12} " + " ".join(f"{title:>20}" for title, _, _, _ in columns))
for scene, name in scenes.items():
    for server, label in servers.items():
        reps = runs.get((scene, server))
        if not reps:
            print(f"{name:24} {label:12} (not run)")
            continue
        print(f"{name:24} {label:12} " + " ".join(f"{cell(reps, key, digits, scale):>20}"
                                                  for _, key, digits, scale in columns))
    ours = runs.get((scene, 0))
    for server in (1, 2):
        peer = runs.get((scene, server))
        if not ours or not peer:
            continue
        ratios = []
        for title, key in (("fps", "fps"), ("bytes", "bytes_per_s"), ("CPU", "cpu_percent"),
                           ("peak memory", "rss_peak_mib")):
            a, b = median(ours, key), median(peer, key)
            if a is not None and b:
                ratios.append(f"{title} {a / b:.2f}")
        print(f"{'':24} over {servers[server]:7} " + ", ".join(ratios) + " (medians)")
print()
print(f"{'50 clients watching S1':24} {'server':12} {'start MiB':>20} {'peak MiB':>20} {'per client':>20} {'10 s after':>20}")
for server, label in servers.items():
    reps = many.get(server)
    if not reps:
        print(f"{'':24} {label:12} (not run)")
        continue
    print(f"{'':24} {label:12} " + " ".join(f"{cell(reps, key, 2 if key == 'peak_per_client_mib' else 1):>20}"
                                            for key in ("rss_start_mib", "rss_peak_mib", "peak_per_client_mib",
                                                        "rss_final_mib")))
PY
