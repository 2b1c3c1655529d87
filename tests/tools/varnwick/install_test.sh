#!/usr/bin/env bash
# The game as a player installs it: `cmake --install` into a scratch prefix that is then moved
# elsewhere and made read-only; the installed program, started with a fresh home from another
# folder, plays headless by script to the main menu and back out, twice, reading only the
# installation and keeping its configuration and logs in the home's XDG folders; the desktop
# entry, the AppStream metadata and the manual page are checked by their validators; the Debian
# package CPack makes holds exactly the installed files and depends on the linked libraries.
#   install_test.sh <build folder>
set -euo pipefail
build=$1
app_id=$(sed -n 's/^VARNWICK_APP_ID:[A-Z]*=//p' "$build/CMakeCache.txt")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnwick-install-XXXXXX")
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

# ---- The install rule, into one prefix and then moved to another -------------------------------
cmake --install "$build" --prefix "$scratch/staged/usr" >"$scratch/install.txt"
mkdir -p "$scratch/elsewhere"
mv "$scratch/staged/usr" "$scratch/elsewhere/prefix"
prefix=$scratch/elsewhere/prefix
(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$scratch/installed.txt"
for file in bin/varnwick bin/varnwick-reporter share/varnwick/data share/varnwick/config/Varnwick.cfg.xml \
  share/varnwick/publisher/app.xml share/varnwick/varnwick.log.ini share/man/man6/varnwick.6 \
  "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml" \
  "share/icons/hicolor/48x48/apps/$app_id.png" "share/icons/hicolor/128x128/apps/$app_id.png" \
  "share/icons/hicolor/256x256/apps/$app_id.png"; do
  grep -q "^$file" "$scratch/installed.txt" || fail "the install rule does not install $file"
done
# Each icon is drawn at the size its theme folder names.
for size in 48 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ -f "$icon" ] || continue
  read -r width height < <(od -An -tu1 -j16 -N8 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width x $height" = "$size x $size" ] || fail "the ${size}x${size} icon is $width x $height"
done

# ---- Validators -------------------------------------------------------------------------------
desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli validate"
# The manual page lists every option the program's --help lists, and formats without a warning.
for option in $("$prefix/bin/varnwick" --help | sed -n 's/^  \(-[^ ,=]*\).*/\1/p'); do
  grep -qF -- "\\fB${option//-/\\-}" "$prefix/share/man/man6/varnwick.6" || fail "the manual page lacks $option"
done
if command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man6/varnwick.6" 2>&1)
  [ -z "$warnings" ] || fail "the manual page: $warnings"
fi

# ---- The installed program on a read-only installation ----------------------------------------
# A checksum of every installed file and link before the runs, compared after them.
snapshot() {
  (cd "$prefix" && find . -printf '%p %y %l\n' | sort && find . -type f -print0 | sort -z | xargs -0 md5sum)
}
snapshot >"$scratch/before.txt"
chmod -R a-w "$prefix"
# Read-only for root too where a private mount can be had: the prefix bound onto itself read-only.
read_only=()
if unshare --mount --map-root-user -- /bin/sh -c \
  'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" "$1"' sh "$prefix" 2>/dev/null; then
  read_only=(unshare --mount --map-root-user -- /bin/sh -c
    'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" "$1" && shift && exec "$@"' sh "$prefix")
fi
home=$scratch/home
mkdir -p "$home" "$scratch/cwd"
# The first run: the new player's name, the main menu, Exit and its confirmation; the second
# starts at the menu of the player the first one saved.
cat >"$scratch/run1.txt" <<'EOF'
wait NewPlayerScreen 3000
steps 10
top
type Zed
key 13
steps 40
top
click 400 403
steps 30
top
click 244 355
steps 40
EOF
sed 1,5d "$scratch/run1.txt" | sed '1i wait MainMenuScreen 3000' >"$scratch/run2.txt"
for run in 1 2; do
  (cd "$scratch/cwd" &&
    env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_RUNTIME_DIR -u XDG_DATA_DIRS HOME="$home" \
      "${read_only[@]}" "$prefix/bin/varnwick" --headless --script "$scratch/run$run.txt") \
    >"$scratch/out$run.txt" 2>&1 || fail "run $run ended with $?: $(cat "$scratch/out$run.txt")"
  grep -q "MainMenuScreen" "$scratch/out$run.txt" || fail "run $run did not reach the main menu"
  grep -q "the game ended" "$scratch/out$run.txt" || fail "run $run did not end by itself"
done
snapshot >"$scratch/after.txt"
cmp -s "$scratch/before.txt" "$scratch/after.txt" ||
  fail "the installation changed: $(diff "$scratch/before.txt" "$scratch/after.txt" | head -20)"
[ -z "$(ls -A "$scratch/cwd")" ] || fail "the program wrote into its working folder: $(ls -A "$scratch/cwd")"
for file in .config/varnwick/Varnwick_user.cfg.xml .local/state/varnwick/varnwick.log \
  .local/state/varnwick/varnwick.prev.log .local/share/Ostravel42/Varnwick/ostravel42/saves/profiles.dat; do
  [ -f "$home/$file" ] || fail "no $file in the home after two runs: $(cd "$home" && find . -type f)"
done

# ---- The Debian package -------------------------------------------------------------------------
if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
  cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.txt" 2>&1 ||
    fail "cpack: $(cat "$scratch/cpack.txt")"
  deb=$(find "$scratch/package" -maxdepth 1 -name '*.deb' | head -1)
  if [ -n "$deb" ]; then
    dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort >"$scratch/packaged.txt"
    diff "$scratch/installed.txt" "$scratch/packaged.txt" >"$scratch/package-diff.txt" ||
      fail "the package holds other files than the install rule installs: $(head -20 "$scratch/package-diff.txt")"
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libsdl2 libc6 libstdc++6 libcurl4; do
      [[ "$depends" == *"$library"* ]] || fail "the package does not depend on $library: $depends"
    done
  else
    fail "cpack wrote no package: $(cat "$scratch/cpack.txt")"
  fi
else
  fail "dpkg-deb or dpkg-shlibdeps missing (scripts/setup installs dpkg-dev)"
fi
[ "$status" -eq 0 ] && echo "the installation, its validators and its package are right"
exit "$status"
