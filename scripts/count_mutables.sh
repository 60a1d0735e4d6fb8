#!/usr/bin/env bash
# Counts the mutable file-scope variables of each room: "room count", one line each, then the
# total; with -v, every counted name as "file:line: name" first.
#
# The heuristic, which relies on the house layout (clang-format, namespaces not indented):
# - a file-scope declaration is a line that starts in column 0 of a .cpp or .h file, so
#   variables in anonymous and named namespaces count, and static ones, but not a function's
#   statics nor members (both indented);
# - a pointer to a function ("void (*gHook)(int) = nullptr;") is a variable;
# - otherwise it is a variable when it ends in ";" (or opens an initialiser list with "= {" or "{" on its
#   line) and has no "(" before its first "=" or "{": that leaves out functions, prototypes and
#   calls, but keeps "int gX = f();";
# - lines starting with a preprocessor "#", a comment, "}", namespace, using, typedef, template,
#   struct, class, enum, union, friend, return or extern (declarations of what another file
#   defines) are not variables;
# - const and constexpr declarations are not mutable, except a pointer to const whose pointer is
#   not const ("const char* gName" is counted, "const char* const kNames[]" is not);
# - each declarator of "int a = 0, b = 0;" counts once.
set -euo pipefail
cd "$(dirname "$0")/.."
verbose=
if [ "${1:-}" = -v ]; then verbose=1; shift; fi
rooms=${*:-draw files shared devices api host front/window front/headless front/web tools}
total=0
for room in $rooms; do
  files=$(ls "$room"/*.cpp "$room"/*.h 2>/dev/null || true)
  [ -z "$files" ] && continue
  names=$(awk '
    function depthSplit(text,    i, c, depth, part, n) {
      # Declarators separated by commas outside brackets; prints the name of each.
      depth = 0; part = ""; n = 0
      for (i = 1; i <= length(text); i++) {
        c = substr(text, i, 1)
        if (c ~ /[<({\[]/) depth++
        else if (c ~ /[>)}\]]/) depth--
        if (c == "," && depth == 0) { parts[++n] = part; part = "" } else part = part c
      }
      parts[++n] = part
      return n
    }
    function declaratorName(text) {
      sub(/[ \t]*(=|\{|\[).*/, "", text)
      gsub(/[*&]/, " ", text)
      sub(/[ \t]+$/, "", text)
      sub(/.*[ \t]/, "", text)
      return text
    }
    FNR == 1 { inComment = 0 }
    {
      line = $0
      if (inComment) { if (line ~ /\*\//) inComment = 0; next }
      if (line ~ /^\/\*/ && line !~ /\*\//) { inComment = 1; next }
      if (line !~ /^[A-Za-z_:]/) next
      if (line ~ /^(namespace|using|typedef|template|struct|class|enum|union|friend|return|extern|public|private|protected)([ \t:]|$)/) next
      if (line ~ /^[A-Z_0-9]+\(/) next    # a macro at file scope: TEST(...), BENCHMARK(...)
      sub(/[ \t]*\/\/.*$/, "", line)
      if (line ~ /^[^(]*\(\*[A-Za-z_][A-Za-z_0-9]*\)[ \t]*\(.*;[ \t]*$/) {
        # A pointer to a function: a hook that a front end or a mode sets.
        name = line
        sub(/^[^(]*\(\*/, "", name)
        sub(/\).*/, "", name)
        print FILENAME ":" FNR ": " name
        next
      }
      if (line !~ /;[ \t]*$/ && line !~ /(=[ \t]*)?\{[ \t]*$/ && line !~ /=[ \t]*$/) next
      head = line
      sub(/[=\{].*/, "", head)
      if (head ~ /\(/) next
      decl = line
      sub(/^(static|inline|thread_local|alignas\([^)]*\))[ \t]+/, "", decl)
      sub(/^(static|inline|thread_local)[ \t]+/, "", decl)
      if (decl ~ /^(constexpr|constinit[ \t]+const)[ \t]/) next
      if (decl ~ /^const[ \t]/ || decl ~ /^[A-Za-z_:<>, ]+[ \t]+const[ \t]/) {
        # Constant unless it is a pointer whose own pointer is not const.
        typePart = head
        if (typePart !~ /\*/ || typePart ~ /\*[ \t]*const[ \t]/) next
      }
      sub(/;[ \t]*$/, "", decl)
      n = depthSplit(decl)
      for (k = 1; k <= n; k++) {
        name = declaratorName(parts[k])
        if (name != "") print FILENAME ":" FNR ": " name
      }
    }' $files)
  count=$(printf '%s' "$names" | grep -c . || true)
  if [ -n "$verbose" ] && [ -n "$names" ]; then printf '%s\n' "$names"; fi
  echo "$room $count"
  total=$((total + count))
done
echo "total $total"
