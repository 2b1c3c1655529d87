#!/usr/bin/env bash
# The game as a player installs it: `cmake --install` into a scratch prefix that is then moved
# elsewhere and made read-only; the installation's layout (the games section's: the program in
# games/, its files in share/games/varnwick/, the crash reporter off the PATH in lib/varnwick/, the
# compressed manual page naming the prefix and dated by the sources, the machine-readable
# copyright file); the installed program, started with a fresh home from another folder, plays
# headless by script to the main menu and back out, twice, reading only the installation and
# keeping its configuration, logs and caches in the home's XDG folders, and finds its crash
# reporter; the desktop entry, the AppStream metadata and the manual page are checked by their
# validators; the Debian package CPack makes holds exactly the installed files, depends on the
# linked libraries and passes lintian (no error; each warning kept is named with its reason; a
# Release build's programs carry every hardening flag lintian looks for), and two made apart from
# the same sources are the same bytes, every file dated by the sources; and the Release build's
# compile and link commands, configured in a scratch folder (nothing compiled) where this build is
# another, carry the hardening flags. The rules on what the steps found are in install_rules.sh,
# which install_rules_test.sh checks on fixtures.
#
# Everything it starts runs in a scratch folder of its own, its temporary folder included, so that
# no other game the same user runs (the one-copy lock lives in the temporary folder when
# XDG_RUNTIME_DIR is unset) meets these runs. Each step has its own time limit, on its own time,
# and all of them end before CTest's (VARNWICK_TEST_TIMEOUT, 900 s by default): a step that hangs is
# named.
#   install_test.sh <build folder>
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
app_id=$(sed -n 's/^VARNWICK_APP_ID:[A-Z]*=//p' "$build/CMakeCache.txt")
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnwick-install-XXXXXX")
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tmp"
export TMPDIR=$scratch/tmp
# Messages go to the test's own error output (descriptor 3), also from a step whose output is
# kept in a file.
exec 3>&2
status=0
fail() {
  echo "FAIL: $*" >&3
  status=1
}
source "$source_dir/tests/tools/varnwick/install_rules.sh"

# ---- Time limits --------------------------------------------------------------------------------
# Every step ends by this many seconds after the start: CTest's limit less a tenth of it (at least
# half a minute), as the test programs' own waits do.
test_limit=${VARNWICK_TEST_TIMEOUT:-900}
margin=$((test_limit / 10 > 30 ? test_limit / 10 : 30))
ours=$((test_limit - margin))
deadline=$((SECONDS + ours))
# limited STEP SECONDS COMMAND...: says which step starts and runs the command, judged by the time it
# had (tools/content/program_progress.py): given up once it has had SECONDS of its own time (the
# wall time less what it and the processes it started waited for a processor), or used no
# processor time for minutes of it, and at the deadline on the wall clock, however starved; a
# command given up is named with why, and answers 124.
limited() {
  local step=$1 limit=$2
  shift 2
  local left=$((deadline - SECONDS))
  if [ "$left" -le 0 ]; then
    fail "$step: not started, the test's $ours s are used up"
    return 124
  fi
  echo "install_test: $step (at $SECONDS s, at most $limit s of its own time)" >&3
  local code=0 why=$scratch/given-up.txt
  rm -f "$why"
  python3 "$source_dir/tools/content/program_progress.py" --own "$limit" --wall "$left" --what "$step" \
    --say "$why" -- "$@" || code=$?
  if [ "$code" -eq 124 ] && [ -s "$why" ]; then
    fail "$step was given up: $(cat "$why")"
    return 124
  fi
  return "$code"
}

# ---- The install rule, into one prefix and then moved to another -------------------------------
staged=$scratch/staged/usr
limited "cmake --install" 180 cmake --install "$build" --prefix "$staged" >"$scratch/install.txt" ||
  { fail "cmake --install: $(tail -20 "$scratch/install.txt")"; exit 1; }
mkdir -p "$scratch/elsewhere"
mv "$scratch/staged/usr" "$scratch/elsewhere/prefix"
prefix=$scratch/elsewhere/prefix
(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$scratch/installed.txt"
for file in games/varnwick lib/varnwick/varnwick-reporter share/games/varnwick/data \
  share/games/varnwick/config/Varnwick.cfg.xml share/games/varnwick/publisher/app.xml \
  share/games/varnwick/varnwick.log.ini share/man/man6/varnwick.6.gz share/doc/varnwick/copyright \
  share/doc/varnwick/changelog.gz "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml" \
  "share/icons/hicolor/48x48/apps/$app_id.png" "share/icons/hicolor/128x128/apps/$app_id.png" \
  "share/icons/hicolor/256x256/apps/$app_id.png"; do
  grep -q "^$file" "$scratch/installed.txt" || fail "the install rule does not install $file"
done
# The crash reporter is a helper of the game, not a command: nothing goes on the user's PATH but
# the game in games/.
programs=$(grep -E '^(bin|sbin|games)/' "$scratch/installed.txt" || true)
[ "$programs" = "games/varnwick" ] || fail "the programs on the PATH are not the game alone: $programs"
# Each icon is drawn at the size its theme folder names.
for size in 48 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ -f "$icon" ] || continue
  read -r width height < <(od -An -tu1 -j16 -N8 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width x $height" = "$size x $size" ] || fail "the ${size}x${size} icon is $width x $height"
done

# ---- The documents: manual page, copyright file, changelog --------------------------------------
# gzip -9n: no file name and no time in the header (flags byte 0, time bytes 0), the same bytes
# from the same page.
gzip_reproducible() {
  [ "$(od -An -tu1 -j3 -N5 "$1" | tr -s ' ')" = " 0 0 0 0 0" ]
}
# The page's date: that of the sources (SOURCE_DATE_EPOCH, else the last commit's), never the day
# it was built.
sources_date() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d
  elif git -C "$source_dir" log -1 --format=%ct >/dev/null 2>&1; then
    date -u -d "@$(git -C "$source_dir" log -1 --format=%ct)" +%Y-%m-%d
  else
    sed -n 's/.*VARNWICK_RELEASE_DATE "\(.*\)".*/\1/p' "$source_dir/cmake/Package.cmake"
  fi
}
# The sources' date in seconds since 1970 without SOURCE_DATE_EPOCH: the last commit's, else the
# start of the release day.
sources_epoch() {
  git -C "$source_dir" log -1 --format=%ct 2>/dev/null ||
    date -u -d "$(sed -n 's/.*VARNWICK_RELEASE_DATE "\(.*\)".*/\1/p' "$source_dir/cmake/Package.cmake")" +%s
}
# check_manual_page PAGE.gz PREFIX DATE: compressed reproducibly, dated DATE, naming the game's
# files under PREFIX.
check_manual_page() {
  local page=$1 under=$2 day=$3
  gzip -t "$page" 2>/dev/null || { fail "the manual page $page is not compressed"; return; }
  gzip_reproducible "$page" || fail "the manual page $page keeps a name or a time in its gzip header"
  local title
  title=$(zcat "$page" | sed -n '/^\.TH /p')
  [[ "$title" == ".TH VARNWICK 6 \"$day\" "* ]] || fail "the manual page is not dated $day: $title"
  zcat "$page" | grep -qF "$under/share/games/varnwick/" ||
    fail "the manual page does not name $under/share/games/varnwick/: $(zcat "$page" | grep -A1 '^\.SH FILES')"
  if zcat "$page" | grep -q '/usr/local'; then
    [ "$under" = /usr/local ] || fail "the manual page installed under $under names /usr/local"
  fi
}
man_page=$prefix/share/man/man6/varnwick.6.gz
check_manual_page "$man_page" "$staged" "$(sources_date)"
gzip_reproducible "$prefix/share/doc/varnwick/changelog.gz" || fail "changelog.gz keeps a name or a time"
copyright=$prefix/share/doc/varnwick/copyright
head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable: $(head -1 "$copyright")"
for licence in proprietary bitstream-vera OFL-1.1; do
  grep -q "^License: $licence$" "$copyright" || fail "the copyright file has no licence $licence"
done

# ---- Validators -------------------------------------------------------------------------------
desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli validate"
# The manual page lists every option the program's --help lists, and formats without a warning.
for option in $("$prefix/games/varnwick" --help | sed -n 's/^  \(-[^ ,=]*\).*/\1/p'); do
  zcat "$man_page" | grep -qF -- "\\fB${option//-/\\-}" || fail "the manual page lacks $option"
done
if command -v groff >/dev/null; then
  warnings=$(zcat "$man_page" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "the manual page: $warnings"
else
  fail "the program groff (package groff-base) is missing: scripts/setup installs it"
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
# Fontconfig loses a little memory while it reads its configuration when the home's path is long
# (86 characters or more, which a temporary folder of about 60 gives): the leak checker of a sanitizer
# build is told to pass over what fontconfig itself allocated, so that the runs do not depend on
# the temporary folder's length.
printf 'leak:libfontconfig.so\n' >"$scratch/lsan.supp"
# The installed program, started from another folder with none of the XDG folders named: each
# falls back to its place in the home, and the runtime folder (the one-copy lock) to the temporary
# folder, this test's own.
installed_game=(env -C "$scratch/cwd" -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_CACHE_HOME
  -u XDG_RUNTIME_DIR -u XDG_DATA_DIRS HOME="$home" TMPDIR="$TMPDIR" VARNWICK_HEADLESS=1
  LSAN_OPTIONS="suppressions=$scratch/lsan.supp" "${read_only[@]}" "$prefix/games/varnwick")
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
  code=0
  limited "run $run of the installed game" 240 "${installed_game[@]}" --headless --script "$scratch/run$run.txt" \
    >"$scratch/out$run.txt" 2>&1 || code=$?
  [ "$code" -eq 0 ] || fail "run $run ended with $code: $(tail -30 "$scratch/out$run.txt")"
  grep -q "MainMenuScreen" "$scratch/out$run.txt" || fail "run $run did not reach the main menu"
  grep -q "the game ended" "$scratch/out$run.txt" || fail "run $run did not end by itself"
done
# A crash: the installed game finds its reporter among its helpers, which shows the report (a
# message box, written out headless) and ends the game.
code=0
limited "the installed game's crash" 120 "${installed_game[@]}" --headless -crash >"$scratch/crash.txt" 2>&1 || code=$?
grep -q "An unexpected error has occured" "$scratch/crash.txt" ||
  fail "the crash did not start the installed reporter (status $code): $(tail -20 "$scratch/crash.txt")"
snapshot >"$scratch/after.txt"
cmp -s "$scratch/before.txt" "$scratch/after.txt" ||
  fail "the installation changed: $(diff "$scratch/before.txt" "$scratch/after.txt" | head -20)"
check_user_files "$home" "$scratch/cwd"

# ---- The Release build's hardening flags --------------------------------------------------------
# Read from a Release build's compile and link commands: this build's own where it is a Release
# build made by Ninja, else those of a Release build configured in a scratch folder (configured
# only, which takes seconds).
if [ "$build_type" = Release ] && [ -f "$build/build.ninja" ] && [ -f "$build/compile_commands.json" ]; then
  check_hardening_flags "$build/compile_commands.json" "$build/build.ninja"
elif limited "configure a Release build" 240 cmake -S "$source_dir" -B "$scratch/release" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DVARNWICK_TESTS=OFF -DVARNWICK_BENCH=OFF >"$scratch/release.txt" 2>&1; then
  check_hardening_flags "$scratch/release/compile_commands.json" "$scratch/release/build.ninja"
else
  fail "a Release build could not be configured: $(tail -20 "$scratch/release.txt")"
fi

# ---- The Debian package -------------------------------------------------------------------------
if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
  # Made with a source date of its own (2026-01-02 12:00 UTC): the manual page carries it.
  limited "cpack" 300 env SOURCE_DATE_EPOCH=1767355200 cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" \
    >"$scratch/cpack.txt" 2>&1 || fail "cpack: $(tail -20 "$scratch/cpack.txt")"
  deb=$(find "$scratch/package" -maxdepth 1 -name '*.deb' | head -1)
  if [ -n "$deb" ]; then
    dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort >"$scratch/packaged.txt"
    diff "$scratch/installed.txt" "$scratch/packaged.txt" >"$scratch/package-diff.txt" ||
      fail "the package holds other files than the install rule installs: $(head -20 "$scratch/package-diff.txt")"
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libsdl2 libc6 libstdc++6 libcurl4 libtheora0 libogg0 libvpx libjpeg libwebp libopenjp2 libopenmpt \
      libmpg123 libvorbisfile; do
      [[ "$depends" == *"$library"* ]] || fail "the package does not depend on $library: $depends"
    done
    mkdir -p "$scratch/unpacked"
    dpkg-deb -x "$deb" "$scratch/unpacked"
    check_manual_page "$scratch/unpacked/usr/share/man/man6/varnwick.6.gz" /usr 2026-01-02
    # Made as `--target package` makes it, without SOURCE_DATE_EPOCH, twice, apart: the same bytes,
    # every file dated by the sources (the last commit's date, else the release day's start).
    for made in undated undated-again; do
      limited "cpack without a source date ($made)" 300 env -u SOURCE_DATE_EPOCH cpack \
        --config "$build/CPackConfig.cmake" -B "$scratch/$made" >"$scratch/cpack-$made.txt" 2>&1 ||
        fail "cpack without a source date: $(tail -20 "$scratch/cpack-$made.txt")"
    done
    check_reproducible_package "$(find "$scratch/undated" -maxdepth 1 -name '*.deb' | head -1)" \
      "$(find "$scratch/undated-again" -maxdepth 1 -name '*.deb' | head -1)" "$(sources_epoch)"
    if command -v lintian >/dev/null; then
      # Information tags too: a Release build must leave no hardening flag missing.
      # Its status: 0, or 2 when it found an error (the tags are read below); anything else (1:
      # its own failure; 124: cut short) says it could not check.
      code=0
      limited "lintian" 480 lintian --display-info --tag-display-limit 0 "$deb" >"$scratch/lintian.txt" 2>&1 || code=$?
      [ "$code" -eq 0 ] || [ "$code" -eq 2 ] ||
        fail "lintian could not check the package ($code): $(tail -5 "$scratch/lintian.txt")"
      grep -v 'running with root privileges' "$scratch/lintian.txt" >&2 || true
      check_lintian_tags "$scratch/lintian.txt" "$build_type"
    else
      fail "lintian missing (scripts/setup installs it)"
    fi
  else
    fail "cpack wrote no package: $(cat "$scratch/cpack.txt")"
  fi
else
  fail "dpkg-deb or dpkg-shlibdeps missing (scripts/setup installs dpkg-dev)"
fi
[ "$status" -eq 0 ] && echo "the installation, its validators and its package are right"
exit "$status"
