# Sourced by the scripts that run the Windows build's programs under Wine (scripts/build-windows.sh
# for the release's checks, scripts/test-windows.sh for the tests): Wine as on a Simplified Chinese
# Windows (code page 936, SimSun for Chinese text), in a prefix of its own in the cache, with a
# Wine server already running (one that a test started would hold CTest's output open). Uses
# `cache`, the libraries' cache folder (by default QUILLMARSH_WIN_CACHE's). Runs of Wine on a
# shared machine go one at a time: the caller holds the lock (flock /tmp/quillmarsh-wine.lock ...).
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Wine takes its code page from the locale: zh_CN.UTF-8 gives code page 936.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  dpkg-query -W -f='${Status}' locales 2>/dev/null | grep -q "install ok installed" ||
    $sudo apt-get install -y -qq --no-install-recommends locales >/dev/null
  $sudo localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi

wine=/usr/lib/wine/wine64
cache=${cache:-${QUILLMARSH_WIN_CACHE:-/var/cache/quillmarsh-win}}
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

# A Wine server, or a Wine service, started by a test would hold CTest's output open: start them
# first, apart.
/usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null || true # one may run already
$wine cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
