#!/usr/bin/env bash
# Run every libFuzzer binary of a fuzz build for a bounded time, JOBS at a time
# (each fuzzer uses one core).  Usage: run-fuzzers.sh BUILD_DIR SECONDS JOBS
# Each target grows its own corpus in BUILD_DIR/corpus/<name> from the seeds in
# fuzz/corpus/<name>; its output goes to BUILD_DIR/fuzz-logs/<name>.log and is
# shown when the target fails.
set -euo pipefail
build=$1 seconds=$2 jobs=$3
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$build/fuzz-logs"

run_one() {
  local f=$1 n
  n=$(basename "$f" _fuzz)
  mkdir -p "$build/corpus/$n"
  if "$f" -max_total_time="$seconds" -rss_limit_mb=2048 "$build/corpus/$n" "$here/fuzz/corpus/$n" \
       >"$build/fuzz-logs/$n.log" 2>&1; then
    echo "fuzzed $n for ${seconds}s: $(grep -o 'Done [0-9]* runs' "$build/fuzz-logs/$n.log" | tail -1)"
  else
    echo "FUZZ FAILURE in $n:"; tail -n 60 "$build/fuzz-logs/$n.log"; touch "$build/fuzz-logs/$n.failed"
  fi
}

rm -f "$build"/fuzz-logs/*.failed
for f in "$build"/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$f" &
done
wait
! ls "$build"/fuzz-logs/*.failed >/dev/null 2>&1
