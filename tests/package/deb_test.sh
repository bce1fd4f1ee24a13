#!/usr/bin/env bash
# The Debian package of this build (CPack): its files are the manifest under
# /usr, lintian finds no error, and the programs run from the unpacked tree.
# Prints the package's size and lintian's remaining tags.
# Usage: deb_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
here=$(dirname "$0")
. "$here/manifest.sh"
. "$here/run_installed.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || echo 0)}
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.txt" ||
  fail "cpack failed: $(cat "$work/cpack.txt")"
debs=("$work"/out/*.deb)
((${#debs[@]} == 1)) || fail "expected one package, got: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

dpkg-deb -f "$deb" Package Version Architecture Depends Recommends
[[ $(dpkg-deb -f "$deb" Depends) == *libqt6widgets6* ]] || fail "the dependencies miss Qt"
diff -u <(expected_manifest "$source" | sed 's|^|usr/|') \
  <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort) ||
  fail "the package's files differ from the manifest"
[[ $(dpkg-deb --ctrl-tarfile "$deb" | tar -t) == *./postinst* ]] || fail "no postinst"

# Errors fail; the warnings and infos that remain are listed.
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$work/lintian.txt" || fail "lintian reports errors"

dpkg-deb -x "$deb" "$work/root"
validate_desktop_files "$work/root/usr"
check_programs "$work/root/usr" "$work/run"
echo "package.deb: $(grep -c '' "$work/lintian.txt") lintian tags, none an error"
