#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds each (first argument, default 10)
# and fails when any of them finds a crash, a leak, a timeout or a broken
# promise. Builds the targets in the sanitizer tree build-sanitize (clang;
# see configure.sh), writes fresh seeds from the test fixtures, and keeps the
# growing corpus in build-sanitize between runs. Findings are saved in
# build-sanitize/fuzz/findings/<target>/; a fixed one belongs in
# fuzz/regressions/<target>/, which ctest replays.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
targets=(bmp_convert_fuzzer clipboard_fuzzer rle_fuzzer stretch_fuzzer cli_options_fuzzer picture_fuzzer)

status=0
fuzz/configure.sh || status=$?
if [[ $status -eq 2 ]]; then
  echo "fuzzing skipped"
  exit 0
fi
[[ $status -eq 0 ]] || exit "$status"
build=build-sanitize
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" fuzz_seeds >/dev/null

work="$build/fuzz"
rm -rf "$work/seeds"
"$work/fuzz_seeds" "$work/seeds" >/dev/null

failed=()
for target in "${targets[@]}"; do
  corpus="$work/corpus/$target"
  findings="$work/findings/$target"
  log="$work/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  regressions=()
  [[ -d "fuzz/regressions/$target" ]] && regressions=("fuzz/regressions/$target")
  # -timeout: an input that takes seconds is a finding (a hang on small data).
  if "$work/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/" "$corpus" "$work/seeds/$target" "${regressions[@]}" >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed+=("$target")
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  cov=$(grep -oE '(DONE|pulse|NEW|REDUCE).* cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+$' || echo '?')
  echo "fuzz $target: $status, $runs runs, coverage $cov, corpus $(ls "$corpus" | wc -l) (log: $log)"
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzzing found problems in: ${failed[*]} (see the logs; inputs in $work/findings/)"
  for target in "${failed[@]}"; do
    grep -m1 -E 'ERROR|FUZZ_CHECK|SUMMARY|deadly signal|timeout' "$work/logs/$target.log" || true
  done
  exit 1
fi
