#!/usr/bin/env bash
# The install test's rules (install_rules.sh) on small fixtures: each rule passes what is right and
# fails each fault it names, with a message that names it. A table of cases: the rule, its
# fixture and the words its failure must hold (none for a fixture that must pass).
#   install_rules_test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/install_rules.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnwick-install-rules-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

said=()
fail() {
  said+=("$*")
}
status=0
cases=0
# expect NAME WORDS RULE ARGS...: runs the rule; WORDS empty: it must not fail; else it must fail
# with a message holding WORDS.
expect() {
  local name=$1 words=$2
  shift 2
  said=()
  "$@"
  local all=${said[*]:-}
  cases=$((cases + 1))
  if [ -z "$words" ] && [ -n "$all" ]; then
    echo "FAIL: $name: the rule failed a right fixture: $all"
    status=1
  elif [ -n "$words" ] && [[ "$all" != *"$words"* ]]; then
    echo "FAIL: $name: the rule did not fail naming \"$words\"; it said: ${all:-nothing}"
    status=1
  fi
}

# ---- lintian's tags -------------------------------------------------------------------------------
# lintian_output NAME LINES...: a lintian output of those lines.
lintian_output() {
  local file=$scratch/lintian-$1.txt
  shift
  printf '%s\n' "$@" >"$file"
  echo "$file"
}
kept="W: varnwick: national-encoding [usr/share/games/varnwick/data/fonts/plain.txt]"
expect "lintian: the kept warning" "" \
  check_lintian_tags "$(lintian_output kept "$kept" "N: some note")" Release
expect "lintian: the test build's programs are not position-independent" "" \
  check_lintian_tags "$(lintian_output test-pie "$kept" "W: varnwick: hardening-no-pie [usr/games/varnwick]")" test
expect "lintian: an error" "lintian error: copyright-file-contains-full-gpl-license" \
  check_lintian_tags "$(lintian_output error "$kept" "E: varnwick: copyright-file-contains-full-gpl-license")" test
expect "lintian: a warning not kept" "lintian warning: description-synopsis-starts-with-article" \
  check_lintian_tags "$(lintian_output warning "W: varnwick: description-synopsis-starts-with-article")" test
expect "lintian: a Release program not position-independent" "lintian warning: hardening-no-pie" \
  check_lintian_tags "$(lintian_output release-pie "W: varnwick: hardening-no-pie [usr/games/varnwick]")" Release
expect "lintian: a Release program without a hardening flag" "lacks a hardening flag: hardening-no-fortify-functions" \
  check_lintian_tags "$(lintian_output release-info "I: varnwick: hardening-no-fortify-functions [usr/games/varnwick]")" \
  Release
expect "lintian: the test build is not hardened" "" \
  check_lintian_tags "$(lintian_output test-info "I: varnwick: hardening-no-fortify-functions [usr/games/varnwick]")" test

# ---- The files of the game's runs ---------------------------------------------------------------
# user_files NAME [FILE...]: a home holding what two runs leave, and the extra FILEs (a path under
# the home; "-FILE" removes one), and an empty working folder beside it; answers the home's path.
user_files() {
  local root=$scratch/user-$1 file
  shift
  mkdir -p "$root/home" "$root/cwd"
  for file in .config/varnwick/Varnwick_user.cfg.xml .config/varnwick/registry/HKEY_CURRENT_USER/.values \
    .local/state/varnwick/varnwick.log .local/state/varnwick/varnwick.prev.log .local/state/varnwick/crash.txt \
    .local/share/Ostravel42/Varnwick/ostravel42/saves/profiles.dat .local/share/Ostravel42/Varnwick/ostravel42/grm.dat \
    .local/share/Ostravel42/Varnwick/larkapp.dmo .cache/varnwick/sounds/click.wav .cache/fontconfig/cache-1; do
    mkdir -p "$(dirname "$root/home/$file")"
    echo kept >"$root/home/$file"
  done
  for file in "$@"; do
    if [ "${file#-}" != "$file" ]; then
      rm "$root/home/${file#-}"
    else
      mkdir -p "$(dirname "$root/$file")"
      echo left >"$root/$file"
    fi
  done
  echo "$root"
}
expect "home: what the runs leave" "" check_user_files "$(user_files right)/home" "$scratch/user-right/cwd"
expect "home: no saves" "no .local/share/Ostravel42/Varnwick/ostravel42/saves/profiles.dat" \
  check_user_files "$(user_files unsaved -.local/share/Ostravel42/Varnwick/ostravel42/saves/profiles.dat)/home" \
  "$scratch/user-unsaved/cwd"
# A file outside the game's own folders, in the home itself or in another folder of the XDG folders
# (the crash reporter's log where it fell back to the data folder, a misspelt folder, one level too
# high, another program's).
strays=(.varnwick/Varnwick_user.cfg.xml .local/share/varnwick-reporter/varnwick-reporter.log
  .local/share/Varnwick/ostravel42/saves/profiles.dat .local/state/varnwick.log .config/Varnwick_user.cfg.xml
  .cache/sounds/click.wav .local/lib/python3/site.py)
for stray in "${strays[@]}"; do
  name=stray-$(tr -c 'a-zA-Z0-9\n' - <<<"$stray")
  expect "home: a file outside the game's folders: $stray" "outside its own folders: $stray" \
    check_user_files "$(user_files "$name" "home/$stray")/home" "$scratch/user-$name/cwd"
done
expect "home: a cache outside the cache folder" "caches outside its cache folder" \
  check_user_files "$(user_files cached home/.local/share/Ostravel42/Varnwick/cached/click.wav)/home" \
  "$scratch/user-cached/cwd"
expect "home: a log nothing writes to" "empty logs: ./.local/state/varnwick/d3d_texture.log" \
  check_user_files "$(user_files texture-log home/.local/state/varnwick/d3d_texture.log)/home" \
  "$scratch/user-texture-log/cwd"
expect "home: a file in the working folder" "wrote into its working folder: larkapp.dmo" \
  check_user_files "$(user_files cwd cwd/larkapp.dmo)/home" "$scratch/user-cwd/cwd"

# ---- The Release build's hardening flags ----------------------------------------------------------
compile='-O3 -DNDEBUG -fPIC -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -std=c++20'
link='-Wl,--export-dynamic -rdynamic  -Wl,-z,relro -Wl,-z,now -fPIE -pie'
# flags NAME COMPILE LINK: a compile_commands.json of two files compiled with COMPILE (the first
# with -fPIE in place of -fPIC) and a build.ninja linking a program with LINK and a library with
# LINK less its -pie; answers the two paths.
flags() {
  local folder=$scratch/flags-$1 compile=$2 link=$3
  mkdir -p "$folder"
  cat >"$folder/compile_commands.json" <<EOF
[
{
  "directory": "/build",
  "command": "/usr/bin/c++ -DFILES=\\"../share/games/varnwick\\" -I/src ${compile/-fPIC/-fPIE} -o main.cpp.o -c /src/tools/varnwick/main.cpp",
  "file": "/src/tools/varnwick/main.cpp",
  "output": "main.cpp.o"
},
{
  "directory": "/build",
  "command": "/usr/bin/c++ -I/src $compile -o window.cpp.o -c /src/platform/window.cpp",
  "file": "/src/platform/window.cpp",
  "output": "window.cpp.o"
}
]
EOF
  cat >"$folder/build.ninja" <<EOF
build tools/varnwick/varnwick: CXX_EXECUTABLE_LINKER__varnwick_Release main.cpp.o | libvarnwick_program.a
  FLAGS = -O3 -DNDEBUG
  LINK_FLAGS = $link
  LINK_LIBRARIES = libvarnwick_program.a
  TARGET_FILE = tools/varnwick/varnwick

build tools/varnwick/libproperty_wnd.so: CXX_SHARED_LIBRARY_LINKER__property_wnd_Release window.cpp.o
  LANGUAGE_COMPILE_FLAGS = -O3 -DNDEBUG
  LINK_FLAGS = ${link% -pie}
  TARGET_FILE = tools/varnwick/libproperty_wnd.so
EOF
  echo "$folder/compile_commands.json" "$folder/build.ninja"
}
# shellcheck disable=SC2046 # flags answers two paths
expect "flags: the Release build's" "" check_hardening_flags $(flags right "$compile" "$link")
flag_faults=(
  "no fortification|-D_FORTIFY_SOURCE=2|${compile/ -D_FORTIFY_SOURCE=2/}|$link"
  "fortification undone after|-D_FORTIFY_SOURCE=2|$compile -U_FORTIFY_SOURCE|$link"
  "fortification without optimisation|optimisation|${compile/-O3/-O0}|$link"
  "no stack protection|-fstack-protector-strong|${compile/-fstack-protector-strong/-fstack-protector}|$link"
  "no position-independent code|-fPIE or -fPIC|${compile/-fPIC/-fno-PIC}|$link"
  "no read-only relocations|links tools/varnwick/varnwick without -z relro|$compile|${link/ -Wl,-z,relro/}"
  "relocations not bound at start-up|links tools/varnwick/libproperty_wnd.so without -z now|$compile|${link/ -Wl,-z,now/}"
  "a program not position-independent|links the program tools/varnwick/varnwick without -pie|$compile|$link -no-pie"
  "no compile command|no compile command|$compile|$link"
)
for fault in "${flag_faults[@]}"; do
  IFS='|' read -r name words bad_compile bad_link <<<"$fault"
  paths=$(flags "${name// /-}" "$bad_compile" "$bad_link")
  [ "$name" != "no compile command" ] || echo "[]" >"${paths%% *}"
  # shellcheck disable=SC2086 # two paths
  expect "flags: $name" "$words" check_hardening_flags $paths
done

# ---- The package made twice from the same sources ------------------------------------------------
# package NAME EPOCH [CHANGE]: a small package whose files were written at EPOCH and which dpkg-deb
# dates by EPOCH, as the sources' date dates the game's ("now": files written now, nothing asked of
# dpkg-deb, as a package of the build's times; "members-now": the files at 2026-01-02 12:00, the
# archive's members dated now); CHANGE, when given, also goes into a file.
package() {
  local folder=$scratch/package-$1 epoch=$2 change=${3:-}
  mkdir -p "$folder/DEBIAN" "$folder/usr/share/doc/fixture"
  printf 'Package: fixture\nVersion: 1\nArchitecture: all\nMaintainer: A <a@example.org>\nDescription: d\n' \
    >"$folder/DEBIAN/control"
  echo "the same$change" >"$folder/usr/share/doc/fixture/notes"
  if [ "$epoch" = now ]; then
    dpkg-deb --root-owner-group -Zgzip --build "$folder" "$folder.deb" >/dev/null
  elif [ "$epoch" = members-now ]; then
    find "$folder" -exec touch -h -d "@1767355200" {} +
    env -u SOURCE_DATE_EPOCH dpkg-deb --root-owner-group -Zgzip --build "$folder" "$folder.deb" >/dev/null
  else
    find "$folder" -exec touch -h -d "@$epoch" {} +
    SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zgzip --build "$folder" "$folder.deb" >/dev/null
  fi
  echo "$folder.deb"
}
epoch=1767355200
expect "package: made twice from the same sources" "" \
  check_reproducible_package "$(package one $epoch)" "$(package two $epoch)" $epoch
expect "package: two made apart differ" "two packages made apart from the same sources differ" \
  check_reproducible_package "$(package three $epoch)" "$(package four $epoch " but for this")" $epoch
made_now=$(package now now)
expect "package: dated by the moment it was made" "not dated by the sources (2026-01-02 12:00:00)" \
  check_reproducible_package "$made_now" "$made_now" $epoch
members_now=$(package members members-now)
expect "package: its archive's members dated by the moment it was made" "member debian-binary is dated" \
  check_reproducible_package "$members_now" "$members_now" $epoch

[ "$status" -ne 0 ] || echo "the install test's rules pass the right fixtures and fail the $cases cases' faults"
exit "$status"
