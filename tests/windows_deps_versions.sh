#!/usr/bin/env bash
# scripts/windows-deps.sh takes the version of each source package that Debian's archive has: the
# pinned one while the archive has it, else the archive's newest; it reads apt's lists anew once
# when they name a version the archive no longer has, unpacks each version into a folder of its
# own upstream version (replacing another revision there), names the cache folder by the version
# used and records it there, and builds a library once when two runs ask for it at once. apt-cache
# and apt-get are stand-ins here that answer from files of this test; nothing is fetched and no
# library is built.
set -euo pipefail
script=$(cd "$(dirname "$0")/.." && pwd)/scripts/windows-deps.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() { # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAILED: $1: expected '$2', got '$3'"; failures=$((failures + 1)); fi
}

# apt-cache showsrc answers from $work/lists (as apt's source lists), apt-get update puts
# $work/lists.new in its place, and apt-get source NAME=VERSION unpacks a source folder whose
# changelog names that version, when the archive ($work/archive, one NAME=VERSION a line) has it.
mkdir -p "$work/bin"
cat >"$work/bin/apt-cache" <<'EOF'
#!/bin/sh
[ "$1" = showsrc ] && cat "$STAND_IN/lists" 2>/dev/null
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/bash
case "$1" in
  update) [ ! -f "$STAND_IN/lists.new" ] || mv "$STAND_IN/lists.new" "$STAND_IN/lists"; echo update >>"$STAND_IN/calls" ;;
  source)
    spec=${!#}
    echo "source $spec" >>"$STAND_IN/calls"
    grep -qxF "$spec" "$STAND_IN/archive" || { echo "E: no $spec in the archive" >&2; exit 100; }
    name=${spec%%=*} version=${spec#*=}
    upstream=${version#*:}
    mkdir -p "$name-${upstream%-*}/debian"
    printf '%s (%s) unstable; urgency=medium\n\n  * x\n\n -- A <a@b.c>  Mon, 01 Jan 2024 00:00:00 +0000\n' \
      "$name" "$version" >"$name-${upstream%-*}/debian/changelog" ;;
esac
EOF
chmod +x "$work/bin/apt-cache" "$work/bin/apt-get"
export PATH="$work/bin:$PATH" STAND_IN=$work QUILLMARSH_WIN_CACHE=$work/cache
records() { # records PACKAGE:VERSION... as apt-cache showsrc prints them
  local r
  for r in "$@"; do printf 'Package: %s\nBinary: %s-dev\nVersion: %s\nFormat: 3.0 (quilt)\n\n' "${r%%:*}" "${r%%:*}" "${r#*:}"; done
}

# shellcheck source=../scripts/windows-deps.sh
source "$script"
sudo="" # the stand-ins need no root

# Which version: the pinned one while the archive has it, else the newest by Debian's ordering
# (deb12u15 after deb12u9); a source package whose binaries bear the name does not count.
records curl:7.88.1-10+deb12u9 curl:7.88.1-10+deb12u15 curl-other:9.9-1 >"$work/lists"
check "the pinned version while the archive has it" 7.88.1-10+deb12u9 "$(pick_version curl 7.88.1-10+deb12u9)"
check "the newest when the pinned one is gone" 7.88.1-10+deb12u15 "$(pick_version curl 7.88.1-10+deb12u4)"
check "no version of a package the archive lacks" "failed" "$(pick_version nosuch 1.0-1 || echo failed)"
check "the folder apt-get source unpacks into" "$work/cache/src/qt6-base-6.4.2+dfsg" \
  "$(source_folder qt6-base 1:6.4.2+dfsg-10)"

# A library whose pinned version the archive dropped, and whose lists are older than the archive:
# the lists are read anew once, and the archive's newest is built and recorded.
build_fake() { mkdir -p "$2" && echo "built from $1" >"$2/built"; }
records fake:1.0-1 >"$work/lists"
records fake:1.0-2 fake:1.0-3 >"$work/lists.new"
printf 'fake=1.0-2\nfake=1.0-3\n' >"$work/archive"
prefix=$(library fake fake 1.0-1 2>"$work/stderr" | tail -n 1)
check "the cache folder is named by the version used" "fake-1.0_3-" "$(basename "$prefix" | cut -c1-11)"
check "built from the archive's newest" "built from $work/cache/src/fake-1.0" "$(cat "$prefix/built")"
check "the version used is recorded" "package=fake version=1.0-3 source=$work/cache/src/fake-1.0" \
  "$(paste -sd' ' "$prefix/source-package.txt")"
check "the lists were read anew once" "source fake=1.0-1 update source fake=1.0-3" "$(paste -sd' ' "$work/calls")"
check "the change of version is said" 1 "$(grep -c 'fake 1.0-3 (the archive no longer has 1.0-1)' "$work/stderr")"

# The next run reuses the folder and the unpacked source; a later revision replaces the source.
rm -f "$work/calls"
check "a built version is reused" "$prefix" "$(library fake fake 1.0-3 2>/dev/null | tail -n 1)"
check "its source is not fetched again" "" "$(cat "$work/calls" 2>/dev/null)"
records fake:1.0-4 >"$work/lists"
printf 'fake=1.0-4\n' >"$work/archive"
prefix=$(library fake fake 1.0-3 2>/dev/null | tail -n 1)
check "a new revision replaces the source of the old" "1.0-4" \
  "$(dpkg-parsechangelog -l "$work/cache/src/fake-1.0/debian/changelog" -S Version)"
check "and is built in a folder of its own" "version=1.0-4" "$(sed -n 2p "$prefix/source-package.txt")"

# Two runs at once (helpers sharing a machine): the second waits for the first's build and reuses
# it, rather than building the same library into the same folders beside it.
build_slow() { echo started >>"$STAND_IN/builds"; sleep 1; mkdir -p "$2" && echo "built from $1" >"$2/built"; }
records slow:2.0-1 >"$work/lists"
printf 'slow=2.0-1\n' >"$work/archive"
library slow slow 2.0-1 >"$work/first" 2>/dev/null &
library slow slow 2.0-1 >"$work/second" 2>/dev/null &
wait
check "a library two runs ask for at once is built once" 1 "$(grep -c started "$work/builds")"
check "and both runs name its folder" "$(tail -n 1 "$work/first")" "$(tail -n 1 "$work/second")"

# An archive without the package: a clear failure, after the lists were read anew (once a run).
lists_read=""
if library fake nosuch 1.0-1 >/dev/null 2>"$work/stderr"; then status=0; else status=$?; fi
check "a package the archive lacks fails" 1 "$status"
check "and says so" 1 "$(grep -c "Debian's archive has no source of nosuch" "$work/stderr")"

[ "$failures" -eq 0 ]
