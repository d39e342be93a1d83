#!/usr/bin/env bash
# Where the real programs put their files when they cannot go beside them: the Linux program and
# the Windows program under Wine, each in a folder that takes no files, and the Windows program run
# from Windows' temporary folder (as Explorer runs one double-clicked inside a zip, which first
# says so in a box). Each downloads 3 pages of a keyword from the sample site into the user's
# Documents (Quillmarsh/已下载简历/<keyword>), and all three write the same files, byte for byte.
# Runs on an X server (run_under_xvfb.sh), as root (a folder root cannot write to is immutable)
# or as a user (one without write permission). Usage:
#   windows_program_places.sh LINUX_PROGRAM WINDOWS_PROGRAM SAMPLE_SITE [WINE]
set -euo pipefail
linux=$1 windows=$2 site=$3 wine=${4:-/usr/lib/wine/wine64}
keyword=会计
locked=()
undo_more() {
  for d in "${locked[@]}"; do chattr -i "$d" 2>/dev/null || true; chmod u+w "$d" 2>/dev/null || true; done
  rm -rf "${temporary:-}"
}
source "$(dirname "$0")/drive_program.sh"

# A folder in which nothing can be created, not even by root.
read_only() {
  locked+=("$1")
  chattr +i "$1" 2>/dev/null || chmod a-w "$1"
  if touch "$1/.probe" 2>/dev/null; then
    rm -f "$1/.probe"
    echo "cannot make $1 refuse files here"
    exit 1
  fi
}

start_site "$site"

# The Linux program, with a home of its own: ~/Documents/Quillmarsh.
mkdir -p "$work/linux" "$work/home"
cp "$linux" "$work/linux/quillmarsh"
read_only "$work/linux"
linux_files="$work/home/Documents/Quillmarsh/已下载简历"
drive linux "$work/linux" "$linux_files/$keyword" "$keyword" \
  env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$work/linux/quillmarsh"

# The Windows program: the Wine prefix's Documents (scripts/test-windows.sh makes it a folder of
# the prefix's own, as a fresh Windows user has it).
documents="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/Documents"
[ -d "$documents" ] && [ ! -L "$documents" ] || { echo "$documents is not a folder of the prefix's own"; exit 1; }
windows_files="$documents/Quillmarsh/已下载简历"
rm -rf "$documents/Quillmarsh"
mkdir -p "$work/windows"
cp "$windows" "$work/windows/quillmarsh.exe"
read_only "$work/windows"
drive windows-read-only "$work/windows" "$windows_files/$keyword" "$keyword" "$wine" "$work/windows/quillmarsh.exe"
diff -r "$linux_files" "$windows_files" || { echo "the Windows program's files differ from the Linux program's"; exit 1; }
echo "read-only folders: the same $(files_in "$linux_files") files in Documents, byte for byte"

# Double-clicked inside the zip: Explorer runs a copy from the temporary folder. %TEMP% is often
# a short 8.3 path (C:\Users\ADMINI~1\...), and so is then the path the copy runs by: here a
# temporary folder whose name has a short form of its own, in TEMP and TMP in that form, and the
# program started by its short path. (Wine names the program file in full all the same; the
# window tests give the check both folders in short form, TemporaryFolder.*.)
rm -rf "$documents/Quillmarsh"
windows_temp=$("$wine" cmd.exe /c echo %TEMP% 2>/dev/null </dev/null | tr -d '\r')
temporary="$("$wine" winepath -u "$windows_temp" 2>/dev/null </dev/null)/Quillmarsh temporary folder"
[ -d "$(dirname "$temporary")" ] || { echo "no temporary folder in Wine ($windows_temp)"; exit 1; }
unzipped="$temporary/Temp1_Quillmarsh-win64.zip/Quillmarsh"
mkdir -p "$unzipped"
cp "$windows" "$unzipped/quillmarsh.exe"
windows_path() { "$wine" winepath -w "$1" 2>/dev/null </dev/null | tr -d '\r'; }
short_path() { "$wine" winepath -s "$(windows_path "$1")" 2>/dev/null </dev/null | tr -d '\r'; }
short_temp=$(short_path "$temporary")
short_program=$(short_path "$unzipped/quillmarsh.exe")
[[ $short_temp == *~* && $short_program == *~* ]] ||
  { echo "Wine gives no short names here ($short_temp, $short_program)"; exit 1; }
echo "windows-temporary: TEMP=$short_temp, started as $short_program"
printf '@set TEMP=%s\r\n@set TMP=%s\r\n@%s\r\n' "$short_temp" "$short_temp" "$short_program" >"$work/start.cmd"
drive windows-temporary "$unzipped" "$windows_files/$keyword" "$keyword" --box \
  "$wine" cmd.exe /c "$(windows_path "$work/start.cmd")"
[ ! -e "$unzipped/已下载简历" ] || { echo "files beside a program in the temporary folder"; exit 1; }
diff -r "$linux_files" "$windows_files" || { echo "the Windows program's files differ from the Linux program's"; exit 1; }
echo "temporary folder: the same $(files_in "$linux_files") files in Documents, byte for byte"
rm -rf "$documents/Quillmarsh"
