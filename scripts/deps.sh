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
# postgresql is the server the tests start for themselves
# (scripts/pg_test_server.sh), libpq-dev the client library they reach it with.
packages="cmake ninja-build g++ pkg-config qt6-base-dev qt6-translations-l10n \
libsqlite3-dev sqlite3 libxlsxwriter-dev libgtest-dev libcsv-dev fonts-noto-cjk \
postgresql libpq-dev \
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

# Two checkouts tested at once on a fresh machine both find packages
# missing: they take turns here, and apt waits for any other installer
# (apt-get update cannot wait for the package lists, so it is tried again).
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  # shellcheck disable=SC2016,SC2086
  $sudo_cmd flock /tmp/quorvantel-deps.lock sh -eu -c '
    tries=0
    until apt-get -o DPkg::Lock::Timeout=600 update -qq; do
      tries=$((tries + 1))
      [ "$tries" -lt 60 ] || exit 1
      sleep 10
    done
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "$@"
  ' sh $missing
fi

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo_cmd localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
