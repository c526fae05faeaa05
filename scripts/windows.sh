#!/usr/bin/env bash
# windows.sh [build|test|deps|package] [ninja targets...]: the 64-bit Windows program.
#   deps   installs the cross tools and builds SDL2, libpng, libepoxy and GoogleTest for
#          mingw-w64 into a cache folder outside the clone, keyed by their versions
#          (${XDG_CACHE_HOME:-~/.cache}/quarvelle/windows-<key>); a warm cache is reused, and
#          a run that finds another building it waits for that build.
#   build  (the default) does deps, then cross-builds the game and its tests into
#          build/windows, with the DLLs they need beside them.
#   test   does build, then runs the Windows tests under Wine through ctest, in a network
#          namespace of their own with one Wine prefix made for the run.
#   package  does build, then makes build/windows/quarvelle-win64.zip, the archive a player
#          downloads and the updater installs, and prints its size and manifest entry
#          (scripts/windows_package.py; an optional argument is the entry's URL).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=${1:-build}
shift || true

# The pinned dependency versions: changing one here rebuilds the cache.
sdl2_version=2.26.5+dfsg-1
png_version=1.6.39-2+deb12u5
epoxy_version=1.5.10-1
# How the dependencies are configured: raise it whenever build_deps changes, so a cache
# built by an older recipe is not reused.
recipe=2
triple=x86_64-w64-mingw32
wine=/usr/lib/wine/wine64

packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 meson dpkg-dev googletest xvfb ninja-build cmake pkg-config)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  echo "== installing: ${missing[*]}"
  # A fresh machine may have no package lists yet, or stale ones naming files the archive
  # no longer holds: fetch them first when they are empty, and again when an install fails.
  if ! compgen -G "/var/lib/apt/lists/*_Packages*" >/dev/null; then $sudo apt-get update -qq; fi
  if ! $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi

gcc_version=$(${triple}-gcc-posix -dumpfullversion)
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
key="recipe-${recipe}_sdl2-${sdl2_version}_png-${png_version}_epoxy-${epoxy_version}_gtest-${gtest_version}_gcc-${gcc_version}"
cache=${QV_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quarvelle/windows-$key}
prefix=$cache/prefix
toolchain=$root/cmake/mingw-w64.cmake
export QV_WINDOWS_PREFIX=$prefix
jobs=$(nproc 2>/dev/null || echo 2)

# Debian's source packages, through a private apt state whose deb-src entries are derived
# from this machine's own sources: nothing here names a host, nothing touches /etc/apt.
fetch_sources() {
  local work=$1 apt=$1/apt
  mkdir -p "$apt/parts" "$apt/lists/partial" "$apt/cache/archives/partial"
  : >"$apt/sources.list"
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$apt/sources.list"
  fi
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt/parts/$(basename "$file")"
  done
  local options=(-o "Dir::Etc::sourcelist=$apt/sources.list" -o "Dir::Etc::sourceparts=$apt/parts"
                 -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
  apt-get "${options[@]}" update
  # One package at a time: the archive may lack a Debian part (the packaging diff) that
  # the build does not need, and then the upstream tarball alone is unpacked.
  local package
  for package in "libsdl2=$sdl2_version" "libpng1.6=$png_version" "libepoxy=$epoxy_version"; do
    (cd "$work" && apt-get "${options[@]}" source --download-only "$package") || true
    local name=${package%%=*} version=${package#*=}
    local dsc="$work/${name}_${version}.dsc"
    if [ -f "$work/${name}_${version}.debian.tar.xz" ] && (cd "$work" && dpkg-source --no-check -x "$(basename "$dsc")"); then
      continue
    fi
    local upstream=${version%-*}
    local orig
    orig=$(ls "$work/${name}_${upstream}".orig.tar.* 2>/dev/null | head -1)
    if [ -z "$orig" ]; then
      echo "windows.sh: could not fetch the source of $package" >&2
      return 1
    fi
    tar -xf "$orig" -C "$work"
  done
}

build_deps() {
  local work=$cache/work
  rm -rf "$work" "$prefix"
  mkdir -p "$work" "$prefix"
  fetch_sources "$work"
  local cmake_cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQV_WINDOWS_PREFIX="$prefix"
                     -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix")
  echo "== SDL2 $sdl2_version"
  # Only what the game calls: video with its GL context (WGL), events, audio (with the disk
  # and dummy drivers the tests use), timers, threads. No joysticks, haptics, sensors, power,
  # renderer, Vulkan, locale, URL opening or file-system paths: the game uses none, and they
  # are a good part of the build.
  cmake -S "$work"/libsdl2-2* -B "$work/sdl2-build" "${cmake_cross[@]}" -DSDL_TEST=OFF -DSDL_STATIC=OFF \
    -DSDL_SHARED=ON -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_CCACHE=OFF \
    -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
    -DSDL_RENDER=OFF -DSDL_RENDER_D3D=OFF -DSDL_VULKAN=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF \
    -DSDL_FILESYSTEM=OFF -DSDL_XINPUT=OFF >/dev/null
  cmake --build "$work/sdl2-build" --target install >/dev/null
  echo "== libpng $png_version"
  cmake -S "$work"/libpng1.6-1* -B "$work/png-build" "${cmake_cross[@]}" -DPNG_TESTS=OFF -DPNG_SHARED=OFF \
    -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF >/dev/null
  cmake --build "$work/png-build" --target install >/dev/null
  echo "== libepoxy $epoxy_version"
  cat >"$work/cross.ini" <<EOF
[binaries]
c = '${triple}-gcc-posix'
cpp = '${triple}-g++-posix'
ar = '${triple}-ar'
strip = '${triple}-strip'
windres = '${triple}-windres'
pkgconfig = 'pkg-config'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
  PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" meson setup "$work/epoxy-build" "$work"/libepoxy-1* \
    --cross-file "$work/cross.ini" --prefix "$prefix" --libdir lib --buildtype release \
    -Dtests=false -Degl=no -Dx11=false >/dev/null
  meson install -C "$work/epoxy-build" >/dev/null
  echo "== GoogleTest $gtest_version"
  cmake -S /usr/src/googletest -B "$work/gtest-build" "${cmake_cross[@]}" -DBUILD_GMOCK=ON >/dev/null
  cmake --build "$work/gtest-build" --target install >/dev/null
  rm -rf "$work"
  echo "$key" >"$cache/ready"
}

deps() {
  if [ -f "$cache/ready" ]; then
    echo "== Windows dependencies: cached in $cache"
    return 0
  fi
  # Two runs on one machine (two clones, or CI beside a developer) share the cache: the
  # one that builds it holds this lock, and another waits for it and then finds it ready
  # rather than building into the same folder. The kernel lets the lock go with its
  # holder, so a build that was stopped leaves no ready file and no stale lock, and the
  # next run builds again.
  mkdir -p "$cache"
  exec {lock}>"$cache/lock"
  if ! flock -n "$lock"; then
    echo "== Windows dependencies: waiting for another run building into $cache"
    flock "$lock"
  fi
  if [ -f "$cache/ready" ]; then
    echo "== Windows dependencies: built by another run into $cache"
  else
    echo "== Windows dependencies: building into $cache"
    build_deps
  fi
  exec {lock}>&-
}

build() {
  deps
  local flags=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQV_WINDOWS_PREFIX="$prefix"
               -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BENCHMARKS=OFF
               -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine_run.sh")
  # CI reads no debugger information, and writing it takes a good part of the cross-build.
  if [ -n "${CI:-}" ] && [ "${CI}" != "false" ]; then flags+=(-DQV_DEBUG_INFO=none); fi
  if command -v ccache >/dev/null 2>&1; then
    flags+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
  fi
  # The test executables compile their files in batches: GoogleTest's headers are most of
  # each file's compile, and the cross-compiler is the slowest part of the Windows step.
  # The game's own libraries, and so quarvelle.exe, stay one object per file.
  flags+=(-DQV_UNITY_TESTS=ON)
  # Configured every time (quick once the cache is there), so a tree made before a flag
  # changed here picks it up.
  cmake -S . -B build/windows -G Ninja "${flags[@]}" >/dev/null
  # SDL2 and epoxy come as DLLs; Windows finds them beside the programs.
  mkdir -p build/windows
  cp -u "$prefix"/bin/*.dll build/windows/
  cmake --build build/windows -- "$@"
}

run_tests() {
  build "$@"
  local wineprefix
  wineprefix=$(mktemp -d "${TMPDIR:-/tmp}/quarvelle-wine.XXXXXX")
  export WINEPREFIX=$wineprefix WINEDEBUG=-all
  # Wine, its server and every test run in one namespace: the prefix is made once, and
  # the server started there stays for the tests and is stopped at the end.
  local status=0
  # Besides the suites: the program's own outputs against the Linux build's (build/plain,
  # when it is there), byte for byte where they must be, and the screenshots' difference.
  local compare=build/windows/compare
  rm -rf "$compare"
  mkdir -p "$compare"
  # The prefix is made on the virtual display: the desktop process wineboot leaves behind
  # serves the tests' windows, and one started without a display fails them ("window").
  # Two more loopback addresses of their own (/32, so each is the source of the route to
  # it): Wine binds a datagram socket asked for 127.0.0.2 to 0.0.0.0 underneath, and the
  # voice tests' second guest must still be heard from its own address.
  ./scripts/netns.sh bash -c '
    set -u
    ip addr add 127.0.0.2/32 dev lo && ip addr add 127.0.0.3/32 dev lo || exit 1
    xvfb-run -a -s "-screen 0 1280x720x24" bash -c "
      # Unrandomized where the kernel allows it, as every Wine program of the tests starts
      # (tests/main/wine_common.sh says why).
      start=\"$1\"
      if setarch -R true 2>/dev/null; then start=\"setarch -R $1\"; fi
      \$start wineboot --init >/dev/null 2>&1 || exit 1
      # A program that crashes prints its backtrace and ends, rather than waiting on the
      # crash dialog of Wine until the time-out of the suite.
      \$start reg add \"HKCU\\Software\\Wine\\WineDbg\" /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
      # A new prefix keeps its registry in the server until the server saves it on
      # leaving: the Wine tests copy the registry files, and find no prefix without them.
      timeout 300 /usr/lib/wine/wineserver -w || true
      ctest --test-dir build/windows --output-on-failure -j $2 -LE \"linux|wine\"
      suites=\$?
      # The player tests drive a window by its timing, as the Linux virtual-display tests
      # do, and get a second run when they fail, as those do.
      ctest --test-dir build/windows --output-on-failure -j $2 -L wine -LE linux --repeat until-pass:2
      suites=\$(( suites || \$? ))
      ./scripts/windows_compare.sh $3
      exit \$(( suites || \$? ))"
    status=$?
    /usr/lib/wine/wineserver -k || true
    exit $status' bash "$wine" "$jobs" "$compare" || status=1
  rm -rf "$wineprefix"
  return $status
}

package() {
  build quarvelle
  python3 scripts/windows_package.py build/windows build/windows/quarvelle-win64.zip "$@"
}

case "$mode" in
  deps) deps ;;
  package) package "$@" ;;
  build) build "$@" ;;
  test) run_tests "$@" ;;
  *) echo "unknown mode: $mode (deps, build, test or package)" >&2; exit 2 ;;
esac
