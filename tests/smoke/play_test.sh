#!/usr/bin/env bash
# ./play as a player runs it, over a stand-in checkout: its own text beside a setup and a cmake that
# do nothing but make the game program at the first build, and a game program that tells the folder
# it runs in and what it read. ./play tells what it does before each step (the first build as a long
# one, a later one as a build of what changed), and the game runs in the folder ./play was started
# from, so that a relative path of its command line is taken from there.
#   play_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/varnwick-play-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
checkout=$scratch/checkout
mkdir -p "$checkout/scripts" "$scratch/bin" "$scratch/elsewhere"
cp "$source_dir/play" "$checkout/play"
printf '#!/bin/sh\nexit 0\n' >"$checkout/scripts/setup"
cat >"$scratch/bin/cmake" <<'EOF'
#!/bin/sh
if [ "$1" = "--build" ] && [ ! -e build/release/tools/varnwick/varnwick ]; then
  mkdir -p build/release/tools/varnwick
  cat >build/release/tools/varnwick/varnwick <<'GAME'
#!/bin/sh
echo "ran in $(pwd) with $*"
if [ "$1" = "--script" ] && [ -r "$2" ]; then echo "read $(cat "$2")"; fi
GAME
  chmod +x build/release/tools/varnwick/varnwick
fi
EOF
chmod +x "$checkout/play" "$checkout/scripts/setup" "$scratch/bin/cmake"
echo "steps 1" >"$scratch/elsewhere/run.txt"

failures=0
expect() {  # expect WHAT FILE TEXT: the file holds the text on a line of its own
  if ! grep -qxF -- "$3" "$2"; then
    echo "play_test: $1: expected the line \"$3\" in:" >&2
    cat "$2" >&2
    failures=$((failures + 1))
  fi
}

cd "$scratch/elsewhere"
for run in first second; do
  PATH="$scratch/bin:$PATH" "$checkout/play" --script run.txt >"$scratch/$run.out" 2>"$scratch/$run.err"
  expect "the $run run's game" "$scratch/$run.out" "ran in $scratch/elsewhere with --script run.txt"
  expect "the $run run's script" "$scratch/$run.out" "read steps 1"
  expect "the $run run's steps" "$scratch/$run.err" \
    "play: configuring the Release build in $checkout/build/release"
  expect "the $run run's start" "$scratch/$run.err" \
    "play: starting $checkout/build/release/tools/varnwick/varnwick"
done
if ! grep -q "^play: building the game; the first build compiles all of it and takes a while" "$scratch/first.err"; then
  echo "play_test: the first build is not told as a long one:" >&2
  cat "$scratch/first.err" >&2
  failures=$((failures + 1))
fi
expect "the second build" "$scratch/second.err" "play: building what changed"
exit $((failures > 0))
