#!/usr/bin/env bash
# Builds the libFuzzer programs of fuzz/ with clang (CMake preset "fuzz", build-fuzz/)
# and runs each for a bounded time on its committed corpus.
#
#   bash scripts/fuzz.sh [target ...]     (default: every target)
#
# KX_FUZZ_SECONDS (default 60) is the time per target, KX_JOBS the build parallelism.
# New inputs that widen coverage go to build-fuzz/corpus/<target>/ (merge the useful
# ones into fuzz/corpus/<target>/ by hand: fuzz_<target> -merge=1 DEST SRC). A crashing,
# hanging or leaking input is written to fuzz/corpus/<target>/ (crash-*, timeout-*,
# leak-*, oom-*), so the normal build's corpus test keeps failing until it is mended;
# commit it with the fix. Exits non-zero when any target found something.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${KX_FUZZ_SECONDS:-60}
jobs=${KX_JOBS:-$(nproc)}
build=${KX_FUZZ_DIR:-$here/build-fuzz}
all=(envelope records converttime serverrequest)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

t0=$SECONDS
cmake -S "$here" -B "$build" --preset fuzz >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]/#/fuzz_}"
echo "fuzz: build took $((SECONDS - t0)) s"

status=0
summary=()
for t in "${targets[@]}"; do
  corpus=$here/fuzz/corpus/$t
  work=$build/corpus/$t
  mkdir -p "$work" "$corpus"
  log=$build/fuzz-$t.log
  before=$(find "$corpus" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'leak-*' -o -name 'oom-*' \) | wc -l)
  rc=0
  # Qt's JSON reader leaks on repeated keys (tests/sanitizers/lsan.supp) and Qt has no
  # frame pointers, so with the fast unwinder such leaks cannot be told from ours: the
  # targets that read JSON fuzz without leak checks, and their corpora are leak-checked
  # with full stacks by the ASan build's corpus tests (scripts/sanitize.sh).
  leaks=0
  [ "$t" = converttime ] && leaks=1
  # -timeout: one input may take 10 s at most; -rss_limit_mb and -malloc_limit_mb: 2 GB.
  # Found inputs go to the committed corpus (artifact_prefix), new coverage to the work
  # directory. A target that does not end in time (stuck at its memory limit or in the
  # leak check of a heap that size) is killed and counts as a fault, never a hang.
  (cd "$build" && KXNOTE_LOG_TARGET=none ASAN_OPTIONS=detect_leaks=$leaks timeout -k 30 $((seconds + 300)) \
      "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
      -detect_leaks=$leaks -print_final_stats=1 -artifact_prefix="$corpus/" "$work" "$corpus") >"$log" 2>&1 || rc=$?
  if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    echo "fuzz: $t did not end $((seconds + 300)) s after it started (out of memory?); killed" >>"$log"
  fi
  after=$(find "$corpus" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'leak-*' -o -name 'oom-*' \) | wc -l)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  found=$((after - before))
  summary+=("$(printf '%-14s %10s runs  %d found' "$t" "${runs:-?}" "$found")")
  if [ $rc -ne 0 ] || [ $found -ne 0 ]; then
    status=1
    echo "fuzz: $t found a fault (exit $rc); log $log:" >&2
    grep -E -A30 'ERROR:|kxfuzz: property broken' "$log" | head -60 >&2 || tail -40 "$log" >&2
  fi
done
echo "fuzz: ${seconds} s per target"
printf 'fuzz: %s\n' "${summary[@]}"
exit $status
