#!/usr/bin/env bash
# Rewrites the seed corpora of the fuzz targets (fuzz/corpus/*) from a session against
# `kxnote-server --seed demo` (started on 127.0.0.1 with throw-away keys). The corpora
# are committed; run this again when the service's answers change. Inputs found by the
# fuzzers (crash-*, timeout-*, ...) are kept.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target kxfuzz-capture kxnote-server
for t in envelope records serverrequest converttime; do
  find "$here/fuzz/corpus/$t" -maxdepth 1 -type f ! -name 'crash-*' ! -name 'timeout-*' ! -name 'oom-*' \
       ! -name 'leak-*' ! -name 'slow-unit-*' ! -name 'manual-*' -delete 2>/dev/null || true
done
KXNOTE_LOG_TARGET=none "$build/fuzz/kxfuzz-capture" "$here/fuzz/corpus"
