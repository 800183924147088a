#!/bin/sh
# flags_build_test.sh CMAKE SOURCE_DIR CMAKE_OPTION... [-- PROGRAM...]:
# configures SOURCE_DIR afresh in a temporary folder with the options (the
# generator, the compiler, the flags under test), builds vizuzi and the
# PROGRAMs alone and runs them: without an editor vizuzi must print its
# banner and end with status 1, not crash at its start, and each PROGRAM
# (a test) must end with status 0. The folder goes when the test passes,
# and is kept, and named, when it fails.
set -eu
cmake=$1 source=$2
shift 2
# The options stay in "$@", each a word of its own (a generator's name
# holds a space); the programs after "--" go to $programs.
programs= after=0 i=0 n=$#
while [ "$i" -lt "$n" ]; do
  word=$1
  shift
  i=$((i + 1))
  if [ "$after" -eq 1 ]; then
    programs="$programs $word"
  elif [ "$word" = -- ]; then
    after=1
  else
    set -- "$@" "$word"
  fi
done
options=" $*"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vizuzi-flags-build-XXXXXX")

fail() {
  echo "flags_build_test: $* (the build is kept in $tmp)" >&2
  exit 1
}

if ! "$cmake" -S "$source" -B "$tmp/build" -DVIZUZI_BENCH=OFF -DVIZUZI_EDITOR_TESTS=OFF "$@" \
       >"$tmp/configure.log" 2>&1; then
  tail -n 20 "$tmp/configure.log" >&2
  fail "configuring with$options failed"
fi
grep '^-- Fast start' "$tmp/configure.log" || true
# A few jobs each: these builds run beside the other tests, some of which
# wait on processes of their own.
if ! "$cmake" --build "$tmp/build" --parallel 4 --target vizuzi $programs >"$tmp/build.log" 2>&1; then
  tail -n 20 "$tmp/build.log" >&2
  fail "building vizuzi$programs with$options failed"
fi

# Run from the folder, where a profiling run leaves its gmon.out.
status=0
(cd "$tmp" && exec "$tmp/build/bin/vizuzi") >"$tmp/out" 2>"$tmp/err" </dev/null || status=$?
if [ "$status" -ne 1 ] || ! grep -q '^Vizuzi version' "$tmp/out"; then
  cat "$tmp/err" >&2
  fail "vizuzi built with$options ended with status $status instead of printing its banner and status 1"
fi
echo "vizuzi built with$options starts (status 1, banner printed)"
for program in $programs; do
  if ! (cd "$tmp" && exec "$tmp/build/bin/$program") >"$tmp/$program.log" 2>&1 </dev/null; then
    tail -n 20 "$tmp/$program.log" >&2
    fail "$program built with$options failed"
  fi
  echo "$program built with$options passes"
done
rm -rf "$tmp"
