#!/usr/bin/env bash
# The Windows leg of the test suite: builds the Windows release (scripts/build-windows.sh) and runs
# its tests under Wine: the core suite, the window suite (offscreen), code page 936 as Wine's
# system has it, and the real quillmarsh.exe on an X server against the sample site, whose files
# must be those of the Linux program (LINUX_BUILD, default build/, names the Linux build to compare
# with). Wine runs as on a Simplified Chinese Windows: code page 936, SimSun for Chinese text.
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=${LINUX_BUILD:-build}
cache=${QUILLMARSH_WIN_CACHE:-/var/cache/quillmarsh-win}
start=$SECONDS
scripts/build-windows.sh
cmake -S . -B build-windows -DQUILLMARSH_LINUX_BUILD="$PWD/$linux_build" >/dev/null
cmake --build build-windows -j"$(nproc)" >>build-windows.log 2>&1

source scripts/wine-env.sh
echo "== Windows tests under Wine"
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
ctest --test-dir build-windows --output-on-failure --timeout 1200
echo "Windows leg: $((SECONDS - start)) s"
