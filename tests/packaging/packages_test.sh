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
# Into a file first: grep -q stops reading at its match, and pipefail would count the writer's SIGPIPE.
"$prefix/bin/bongaro" --help > "$work/game-help.txt" && grep -q -- '--headless' "$work/game-help.txt" \
  || fail "the unpacked bongaro --help"
dpkg-deb -f "$work"/out/bongaro_*.deb Depends | grep -q 'fonts-ipaexfont-gothic' || fail "the game does not depend on its font"
for f in share/applications/org.bongaro.Bongaro.desktop share/metainfo/org.bongaro.Bongaro.metainfo.xml \
         share/icons/hicolor/48x48/apps/org.bongaro.Bongaro.png share/icons/hicolor/256x256/apps/org.bongaro.Bongaro.png \
         share/man/man6/bongaro.6.gz share/doc/bongaro/copyright share/doc/bongaro/README.md; do
  [ -s "$prefix/$f" ] || fail "the game package lacks $f"
done
# A dock pairs the window with the entry by the class the game gives its window.
grep -qx 'StartupWMClass=org.bongaro.Bongaro' "$prefix/share/applications/org.bongaro.Bongaro.desktop" \
  || fail "the desktop entry does not name the window's class"
grep -q 'window_class = "org.bongaro.Bongaro"' "$(dirname "$0")/../../app/bongaro/game_app.cpp" \
  || fail "the game's window class is not the desktop entry's StartupWMClass"
# The metainfo carries the build's addresses, not placeholders of the source.
meta="$prefix/share/metainfo/org.bongaro.Bongaro.metainfo.xml"
for setting in BONGARO_HOMEPAGE_URL BONGARO_SCREENSHOT_URL; do
  value=$(sed -n "s/^$setting:STRING=//p" "$build/CMakeCache.txt")
  [ -n "$value" ] && grep -qF "$value" "$meta" || fail "the metainfo lacks $setting ($value)"
done
! grep -q '@' "$meta" || fail "the metainfo keeps an unreplaced @SETTING@"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/org.bongaro.Bongaro.desktop"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --explain "$prefix/share/metainfo/org.bongaro.Bongaro.metainfo.xml" >"$work/as.log" 2>&1 \
    || { cat "$work/as.log"; fail "AppStream metainfo"; }
fi
# The manual page lists every option that --help prints, in its OPTIONS section.
options_section() { zcat "$1" | sed -n '/^\.SH OPTIONS/,/^\.SH /p'; }
section=$(options_section "$prefix/share/man/man6/bongaro.6.gz")
for opt in $(grep -oE '^ +--[a-z-]+' "$work/game-help.txt" | tr -d ' '); do
  grep -qF -- "${opt//-/\\-}" <<< "$section" || fail "bongaro(6) lacks $opt under OPTIONS"
done

sroot=$work/bongaro-server
sprefix=$(dirname "$(dirname "$(find "$sroot" -path '*/bin/bongaro-server' -type f | head -n 1)")")
"$sprefix/bin/bongaro-server" --help > "$work/server-help.txt" && grep -q -- '--data-dir' "$work/server-help.txt" \
  || fail "the unpacked bongaro-server --help"
section=$(options_section "$sprefix/share/man/man8/bongaro-server.8.gz")
for opt in $(grep -oE '^ +--[a-z-]+' "$work/server-help.txt" | tr -d ' '); do
  grep -qF -- "${opt//-/\\-}" <<< "$section" || fail "bongaro-server(8) lacks $opt under OPTIONS"
done
[[ "$("$sprefix/bin/bongaro-server" --version)" =~ ^bongaro-server\ [0-9.]+$ ]] || fail "bongaro-server --version"
unit=$(find "$sroot" -name bongaro-server.service | head -n 1)
[ -n "$unit" ] || fail "the server package has no service unit"
grep -q '^DynamicUser=yes' "$unit" || fail "the unit does not run as a dynamic user"
grep -q '^StateDirectory=bongaro-server' "$unit" || fail "the unit keeps no state directory"
grep -qF "ExecReload=/bin/sh -c 'kill -HUP \$MAINPID'" "$unit" || fail "systemctl reload does not send SIGHUP"
# Binding port 443 and nothing more.
grep -qx 'AmbientCapabilities=CAP_NET_BIND_SERVICE' "$unit" && grep -qx 'CapabilityBoundingSet=CAP_NET_BIND_SERVICE' "$unit" \
  || fail "the unit does not grant exactly CAP_NET_BIND_SERVICE"

# The maintainer scripts: installing again after a removal lifts the mask the removal set, and
# a purge takes the service's state and options with it. Run against a stand-in root with
# stand-ins for deb-systemd-helper and friends that record what they were asked.
maint=$work/maint
mkdir -p "$maint/bin" "$maint/control"
dpkg-deb -e "$work"/out/bongaro-server_*.deb "$maint/control"
for tool in deb-systemd-helper deb-systemd-invoke systemctl; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\n' "$tool" "$maint" > "$maint/bin/$tool"
  chmod +x "$maint/bin/$tool"
done
run_script() { PATH="$maint/bin:$PATH" sh "$maint/control/$1" "${@:2}"; }
run_script postrm remove
grep -q '^deb-systemd-helper mask bongaro-server.service' "$maint/calls" || fail "postrm remove does not mask the unit"
: > "$maint/calls"
run_script postinst configure ""
grep -q '^deb-systemd-helper unmask bongaro-server.service' "$maint/calls" || fail "postinst does not unmask the unit"
# Purge: only with the paths the scripts remove rewritten into the stand-in root.
fake=$work/fakeroot
mkdir -p "$fake/var/lib/private/bongaro-server/tls" "$fake/etc/default" "$fake/var/lib/private/other"
ln -s private/bongaro-server "$fake/var/lib/bongaro-server"
echo 'BONGARO_SERVER_ARGS=' > "$fake/etc/default/bongaro-server"
echo x > "$fake/var/lib/private/bongaro-server/bongaro.sqlite3"
sed -e "s# /var/lib/# $fake/var/lib/#g" -e "s# /etc/default/# $fake/etc/default/#g" "$maint/control/postrm" > "$maint/postrm-fake"
grep -q "$fake" "$maint/postrm-fake" || fail "postrm names no state to remove"
PATH="$maint/bin:$PATH" sh "$maint/postrm-fake" purge
[ ! -e "$fake/var/lib/private/bongaro-server" ] && [ ! -L "$fake/var/lib/bongaro-server" ] \
  && [ ! -e "$fake/etc/default/bongaro-server" ] || fail "purge leaves the service's state or options behind"
[ -d "$fake/var/lib/private/other" ] || fail "purge removed another service's state"
if command -v systemd-analyze >/dev/null; then
  # verify resolves ExecStart on this machine: point it at the unpacked binary.
  sed "s#^ExecStart=[^ ]*#ExecStart=$sprefix/bin/bongaro-server#" "$unit" >"$work/bongaro-server.service"
  out=$(systemd-analyze verify --man=no "$work/bongaro-server.service" 2>&1) || { echo "$out"; fail "systemd-analyze verify"; }
  if echo "$out" | grep -i 'bongaro-server.service' | grep -vi 'not executable\|No such file'; then
    fail "systemd-analyze reports problems in the unit"
  fi
fi
echo "packages built, unpacked and run"
