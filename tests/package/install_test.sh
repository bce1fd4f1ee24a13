#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the tree holds exactly the
# manifest, its desktop entry and metainfo validate, and the installed
# programs run from there on emulated mice, seed the data root from the
# installed template, and still do after the whole prefix moved.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
here=$(dirname "$0")
. "$here/manifest.sh"
. "$here/run_installed.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/usr" >/dev/null
diff -u <(expected_manifest "$source") <(file_list "$work/usr") || fail "the installed files differ from the manifest"
validate_desktop_files "$work/usr"

# A file only the installed template has shows which template seeded the
# data root.
echo installed >"$work/usr/share/pelmora/res/installed-template.txt"
check_programs "$work/usr" "$work/run1"

# The prefix moves as a whole (an unpacked package, a copied tree).
mv "$work/usr" "$work/moved"
check_programs "$work/moved" "$work/run2"

# The progress bar is drawn on a terminal only: redirected, its frames would
# fill a log; --quiet leaves it out on a terminal too.
ctl="$work/moved/bin/pelmoractl --data-dir $work/run2/bar --simulate apply --force"
in_session $ctl >"$work/out.txt" 2>"$work/err.txt" || fail "apply failed: $(cat "$work/err.txt")"
grep -q 'profile written' "$work/out.txt" || fail "apply printed no result: $(cat "$work/out.txt")"
if grep -q $'\r' "$work/err.txt"; then fail "progress frames reached redirected stderr"; fi
in_session script -qec "$ctl" /dev/null >"$work/tty.txt" || fail "apply on a terminal failed"
grep -q $'\r\\[#*' "$work/tty.txt" || fail "no progress bar on a terminal: $(cat -A "$work/tty.txt")"
in_session script -qec "${ctl/apply/--quiet apply}" /dev/null >"$work/quiet.txt" || fail "quiet apply failed"
if grep -q '\[#' "$work/quiet.txt"; then fail "--quiet drew the progress bar"; fi
grep -q 'profile written' "$work/quiet.txt" || fail "--quiet left out the result"
echo "package.install: manifest, validation, run, relocation and progress bar checked"
