#!/usr/bin/env bash
# Builds codec_bench in an optimised build without sanitizers, runs it and
# prints each codec pass's time as a multiple of a memcpy of as many bytes as
# the pass moves (the larger of what it reads and writes), measured in the
# same run. The EPA 1.0 passes, which read or write the 136 x 126 corner of
# the grid, are set beside copying those 126 rows of 136 bytes as they lie.
#
#   bench/run-bench.sh [BUILD_DIR]      (default: build/bench in the repository)
#
# Extra benchmark options can be given in BENCH_ARGS, e.g.
#   BENCH_ARGS=--benchmark_filter=Epa2 bench/run-bench.sh
# and VEXILLOR_VECTOR_WIDTH=baseline or avx2 times the narrower copies of the
# passes on a processor that has wider ones.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build/bench}
mkdir -p "$build"
build=$(cd "$build" && pwd)

configure=(cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
           -DVEXILLOR_SANITIZE=OFF -DVEXILLOR_BENCH=ON -DVEXILLOR_FUZZ=OFF)
# The compiler is fixed when the build directory is first configured.
[ -f "$build/CMakeCache.txt" ] || configure+=(-DCMAKE_CXX_COMPILER="${CXX:-clang++}")
if ! { "${configure[@]}" && cmake --build "$build" --target codec_bench; } >"$build/bench-build.log" 2>&1; then
  echo "run-bench: configuring or building codec_bench failed:" >&2
  tail -n 30 "$build/bench-build.log" >&2
  exit 1
fi

json=$build/codec_bench.json
# shellcheck disable=SC2086
# Repetitions of all benchmarks interleaved in random order, so that a pass
# and the copy it is set beside see the same moments of a noisy machine.
"$build/bench/codec_bench" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$json" --benchmark_out_format=json ${BENCH_ARGS:-} >"$build/codec_bench.txt" 2>&1 || {
  echo "run-bench: codec_bench failed:" >&2
  tail -n 30 "$build/codec_bench.txt" >&2
  exit 1
}

python3 - "$json" <<'PY'
import json, sys

with open(sys.argv[1]) as f:
    report = json.load(f)

# Medians of the repetitions, by benchmark name.
median = {}
for b in report["benchmarks"]:
    if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median":
        median[b["run_name"]] = b

def nanoseconds(b):
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
    return b["real_time"] * scale

ctx = report.get("context", {})
print(f"codec_bench, {ctx.get('num_cpus', '?')} cpus at {ctx.get('mhz_per_cpu', '?')} MHz, "
      f"median of 9 interleaved repetitions; times are wall-clock")
print(f"{'operation':<24} {'bytes':>10} {'time us':>10} {'memcpy us':>10} {'ratio':>7}")
worst = 0.0
for name, b in median.items():
    if name.startswith("BM_Memcpy"):
        continue  # the copies are the yardsticks
    size = int(round(b.get("bytes", 0)))
    copy = median.get("BM_MemcpyLogoRows" if b.get("logo_rows") else f"BM_Memcpy/{size}")
    if copy is None:
        print(f"{name[3:]:<24} {size:>10} {nanoseconds(b) / 1e3:>10.1f} {'-':>10} {'-':>7}")
        continue
    ratio = nanoseconds(b) / nanoseconds(copy)
    worst = max(worst, ratio)
    note = "  > 4x" if ratio > 4 else ""
    print(f"{name[3:]:<24} {size:>10} {nanoseconds(b) / 1e3:>10.1f} {nanoseconds(copy) / 1e3:>10.2f} "
          f"{ratio:>6.1f}x{note}")
print(f"worst ratio: {worst:.1f}x (goal: 4x)")
PY
echo "full output: $build/codec_bench.txt, $json"
