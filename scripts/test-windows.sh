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

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Wine takes its code page from the locale: zh_CN.UTF-8 gives code page 936.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  dpkg-query -W -f='${Status}' locales 2>/dev/null | grep -q "install ok installed" ||
    $sudo apt-get install -y -qq --no-install-recommends locales >/dev/null
  $sudo localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi

wine=/usr/lib/wine/wine64
export WINEPREFIX="$cache/wineprefix-$($wine --version | tr -c 'A-Za-z0-9.\n' '_')" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" LANG=zh_CN.UTF-8
if [ ! -f "$WINEPREFIX/.complete" ]; then
  echo "== Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  $wine wineboot -i >/dev/null 2>&1 || true
  # Chinese text in the font a Simplified Chinese Windows has, drawn with Debian's CJK font.
  for font in SimSun NSimSun "Microsoft YaHei" "MS Shell Dlg" "MS Shell Dlg 2"; do
    $wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /t REG_SZ /d "WenQuanYi Micro Hei" /f \
      >/dev/null 2>&1
  done
  /usr/lib/wine/wineserver -w
  touch "$WINEPREFIX/.complete"
fi
# Documents as a fresh Windows user has it, a folder of the prefix's own: Wine links it to the
# host's home, where the tests' downloads have no business.
documents="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/Documents"
if [ -L "$documents" ]; then
  rm "$documents"
  mkdir "$documents"
fi

echo "== Windows tests under Wine"
# A Wine server, or a Wine service, started by a test would hold CTest's output open: start them
# first, apart.
/usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null || true # one may run already
$wine cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
ctest --test-dir build-windows --output-on-failure --timeout 1200
echo "Windows leg: $((SECONDS - start)) s"
