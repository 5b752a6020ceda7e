#!/bin/sh
# Installs the Debian packages the build, the program and its tests need,
# and any more named on the command line, only those that are missing, and
# makes the comma-decimal locale the tests use.
set -eu

# dpkg-dev, desktop-file-utils, libxml2-utils and shared-mime-info build the
# Debian package and check its desktop entry and file type; python3-openpyxl
# reads the exported workbooks back in the tests. xvfb, xdotool, dbus-daemon,
# at-spi2-core and python3-pyatspi run the program on a virtual display and
# read it through the accessibility bus, as a screen reader does.
packages="cmake ninja-build g++ pkg-config qt6-base-dev qt6-translations-l10n \
libsqlite3-dev sqlite3 libxlsxwriter-dev libgtest-dev libcsv-dev fonts-noto-cjk \
libgl-dev locales clang libclang-rt-14-dev poppler-utils python3 python3-openpyxl \
dpkg-dev desktop-file-utils libxml2-utils shared-mime-info \
xvfb xdotool dbus-daemon at-spi2-core python3-pyatspi $*"

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi

if [ -n "$missing" ]; then
  echo "Installing:$missing"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends $missing
fi

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo_cmd localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
