#!/usr/bin/env bash
# The Windows program, run whole under Wine, collects and downloads exactly what the Linux program
# does: each is driven by the keyboard as a user would (3 pages of a keyword from the sample
# site, then 一键下载), and the files they write must be the same, byte for byte.
# Runs on an X server (run_under_xvfb.sh). Usage:
#   same_files_as_linux.sh LINUX_PROGRAM WINDOWS_PROGRAM SAMPLE_SITE [WINE]
set -euo pipefail
linux=$1 windows=$2 site=$3 wine=${4:-/usr/lib/wine/wine64}
keyword=会计
# The keyword goes in as a user pastes it: Wine's keyboard has no key for a Chinese character.
printf '%s' "$keyword" | xclip -selection clipboard 2>/dev/null
work=$(mktemp -d)
pids=()
cleanup() {
  [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Both programs were built for the sample site on localhost:8058.
"$site" --port 8058 --log >"$work/site.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "sample site on" "$work/site.log" && break; sleep 0.1; done
grep -q "sample site on" "$work/site.log" || { cat "$work/site.log"; exit 1; }

# Waits until `test` holds, at most `tenths` tenths of a second.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  return 1
}
files_in() { { find "$1" -type f 2>/dev/null || true; } | wc -l; }

# drive NAME COMMAND...: runs the program from a folder of its own and drives it.
drive() {
  local name=$1
  shift
  local dir="$work/$name" before
  mkdir -p "$dir"
  before=$(grep -c "pn3/?complex=0&key=%BB%E1%BC%C6" "$work/site.log" || true)
  (cd "$dir" && exec "$@") >"$work/$name.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local window=""
  find_window() { window=$(xdotool search --name '^Quillmarsh   Lintberry$' 2>/dev/null | head -n 1); [ -n "$window" ]; }
  wait_for 600 find_window || { echo "$name: no window"; cat "$work/$name.log"; return 1; }
  sleep 3 # until the window takes keys
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 0.5
  # The tab bar has the focus first; then the city box, the keyword, the page count, the buttons.
  xdotool key Tab Tab
  xdotool key ctrl+v
  xdotool key Tab
  xdotool type --delay 100 3
  xdotool key Tab space
  searched() { [ "$(grep -c "pn3/?complex=0&key=%BB%E1%BC%C6" "$work/site.log" || true)" -gt "$before" ]; }
  wait_for 600 searched || { echo "$name: the third page of $keyword was never asked for"; cat "$work/site.log"; return 1; }
  sleep 2
  xdotool key Tab space
  local folder="$dir/已下载简历/$keyword" seen=-1 now
  for _ in $(seq 600); do
    now=$(files_in "$folder")
    [ "$now" -gt 0 ] && [ "$now" = "$seen" ] && break
    seen=$now
    sleep 0.5
  done
  xdotool key Escape
  wait_for 300 bash -c "! kill -0 $pid 2>/dev/null" || kill $pid 2>/dev/null || true
  echo "$name: $(files_in "$folder") files in 已下载简历/$keyword"
  [ "$(files_in "$folder")" -gt 0 ] || { echo "$name: nothing downloaded"; find "$dir" | head; cat "$work/$name.log"; return 1; }
}

mkdir -p "$work/linux"
cp "$linux" "$work/linux/quillmarsh"
drive linux "$work/linux/quillmarsh"
mkdir -p "$work/windows"
cp "$windows" "$work/windows/quillmarsh.exe"
drive windows "$wine" "$work/windows/quillmarsh.exe"

[ "$(files_in "$work/linux/已下载简历/$keyword")" -gt 0 ] || { echo "the Linux program wrote no file"; exit 1; }
if diff -r "$work/linux/已下载简历" "$work/windows/已下载简历"; then
  echo "the same $(files_in "$work/linux/已下载简历") files, byte for byte"
else
  echo "the Windows program's files differ from the Linux program's"
  exit 1
fi
