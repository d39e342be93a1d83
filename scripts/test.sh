#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Quillmarsh and runs the whole test suite: short fuzz
# runs and the suite under AddressSanitizer and UndefinedBehaviorSanitizer (one build), the suite
# in a normal build, and the Windows build's suite under Wine (scripts/test-windows.sh).
# FUZZ_SECONDS sets the length of each fuzz run (default 20); QUILLMARSH_SKIP_WINDOWS=1 leaves the
# Windows leg out of a quick local run (CI never does).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

echo "== formatting"
git ls-files '*.cpp' '*.h' | grep -v '^src/ui/IconData.cpp$' | xargs clang-format --dry-run --Werror

# One clang build under AddressSanitizer and UndefinedBehaviorSanitizer, build-fuzz, holds both the
# fuzz targets and the test suite: Debug (assertions and Qt's own checks on), optimised as the fuzz
# runs need.
echo "== sanitizer build (fuzz targets and the suite)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O2" \
  -DQUILLMARSH_SANITIZE=ON -DQUILLMARSH_FUZZ=ON -DQUILLMARSH_WERROR=ON >/dev/null
echo "== fuzz targets (${FUZZ_SECONDS:-20} s each)"
cmake --build build-fuzz -j"$jobs" >/dev/null
for target in fuzz_text_encoding fuzz_regex_matcher fuzz_listing_patterns fuzz_response_stage \
    fuzz_user_inputs fuzz_shown_text fuzz_searches_file fuzz_resume_file fuzz_notify_targets \
    fuzz_site_rules; do
  corpus="build-fuzz/corpus/$target"
  mkdir -p "$corpus"
  if ! "build-fuzz/fuzz/$target" -max_total_time="${FUZZ_SECONDS:-20}" -rss_limit_mb=2048 \
      "$corpus" "fuzz/seeds/$target" >"build-fuzz/$target.log" 2>&1; then
    tail -n 40 "build-fuzz/$target.log"
    echo "fuzz target $target failed"
    exit 1
  fi
  done_line=$(grep -E '^Done' "build-fuzz/$target.log")
  echo "$target: $done_line ($(echo "$done_line" | awk '{ if ($5 > 0) printf "%d", $2 / $5 }') runs a second)"
done

echo "== the suite under the sanitizers"
# Quiet while it passes; a failing test shows its whole output, sanitizer report included.
if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-fuzz --output-on-failure -j2 --timeout 600 >build-fuzz/ctest.log 2>&1; then
  cat build-fuzz/ctest.log
  exit 1
fi
tail -n 3 build-fuzz/ctest.log

echo "== normal build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMARSH_WERROR=ON >/dev/null
cmake --build build -j"$jobs" >/dev/null
ctest --test-dir build --output-on-failure -j2

if [ "${QUILLMARSH_SKIP_WINDOWS:-}" = 1 ] && [ "${CI:-}" != true ]; then
  echo "== Windows leg skipped (QUILLMARSH_SKIP_WINDOWS=1)"
else
  LINUX_BUILD=build scripts/test-windows.sh
fi
