#!/bin/sh
# install_test.sh CMAKE BUILD_DIR BUNDLED_RULES: installs the build twice into
# fresh prefixes, once straight and once through DESTDIR, and checks that the
# second install keeps the user's vizuzi.cfg beside vizuzi (an edited file, a
# symbolic link) while the example and the manual pages are there each time.
set -eu
cmake=$1 build=$2 bundled=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "install_test: $*" >&2; exit 1; }

# install PREFIX [DESTDIR]: one `cmake --install`, its output shown on failure.
install() {
  if ! DESTDIR=${2:-} "$cmake" --install "$build" --prefix "$1" >"$tmp/log" 2>&1; then
    cat "$tmp/log" >&2
    fail "cmake --install --prefix $1 failed"
  fi
}

# check_tree ROOT: the files every install leaves under ROOT.
check_tree() {
  for f in bin/vizuzi bin/muro-host bin/vizuzi.cfg share/vizuzi/vizuzi.cfg.example \
           share/man/man1/vizuzi.1 share/man/man1/muro-host.1 share/man/man5/vizuzi.cfg.5; do
    [ -e "$1/$f" ] || [ -L "$1/$f" ] || fail "$1/$f not installed"
  done
  cmp -s "$bundled" "$1/share/vizuzi/vizuzi.cfg.example" || fail "$1: the example is not the bundled rules"
}

# Straight into a prefix: the first install brings the bundled rules, the
# second keeps the edit.
root=$tmp/usr
install "$root"
check_tree "$root"
cmp -s "$bundled" "$root/bin/vizuzi.cfg" || fail "first install: vizuzi.cfg is not the bundled rules"
printf 'mine\t*2\t%%.0f\n' >"$root/bin/vizuzi.cfg"
install "$root"
check_tree "$root"
[ "$(cat "$root/bin/vizuzi.cfg")" = "$(printf 'mine\t*2\t%%.0f')" ] || fail "second install replaced the edited vizuzi.cfg"
# The installed programs read the kept file.
XDG_CONFIG_HOME=$tmp/no-config "$root/bin/muro-host" --list | grep -q mine ||
  fail "the installed muro-host --list does not show the kept rules"

# Through DESTDIR: the check looks under DESTDIR, where the file is, and
# nothing is written to the prefix itself. A link that names no file yet is
# the user's too.
prefix=/nonexistent-vizuzi-install-test-$$
stage=$tmp/stage
install "$prefix" "$stage"
check_tree "$stage$prefix"
[ ! -e "$prefix" ] || fail "DESTDIR install wrote to $prefix"
rm "$stage$prefix/bin/vizuzi.cfg"
ln -s "$tmp/my-rules" "$stage$prefix/bin/vizuzi.cfg"
install "$prefix" "$stage"
check_tree "$stage$prefix"
[ -L "$stage$prefix/bin/vizuzi.cfg" ] && [ ! -e "$tmp/my-rules" ] ||
  fail "DESTDIR install replaced or wrote through the linked vizuzi.cfg"
