#!/usr/bin/env bash
# Builds the Windows release on Debian 12: the libraries from Debian's source packages (once per
# machine, cached by scripts/windows-deps.sh), then the program, its tests and the sample site
# cross-built with mingw-w64 into build-windows/, and the release as dist/Quillmarsh-win64.zip (the
# programs, 使用说明.txt and the libraries' licences in licenses\, names flagged UTF-8). Fails
# unless the release holds the licence of every library the program's link took code from and both
# programs carry their icon, version information and manifest (the release's tests of these, run
# under Wine; on a shared machine, hold flock /tmp/quillmarsh-wine.lock around it).
# QUILLMARSH_SITE_DOMAIN names the site's domain, as for the Linux build.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
cache=${QUILLMARSH_WIN_CACHE:-/var/cache/quillmarsh-win}

# The libraries' folders, as windows-deps.sh prints them (one a line, under the cache).
prefixes=$(scripts/windows-deps.sh | awk -v cache="$cache/" 'index($0, cache) == 1' | paste -sd: -)
export QUILLMARSH_WIN_PREFIXES=$prefixes
qt=$(tr ':' '\n' <<<"$prefixes" | grep '/qt-')
gtest=$(tr ':' '\n' <<<"$prefixes" | grep '/googletest-')

echo "== Windows build"
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQUILLMARSH_WERROR=ON \
  -DQUILLMARSH_SITE_DOMAIN="${QUILLMARSH_SITE_DOMAIN:-localhost:8058}" \
  -DCMAKE_PREFIX_PATH="$qt;$gtest" -DQt6_DIR="$qt/lib/cmake/Qt6" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >build-windows.log 2>&1 || {
  tail -n 40 build-windows.log
  exit 1
}
cmake --build build-windows -j"$(nproc)" >>build-windows.log 2>&1 || {
  grep -E 'error|Error' -A5 build-windows.log | head -n 60
  exit 1
}

echo "== dist/Quillmarsh-win64.zip"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/Quillmarsh" dist
x86_64-w64-mingw32-strip -o "$stage/Quillmarsh/quillmarsh.exe" build-windows/src/ui/quillmarsh.exe
# The console program that cmd and Task Scheduler run from the command line.
x86_64-w64-mingw32-strip -o "$stage/Quillmarsh/quillmarsh.com" build-windows/src/ui/quillmarsh.com
x86_64-w64-mingw32-strip -o "$stage/Quillmarsh/quillmarsh-sample-site.exe" \
  build-windows/tools/quillmarsh-sample-site.exe
# Windows' own Notepad reads a UTF-8 text with its byte-order mark, and so does every editor.
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' scripts/windows-readme.txt; } >"$stage/Quillmarsh/使用说明.txt"
# The licence of every library the programs hold, from the Debian packages they are built from.
# The libraries' records name the exact source versions, which README.txt there records.
IFS=: read -ra prefix_list <<<"$prefixes"
python3 scripts/windows-licenses.py collect "$stage/Quillmarsh/licenses" "${prefix_list[@]}"
rm -f dist/Quillmarsh-win64.zip
python3 scripts/zip-release.py "$stage/Quillmarsh" dist/Quillmarsh-win64.zip
ls -l dist/Quillmarsh-win64.zip | awk '{ printf "%s: %.1f MB\n", $NF, $5 / 1048576 }'

echo "== the release's licences and the programs' resources"
source scripts/wine-env.sh
trap 'rm -rf "$stage"; /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
ctest --test-dir build-windows --output-on-failure --no-tests=error \
  -R '^(ReleaseHoldsTheLicenceOfEveryLinkedLibrary|WindowsProgramResources|WindowsSampleSiteResources)$' || {
  echo "build-windows: the release fails its checks; dist/Quillmarsh-win64.zip must not ship"
  exit 1
}
