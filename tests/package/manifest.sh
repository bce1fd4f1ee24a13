# Shared by the package tests: what an installed Pelmora holds, relative to
# its prefix, one path a line and sorted. The resource template is every file
# of res/ but the art sources and the folder's note.
expected_manifest() {
  local source=$1 id=io.github.pelmora.Pelmora
  {
    printf '%s\n' \
      bin/pelmora bin/pelmoractl \
      lib/udev/rules.d/70-pelmora.rules \
      share/applications/$id.desktop \
      share/metainfo/$id.metainfo.xml \
      share/icons/hicolor/scalable/apps/$id.svg \
      share/man/man1/pelmora.1.gz share/man/man1/pelmoractl.1.gz \
      share/bash-completion/completions/pelmoractl \
      share/doc/pelmora/copyright share/doc/pelmora/changelog.gz \
      share/doc/pelmora/examples/71-pelmora-uinput.rules
    for size in 16 24 32 48 64 128 256; do
      echo "share/icons/hicolor/${size}x${size}/apps/$id.png"
    done
    (cd "$source/res" && find . -type f ! -path './src-art/*' ! -name README.md | sed 's|^\./|share/pelmora/res/|')
  } | LC_ALL=C sort
}

# Files below a folder, relative to it, sorted.
file_list() {
  (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
