#!/bin/sh
# `make run` without a display ends at once with its message, also when Qt is
# told to use a platform that shows no window. Arguments: the source folder
# and the build folder.
src=$1
build=$2
status=0
for platform in "" offscreen minimal offscreen:fontengine=freetype; do
  if [ -n "$platform" ]; then set -- QT_QPA_PLATFORM="$platform"; else set -- -u QT_QPA_PLATFORM; fi
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u MAKEFLAGS -u MFLAGS -u MAKELEVEL "$@" \
        timeout 60 make --no-print-directory -C "$src" BUILD_DIR="$build" run 2>&1)
  rc=$?
  case "$out" in
    *"there is no display"*) ;;
    *) echo "QT_QPA_PLATFORM='$platform': no message: $out"; status=1 ;;
  esac
  if [ $rc -ne 2 ]; then echo "QT_QPA_PLATFORM='$platform': exit code $rc"; status=1; fi
done
exit $status
