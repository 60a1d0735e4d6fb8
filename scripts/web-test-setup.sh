#!/usr/bin/env bash
# Installs what the browser tests and the browser benchmark need beyond the browser build
# (Debian 12, as root): Debian's chromium, node and npm when missing, and puppeteer-core, which
# drives that chromium, from the npm registry into build-web/node (kept there: a second run installs
# nothing). puppeteer-core brings no browser of its own; it is the only package taken from npm.
set -euo pipefail
cd "$(dirname "$0")/.."

# The last puppeteer-core that runs on Debian 12's node 18; it drives the chromium of Debian 12's
# security updates.
puppeteer_version=24.43.1
node_dir=build-web/node

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
missing=()
[ -x /usr/bin/chromium ] || missing+=(chromium)
# A node of another origin brings its own npm; Debian's npm wants Debian's node.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}" >/dev/null
fi

installed=$(node -p "require('./$node_dir/node_modules/puppeteer-core/package.json').version" 2>/dev/null || true)
if [ "$installed" != "$puppeteer_version" ]; then
  echo "installing puppeteer-core $puppeteer_version into $node_dir"
  mkdir -p "$node_dir"
  npm install --prefix "$node_dir" --no-audit --no-fund --loglevel=error "puppeteer-core@$puppeteer_version" >/dev/null
fi
