# The install test's rules on what it found (sourced by install_test.sh, and by
# install_rules_test.sh, which runs each rule on small fixtures with and without the fault it
# names). Each rule reads files only and reports every fault through the caller's
# `fail MESSAGE`.

# check_lintian_tags OUTPUT BUILD_TYPE: lintian's tags (its output, OUTPUT) on the package of a
# BUILD_TYPE build: no error; no warning but those kept below, each with its reason; and, for a
# Release build, no information tag of a missing hardening flag.
check_lintian_tags() {
  local output=$1 build_type=$2
  # Each lintian warning kept, as "tag: its reason".
  local allowed_warnings=(
    "national-encoding: the fonts' glyph tables (data/fonts/*.txt) are UTF-16 text, the form the font
      reader takes; since the fonts draw the letters of player names beyond Latin-1, lintian no longer
      reads them as plain text")
  if [ "$build_type" != Release ]; then
    allowed_warnings+=("hardening-no-pie: the test build links its programs as not position-independent,
      which spares every test process the loader's relocations; the Release build's are")
  fi
  local kind tag rest entry allowed
  while read -r kind _ tag rest; do
    case $kind in
      E:) fail "lintian error: $tag $rest" ;;
      W:)
        allowed=0
        for entry in "${allowed_warnings[@]}"; do
          [ "${entry%%:*}" = "$tag" ] && allowed=1
        done
        [ "$allowed" -eq 1 ] || fail "lintian warning: $tag $rest"
        ;;
      I:)
        if [ "$build_type" = Release ] && [[ "$tag" == hardening-* ]]; then
          fail "the Release build lacks a hardening flag: $tag $rest"
        fi
        ;;
    esac
  done <"$output"
  return 0
}

# check_user_files HOME WORKDIR: what the installed game left after its runs with a fresh HOME and
# none of the XDG folders named, started in the empty folder WORKDIR: its configuration, logs and
# saves in its own folders of the home's default XDG folders, nothing in the home outside those
# folders, no cache outside the cache folder, no log that nothing writes to, and nothing in the
# working folder.
check_user_files() {
  local home=$1 workdir=$2 file outside leftovers
  for file in .config/varnwick/Varnwick_user.cfg.xml .local/state/varnwick/varnwick.log \
    .local/state/varnwick/varnwick.prev.log .local/share/Ostravel42/Varnwick/ostravel42/saves/profiles.dat; do
    [ -f "$home/$file" ] || fail "no $file in the home after two runs: $(cd "$home" && find . -type f)"
  done
  # The folders the game's files live in: the configuration and registry values, the players'
  # saves, demos and screenshots, the logs and crash records, the cache; and fontconfig's cache of
  # the fonts it found, which the font library itself writes there when the system's is out of date.
  local own='^(\.config/varnwick|\.local/share/Ostravel42/Varnwick|\.local/state/varnwick|\.cache/varnwick|\.cache/fontconfig)/'
  outside=$(cd "$home" && find . -mindepth 1 ! -type d | sed 's|^\./||' | grep -Ev "$own" | sort || true)
  [ -z "$outside" ] || fail "the game wrote into the home outside its own folders: $outside"
  # What can be made again goes to the cache folder; no log that nothing writes to is left.
  leftovers=$(cd "$home" && find . \( -name cached -o -name 'd3d_texture*' \) | sort)
  [ -z "$leftovers" ] || fail "the home holds caches outside its cache folder or empty logs: $leftovers"
  [ -z "$(ls -A "$workdir")" ] || fail "the program wrote into its working folder: $(ls -A "$workdir")"
  return 0
}

# check_hardening_flags COMPILE_COMMANDS BUILD_NINJA: the flags of a build, read from its
# compile_commands.json and its Ninja file, harden it as Debian hardens its packages: every compile
# checks string and memory functions (the last word on _FORTIFY_SOURCE defines it as 2 or 3, with
# optimisation on, without which it checks nothing), protects the stack (-fstack-protector-strong
# or -all) and makes position-independent code; every program and shared library links with a
# read-only relocation table bound at start-up (-z relro, -z now), and every program is
# position-independent (-pie).
check_hardening_flags() {
  local commands=$1 ninja=$2 flag file count line
  # The first file compiled without each flag, as "flag<TAB>file"; and the count of commands.
  local found
  found=$(sed -n 's/^ *"command": "\(.*\)",\{0,1\}$/\1/p' "$commands" | awk '
    {
      fortify = ""; level = ""; stack = ""; pic = ""
      for (i = 1; i <= NF; ++i) {
        if ($i ~ /^-[UD]_FORTIFY_SOURCE(=|$)/) fortify = $i
        else if ($i ~ /^-O/) level = $i
        else if ($i ~ /^-f(no-)?stack-protector/) stack = $i
        else if ($i ~ /^-f(no-)?(PIE|PIC|pie|pic)$/) pic = $i
      }
      if (fortify !~ /^-D_FORTIFY_SOURCE=[23]$/) missing("-D_FORTIFY_SOURCE=2")
      if (level !~ /^-O([1-3s]|fast)$/) missing("optimisation (-O1 or more), without which _FORTIFY_SOURCE checks nothing")
      if (stack !~ /^-fstack-protector-(strong|all)$/) missing("-fstack-protector-strong")
      if (pic !~ /^-f(PIE|PIC|pie|pic)$/) missing("-fPIE or -fPIC")
    }
    function missing(flag) { if (!(flag in first)) first[flag] = $NF }
    END { print NR; for (flag in first) print flag "\t" first[flag] }')
  count=$(head -1 <<<"$found")
  [ "$count" -gt 0 ] || fail "no compile command in $commands to check the hardening flags of"
  while IFS=$'\t' read -r flag file; do
    fail "the Release build compiles without $flag (e.g. $file)"
  done < <(tail -n +2 <<<"$found")
  # Each linked target's faults; and the count of programs.
  found=$(awk '
    function check() {
      if (target == "") return
      programs += kind == "program"
      relro = now = pie = 0
      n = split(flags, word, /[ ,]/)
      for (i = 1; i < n; ++i)
        if (word[i] == "-z") { relro += word[i + 1] == "relro"; now += word[i + 1] == "now" }
      for (i = 1; i <= n; ++i)
        if (word[i] == "-pie") pie = 1
        else if (word[i] == "-no-pie") pie = 0
      if (!relro) print "links " target " without -z relro"
      if (!now) print "links " target " without -z now"
      if (kind == "program" && !pie) print "links the program " target " without -pie"
      target = ""
    }
    /^build [^:]*: C(XX)?_(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)_LINKER__/ {
      check()
      kind = $0 ~ /_EXECUTABLE_LINKER__/ ? "program" : "library"
      target = substr($2, 1, length($2) - 1)
      flags = ""
      next
    }
    target != "" && /^  LINK_FLAGS = / { flags = substr($0, 17) }
    target != "" && /^$/ { check() }
    END { check(); print programs + 0 }' "$ninja")
  [ "$(tail -1 <<<"$found")" -gt 0 ] || fail "no program's link in $ninja to check the hardening flags of"
  while IFS= read -r line; do
    fail "the Release build $line"
  done < <(head -n -1 <<<"$found")
  return 0
}

# check_reproducible_package DEB AGAIN EPOCH: the package is made from its sources alone: a second
# one made apart from the same sources (AGAIN) is the same bytes, and every file it holds, its
# control files and the members of its archive are dated EPOCH (seconds since 1970), the sources'
# date, not the moment it was made.
check_reproducible_package() {
  local deb=$1 again=$2 epoch=$3 day dated offset size end member
  cmp -s "$deb" "$again" || fail "two packages made apart from the same sources differ: $deb and $again"
  day=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
  # The entries of its two tar archives, each read to its end, their times in UTC.
  local archive
  for archive in --ctrl-tarfile --fsys-tarfile; do
    dated=$(dpkg-deb "$archive" "$deb" 2>/dev/null | TZ=UTC tar -tv --full-time 2>/dev/null |
      awk -v day="$day" '$4 " " $5 != day && ++wrong <= 3 {print $6 " at " $4 " " $5}' || true)
    [ -z "$dated" ] || fail "the package's files are not dated by the sources ($day): $dated"
  done
  # The ar members' headers: a name of 16 bytes, then the time in 12 decimal digits; the size in 10
  # digits at 48; members start at even offsets.
  offset=8
  end=$(stat -c %s "$deb")
  while [ "$offset" -lt "$end" ]; do
    member=$(dd if="$deb" bs=1 skip="$offset" count=16 status=none | tr -d ' ')
    dated=$(dd if="$deb" bs=1 skip=$((offset + 16)) count=12 status=none | tr -d ' ')
    [ "$dated" = "$epoch" ] || fail "the package's member $member is dated $dated, not by the sources ($epoch)"
    size=$(dd if="$deb" bs=1 skip=$((offset + 48)) count=10 status=none | tr -d ' ')
    offset=$((offset + 60 + size + size % 2))
  done
  return 0
}
