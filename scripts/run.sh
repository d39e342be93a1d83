#!/usr/bin/env bash
# Sets up, builds and starts Quillmarsh. Built for the default domain (the sample site), it also
# starts the sample site on 127.0.0.1:8058 for as long as the program runs.
#   QUILLMARSH_SITE_DOMAIN=example.com scripts/run.sh   builds for another site instead
#   scripts/run.sh --block-from 3 ...                   passes the options to the sample site
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
domain="${QUILLMARSH_SITE_DOMAIN:-localhost:8058}"
echo "run: building the program and the sample site in build-release/ (a few minutes the first time)"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DQUILLMARSH_SITE_DOMAIN="$domain" >/dev/null
# The progress lines ("[ 42%] Building CXX object ...") as they come; the whole log on failure.
set +e
cmake --build build-release -j"$(nproc)" --target quillmarsh quillmarsh-sample-site 2>&1 \
  | tee build-release/build.log | grep --line-buffered '^\['
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  cat build-release/build.log >&2
  echo "run: the build failed" >&2
  exit 1
fi
echo "run: starting; downloads are written beside the program, in build-release/src/ui/"

site=""
if [ "$domain" = "localhost:8058" ]; then
  build-release/tools/quillmarsh-sample-site --port 8058 "$@" &
  site=$!
  trap 'kill $site 2>/dev/null || true' EXIT
fi
build-release/src/ui/quillmarsh
