# shellcheck shell=bash
# Sourced by the scripts that drive the page in chromium (tests/web/browser_test.sh,
# scripts/web-bench.sh): serves a copy of the built site, so that files added beside the page leave
# the built site as built.
#   serve_site SITE ROOT   empties ROOT, copies SITE to ROOT/www and serves it on 127.0.0.1 at a free
#                          port until the shell exits; sets port. On failure prints the server's log
#                          and returns 1.
serve_site() {
  local site=$1 root=$2
  rm -rf "$root"
  mkdir -p "$root/www"
  cp -a "$site/." "$root/www/"
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$root/www" >"$root/server.log" 2>&1 &
  server=$!
  trap 'kill "$server" 2>/dev/null' EXIT
  port=
  for _ in $(seq 100); do
    port=$(sed -n 's/^Serving HTTP on [0-9.]* port \([0-9]*\).*/\1/p' "$root/server.log")
    [ -n "$port" ] && return 0
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  cat "$root/server.log" >&2
  echo "${0##*/}: the server did not start" >&2
  return 1
}
