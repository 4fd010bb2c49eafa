#!/usr/bin/env bash
# Idempotent machine set-up: Debian packages when missing, then the Win32 libjpeg and the
# PNG test images from Debian source packages, kept under .deps/. Safe to run every time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
deps="$top/.deps"
mkdir -p "$deps"

packages=(
  cmake make g++ clang dpkg-dev
  g++-mingw-w64-i686-posix g++-mingw-w64-i686-win32 mingw-w64-tools libz-mingw-w64-dev
  wine wine32:i386 fonts-wine xvfb xauth xcompmgr openbox xdotool imagemagick x11-utils
  googletest libgtest-dev libbenchmark-dev zlib1g-dev libjpeg62-turbo-dev libpng-dev
)

sudo_=()
[ "$(id -u)" -eq 0 ] || sudo_=(sudo)

missing=()
for p in "${packages[@]}"; do
  st=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$st" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_[@]}" dpkg --add-architecture i386
  fi
  "${sudo_[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_[@]}" apt-get install -y -q "${missing[@]}"
fi

# Source packages come from the same archive the machine already uses: its own source list,
# switched to deb-src, in a private apt state so the system's lists stay untouched.
fetch_source() { # package -> prints the unpacked upstream folder
  local pkg=$1 src="$deps/src"
  local mark="$src/$pkg.dir"
  if [ ! -f "$mark" ] || [ ! -d "$(cat "$mark")" ]; then
    local aptdir="$deps/apt"
    mkdir -p "$aptdir/sources" "$aptdir/lists/partial" "$src"
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$aptdir/sources/debian.sources"
    else
      grep -h '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
        | sed 's/^deb /deb-src /' > "$aptdir/sources/debian.list"
    fi
    # As root apt fetches as its own user _apt, who may not write to .deps: it then fetches as root
    # after all, with a warning that reads as an error. Fetch as the caller from the start.
    local opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$aptdir/sources"
                -o "Dir::State::Lists=$aptdir/lists" -o "APT::Sandbox::User=$(id -un)")
    [ -f "$aptdir/.updated" ] || { apt-get "${opts[@]}" update -q >&2 && touch "$aptdir/.updated"; }
    local orig
    orig=$(find "$src" -maxdepth 1 -name "${pkg}_*.orig.tar.*" | head -n 1)
    if [ -z "$orig" ]; then
      # Only the upstream archive is needed; a missing Debian diff or .dsc on the mirror is no loss.
      (cd "$src" && apt-get "${opts[@]}" source --download-only "$pkg" >&2) || true
      orig=$(find "$src" -maxdepth 1 -name "${pkg}_*.orig.tar.*" | head -n 1)
    fi
    [ -n "$orig" ] || { echo "setup: no source archive for $pkg" >&2; exit 1; }
    local dir
    dir=$(tar -tf "$orig" | head -n 1 | cut -d/ -f1)
    tar -C "$src" -xf "$orig"
    echo "$src/$dir" > "$mark"
  fi
  cat "$mark"
}

jpeg="$deps/libjpeg-win32"
if [ ! -f "$jpeg/lib/libjpeg.a" ]; then
  srcdir=$(fetch_source libjpeg-turbo)
  echo "setup: building libjpeg for Win32"
  cmake -S "$srcdir" -B "$deps/build-libjpeg" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=0 -DWITH_SIMD=0 -DWITH_TURBOJPEG=0 \
    -DCMAKE_INSTALL_PREFIX="$jpeg" > "$deps/build-libjpeg.log" 2>&1
  cmake --build "$deps/build-libjpeg" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target install >> "$deps/build-libjpeg.log" 2>&1
fi

# PngSuite and libpng's own test images (with its corrupt "crashers") ship in libpng's source.
if [ ! -f "$deps/pngsuite/testpngs/crashers/badcrc.png" ]; then
  srcdir=$(fetch_source libpng1.6)
  rm -rf "$deps/pngsuite" && mkdir -p "$deps/pngsuite"
  cp -r "$srcdir/contrib/pngsuite/." "$deps/pngsuite/"
  cp -r "$srcdir/contrib/testpngs" "$deps/pngsuite/testpngs"
fi
