#!/usr/bin/env bash
# Builds the browser build's libraries (Lua 5.1, zlib, libpng, FreeType, and libzip when it
# builds) with Debian's emscripten, from Debian's own source packages, into build-web/:
#   build-web/src/PACKAGE/    the unpacked source package, patched as Debian ships it
#   build-web/deps/include/   their headers; build-web/deps/lib/ their static libraries
#   build-web/deps/stamps/    one line per library naming the source version it was built from
# Both steps are cached: a source already unpacked is not fetched again, a library whose stamp
# names the same source is not built again. Both are kept for the whole machine as well, in
# ${XDG_CACHE_HOME:-~/.cache}/morvane/web-deps (MORVANE_WEB_DEPS_CACHE names another folder, or
# none when empty): a fresh clone takes the unpacked sources from there, and each library built from
# the same source version by the same recipe number and the same emscripten. Remove build-web/src or
# build-web/deps, and that folder, to redo them.
# Nothing comes from anywhere but Debian's archive: emcc's ports (-sUSE_*) download, so none is used.
set -euo pipefail
cd "$(dirname "$0")/.."

root=$PWD/build-web
src=$root/src
deps=$root/deps
objects=$root/obj
logs=$root/logs
jobs=$(nproc)
# emcc's JavaScript optimiser finds Debian's acorn only through this.
export NODE_PATH=/usr/share/nodejs
# Raise a library's number when its recipe below changes, so that its cached build is redone.
declare -A recipe=([lua]=1 [zlib]=1 [libpng]=1 [freetype]=2 [libzip]=1 [libmodplug]=1)

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi

# --- the tools -----------------------------------------------------------------------------------
# dpkg-dev unpacks and patches the source packages that apt-get source fetches.
tools=(emscripten dpkg-dev cmake)
missing=()
for p in "${tools[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
updated=
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -q >/dev/null
  updated=1
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}" >/dev/null
fi

# --- a source entry for apt-get source -----------------------------------------------------------
# apt-get source needs a deb-src entry; when the system has none, one of our own is added beside
# the system's entries, for the release's main component on the archive the system already uses.
# Done on the first fetch only: a run with every source unpacked already leaves apt alone.
own_sources=/etc/apt/sources.list.d/morvane-web-src.sources
index_targets() { apt-get indextargets --format '$(TARGET_OF) $(REPO_URI) $(RELEASE)' 2>/dev/null | sort -u; }
sources_ready=
prepare_source_entry() {
  if [ -n "$sources_ready" ]; then return 0; fi
  if ! index_targets | grep -q '^deb-src '; then
    local codename archive keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    archive=$(index_targets | awk -v release="$codename" '$1 == "deb" && $3 == release { print $2; exit }')
    if [ -z "$codename" ] || [ -z "$archive" ]; then
      echo "no Debian archive for this release in apt's sources: cannot fetch source packages" >&2
      return 1
    fi
    {
      echo "# Added by morvane's scripts/web-deps.sh: Debian's source packages, for the browser build."
      echo "Types: deb-src"
      echo "URIs: $archive"
      echo "Suites: $codename"
      echo "Components: main"
      if [ -f "$keyring" ]; then echo "Signed-By: $keyring"; fi
    } | $SUDO tee "$own_sources" >/dev/null
    echo "no deb-src entry found: added $own_sources ($codename main, $archive)"
    updated=
  fi
  if [ -z "$updated" ] && ! apt-cache showsrc lua5.1 >/dev/null 2>&1; then
    $SUDO apt-get update -q >/dev/null
    updated=1
  fi
  sources_ready=1
}

mkdir -p "$src" "$deps/include" "$deps/lib" "$deps/stamps" "$objects" "$logs"

# --- the machine's cache -------------------------------------------------------------------------
# Outside the clone, since continuous integration clones afresh every time and a first build takes
# minutes: src/PACKAGE/ the last unpacked source package, lib/NAME/KEY/ the files a library's build
# put in build-web/deps. Entries are written beside their place and renamed into it, so two builds
# at once never see half an entry.
if [ -n "${MORVANE_WEB_DEPS_CACHE+set}" ]; then
  cache=$MORVANE_WEB_DEPS_CACHE
else
  cache=${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/morvane/web-deps
fi
if [ -n "$cache" ] && ! mkdir -p "$cache/src" "$cache/lib" 2>/dev/null; then
  echo "cannot make the cache folder $cache: building without it" >&2
  cache=
fi
emscripten_version=$(dpkg-query -W -f '${Version}' emscripten)

# Puts a copy of directory $1 at $2 (which must not exist yet) unless another build was first.
publish_copy() {
  local from=$1 to=$2 partial
  partial=$(mktemp -d "${to%/*}/.partial.XXXXXX") || return 1
  if cp -a "$from/." "$partial/" && mv -T "$partial" "$to" 2>/dev/null; then return 0; fi
  rm -rf "$partial"
  [ -d "$to" ]
}

# The unpacked source package $1 from the cache into build-web/src, when the cache has it.
source_from_cache() {
  local package=$1
  [ -n "$cache" ] && [ -f "$cache/src/$package/debian/changelog" ] || return 1
  rm -rf "${src:?}/$package"
  cp -a "$cache/src/$package" "$src/$package" || { rm -rf "${src:?}/$package"; return 1; }
  echo "took the source package $package $(source_version "$package") from $cache"
}

# The freshly unpacked source package $1 into the cache, in place of an older one.
source_to_cache() {
  local package=$1 old
  [ -n "$cache" ] || return 0
  old=$(mktemp -d "$cache/src/.old.XXXXXX") || return 0
  if [ -d "$cache/src/$package" ]; then mv -T "$cache/src/$package" "$old/tree" 2>/dev/null || true; fi
  publish_copy "$src/$package" "$cache/src/$package" || echo "could not keep $package in $cache" >&2
  rm -rf "$old"
}

# Where the build of library $1 from source package $2 is kept.
cache_entry() {
  local key
  key="$2_$(source_version "$2")_recipe${recipe[$1]}_emscripten${emscripten_version}"
  echo "$cache/lib/$1/${key//[^A-Za-z0-9._+~-]/_}"
}

# Library $1 (source package $2) from the cache into build-web/deps, with its stamp.
library_from_cache() {
  local entry
  [ -n "$cache" ] || return 1
  entry=$(cache_entry "$1" "$2")
  [ -f "$entry/.complete" ] || return 1
  (cd "$entry" && find . -type f ! -name .complete -print0 | xargs -0 -r cp -a --parents -t "$deps") || return 1
  stamp_line "$1" "$2" >"$deps/stamps/$1"
}

# The files that the build of library $1 (source package $2) wrote into build-web/deps since the
# marker $3 was touched, into the cache; files installed by a CMake build that found them up to
# date count too, from its manifest.
library_to_cache() {
  local name=$1 package=$2 marker=$3 entry partial file
  [ -n "$cache" ] || return 0
  entry=$(cache_entry "$name" "$package")
  if [ -f "$entry/.complete" ]; then return 0; fi
  mkdir -p "$cache/lib/$name"
  partial=$(mktemp -d "$cache/lib/$name/.partial.XXXXXX") || return 0
  if {
    (cd "$deps" && find . -path ./stamps -prune -o -type f -cnewer "$marker" -print)
    if [ -f "$objects/$name/install_manifest.txt" ]; then
      while IFS= read -r file; do
        case $file in "$deps"/*) echo ".${file#"$deps"}" ;; esac
      done <"$objects/$name/install_manifest.txt"
    fi
  } | sort -u | (cd "$deps" && xargs -r -d '\n' cp -a --parents -t "$partial") && touch "$partial/.complete"; then
    rm -rf "$entry"
    mv -T "$partial" "$entry" 2>/dev/null || echo "could not keep $name in $cache" >&2
  fi
  rm -rf "$partial"
  # Builds from older sources or recipes are of no more use.
  find "$cache/lib/$name" -mindepth 1 -maxdepth 1 -type d ! -name '.partial.*' ! -path "$entry" -exec rm -rf {} +
}

# --- helpers -------------------------------------------------------------------------------------
source_version() { dpkg-parsechangelog -l "$src/$1/debian/changelog" -S Version; }

# Unpacks source package $1 into build-web/src/$1 unless it is there already.
fetch_source() {
  local package=$1 fetch=$src/.fetch-$1
  if [ -f "$src/$package/debian/changelog" ]; then
    # Unpacked before the cache existed: kept for the next clone too.
    if [ -n "$cache" ] && [ ! -d "$cache/src/$package" ]; then source_to_cache "$package"; fi
    return 0
  fi
  if source_from_cache "$package"; then return 0; fi
  prepare_source_entry || return 1
  rm -rf "$fetch" "${src:?}/$package"
  mkdir -p "$fetch"
  echo "fetching the source package $package"
  if ! (cd "$fetch" && apt-get source -q "$package") >"$logs/$package-source.log" 2>&1; then
    tail -n 5 "$logs/$package-source.log" >&2
    rm -rf "$fetch"
    return 1
  fi
  local tree
  tree=$(find "$fetch" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  if [ -z "$tree" ] || [ ! -f "$tree/debian/changelog" ]; then
    echo "apt-get source $package left no unpacked tree" >&2
    rm -rf "$fetch"
    return 1
  fi
  mv "$tree" "$src/$package"
  rm -rf "$fetch"
  source_to_cache "$package"
}

# The stamp line of library $1 built from source package $2.
stamp_line() { echo "$2 $(source_version "$2") (recipe ${recipe[$1]})"; }
is_built() { [ -f "$deps/stamps/$1" ] && [ "$(cat "$deps/stamps/$1")" = "$(stamp_line "$1" "$2")" ]; }

# compile OUT_DIR FLAG... -- SOURCE...: one object per source in OUT_DIR, $jobs at a time.
compile() {
  local out=$1 flags=() running=0 failed=0 file
  shift
  while [ "$1" != "--" ]; do flags+=("$1"); shift; done
  shift
  rm -rf "$out"
  mkdir -p "$out"
  for file in "$@"; do
    local name=${file##*/}
    emcc "${flags[@]}" -c "$file" -o "$out/${name%.*}.o" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
  done
  while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  return "$failed"
}

# archive LIBRARY_NAME OBJECT_DIR: build-web/deps/lib/libLIBRARY_NAME.a from every object there.
archive() {
  rm -f "$deps/lib/lib$1.a"
  emar rcs "$deps/lib/lib$1.a" "$2"/*.o
}

# --- the libraries -------------------------------------------------------------------------------
# Lua's core and standard libraries, without the stand-alone interpreter and compiler. No dlopen
# (loadlib stays the stub that says so) and no popen: a browser has neither processes nor shared
# objects. Plain setjmp, which emscripten handles, rather than the _setjmp of the POSIX set.
build_lua() {
  local dir=$src/lua5.1/src sources=() file
  for file in "$dir"/*.c; do
    case ${file##*/} in lua.c | luac.c | print.c) continue ;; esac
    sources+=("$file")
  done
  # Debian's luaconf.h names the architecture's folder for C modules from a header its packaging
  # writes; there are no C modules here, but the header must exist.
  mkdir -p "$objects/lua-config"
  printf '#define DEB_HOST_MULTIARCH "wasm32-emscripten"\n' >"$objects/lua-config/lua5.1-deb-multiarch.h"
  compile "$objects/lua" -O2 -DLUA_USE_MKSTEMP -DLUA_USE_ISATTY -I"$objects/lua-config" -- "${sources[@]}"
  archive lua5.1 "$objects/lua"
  mkdir -p "$deps/include/lua5.1"
  cp "$dir/lua.h" "$dir/luaconf.h" "$dir/lualib.h" "$dir/lauxlib.h" "$objects/lua-config/lua5.1-deb-multiarch.h" \
    "$deps/include/lua5.1/"
  cp "$src/lua5.1/etc/lua.hpp" "$deps/include/lua5.1/"
}

build_zlib() {
  local dir=$src/zlib sources=() file
  for file in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
    inftrees trees uncompr zutil; do
    sources+=("$dir/$file.c")
  done
  compile "$objects/zlib" -O2 -DHAVE_UNISTD_H -DHAVE_STDARG_H -- "${sources[@]}"
  archive z "$objects/zlib"
  cp "$dir/zlib.h" "$dir/zconf.h" "$deps/include/"
}

# libpng's configuration as its source ships it prebuilt: every feature on, nothing to detect.
build_libpng() {
  local dir=$src/libpng1.6 sources=() file
  cp "$dir/scripts/pnglibconf.h.prebuilt" "$dir/pnglibconf.h"
  for file in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans \
    pngwio pngwrite pngwtran pngwutil; do
    sources+=("$dir/$file.c")
  done
  compile "$objects/libpng" -O2 -I"$deps/include" -- "${sources[@]}"
  archive png16 "$objects/libpng"
  cp "$dir/png.h" "$dir/pngconf.h" "$dir/pnglibconf.h" "$deps/include/"
}

# FreeType with only what TrueType faces need: the TrueType driver, the sfnt tables, the
# anti-aliasing rasteriser, and the auto-hinter, which the desktop's FreeType hints a face with
# when it carries no hinting code of its own: without it such faces would draw other pixels here.
# Its own zlib use (compressed fonts, WOFF) is configured out, so the
# library stands alone; the options and module list it was built with are the headers installed.
build_freetype() {
  local dir=$src/freetype config=$objects/freetype-config/freetype/config
  rm -rf "$objects/freetype-config"
  mkdir -p "$config"
  sed -e 's|^#define FT_CONFIG_OPTION_USE_ZLIB|/* #undef FT_CONFIG_OPTION_USE_ZLIB */|' \
    -e 's|^#define FT_CONFIG_OPTION_USE_LZW|/* #undef FT_CONFIG_OPTION_USE_LZW */|' \
    -e 's|^#define FT_CONFIG_OPTION_USE_BZIP2|/* #undef FT_CONFIG_OPTION_USE_BZIP2 */|' \
    -e 's|^#define FT_CONFIG_OPTION_USE_PNG|/* #undef FT_CONFIG_OPTION_USE_PNG */|' \
    -e 's|^#define FT_CONFIG_OPTION_USE_HARFBUZZ|/* #undef FT_CONFIG_OPTION_USE_HARFBUZZ */|' \
    -e 's|^#define FT_CONFIG_OPTION_USE_BROTLI|/* #undef FT_CONFIG_OPTION_USE_BROTLI */|' \
    "$dir/include/freetype/config/ftoption.h" >"$config/ftoption.h"
  cat >"$config/ftmodule.h" <<'EOF'
/* The modules of morvane's browser build: TrueType faces, rendered anti-aliased. */
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
EOF
  compile "$objects/freetype" -O2 -DFT2_BUILD_LIBRARY -I"$objects/freetype-config" -I"$dir/include" -- \
    "$dir/src/base/ftsystem.c" "$dir/src/base/ftinit.c" "$dir/src/base/ftdebug.c" "$dir/src/base/ftbase.c" \
    "$dir/src/base/ftbitmap.c" "$dir/src/base/ftglyph.c" "$dir/src/truetype/truetype.c" \
    "$dir/src/sfnt/sfnt.c" "$dir/src/smooth/smooth.c" "$dir/src/autofit/autofit.c"
  archive freetype "$objects/freetype"
  rm -rf "$deps/include/freetype2"
  mkdir -p "$deps/include/freetype2"
  cp -r "$dir/include/ft2build.h" "$dir/include/freetype" "$deps/include/freetype2/"
  cp "$config/ftoption.h" "$config/ftmodule.h" "$deps/include/freetype2/freetype/config/"
}

# libzip through its own CMake build, against the zlib above; every optional compression and
# cryptography library off, and none of its tools, tests or manuals. Its configuration runs test
# programs under node to learn type sizes: single-file ones, as node cannot fetch a .wasm beside
# them, under plain node, as emcmake's node option is one that current node refuses.
build_libzip() {
  local dir=$src/libzip build=$objects/libzip
  rm -rf "$build"
  emcmake cmake -S "$dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOC=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DZLIB_INCLUDE_DIR="$deps/include" -DZLIB_LIBRARY="$deps/lib/libz.a" \
    -DCMAKE_EXE_LINKER_FLAGS=-sSINGLE_FILE -DCMAKE_POLICY_DEFAULT_CMP0056=NEW \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)"
  cmake --build "$build" -j"$jobs"
  cmake --install "$build"
}

# libmodplug, the tracker-music player the desktop's SDL2_mixer plays modules through, with every
# loader its Debian package has, so that the page plays the modules the desktop plays. Its
# configure script only finds these headers and functions, which emscripten's libc has.
build_libmodplug() {
  local dir=$src/libmodplug/src
  compile "$objects/libmodplug" -O2 -DMODPLUG_BUILD=1 -DHAVE_STDINT_H -DHAVE_INTTYPES_H \
    -DHAVE_SETENV -DHAVE_SINF -ffast-math -fno-exceptions -Wno-everything -I"$dir" -I"$dir/libmodplug" -- \
    "$dir"/*.cpp
  archive modplug "$objects/libmodplug"
  rm -rf "$deps/include/libmodplug"
  mkdir -p "$deps/include/libmodplug"
  cp "$dir/modplug.h" "$deps/include/libmodplug/"
}

# --- fetch, build, report ------------------------------------------------------------------------
# library name, source package, whether the browser build can do without it
libraries=(lua:lua5.1:required zlib:zlib:required libpng:libpng1.6:required freetype:freetype:optional
  libzip:libzip:optional libmodplug:libmodplug:optional)
declare -A replacement=(
  [freetype]="outline fonts fail to open in the browser build, as on a desktop built without FreeType"
  [libzip]="the browser build has no zip archives; games are played from folders"
  [libmodplug]="tracker modules fail to play in the browser build, as other music it cannot decode"
)
outcome=()
failed_required=
for entry in "${libraries[@]}"; do
  IFS=: read -r name package need <<<"$entry"
  if ! fetch_source "$package"; then
    outcome+=("$name: could not be had: apt-get source $package failed (build-web/logs/$package-source.log)")
  elif is_built "$name" "$package"; then
    outcome+=("$name: cached ($(cat "$deps/stamps/$name"))")
    continue
  elif library_from_cache "$name" "$package"; then
    outcome+=("$name: cached in $cache ($(cat "$deps/stamps/$name"))")
    continue
  else
    echo "building $name from $package $(source_version "$package")"
    rm -f "$deps/stamps/$name"
    marker=$objects/.$name-started
    touch "$marker"
    # Not in a condition, where bash would ignore the build's failing steps.
    set +e
    (set -e; "build_$name") >"$logs/$name.log" 2>&1
    status=$?
    set -e
    if [ "$status" -eq 0 ]; then
      library_to_cache "$name" "$package" "$marker"
      stamp_line "$name" "$package" >"$deps/stamps/$name"
      outcome+=("$name: built ($(cat "$deps/stamps/$name"))")
      continue
    fi
    tail -n 15 "$logs/$name.log" >&2
    outcome+=("$name: could not be had: its build with emcc failed (build-web/logs/$name.log)")
  fi
  if [ "$need" = required ]; then
    failed_required=1
  else
    outcome[-1]+="; instead, ${replacement[$name]}"
  fi
done

echo "browser libraries in build-web/deps:"
printf '  %s\n' "${outcome[@]}"
if [ -n "$failed_required" ]; then
  echo "a library the browser build cannot do without is missing" >&2
  exit 1
fi
