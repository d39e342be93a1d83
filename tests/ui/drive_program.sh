# Shared by the scripts that drive the real program on an X server (run_under_xvfb.sh) as a user
# would: the sample site, and a run that collects 3 pages of a keyword and presses 一键下载.

# A folder of the script's own (`work`) and the programs it starts (`pids`), both gone when the
# script ends. A script with more to undo defines undo_more before it sources this file.
work=$(mktemp -d)
pids=()
cleanup() {
  [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null
  wait 2>/dev/null || true
  if declare -F undo_more >/dev/null; then undo_more; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Starts the sample site the programs were built for, on localhost:8058, logging its requests.
start_site() {
  "$1" --port 8058 --log >"$work/site.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q "sample site on" "$work/site.log" && break; sleep 0.1; done
  grep -q "sample site on" "$work/site.log" || { cat "$work/site.log"; return 1; }
}

# Waits until `test` holds, at most `tenths` tenths of a second.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  return 1
}
files_in() { { find "$1" -type f 2>/dev/null || true; } | wc -l; }

# drive NAME DIR FOLDER KEYWORD [--box] COMMAND...: runs the program from DIR, types KEYWORD (pasted,
# as Wine's keyboard has no key for a Chinese character) and a page count of 3, starts the
# collection and, once the third page was asked for, the download, and waits until the files in
# FOLDER stop growing. With --box the program first shows a message box (titled "Quillmarsh")
# over its window, which is answered with Enter.
drive() {
  local name=$1 dir=$2 folder=$3 keyword=$4 box=""
  shift 4
  [ "$1" != --box ] || { box=1; shift; }
  local before encoded
  encoded=$(printf '%s' "$keyword" | iconv -f UTF-8 -t GBK | od -An -tx1 | tr -d ' \n' | tr a-f A-F | sed 's/../%&/g')
  before=$(grep -c "pn3/?complex=0&key=$encoded" "$work/site.log" || true)
  printf '%s' "$keyword" | xclip -selection clipboard 2>/dev/null
  (cd "$dir" && exec "$@") >"$work/$name.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local window=""
  find_window() { window=$(xdotool search --name '^Quillmarsh   Lintberry$' 2>/dev/null | head -n 1); [ -n "$window" ]; }
  wait_for 600 find_window || { echo "$name: no window"; cat "$work/$name.log"; return 1; }
  sleep 3 # until the window takes keys
  if [ -n "$box" ]; then
    local message=""
    find_box() { message=$(xdotool search --name '^Quillmarsh$' 2>/dev/null | head -n 1); [ -n "$message" ]; }
    wait_for 300 find_box || { echo "$name: no message box"; return 1; }
    echo "$name: a message box over the window"
    xdotool windowfocus --sync "$message" 2>/dev/null || xdotool windowfocus "$message"
    sleep 0.5
    xdotool key Return
    wait_for 100 bash -c "! xdotool search --name '^Quillmarsh\$' >/dev/null 2>&1" ||
      { echo "$name: the message box stays"; return 1; }
  fi
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 0.5
  # The tab bar has the focus first; then the city box, the keyword, the page count, the buttons.
  xdotool key Tab Tab
  xdotool key ctrl+v
  xdotool key Tab
  xdotool type --delay 100 3
  xdotool key Tab space
  searched() { [ "$(grep -c "pn3/?complex=0&key=$encoded" "$work/site.log" || true)" -gt "$before" ]; }
  wait_for 600 searched || { echo "$name: the third page of $keyword was never asked for"; cat "$work/site.log"; return 1; }
  sleep 2
  xdotool key Tab space
  local seen=-1 now
  for _ in $(seq 600); do
    now=$(files_in "$folder")
    [ "$now" -gt 0 ] && [ "$now" = "$seen" ] && break
    seen=$now
    sleep 0.5
  done
  xdotool key Escape
  wait_for 300 bash -c "! kill -0 $pid 2>/dev/null" || kill $pid 2>/dev/null || true
  echo "$name: $(files_in "$folder") files in $folder"
  [ "$(files_in "$folder")" -gt 0 ] || { echo "$name: nothing downloaded"; find "$dir" | head; cat "$work/$name.log"; return 1; }
}
