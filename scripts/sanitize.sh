#!/usr/bin/env bash
# Sanitizer runs: the whole test suite built with AddressSanitizer + UndefinedBehaviorSanitizer,
# and the threaded tests built with ThreadSanitizer, each in its own build directory
# (CMake presets "asan" and "tsan"; no benchmarks or demo there).
#
#   bash scripts/sanitize.sh [asan|tsan|all]      (default: all)
#
# KX_JOBS (default: nproc) sets the build and test parallelism; KX_ASAN_DIR / KX_TSAN_DIR
# choose the build directories. Fails on any failed test and on any sanitizer report,
# also one from a child process (the local note service the tests start).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-all}
jobs=${KX_JOBS:-$(nproc)}
asan_dir=${KX_ASAN_DIR:-$here/build-asan}
tsan_dir=${KX_TSAN_DIR:-$here/build-tsan}
supp=$here/tests/sanitizers

# The tool's self-check, then the programs that run several threads: store stress,
# command worker, folder loader, transport, load on the local note service, the end-to-end
# runs and the fault tests.
tsan_tests=(tst_kxtsanselfcheck tst_kxtable tst_kxnoteviewwidgetprivate tst_kxnoteupdatethread tst_kxnotehttpsservice
            tst_kxnoteserverload tst_kxnoteserver_hardening tst_kxnoteendtoend tst_kxnotecoreframeendtoend
            tst_kxnotefaults tst_kxnoteserver_tls tst_kxhttptransport tst_kxnoteserver_keepalive)

report_pattern='ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|WARNING: ThreadSanitizer|ThreadSanitizer: reported'

# Fails when a log holds a sanitizer report (a child process's report does not always
# fail its test).
check_log() {
  local log=$1 name=$2
  if grep -E -q "$report_pattern" "$log"; then
    echo "sanitize: $name: sanitizer reports found:" >&2
    grep -E "$report_pattern|SUMMARY:" "$log" | sort | uniq -c | sort -rn | head -40 >&2
    return 1
  fi
}

configure() {
  local preset=$1 dir=$2
  cmake -S "$here" -B "$dir" --preset "$preset" >/dev/null
}

# Splits a ctest LastTest.log into one file per test (<dir>/<test>.log).
split_log() {
  local log=$1 dir=$2
  rm -rf "$dir" && mkdir -p "$dir"
  awk -v dir="$dir" '/^[0-9]+\/[0-9]+ Testing: /{f=dir "/" $3 ".log"} f{print > f}' "$log"
}

# A failed test with a LeakSanitizer report and no other sanitizer report (a failed
# check may come from a child process that ended with the leak report's exit code).
leak_only() {
  local log=$1
  grep -q 'ERROR: LeakSanitizer' "$log" \
    && ! grep -E -q 'ERROR: AddressSanitizer|runtime error:' "$log"
}

run_asan() {
  local t0=$SECONDS
  configure asan "$asan_dir"
  cmake --build "$asan_dir" -j"$jobs"
  echo "sanitize: asan build took $((SECONDS - t0)) s"
  # halt_on_error: the first fault ends the program with its report.
  local common=halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
  export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  local t1=$SECONDS rc=0 logs=$asan_dir/sanitize-logs
  # First pass with the fast unwinder. Qt has no frame pointers, so leak stacks stop at
  # the first Qt frame and the suppressions cannot match them: a test that fails only
  # by a leak report runs again with full stacks, where the suppressions apply.
  (cd "$asan_dir" && ASAN_OPTIONS=$common ctest -j"$jobs" --timeout 600) || true
  split_log "$asan_dir/Testing/Temporary/LastTest.log" "$logs/first"
  local failed=() again=()
  [ -f "$asan_dir/Testing/Temporary/LastTestsFailed.log" ] \
    && mapfile -t failed < <(cut -d: -f2 "$asan_dir/Testing/Temporary/LastTestsFailed.log")
  for t in "${failed[@]}"; do
    if leak_only "$logs/first/$t.log"; then
      again+=("$t")
    else
      echo "sanitize: asan: $t failed:" >&2
      tail -n 80 "$logs/first/$t.log" >&2
      rc=1
    fi
  done
  for f in "$logs"/first/*.log; do
    local t; t=$(basename "$f" .log)
    [[ " ${again[*]} " == *" $t "* ]] && continue
    check_log "$f" "asan $t" || rc=1
  done
  if [ ${#again[@]} -gt 0 ]; then
    echo "sanitize: asan: leak reports with short stacks in ${again[*]}; again with full stacks"
    local regex; regex="^($(IFS='|'; echo "${again[*]}"))\$"
    (cd "$asan_dir" && ASAN_OPTIONS=$common:fast_unwind_on_malloc=0 ctest --output-on-failure -j"$jobs" --timeout 900 -R "$regex") || rc=1
    check_log "$asan_dir/Testing/Temporary/LastTest.log" "asan (full stacks)" || rc=1
  fi
  unset LSAN_OPTIONS UBSAN_OPTIONS
  echo "sanitize: asan tests took $((SECONDS - t1)) s"
  return $rc
}

run_tsan() {
  local t0=$SECONDS
  configure tsan "$tsan_dir"
  local known present=()
  known=$(cd "$tsan_dir" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p')
  for t in "${tsan_tests[@]}"; do
    grep -qx "$t" <<<"$known" && present+=("$t")
  done
  local targets=("${present[@]}")
  grep -q '^kxnote-server$' < <(cmake --build "$tsan_dir" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p') \
    && targets+=(kxnote-server)
  cmake --build "$tsan_dir" -j"$jobs" --target "${targets[@]}"
  echo "sanitize: tsan build took $((SECONDS - t0)) s"
  # Qt's own locks are made visible by tests/sanitizers/kxtsanqtsync.cpp (linked into
  # every test program of this build); tsan.supp drops the accesses Qt, GLib and OpenSSL
  # make on their own objects (each entry says why). The tests' TSAN_OPTIONS come from
  # cmake/KxTest.cmake. Not ignore_noninstrumented_modules: it also hides races in our
  # code run from an uninstrumented caller (a thread body started through
  # std::call_once, as QThread::create does).
  export TSAN_OPTIONS="suppressions=$supp/tsan.supp halt_on_error=0 exitcode=66 second_deadlock_stack=1 history_size=4"
  local t1=$SECONDS rc=0 regex
  regex="^($(IFS='|'; echo "${present[*]}"))\$"
  (cd "$tsan_dir" && ctest --output-on-failure -j"$jobs" --timeout 900 -R "$regex") || rc=$?
  check_log "$tsan_dir/Testing/Temporary/LastTest.log" tsan || rc=1
  unset TSAN_OPTIONS
  echo "sanitize: tsan tests (${present[*]}) took $((SECONDS - t1)) s"
  return $rc
}

status=0
case "$what" in
  asan) run_asan || status=1 ;;
  tsan) run_tsan || status=1 ;;
  all) run_asan || status=1; run_tsan || status=1 ;;
  *) echo "usage: $0 [asan|tsan|all]" >&2; exit 2 ;;
esac
[ $status -eq 0 ] && echo "sanitize: $what: no failures, no sanitizer reports"
exit $status
