#!/usr/bin/env bash
# Runs every fuzz target for a while on its corpus and fails when one of them
# finds a crash, a leak or any sanitizer report.
#
#   fuzz/run-fuzzers.sh BUILD_DIR [SECONDS]
#
# BUILD_DIR is a native build configured with -DVEXILLOR_FUZZ=ON (clang++).
# Seeds are written to BUILD_DIR/fuzz-corpus/seeds/TARGET, what the fuzzers
# find goes to BUILD_DIR/fuzz-corpus/TARGET, crash inputs to
# BUILD_DIR/fuzz-artifacts and full logs to BUILD_DIR/fuzz-logs.
set -uo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
build=$(cd "$1" 2>/dev/null && pwd) || { echo "run-fuzzers: no build directory $1" >&2; exit 2; }
seconds=${2:-20}
case $seconds in
  ''|*[!0-9]*) echo "run-fuzzers: SECONDS must be a whole number" >&2; exit 2 ;;
esac

targets=(fuzz_epa1 fuzz_epa2 fuzz_bmp fuzz_fit fuzz_lh5 fuzz_bios_image)
corpus=$build/fuzz-corpus
artifacts=$build/fuzz-artifacts
logs=$build/fuzz-logs
mkdir -p "$corpus" "$artifacts" "$logs"

# Bring the targets up to date; show the build output only when it fails.
if ! cmake --build "$build" --target "${targets[@]}" fuzz_seeds >"$logs/build.log" 2>&1; then
  echo "run-fuzzers: building the fuzz targets failed (configured with -DVEXILLOR_FUZZ=ON?)" >&2
  tail -n 30 "$logs/build.log" >&2
  exit 1
fi

# The seeds are made afresh each time; what the fuzzers found stays in their own directories.
rm -rf "$corpus/seeds"
if ! "$build/fuzz/fuzz_seeds" "$corpus/seeds" >"$logs/seeds.log" 2>&1; then
  echo "run-fuzzers: fuzz_seeds failed" >&2
  cat "$logs/seeds.log" >&2
  exit 1
fi

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:allocator_may_return_null=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

failures=0
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  mkdir -p "$corpus/$name" "$corpus/seeds/$name"  # fuzz_bios_image makes its images itself
  log=$logs/$target.log
  touch "$logs/$target.start"
  # Run inside the corpus directory so that nothing lands in the caller's.
  (cd "$corpus" && "$build/fuzz/$target" "$corpus/$name" "$corpus/seeds/$name" \
      -max_total_time="$seconds" -max_len=200000 -rss_limit_mb=2048 -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$target-") >"$log" 2>&1
  status=$?

  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  files=$(find "$corpus/$name" -type f | wc -l)
  # A sanitizer report is a failure even should the exit status hide it.
  if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|fuzz property broken' "$log"; then
    [ "$status" -eq 0 ] && status=1
  fi
  if [ "$status" -eq 0 ]; then
    printf '%-10s ok      %10s runs  %6s exec/s  cov %5s  corpus %4s files\n' \
      "$target" "${runs:-?}" "${per_second:-?}" "${coverage:-?}" "$files"
  else
    failures=$((failures + 1))
    printf '%-10s FAILED  exit %s after %s runs; log %s\n' "$target" "$status" "${runs:-?}" "$log"
    tail -n 40 "$log" | sed 's/^/    /'
    find "$artifacts" -name "$target-*" -newer "$logs/$target.start" | sed 's|^|    input saved: |'
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "run-fuzzers: $failures of ${#targets[@]} fuzz targets failed"
  exit 1
fi
echo "run-fuzzers: all ${#targets[@]} fuzz targets ran ${seconds}s without findings"
