#!/bin/sh
# Builds the Debian package from the build tree and checks, without
# installing it, that it holds what an install must put in place and that
# the desktop will take its entry, its file type and its icons:
#
#   check_package.sh <cpack> <CPackConfig.cmake> <scratch folder>
set -eu
cpack=$1
config=$2
work=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
"$cpack" -G DEB --config "$config" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
set -- "$work"/quorvantel_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made no single quorvantel_*.deb in $work"
deb=$1

# Every file the install puts in place, and nothing else: no cache of the
# desktop's databases, which the triggers own.
mime_icon=application-x-quorvantel-document.png
{
  echo /usr/bin/quorvantel
  echo /usr/share/applications/quorvantel.desktop
  echo /usr/share/mime/packages/quorvantel.xml
  echo /usr/share/quorvantel/quorvantel-server.sql
  for size in 16 32 48 256; do
    echo "/usr/share/icons/hicolor/${size}x$size/apps/quorvantel.png"
    echo "/usr/share/icons/hicolor/${size}x$size/mimetypes/$mime_icon"
  done
} | sort >"$work/expected"
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|' | sort >"$work/files"
diff -u "$work/expected" "$work/files" || fail "the package's files differ from the expected list (- expected, + packaged)"

# The control fields: dependencies read from the program, the ones it loads
# at run time, and a description with a synopsis and a body.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libqt6widgets6 libqt6gui6 libqt6core6 libsqlite3-0 libxlsxwriter4 libcsv3 libpq5 \
  qt6-translations-l10n 'fonts-noto-cjk | fonts-wqy-microhei'; do
  case ", $depends" in
  *", $needed"*) ;;
  *) fail "Depends lacks $needed: $depends" ;;
  esac
done
case ", $(dpkg-deb -f "$deb" Suggests)," in
*", postgresql,"*) ;;
*) fail "Suggests lacks postgresql: $(dpkg-deb -f "$deb" Suggests)" ;;
esac
[ "$(dpkg-deb -f "$deb" Maintainer)" != "" ] || fail "no Maintainer"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "the Description has no body"

root=$work/root
dpkg-deb -x "$deb" "$root"

# Nothing is found through the build tree at run time.
if readelf -d "$root/usr/bin/quorvantel" | grep -E 'RPATH|RUNPATH'; then
  fail "the packaged program has a run-time search path"
fi

report=$(desktop-file-validate "$root/usr/share/applications/quorvantel.desktop" 2>&1) &&
  [ -z "$report" ] || fail "desktop-file-validate: $report"

# shared-mime-info keeps its schema as the document type of its own
# freedesktop.org.xml: validate the file type against that.
sed -n '/^<!DOCTYPE mime-info \[/,/^\]>/p' /usr/share/mime/packages/freedesktop.org.xml |
  sed '1d;$d' >"$work/mime-info.dtd"
[ -s "$work/mime-info.dtd" ] || fail "no schema found in shared-mime-info's freedesktop.org.xml"
xmllint --noout --dtdvalid "$work/mime-info.dtd" "$root/usr/share/mime/packages/quorvantel.xml" ||
  fail "the file type does not follow shared-mime-info's schema"

# What the triggers will build from these files on the target: *.qv is the
# record file type, and the program's entry opens that type.
update-mime-database "$root/usr/share/mime"
grep -qx '50:application/x-quorvantel-document:\*\.qv' "$root/usr/share/mime/globs2" ||
  fail "the MIME database does not map *.qv to application/x-quorvantel-document"
update-desktop-database "$root/usr/share/applications"
grep -qx 'application/x-quorvantel-document=quorvantel.desktop;' "$root/usr/share/applications/mimeinfo.cache" ||
  fail "the desktop database does not open application/x-quorvantel-document with quorvantel.desktop"

echo "package ok: $(basename "$deb")"
