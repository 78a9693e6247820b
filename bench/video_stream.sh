#!/usr/bin/env bash
# The video stream scene by scene against x11vnc and TigerVNC's x0vncserver
# (its program X0tigervnc), where installed (apt-get install x11vnc
# tigervnc-scraping-server), by hand, not in CI:
#   bench/video_stream.sh [RUNS [BENCHMARK ARGUMENTS...]]
# On one private 1920x1080 desktop (scripts/desktop-session.sh), each scene
# and server runs RUNS times (default 3): 5 s of the scene, then 30 s
# measured. Prints the medians of frames a second, bytes a second, the
# server's CPU, the noise scene's PSNR and the latency (median and 95th
# percentile) of the idle marker, typing and the full-screen change, the
# server's peak resident memory with one viewer, and our figures over the
# peers'; then each server's resident memory with 50
# clients watching the typing scene (at the start, the peak, per client, and
# 10 s after they left). Extra arguments go to the benchmark program (for
# example --benchmark_filter=ManyClients).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
shift || true
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
cmake --build build/bench -j4 --target bench_video_stream brimsol-server >&2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
scripts/desktop-session.sh build/bench/bench/bench_video_stream --benchmark_repetitions="$runs" \
  --benchmark_report_aggregates_only=true --benchmark_out="$out" --benchmark_out_format=json "$@" >&2 || true
python3 - "$out" <<'PY'
import json, sys

scenes = {0: "S0 idle (10 Hz marker)", 1: "S1 typing", 2: "S2 scrolling", 3: "S3 window drag",
          4: "S4 video 640x360", 5: "S5 full-screen change"}
servers = {0: "brimsol", 1: "x11vnc", 2: "x0vncserver"}
runs, many = {}, {}
for run in json.load(open(sys.argv[1]))["benchmarks"]:
    # The medians of several runs; a single run has no aggregates.
    aggregate = run.get("run_type") == "aggregate"
    if run.get("error_occurred") or (aggregate and run.get("aggregate_name") != "median"):
        continue
    if not aggregate and run.get("repetitions", 1) > 1:
        continue
    fields = dict(part.split(":") for part in run["run_name"].split("/")[1:] if ":" in part)
    if run["run_name"].startswith("BM_ManyClients"):
        many[int(fields["server"])] = run
    else:
        runs[(int(fields["scene"]), int(fields["server"]))] = run
print(f"{'scene':24} {'server':12} {'fps':>6} {'kB/s':>9} {'CPU %':>6} {'PSNR':>6} {'p50 ms':>7} {'p95 ms':>7} {'peak MiB':>8}")
for scene, name in scenes.items():
    for server, label in servers.items():
        run = runs.get((scene, server))
        if run is None:
            print(f"{name:24} {label:12} (not run)")
            continue
        psnr = f"{run['psnr']:.1f}" if "psnr" in run else "-"
        p50 = f"{run['latency_ms']:.0f}" if "latency_ms" in run else "-"
        p95 = f"{run['latency_p95_ms']:.0f}" if "latency_p95_ms" in run else "-"
        peak = f"{run['rss_peak_mib']:.1f}" if "rss_peak_mib" in run else "-"
        print(f"{name:24} {label:12} {run['fps']:6.1f} {run['bytes_per_s'] / 1000:9.1f} "
              f"{run['cpu_percent']:6.2f} {psnr:>6} {p50:>7} {p95:>7} {peak:>8}")
    ours = runs.get((scene, 0))
    for server in (1, 2):
        peer = runs.get((scene, server))
        if ours and peer and peer["fps"] > 0 and peer["bytes_per_s"] > 0:
            print(f"{'':24} over {servers[server]:7} fps {ours['fps'] / peer['fps']:.2f}, "
                  f"bytes {ours['bytes_per_s'] / peer['bytes_per_s']:.2f}, "
                  f"CPU {ours['cpu_percent'] / max(peer['cpu_percent'], 0.01):.2f}, "
                  f"peak memory {ours.get('rss_peak_mib', 0) / max(peer.get('rss_peak_mib', 0), 0.01):.2f}")
print()
print(f"{'50 clients watching S1':24} {'server':12} {'start MiB':>9} {'peak MiB':>9} {'per client':>10} {'10 s after':>10}")
for server, label in servers.items():
    run = many.get(server)
    if run is None:
        print(f"{'':24} {label:12} (not run)")
        continue
    print(f"{'':24} {label:12} {run['rss_start_mib']:9.1f} {run['rss_peak_mib']:9.1f} "
          f"{run['peak_per_client_mib']:10.2f} {run['rss_final_mib']:10.1f}")
PY
