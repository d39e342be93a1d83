#!/usr/bin/env bash
# The sample site on a port that is taken: it says why on standard error and ends with 1, at once
# when its input is no console of its own. Usage: sample_site_port_taken.sh SAMPLE_SITE [EMULATOR]
set -euo pipefail
site=$1
run=("$site")
[ $# -lt 2 ] || run=("$2" "$site")
work=$(mktemp -d)
"${run[@]}" --port 0 >"$work/first.log" 2>&1 </dev/null &
first=$!
trap 'kill $first 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 600); do grep -q "sample site on" "$work/first.log" && break; sleep 0.1; done
port=$(sed -n 's/.*localhost:\([0-9]*\).*/\1/p' "$work/first.log")
[ -n "$port" ] || { cat "$work/first.log"; exit 1; }
code=0
timeout 120 "${run[@]}" --port "$port" >/dev/null 2>"$work/second.err" </dev/null || code=$?
cat "$work/second.err"
[ "$code" = 1 ] || { echo "exit code $code, not 1"; exit 1; }
grep -q "cannot listen on 127.0.0.1:$port: the port is taken" "$work/second.err"
