#!/usr/bin/env bash
# Prints the include graph between the source rooms: "from -> to (count)", one line per edge,
# and whether it has a cycle. The build enforces the direction (see morvane_room in CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
rooms="draw files shared devices api host front/window front/headless front/web tools"
edges=$(for room in $rooms; do
  # A room is a folder, or a folder in front/: "front/window/x.h" is front/window's.
  grep -hoE '#include "(front/)?[a-z_]*/' "$room"/*.cpp "$room"/*.h 2>/dev/null | sed -E 's/#include "(.*)\/$/\1/' |
    grep -vx "$room" | sed "s|^|$room |" || true
done | sort | uniq -c | awk '{print $2 " -> " $3 " (" $1 ")"}')
echo "$edges"
# tsort reports a loop on standard error when the graph has a cycle.
if echo "$edges" | awk '{print $1, $3}' | tsort >/dev/null 2>/tmp/include_graph.$$; then
  echo "no cycle"
else
  cat /tmp/include_graph.$$
  rm -f /tmp/include_graph.$$
  exit 1
fi
rm -f /tmp/include_graph.$$
