#!/usr/bin/env bash
# Runs a test command with one loopback HTTPS server (tls_server.py) of each kind of revocation
# address, for a test that cannot start them itself (a Windows test under Wine). Each is named to
# the command in QUILLMARSH_TLS_NONE, QUILLMARSH_TLS_UNREACHABLE and QUILLMARSH_TLS_REVOKED as
# "<port> <CA file>", the file as Wine's Z: drive shows it. Usage: with_tls_servers.sh COMMAND...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for kind in none unreachable revoked; do
  python3 "$here/tls_server.py" --revocation "$kind" --parent $$ </dev/null >"$work/$kind.out" &
  pids+=($!)
done
for kind in none unreachable revoked; do
  for _ in $(seq 600); do [ -s "$work/$kind.out" ] && break; sleep 0.1; done
  read -r port ca <"$work/$kind.out" || { echo "the $kind server did not start" >&2; exit 1; }
  export "QUILLMARSH_TLS_${kind^^}=$port Z:${ca//\//\\}"
done
"$@"
