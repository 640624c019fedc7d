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

for pkg in bongaro bongaro-server; do
  deb=$(ls "$work"/out/${pkg}_*.deb 2>/dev/null | head -n 1)
  [ -n "$deb" ] || fail "no package $pkg was built"
  [ "$(dpkg-deb -f "$deb" Package)" = "$pkg" ] || fail "$deb is not named $pkg"
  dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "$pkg: shared-library dependencies missing"
  dpkg-deb -x "$deb" "$work/$pkg"
done

root=$work/bongaro
prefix=$(dirname "$(dirname "$(find "$root" -path '*/bin/bongaro' -type f | head -n 1)")")
[ -x "$prefix/bin/bongaro" ] || fail "bongaro is not in bin/"
"$prefix/bin/bongaro" --help | grep -- '--headless' >/dev/null || fail "the unpacked bongaro --help"
dpkg-deb -f "$work"/out/bongaro_*.deb Depends | grep -q 'fonts-ipaexfont-gothic' || fail "the game does not depend on its font"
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
for opt in $("$prefix/bin/bongaro" --help | grep -oE '^ +--[a-z-]+' | tr -d ' '); do
  zcat "$prefix/share/man/man6/bongaro.6.gz" | grep -qF -- "${opt//-/\\-}" || fail "bongaro(6) lacks $opt"
done

sroot=$work/bongaro-server
sprefix=$(dirname "$(dirname "$(find "$sroot" -path '*/bin/bongaro-server' -type f | head -n 1)")")
# grep reads to the end: with -q it could leave while the text is still being written, and the
# writer's SIGPIPE would fail the pipeline.
"$sprefix/bin/bongaro-server" --help | grep -- '--data-dir' >/dev/null || fail "the unpacked bongaro-server --help"
for opt in $("$sprefix/bin/bongaro-server" --help | grep -oE '^ +--[a-z-]+' | tr -d ' '); do
  zcat "$sprefix/share/man/man8/bongaro-server.8.gz" | grep -qF -- "${opt//-/\\-}" || fail "bongaro-server(8) lacks $opt"
done
unit=$(find "$sroot" -name bongaro-server.service | head -n 1)
[ -n "$unit" ] || fail "the server package has no service unit"
grep -q '^DynamicUser=yes' "$unit" || fail "the unit does not run as a dynamic user"
grep -q '^StateDirectory=bongaro-server' "$unit" || fail "the unit keeps no state directory"
if command -v systemd-analyze >/dev/null; then
  # verify resolves ExecStart on this machine: point it at the unpacked binary.
  sed "s#^ExecStart=[^ ]*#ExecStart=$sprefix/bin/bongaro-server#" "$unit" >"$work/bongaro-server.service"
  out=$(systemd-analyze verify --man=no "$work/bongaro-server.service" 2>&1) || { echo "$out"; fail "systemd-analyze verify"; }
  if echo "$out" | grep -i 'bongaro-server.service' | grep -vi 'not executable\|No such file'; then
    fail "systemd-analyze reports problems in the unit"
  fi
fi
echo "packages built, unpacked and run"
