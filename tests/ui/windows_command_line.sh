#!/usr/bin/env bash
# The Windows program from the command line under Wine, with no display at all, as Task Scheduler
# starts it: quillmarsh.com (the console program beside quillmarsh.exe) with a search on its
# command line downloads exactly the files the Linux program downloads from the command line,
# prints the same status lines (in the console's code page, 936) and ends with the same status;
# bad arguments end with 64 and make no folder; a run the site ends early ends with 2; Ctrl+C
# (Wine passes SIGINT on to the console program as Ctrl+C) stops the run, names the cause and ends
# with 130; without an option quillmarsh.com starts the window and returns at once; and
# quillmarsh.exe started directly runs the same search. Usage:
#   windows_command_line.sh LINUX_PROGRAM WINDOWS_PROGRAM CONSOLE_PROGRAM SAMPLE_SITE [WINE]
set -euo pipefail
linux=$1 windows=$2 console=$3 site=$4 wine=${5:-/usr/lib/wine/wine64}
source "$(dirname "$0")/drive_program.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
fail() {
  echo "$1"
  for log in "$work"/*.out "$work"/*.err; do [ -s "$log" ] && { echo "-- $log"; cat "$log"; }; done
  exit 1
}

# run NAME DIR COMMAND...: runs the command in DIR; its standard output and error go to
# $work/NAME.out and .err, its status to `status`.
run() {
  local name=$1 dir=$2
  shift 2
  status=0
  (cd "$dir" && exec "$@") >"$work/$name.out" 2>"$work/$name.err" </dev/null || status=$?
}

# Both programs were built for the sample site on localhost:8058.
start_site "$site"

mkdir -p "$work/linux" "$work/windows"
cp "$linux" "$work/linux/quillmarsh"
cp "$windows" "$work/windows/quillmarsh.exe"
cp "$console" "$work/windows/quillmarsh.com"
search=(--city 北京 --keyword 会计 --pages 3)

run linux "$work/linux" ./quillmarsh "${search[@]}"
[ "$status" = 0 ] || fail "the Linux program ended with $status"
run windows "$work/windows" "$wine" quillmarsh.com "${search[@]}"
[ "$status" = 0 ] || fail "quillmarsh.com ended with $status"
# The console's code page: GBK text, CR LF.
iconv -f GBK -t UTF-8 "$work/windows.out" | tr -d '\r' >"$work/windows-utf8.txt" ||
  fail "quillmarsh.com's output is not in code page 936"
diff "$work/linux.out" "$work/windows-utf8.txt" || fail "quillmarsh.com printed other lines than the Linux program"
echo "quillmarsh.com: status 0, the Linux program's $(wc -l <"$work/linux.out") lines"
[ "$(files_in "$work/linux/已下载简历/会计")" -gt 0 ] || fail "the Linux program wrote no file"
diff -r "$work/linux/已下载简历" "$work/windows/已下载简历" || fail "quillmarsh.com's files differ from the Linux program's"
echo "quillmarsh.com: the same $(files_in "$work/linux/已下载简历") files, byte for byte"

# quillmarsh.exe started directly, as a task may start it: the same files, the same status.
rm -rf "$work/windows/已下载简历"
run windows-exe "$work/windows" "$wine" quillmarsh.exe "${search[@]}"
[ "$status" = 0 ] || fail "quillmarsh.exe ended with $status"
iconv -f GBK -t UTF-8 "$work/windows-exe.out" | tr -d '\r' | diff "$work/linux.out" - ||
  fail "quillmarsh.exe printed other lines than the Linux program"
diff -r "$work/linux/已下载简历" "$work/windows/已下载简历" || fail "quillmarsh.exe's files differ from the Linux program's"
echo "quillmarsh.exe: status 0, the same lines and files"

# Bad arguments: 64, the reason and the usage on standard error, no folder.
rm -rf "$work/windows/已下载简历"
run windows-bad "$work/windows" "$wine" quillmarsh.com --city 广州 --keyword 会计 --pages 3
[ "$status" = 64 ] || fail "bad arguments: quillmarsh.com ended with $status, not 64"
iconv -f GBK -t UTF-8 "$work/windows-bad.err" | grep -q '未知的城市“广州”' || fail "bad arguments: no reason given"
iconv -f GBK -t UTF-8 "$work/windows-bad.err" | grep -q '^用法：quillmarsh' || fail "bad arguments: no usage"
[ ! -e "$work/windows/已下载简历" ] || fail "bad arguments made a folder"
echo "quillmarsh.com: bad arguments end with 64"

# Ctrl+C while the run waits between pages: it stops as 停止采集 does, downloads nothing, and the
# program ends with 130, which the console program passes on.
asked() { grep -c "pn$1/?complex=0" "$work/site.log" || true; }
before=$(asked 2)
(cd "$work/windows" && exec "$wine" quillmarsh.com "${search[@]}" --pace 1) \
  >"$work/windows-stopped.out" 2>"$work/windows-stopped.err" </dev/null &
console_pid=$!
page2_asked() { [ "$(asked 2)" -gt "$before" ]; }
wait_for 300 page2_asked || fail "Ctrl+C: page 2 never asked"
kill -INT "$console_pid"
status=0
wait "$console_pid" || status=$?
[ "$status" = 130 ] || fail "Ctrl+C: quillmarsh.com ended with $status, not 130"
iconv -f GBK -t UTF-8 "$work/windows-stopped.out" | grep -q '^采集已停止,共采集' || fail "Ctrl+C: the stop not said"
iconv -f GBK -t UTF-8 "$work/windows-stopped.err" | tr -d '\r' | grep -qx 'quillmarsh: 采集已停止：收到 Ctrl+C' ||
  fail "Ctrl+C: the cause not told on standard error"
[ ! -e "$work/windows/已下载简历" ] || fail "Ctrl+C: a download after the stop"
echo "quillmarsh.com: Ctrl+C ends with 130"

# No option among the arguments (a file dropped on quillmarsh.com): it starts the window on its
# own and returns at once with 0, saying nothing; the window goes on after it.
window_running() { pgrep -f 'quillmarsh\.exe.*dropped\.txt' >/dev/null; }
start=$SECONDS
run windows-window "$work/windows" "$wine" quillmarsh.com -platform offscreen dropped.txt
[ "$status" = 0 ] || fail "no option: quillmarsh.com ended with $status, not 0"
[ ! -s "$work/windows-window.out" ] && [ ! -s "$work/windows-window.err" ] || fail "no option: quillmarsh.com printed"
wait_for 300 window_running || fail "no option: the window was not started"
[ $((SECONDS - start)) -lt 60 ] || fail "no option: quillmarsh.com waited for the window"
sleep 2
window_running || fail "no option: the window ended with quillmarsh.com"
window_pids=$(pgrep -f 'quillmarsh\.exe.*dropped\.txt')
kill $window_pids 2>/dev/null || true
echo "quillmarsh.com: with no option it starts the window and returns at once"

# A verification from page 2 on: the run ends early, with 2.
kill "${pids[@]}" 2>/dev/null || true
wait 2>/dev/null || true
pids=()
"$site" --port 8058 --log --block-from 2 >"$work/site.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "sample site on" "$work/site.log" && break; sleep 0.1; done
run windows-blocked "$work/windows" "$wine" quillmarsh.com "${search[@]}"
[ "$status" = 2 ] || fail "a verification: quillmarsh.com ended with $status, not 2"
iconv -f GBK -t UTF-8 "$work/windows-blocked.out" | grep -q '^采集中断,网站要求验证(第2页)' ||
  fail "a verification: not said"
echo "quillmarsh.com: a verification ends with 2"
