#!/usr/bin/env python3
"""The licence texts of everything the Windows program holds, for the release's licenses folder.

  windows-licenses.py collect DEST PREFIX...
      Writes into DEST one text per component and README.txt: Quillmarsh's own LICENSE; Qt's
      LGPLv3 and GPLv3 and the notices of the third-party code Qt builds in, from Debian's Qt
      source package; PCRE2, RE2, libxlsxwriter (with minizip and tmpfileplus), curl, libsodium
      and nlohmann/json (headers only, so no archive names it) from their Debian source packages;
      zlib, the mingw-w64 runtime with winpthreads, and GCC's runtime from the Debian packages of
      the toolchain (their copyright files). Each PREFIX is a library folder that
      scripts/windows-deps.sh printed; its source-package.txt names the source package, the exact
      version used and the folder it is unpacked in. README.txt records those versions, the
      toolchain's, and this repository's commit, with the commands that get each source. Texts end
      lines with CR LF.

  windows-licenses.py check ZIP MAP
      Every archive the program's link took a member from (the linker's MAP) must have its texts
      in ZIP's licenses folder; Windows' own import libraries need none. An archive this script
      knows no licence for fails the check, so a library newly linked cannot ship without one.
      Every name in ZIP that is not ASCII must be flagged UTF-8, and README.txt there must name
      the source version of every Debian source package and the repository's commit.
"""
import json
import os
import re
import sys
import zipfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Third-party code in Debian's qtbase that the program's static Qt builds in (Core, Gui, Widgets,
# the windows and offscreen platforms, the windowsvista style): each folder's qt_attribution.json.
QT_PARTS = ['3rdparty/' + d for d in (
    'blake2', 'double-conversion', 'easing', 'freetype', 'harfbuzz-ng', 'icc', 'libpng', 'md4', 'md5',
    'pcre2', 'pixman', 'rfc6234', 'sha1', 'sha3', 'tinycbor', 'zlib')] + [
    'gui/painting', 'gui/text', 'corelib/text', 'corelib/tools']
# Texts a component's licence refers to: FreeType is taken under its own licence, the FTL.
QT_EXTRA = {'3rdparty/freetype': ['docs/FTL.TXT']}

# Debian source packages: (package, licence files, name).
SOURCES = [
    ('pcre2', ['LICENCE'], 'PCRE2'),
    ('re2', ['LICENSE'], 'RE2'),
    ('libxlsxwriter', ['License.txt'], 'libxlsxwriter'),
    ('curl', ['COPYING'], 'curl'),
    ('libsodium', ['LICENSE'], 'libsodium'),
    ('nlohmann-json3', ['LICENSE.MIT'], 'nlohmann-json'),
]
# Debian packages of the toolchain whose code the programs hold: (package, name); their copyright
# files are the licences.
TOOLCHAIN = [
    ('libz-mingw-w64-dev', 'zlib'),
    ('mingw-w64-x86-64-dev', 'mingw-w64'),
    ('gcc-mingw-w64-base', 'GCC-runtime'),
]

QT = ['Qt-LGPL-3.0.txt', 'Qt-GPL-3.0.txt']
# Archive file names (without folder) and the texts they need; None: part of Windows.
ARCHIVES = [
    (r'libquillmarsh_\w+\.a', ['Quillmarsh.txt']),
    (r'libQt6BundledFreetype\.a', QT + ['Qt-freetype.txt']),
    (r'libQt6BundledHarfbuzz\.a', QT + ['Qt-harfbuzz-ng.txt']),
    (r'libQt6BundledLibpng\.a', QT + ['Qt-libpng.txt']),
    (r'libQt6BundledPcre2\.a', QT + ['Qt-pcre2.txt']),
    (r'libQt6BundledZLIB\.a', QT + ['Qt-zlib.txt']),
    (r'libQt6\w+\.a', QT),
    (r'libq(windows|offscreen|minimal|windowsvistastyle|gif|ico)\.a', QT),
    (r'libpcre2-(8|16)\.a', ['PCRE2.txt']),
    (r'libre2\.a', ['RE2.txt']),
    (r'libxlsxwriter\.a', ['libxlsxwriter.txt']),
    (r'libcurl\.a', ['curl.txt']),
    (r'libsodium\.a', ['libsodium.txt']),
    (r'libz\.a', ['zlib.txt']),
    (r'lib(stdc\+\+|gcc|gcc_eh|ssp|ssp_nonshared|quadmath)\.a', ['GCC-runtime.txt']),
    (r'lib(winpthread|pthread|mingw32|mingwex|moldname|msvcrt|msvcrt-os|uuid|dxguid)\.a', ['mingw-w64.txt']),
]


def crlf(text):
    return text.replace('\r\n', '\n').replace('\n', '\r\n')


def write(dest, name, text):
    with open(os.path.join(dest, name), 'w', encoding='utf-8', newline='') as f:
        f.write(crlf(text))


def read(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return f.read()


def built_sources(prefixes):
    """package -> (version, unpacked source folder), from the libraries' source-package.txt."""
    sources = {}
    for prefix in prefixes:
        path = os.path.join(prefix, 'source-package.txt')
        if not os.path.exists(path):
            raise SystemExit('windows-licenses: %s records no source (run scripts/windows-deps.sh)' % prefix)
        with open(path, encoding='utf-8') as f:
            record = dict(line.rstrip('\n').split('=', 1) for line in f if '=' in line)
        if not os.path.isdir(record['source']):
            raise SystemExit('windows-licenses: %s is not unpacked (run scripts/windows-deps.sh)' % record['source'])
        sources[record['package']] = (record['version'], record['source'])
    return sources


def source_dir(sources, package):
    if package not in sources:
        raise SystemExit('windows-licenses: no library built from %s among the prefixes' % package)
    version, folder = sources[package]
    return folder, version


def toolchain_source(package):
    """The source package and version a toolchain package was built from, as dpkg knows them."""
    import subprocess
    out = subprocess.run(['dpkg-query', '-W', '-f=${source:Package} ${source:Version}', package],
                         capture_output=True, text=True, check=True).stdout.split()
    return out[0], out[1]


def repository_commit():
    """This repository's commit, and whether files it tracks were changed since."""
    import subprocess
    try:
        commit = subprocess.run(['git', '-C', TOP, 'rev-parse', 'HEAD'], capture_output=True, text=True,
                                check=True).stdout.strip()
        changed = subprocess.run(['git', '-C', TOP, 'status', '--porcelain', '--untracked-files=no'],
                                 capture_output=True, text=True, check=True).stdout.strip() != ''
        return commit, changed
    except (OSError, subprocess.CalledProcessError):
        return None, False


def source_words(packages, commit, changed):
    """README.txt's lines on where the source of everything in the programs is, exactly."""
    from urllib.parse import quote
    width = max(len(p) for p, _ in packages)
    vwidth = max(len(v) for _, v in packages)
    if commit:
        own = ['Quillmarsh itself: the Quillmarsh repository at the commit this release was built from',
               '(by scripts/build-windows.sh%s):' % (', with changes to its files not yet committed' if changed else ''),
               '  git checkout %s' % commit]
    else:
        own = ['Quillmarsh itself: built outside a git checkout of the Quillmarsh repository, so no',
               'commit is recorded.']
    return own + [
        '',
        "The libraries and the compiler's runtime, as Debian 12's source packages of exactly these",
        "versions (Debian's patches applied):",
        '',
    ] + ['  %-*s  %-*s  apt-get source %s=%s' % (width, p, vwidth, v, p, v) for p, v in packages] + [
        '',
        "apt-get source needs Debian's archive among apt's source lists, e.g. the lines",
        '  deb-src http://deb.debian.org/debian bookworm main',
        '  deb-src http://deb.debian.org/debian bookworm-updates main',
        "(scripts/windows-deps.sh adds them). A version Debian's archive no longer has stays on",
        'snapshot.debian.org, at https://snapshot.debian.org/package/<package>/<version>/, e.g.',
        '  https://snapshot.debian.org/package/%s/%s/' % (packages[0][0], quote(packages[0][1], safe='')),
    ]


def collect(dest, prefixes):
    os.makedirs(dest, exist_ok=True)
    sources = built_sources(prefixes)
    readme = []
    write(dest, 'Quillmarsh.txt', read(os.path.join(TOP, 'LICENSE')))
    readme.append(('Quillmarsh.txt', 'Quillmarsh itself', 'MIT License'))

    qt, qt_version = source_dir(sources, 'qt6-base')
    used = [('qt6-base', qt_version)]
    write(dest, 'Qt-LGPL-3.0.txt', read(os.path.join(qt, 'LICENSES', 'LGPL-3.0-only.txt')))
    write(dest, 'Qt-GPL-3.0.txt', read(os.path.join(qt, 'LICENSES', 'GPL-3.0-only.txt')))
    readme.append(('Qt-LGPL-3.0.txt', 'Qt %s (Core, Gui, Widgets), linked statically' % qt_version.split('+')[0],
                   'GNU Lesser General Public License v3'))
    readme.append(('Qt-GPL-3.0.txt', 'the GNU GPL v3, which the LGPL v3 adds its permissions to', ''))
    for part in QT_PARTS:
        folder = os.path.join(qt, 'src', part)
        with open(os.path.join(folder, 'qt_attribution.json'), encoding='utf-8') as f:
            entries = json.loads(f.read(), strict=False)
        entries = entries if isinstance(entries, list) else [entries]
        text = []
        for e in entries:
            text.append('%s%s\nLicense: %s\n\n%s\n' % (
                e['Name'], ' ' + e['Version'] if e.get('Version') else '', e.get('License', ''),
                e.get('Copyright', '').strip()))
            files = e.get('LicenseFiles') or ([e['LicenseFile']] if e.get('LicenseFile') else [])
            for name in files:  # beside the attribution, or with the code it names
                path = os.path.join(folder, name)
                text.append(read(path if os.path.exists(path) else os.path.join(folder, e.get('Path', ''), name)))
        for name in QT_EXTRA.get(part, []):
            text.append(read(os.path.join(folder, name)))
        name = 'Qt-%s.txt' % part.replace('3rdparty/', '').replace('/', '-')
        write(dest, name, ('\n' + '-' * 72 + '\n\n').join(text))
        readme.append((name, 'in Qt: ' + '; '.join(e['Name'] for e in entries),
                       '; '.join(sorted(set(e.get('License', '') for e in entries)))))

    for package, files, name in SOURCES:
        folder, version = source_dir(sources, package)
        used.append((package, version))
        write(dest, name + '.txt', '\n\n'.join(read(os.path.join(folder, f)) for f in files))
        readme.append((name + '.txt', '%s %s' % (name, version.split('-')[0]), 'see the text'))
    for package, name in TOOLCHAIN:
        source = toolchain_source(package)
        if source not in used:
            used.append(source)
        write(dest, name + '.txt', read(os.path.join('/usr/share/doc', package, 'copyright')))
        readme.append((name + '.txt', {'zlib': 'zlib (for curl and libxlsxwriter)',
                                       'mingw-w64': 'the mingw-w64 runtime and winpthreads',
                                       'GCC-runtime': "GCC's runtime (libstdc++, libgcc)"}[name],
                       "Debian's copyright file of the package"))

    width = max(len(n) for n, _, _ in readme)
    lines = [
        'Quillmarsh for Windows: licences / 许可证',
        '',
        'quillmarsh.exe, quillmarsh.com and quillmarsh-sample-site.exe are one file each: the',
        'libraries below are linked into them (into quillmarsh.com only the mingw-w64 runtime and',
        "GCC's runtime). Each text here is the licence of one of them, taken from the Debian",
        'package the program is built from.',
        '',
    ] + ['  %-*s  %s%s' % (width, n, what, ' (%s)' % lic if lic else '') for n, what, lic in readme] + [
        '',
        'Qt is used under the GNU Lesser General Public License v3 (Qt-LGPL-3.0.txt with',
        'Qt-GPL-3.0.txt). You may relink the program with a Qt of your own: from the commit',
        'below, scripts/build-windows.sh builds it on Debian 12 from Debian\'s Qt source package',
        'qt6-base %s (apt-get source qt6-base=%s), which you may change and rebuild' % (qt_version, qt_version),
        'with scripts/windows-deps.sh.',
        '',
        'Where to get the source of this release',
        '',
    ] + source_words(used, *repository_commit()) + [
        '',
        'Portions of this software are copyright (c) 2022 The FreeType Project (www.freetype.org).',
        'All rights reserved.',
    ]
    write(dest, 'README.txt', '\n'.join(lines) + '\n')


def linked_archives(map_file):
    """The archives the link took at least one member from."""
    archives = set()
    with open(map_file, encoding='utf-8', errors='replace') as f:
        in_section = False
        for line in f:
            if line.startswith('Archive member included'):
                in_section = True
                continue
            if in_section and re.match(r'^(Discarded input sections|Memory Configuration|Linker script)', line):
                break
            m = re.match(r'^(\S.*?\.a)\(', line)
            if in_section and m:
                archives.add(m.group(1))
    return sorted(archives)


def is_windows_import_library(archive):
    import subprocess
    symbols = subprocess.run(['x86_64-w64-mingw32-nm', archive], capture_output=True, text=True).stdout
    return re.search(r' I _head_', symbols) is not None


def check(zip_path, map_file):
    names = set(os.path.basename(n) for n in zipfile.ZipFile(zip_path).namelist() if '/licenses/' in n)
    failures = 0
    archives = linked_archives(map_file)
    if not archives:
        raise SystemExit('windows-licenses: no archive in %s' % map_file)
    for archive in archives:
        base = os.path.basename(archive)
        needed = next((texts for pattern, texts in ARCHIVES if re.fullmatch(pattern, base)), None)
        if needed is None:
            if is_windows_import_library(archive):
                continue
            print('no licence known for %s' % archive)
            failures += 1
            continue
        missing = [t for t in needed if t not in names]
        print('%s: %s%s' % (base, ', '.join(needed), ' MISSING ' + ', '.join(missing) if missing else ''))
        failures += len(missing)
    for info in zipfile.ZipFile(zip_path).infolist():
        if not info.filename.isascii() and not info.flag_bits & 0x800:
            print('%s: name not flagged UTF-8' % info.filename)
            failures += 1
    if 'README.txt' not in names:
        print('licenses/README.txt MISSING')
        failures += 1
    else:  # the relinking offer: exactly which sources, and how to get them
        archive = zipfile.ZipFile(zip_path)
        readme = archive.read(next(n for n in archive.namelist() if n.endswith('/licenses/README.txt'))).decode()
        for package, _, _ in [('qt6-base', None, None)] + SOURCES:
            if not re.search(r'apt-get source %s=\S+' % re.escape(package), readme):
                print('licenses/README.txt: no source version of %s' % package)
                failures += 1
        if not re.search(r'git checkout [0-9a-f]{40}', readme):
            print("licenses/README.txt: no commit of Quillmarsh's repository")
            failures += 1
    return 1 if failures else 0


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == 'collect':
        collect(sys.argv[2], sys.argv[3:])
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == 'check':
        return check(sys.argv[2], sys.argv[3])
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main())
