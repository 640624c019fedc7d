#!/usr/bin/env bash
# Builds the Debian packages from this build tree, unpacks each into a temporary folder and runs the
# unpacked programs; checks the service unit where systemd's tools are present.
#   packages_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
fail() { echo "FAIL: $*" >&2; exit 1; }
# Every check reads a whole file. Piping a program into `grep -q` fails by chance under pipefail:
# grep stops at its first match, and a program still writing then dies of SIGPIPE, the sooner
# the busier the machine.
# depends_on DEB NAME: NAME is one of the package's dependencies.
depends_on() {
  dpkg-deb -f "$1" Depends >"$work/depends.txt"
  tr ',' '\n' <"$work/depends.txt" | sed -E 's/^ +//; s/[ (].*//' >"$work/depends-names.txt"
  grep -qxF -- "$2" "$work/depends-names.txt"
}
# help_has BINARY LINE_START: --help exits 0 and prints a line that starts so.
help_has() {
  "$1" --help >"$work/help.txt" || fail "$1 --help exits $?"
  grep -q -- "^$2" "$work/help.txt"
}
# man_lists_options BINARY PAGE: the page has an entry (\fB--option\fR) for every option --help prints.
man_lists_options() {
  "$1" --help >"$work/help.txt" || fail "$1 --help exits $?"
  zcat "$2" >"$work/page.man"
  grep -oE '^ +--[a-z-]+' "$work/help.txt" | tr -d ' ' >"$work/options.txt"
  [ -s "$work/options.txt" ] || fail "$1 --help lists no option"
  while read -r opt; do
    grep -qF -- "\\fB${opt//-/\\-}\\fR" "$work/page.man" || fail "$(basename "$2") lacks $opt"
  done <"$work/options.txt"
}

for pkg in bongaro bongaro-server; do
  debs=("$work"/out/"${pkg}"_*.deb)
  [ -f "${debs[0]}" ] || fail "no package $pkg was built"
  [ ${#debs[@]} -eq 1 ] || fail "more than one package $pkg: ${debs[*]}"
  deb=${debs[0]}
  [ "$(dpkg-deb -f "$deb" Package)" = "$pkg" ] || fail "$deb is not named $pkg"
  depends_on "$deb" libc6 || fail "$pkg: shared-library dependencies missing"
  dpkg-deb -x "$deb" "$work/$pkg"
done

root=$work/bongaro
prefix=$(dirname "$(dirname "$(find "$root" -path '*/bin/bongaro' -type f -print -quit)")")
[ -x "$prefix/bin/bongaro" ] || fail "bongaro is not in bin/"
help_has "$prefix/bin/bongaro" '  --headless ' || fail "the unpacked bongaro --help"
depends_on "$work"/out/bongaro_*.deb fonts-ipaexfont-gothic || fail "the game does not depend on its font"
for f in share/applications/org.bongaro.Bongaro.desktop share/metainfo/org.bongaro.Bongaro.metainfo.xml \
         share/icons/hicolor/48x48/apps/org.bongaro.Bongaro.png share/icons/hicolor/256x256/apps/org.bongaro.Bongaro.png \
         share/man/man6/bongaro.6.gz share/doc/bongaro/copyright share/doc/bongaro/README.md; do
  [ -s "$prefix/$f" ] || fail "the game package lacks $f"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/org.bongaro.Bongaro.desktop"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --explain "$prefix/share/metainfo/org.bongaro.Bongaro.metainfo.xml" >"$work/as.log" 2>&1 \
    || { cat "$work/as.log"; fail "AppStream metainfo"; }
fi
# The manual page lists every option that --help prints.
man_lists_options "$prefix/bin/bongaro" "$prefix/share/man/man6/bongaro.6.gz"

sroot=$work/bongaro-server
sprefix=$(dirname "$(dirname "$(find "$sroot" -path '*/bin/bongaro-server' -type f -print -quit)")")
[ -x "$sprefix/bin/bongaro-server" ] || fail "bongaro-server is not in bin/"
help_has "$sprefix/bin/bongaro-server" '  --data-dir DIR ' || fail "the unpacked bongaro-server --help"
man_lists_options "$sprefix/bin/bongaro-server" "$sprefix/share/man/man8/bongaro-server.8.gz"
unit=$(find "$sroot" -name bongaro-server.service -print -quit)
[ -n "$unit" ] || fail "the server package has no service unit"
grep -q '^DynamicUser=yes' "$unit" || fail "the unit does not run as a dynamic user"
grep -q '^StateDirectory=bongaro-server' "$unit" || fail "the unit keeps no state directory"
if command -v systemd-analyze >/dev/null; then
  # verify resolves ExecStart on this machine: point it at the unpacked binary.
  sed "s#^ExecStart=[^ ]*#ExecStart=$sprefix/bin/bongaro-server#" "$unit" >"$work/bongaro-server.service"
  out=$(systemd-analyze verify --man=no "$work/bongaro-server.service" 2>&1) || { echo "$out"; fail "systemd-analyze verify"; }
  echo "$out" >"$work/verify.txt"
  if grep -i 'bongaro-server.service' "$work/verify.txt" | grep -vi 'not executable\|No such file'; then
    fail "systemd-analyze reports problems in the unit"
  fi
fi
echo "packages built, unpacked and run"
