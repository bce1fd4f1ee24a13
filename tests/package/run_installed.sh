# Shared by the package tests: running an installed Pelmora from PREFIX in a
# session of its own (home, runtime folder), away from the build tree.

# Runs a command with a private home and runtime folder, without the
# template override the build tree's tests may set. Uses $work.
in_session() {
  mkdir -p "$work/home" "$work/runtime"
  chmod 700 "$work/runtime"
  env -u PELMORA_RES_TEMPLATE HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" "$@"
}

validate_desktop_files() {
  local prefix=$1 id=io.github.pelmora.Pelmora
  desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "the desktop entry does not validate"
  appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" >"$work/appstream.txt" ||
    fail "the metainfo does not validate: $(cat "$work/appstream.txt")"
  # Errors and warnings fail; infos and pedantic notes are listed.
  if grep -E '^[EW]:' "$work/appstream.txt"; then fail "appstreamcli warns"; fi
}

# The programs of PREFIX run, and seed a fresh data root below RUN from the
# template beside them (the marker file installed-template.txt, when the
# caller put one there).
check_programs() {
  local prefix=$1 run=$2
  mkdir -p "$run"
  [[ $(in_session "$prefix/bin/pelmora" --version) =~ ^pelmora\ [0-9.]+$ ]] || fail "$prefix/bin/pelmora --version"
  in_session "$prefix/bin/pelmoractl" --data-dir "$run/ctl" --simulate list >"$run/list.txt" ||
    fail "pelmoractl --simulate list failed"
  grep -q 'GM1' "$run/list.txt" || fail "the emulated mouse is not listed: $(cat "$run/list.txt")"
  [[ -f "$run/ctl/res/Set.ini" ]] || fail "the data root was not seeded"
  if [[ -f "$prefix/share/pelmora/res/installed-template.txt" ]]; then
    [[ -f "$run/ctl/res/installed-template.txt" ]] || fail "the data root was seeded from another template"
  fi
  in_session "$prefix/bin/pelmora" --data-dir "$run/gui" --simulate --screenshot "$run/shot.png" >"$run/gui.txt" 2>&1 ||
    fail "pelmora --simulate --screenshot failed: $(cat "$run/gui.txt")"
  [[ $(head -c 8 "$run/shot.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
    fail "the screenshot is not a PNG"
  (($(stat -c %s "$run/shot.png") > 20000)) || fail "the screenshot is nearly empty"
}
