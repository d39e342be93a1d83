#!/usr/bin/env bash
# Builds the libraries of the Windows program from Debian's own source packages, statically, with
# mingw-w64: PCRE2, RE2, libxlsxwriter, curl (Schannel), GoogleTest, libsodium, nlohmann/json (its
# headers) and, last and longest, Qt (Core, Gui, Widgets, Test; the windows and offscreen
# platforms, the windowsvista style). Nothing is fetched but Debian's archive.
#
# The small libraries come first, so that while Qt builds, a build without the window can use
# them: `scripts/windows-deps.sh pcre2 re2 ...` builds and prints only the libraries named.
#
# The version of each source package is the one Debian's archive has: the pinned one below while
# the archive still has it (so a built cache stays in use), else the newest the archive offers (an
# update replaces a version, and the archive drops the one replaced).
#
# Each library goes into a folder of its own under the cache (QUILLMARSH_WIN_CACHE, by default
# /var/cache/quillmarsh-win), named by the source version used and a hash of the commands and
# flags that build it and of the toolchain file, so a later run reuses it and a changed flag
# builds it anew. Two runs at once (helpers sharing a machine) build each library once: the second
# waits for the first. Each such folder records the source it was built from in source-package.txt
# (package, exact version, unpacked folder), for the release's licences. Prints the prefixes, one
# a line, as the last lines of its output.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${QUILLMARSH_WIN_CACHE:-/var/cache/quillmarsh-win}
toolchain="$top/cmake/mingw-w64-x86_64.cmake"
jobs=$(nproc)

# Tried first; the archive's newest where it no longer has them.
qt_version=6.4.2+dfsg-10
pcre2_version=10.42-1
re2_version=20220601+dfsg-1
xlsxwriter_version=1.1.4-2
curl_version=7.88.1-10+deb12u15
googletest_version=1.12.1-0.2
sodium_version=1.0.18-1+deb12u1
json_version=3.11.2-2

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

install_tools() {
  local packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine64 ninja-build
    cmake dpkg-dev python3 python3-six unicode-data perl xz-utils zip patch make autoconf automake
    libtool)
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # Source packages come from the main archive; the stock sources list names binary packages only.
  local src=/etc/apt/sources.list.d/quillmarsh-src.sources
  local update=""
  if [ ! -f "$src" ]; then
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
      $sudo tee "$src" >/dev/null
    update=1
  fi
  if [ ${#missing[@]} -gt 0 ] || [ -n "$update" ]; then
    echo "windows-deps: installing ${missing[*]:-source lists}" >&2
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    [ ${#missing[@]} -eq 0 ] || $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# The versions of source package NAME that the archive offers (apt's source lists), one a line.
archive_versions() {
  apt-cache showsrc "$1" 2>/dev/null | awk -v name="$1" '
    BEGIN { RS = ""; FS = "\n" }
    { package = ""; version = ""
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^Package: /) package = substr($i, 10)
        if ($i ~ /^Version: /) version = substr($i, 10)
      }
      if (package == name && version != "") print version }'
}

# The version of source package NAME to build: PINNED while the archive has it, else the newest
# the archive has. Fails when the archive has none.
pick_version() {
  local name=$1 pinned=$2 newest="" v
  for v in $(archive_versions "$name"); do
    [ "$v" != "$pinned" ] || { echo "$pinned"; return 0; }
    if [ -z "$newest" ] || dpkg --compare-versions "$v" gt "$newest"; then newest=$v; fi
  done
  [ -n "$newest" ] && echo "$newest"
}

# The folder apt-get source unpacks NAME=VERSION into: no epoch, no Debian revision.
source_folder() {
  local version=${2#*:}
  echo "$cache/src/$1-${version%-*}"
}

# Unpacks Debian's source package NAME=VERSION (Debian's patches applied) and prints its folder.
# A folder there of another revision of the same upstream version is replaced.
unpack() {
  local name=$1 version=$2
  mkdir -p "$cache/src"
  local dir
  dir=$(source_folder "$name" "$version")
  if [ -d "$dir" ] && [ "$(dpkg-parsechangelog -l "$dir/debian/changelog" -S Version 2>/dev/null)" = "$version" ]; then
    echo "$dir"
    return 0
  fi
  rm -rf "$dir"
  (cd "$cache/src" && apt-get source -qq "$name=$version" >/dev/null 2>"$cache/src/$name.log") || {
    cat "$cache/src/$name.log" >&2
    return 1
  }
  echo "$dir"
}

# apt's lists may be older than the archive, which may have dropped the version they name: read
# anew, once a run.
lists_read=""
read_lists_anew() {
  [ -z "$lists_read" ] || return 1
  lists_read=1
  echo "windows-deps: reading Debian's source lists anew" >&2
  $sudo apt-get update -qq
}

cmake_cross() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF "$@"
}

# Only what the programs and their tests link: Core, Gui, Widgets and Test, the windows and
# offscreen platforms (offscreen needs FreeType), the windowsvista style and the ico image format.
# Off besides the modules never linked: the widgets, dialogs and text writers no window of the
# program uses (graphics view, MDI, colour and font dialogs, wizard, undo, markdown, ODF, PDF,
# animated images). Kept on, for dialogs to come: the date and time editors, spin boxes, text
# browser, item widgets, progress bars. Host tools (moc, rcc, uic) are Debian's, not built.
build_qt() {
  local src=$1 prefix=$2 build=$3
  # One patch, to a copy of the source (kept while the build folder is, so an interrupted build
  # goes on): HarfBuzz built as its authors allow, many of its files in one compile.
  if [ ! -d "$build/source" ]; then
    rm -rf "$build/source.new" && mkdir -p "$build" && cp -r "$src" "$build/source.new" &&
      patch -d "$build/source.new" -p1 -s <"$top/scripts/patches/qt-harfbuzz-unity-build.patch" &&
      mv "$build/source.new" "$build/source" || return 1
  fi
  cmake_cross -S "$build/source" -B "$build" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_dynamicgl=OFF \
    -DFEATURE_graphicsview=OFF -DFEATURE_graphicseffect=OFF -DFEATURE_mdiarea=OFF \
    -DFEATURE_colordialog=OFF -DFEATURE_fontdialog=OFF -DFEATURE_fontcombobox=OFF -DFEATURE_wizard=OFF \
    -DFEATURE_undocommand=OFF -DFEATURE_undostack=OFF -DFEATURE_undogroup=OFF -DFEATURE_undoview=OFF \
    -DFEATURE_columnview=OFF -DFEATURE_dial=OFF -DFEATURE_lcdnumber=OFF -DFEATURE_splashscreen=OFF \
    -DFEATURE_keysequenceedit=OFF -DFEATURE_errormessage=OFF -DFEATURE_commandlinkbutton=OFF \
    -DFEATURE_toolbox=OFF -DFEATURE_datawidgetmapper=OFF -DFEATURE_syntaxhighlighter=OFF \
    -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF -DFEATURE_textodfwriter=OFF \
    -DFEATURE_pdf=OFF -DFEATURE_movie=OFF -DFEATURE_sharedmemory=OFF -DFEATURE_systemsemaphore=OFF &&
    cmake --build "$build" -j"$jobs" && cmake --install "$build" >/dev/null
}

build_pcre2() {
  local src=$1 prefix=$2 build=$3
  cmake_cross -S "$src" -B "$build" -DCMAKE_INSTALL_PREFIX="$prefix" -DPCRE2_BUILD_PCRE2_8=ON \
    -DPCRE2_BUILD_PCRE2_16=ON -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_PCRE2GREP=OFF \
    -DPCRE2_BUILD_TESTS=OFF &&
    cmake --build "$build" -j"$jobs" && cmake --install "$build" >/dev/null
}

build_re2() {
  local src=$1 prefix=$2 build=$3
  # Debian's tarball leaves out the generated tables; make them as upstream's makefile does, from
  # Debian's unicode-data (Debian's unicode.py reads /usr/share/unicode).
  local f
  for f in perl_groups unicode_casefold unicode_groups; do
    [ -s "$src/re2/$f.cc" ] && continue
    if [ "$f" = perl_groups ]; then
      (cd "$src/re2" && perl make_perl_groups.pl >"$f.cc.new") || return 1
    else
      (cd "$src/re2" && /usr/bin/python3 "make_$f.py" >"$f.cc.new") || return 1
    fi
    mv "$src/re2/$f.cc.new" "$src/re2/$f.cc"
  done
  cmake_cross -S "$src" -B "$build" -DCMAKE_INSTALL_PREFIX="$prefix" -DRE2_BUILD_TESTING=OFF &&
    cmake --build "$build" -j"$jobs" && cmake --install "$build" >/dev/null
}

build_xlsxwriter() {
  local src=$1 prefix=$2 build=$3
  rm -rf "$build/source" && mkdir -p "$build" && cp -r "$src" "$build/source" &&
    patch -d "$build/source" -p1 -s <"$top/scripts/patches/xlsxwriter-mingw-utf8-paths.patch" &&
    cmake_cross -S "$build/source" -B "$build" -DCMAKE_INSTALL_PREFIX="$prefix" -DUSE_SYSTEM_MINIZIP=OFF \
      -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_STATIC_MSVC_RUNTIME=OFF \
      -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include &&
    cmake --build "$build" -j"$jobs" && cmake --install "$build" >/dev/null
}

build_curl() {
  local src=$1 prefix=$2 build=$3
  cmake_cross -S "$src" -B "$build" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_CURL_EXE=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF \
    -DCURL_ZLIB=ON -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF -DBUILD_TESTING=OFF -DCURL_DISABLE_LDAP=ON &&
    cmake --build "$build" -j"$jobs" && cmake --install "$build" >/dev/null
}

build_googletest() {
  local src=$1 prefix=$2 build=$3
  cmake_cross -S "$src" -B "$build" -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF &&
    cmake --build "$build" -j"$jobs" && cmake --install "$build" >/dev/null
}

# libsodium's own build is autotools, and Debian's tarball has no configure script: it is made as
# Debian makes it (autoreconf), in a copy of the source. Its configure knows mingw-w64. No stack
# protector: the program does not link GCC's libssp.
build_sodium() {
  local src=$1 prefix=$2 build=$3
  rm -rf "$build" && mkdir -p "$build" && cp -r "$src" "$build/source" &&
    (cd "$build/source" && autoreconf -fi &&
      ./configure --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared --enable-static \
        --disable-ssp --disable-dependency-tracking CC=x86_64-w64-mingw32-gcc-posix \
        AR=x86_64-w64-mingw32-ar RANLIB=x86_64-w64-mingw32-ranlib &&
      make -j"$jobs" && make install >/dev/null)
}

# nlohmann/json is headers only: they and its CMake package are installed, nothing is compiled.
build_json() {
  local src=$1 prefix=$2 build=$3
  cmake_cross -S "$src" -B "$build" -DCMAKE_INSTALL_PREFIX="$prefix" -DJSON_BuildTests=OFF \
    -DJSON_Install=ON -DJSON_MultipleHeaders=OFF && cmake --install "$build" >/dev/null
}

# Builds one library from the archive's version of its source package (PINNED first) unless its
# folder for that version and these commands is there already; records the source in the folder.
build_library() {
  local name=$1 package=$2 pinned=$3
  local version="" src=""
  until version=$(pick_version "$package" "$pinned") && src=$(unpack "$package" "$version"); do
    read_lists_anew || {
      echo "windows-deps: Debian's archive has no source of $package${version:+ $version}" >&2
      return 1
    }
  done
  [ "$version" = "$pinned" ] || echo "windows-deps: $package $version (the archive no longer has $pinned)" >&2
  local key
  key=$( { echo "$version"; declare -f "build_$name" cmake_cross; cat "$toolchain";
    cat "$top/scripts/patches/$name"-*.patch 2>/dev/null || true; } | sha256sum | cut -c1-12)
  local prefix="$cache/$name-${version//[^A-Za-z0-9.]/_}-$key"
  if [ ! -f "$prefix/.complete" ]; then
    # A build folder left by an interrupted run of the same commands is taken up where it stopped.
    local build="$cache/build/$name-$key"
    rm -rf "$prefix"
    echo "windows-deps: building $name $version" >&2
    local start=$SECONDS
    "build_$name" "$src" "$prefix" "$build" >"$cache/build-$name.log" 2>&1 || {
      tail -n 60 "$cache/build-$name.log" >&2
      echo "windows-deps: $name failed; whole log in $cache/build-$name.log" >&2
      return 1
    }
    echo "windows-deps: $name built in $((SECONDS - start)) s" >&2
    rm -rf "$build"
    touch "$prefix/.complete"
  fi
  printf 'package=%s\nversion=%s\nsource=%s\n' "$package" "$version" "$src" >"$prefix/source-package.txt"
  echo "$prefix"
}

# library NAME PACKAGE PINNED, while no other run unpacks or builds NAME (a second run on a shared
# machine waits for the first, then finds the library built).
library() {
  mkdir -p "$cache/build"
  local lock status=0
  exec {lock}>"$cache/build/$1.lock"
  flock "$lock"
  build_library "$@" || status=$?
  exec {lock}>&-
  return "$status"
}

# Sourced (tests): the functions only.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

install_tools
$sudo mkdir -p "$cache"
[ -w "$cache" ] || $sudo chown "$(id -u):$(id -g)" "$cache"
# name, source package, pinned version; Qt last.
libraries=(
  "pcre2 pcre2 $pcre2_version"
  "re2 re2 $re2_version"
  "xlsxwriter libxlsxwriter $xlsxwriter_version"
  "curl curl $curl_version"
  "googletest googletest $googletest_version"
  "sodium libsodium $sodium_version"
  "json nlohmann-json3 $json_version"
  "qt qt6-base $qt_version"
)
for entry in "${libraries[@]}"; do
  read -r name package pinned <<<"$entry"
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qxF "$name"; then continue; fi
  library "$name" "$package" "$pinned"
done
