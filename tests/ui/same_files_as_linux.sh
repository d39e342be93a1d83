#!/usr/bin/env bash
# The Windows program, run whole under Wine, collects and downloads exactly what the Linux program
# does: each is driven by the keyboard as a user would (3 pages of a keyword from the sample
# site, then 一键下载), and the files they write must be the same, byte for byte.
# Runs on an X server (run_under_xvfb.sh). Usage:
#   same_files_as_linux.sh LINUX_PROGRAM WINDOWS_PROGRAM SAMPLE_SITE [WINE]
set -euo pipefail
linux=$1 windows=$2 site=$3 wine=${4:-/usr/lib/wine/wine64}
keyword=会计
source "$(dirname "$0")/drive_program.sh"

# Both programs were built for the sample site on localhost:8058.
start_site "$site"

mkdir -p "$work/linux"
cp "$linux" "$work/linux/quillmarsh"
drive linux "$work/linux" "$work/linux/已下载简历/$keyword" "$keyword" "$work/linux/quillmarsh"
mkdir -p "$work/windows"
cp "$windows" "$work/windows/quillmarsh.exe"
drive windows "$work/windows" "$work/windows/已下载简历/$keyword" "$keyword" "$wine" "$work/windows/quillmarsh.exe"

[ "$(files_in "$work/linux/已下载简历/$keyword")" -gt 0 ] || { echo "the Linux program wrote no file"; exit 1; }
if diff -r "$work/linux/已下载简历" "$work/windows/已下载简历"; then
  echo "the same $(files_in "$work/linux/已下载简历") files, byte for byte"
else
  echo "the Windows program's files differ from the Linux program's"
  exit 1
fi
