#!/usr/bin/env bash
# Installs the build into a staging folder as a package would and checks what
# a Debian desktop reads from it: both programs answer --version, the launcher
# entry and the AppStream metainfo pass their validators, the icons are there,
# and the manual page documents every option that kontaro-batch --help lists.
#   check_install.sh BUILD_DIR STAGING_DIR
set -euo pipefail
build=$1
staging=$2
rm -rf "$staging"
cmake --install "$build" --prefix "$staging" >/dev/null

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

app_id=mx.zorvek.Kontaro
share=$staging/share
for file in bin/kontaro bin/kontaro-batch \
  share/applications/$app_id.desktop \
  share/icons/hicolor/scalable/apps/$app_id.svg \
  share/icons/hicolor/256x256/apps/$app_id.png \
  share/metainfo/$app_id.metainfo.xml \
  share/man/man1/kontaro-batch.1.gz; do
  [ -f "$staging/$file" ] || fail "missing $file"
done

# Neither program may need a window system to say its version.
for program in kontaro kontaro-batch; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$staging/bin/$program" --version) ||
    fail "$program --version exited $?"
  [[ $out =~ ^$program\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$program --version printed '$out'"
done
version=${out#kontaro-batch }

desktop-file-validate "$share/applications/$app_id.desktop" || fail "desktop entry"
grep -qx 'Categories=Office;Finance;' "$share/applications/$app_id.desktop" ||
  fail "desktop entry categories"
grep -qx "Icon=$app_id" "$share/applications/$app_id.desktop" || fail "desktop entry icon"
appstreamcli validate --no-net "$share/metainfo/$app_id.metainfo.xml" >/dev/null ||
  fail "metainfo: $(appstreamcli validate --no-net "$share/metainfo/$app_id.metainfo.xml")"
grep -q "<release version=\"$version\"" "$share/metainfo/$app_id.metainfo.xml" ||
  fail "metainfo release is not $version"

file "$share/icons/hicolor/256x256/apps/$app_id.png" | grep -q 'PNG image data, 256 x 256' ||
  fail "the PNG icon is not 256 px"

manual=$(gzip -dc "$share/man/man1/kontaro-batch.1.gz")
grep -q "Kontaro $version" <<<"$manual" || fail "manual page is not of version $version"
options=$("$staging/bin/kontaro-batch" --help | grep -oE '(^|[ ,])--?[a-z]+' | tr -d ' ,' | sort -u)
[ -n "$options" ] || fail "kontaro-batch --help lists no options"
for option in $options; do
  # troff writes each hyphen of an option as \-.
  grep -qF -- "${option//-/\\-}" <<<"$manual" || fail "manual page lacks $option"
done

[ "$failures" -eq 0 ] || exit 1
echo "installed and checked in $staging"
