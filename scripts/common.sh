# Shared by the scripts in this folder: where the project and its build folders are.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
configure() { # configure BUILD_DIR [cmake args...]
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}

# The Windows build: Qt for Windows from the shared toolchains, unpacked into /opt when it is not
# there yet (the tarball lies in ../shared/toolchains beside the project).
windows_qt=/opt/qt6-mingw-w64
windows_qt_tarball="$root/../shared/toolchains/qt6-mingw-w64.tar.xz"
ensure_windows_qt() {
  [ -x "$windows_qt/bin/qt-cmake" ] && return 0
  if [ ! -f "$windows_qt_tarball" ]; then
    echo "windows: $windows_qt is missing and there is no $windows_qt_tarball to unpack" >&2
    return 1
  fi
  echo "windows: unpacking $windows_qt_tarball into /"
  if [ "$(id -u)" -eq 0 ]; then
    tar -C / -xJf "$windows_qt_tarball"
  else
    sudo tar -C / -xJf "$windows_qt_tarball"
  fi
}
# configure_windows BUILD_DIR [cmake args...]: the cross build, its tests run under wine.
configure_windows() {
  local dir=$1
  shift
  "$windows_qt/bin/qt-cmake" -S "$root" -B "$dir" -G Ninja \
    -DQUILLORY_GTEST_SOURCE=/usr/src/googletest "$@" >/dev/null
}
# start_wine BUILD_DIR: makes the build's wine prefix and keeps its wine server running, so that
# the tests do not each wait for one to start (a server still running from an earlier run serves as
# well). WINELOADER: the processes wine starts for itself (its services) find its loader through it.
# stop_wine BUILD_DIR ends that server.
start_wine() {
  mkdir -p "$1/wineprefix"
  WINEPREFIX="$1/wineprefix" /usr/lib/wine/wineserver64 -p 2>/dev/null || true
  WINEPREFIX="$1/wineprefix" WINEDEBUG=-all WINELOADER=/usr/lib/wine/wine64 \
    /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
}
stop_wine() {
  WINEPREFIX="$1/wineprefix" /usr/lib/wine/wineserver64 -k 2>/dev/null || true
}
