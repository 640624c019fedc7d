#!/usr/bin/env bash
# Builds the Debian packages from this build tree, unpacks each into a temporary folder and runs the
# unpacked programs; checks the service unit where systemd's tools are present, and the web page's
# package where the web build (PLAY_DIR, the web preset's play/) is there.
#   packages_test.sh BUILD_DIR [PLAY_DIR]
set -euo pipefail
build=$1
play=${2:-}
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
# man_lists_options BINARY PAGE: the page's OPTIONS section has an entry (\fB--option\fR) for every
# option --help prints.
man_lists_options() {
  "$1" --help >"$work/help.txt" || fail "$1 --help exits $?"
  zcat "$2" >"$work/whole.man"
  sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$work/whole.man" >"$work/page.man"
  grep -oE '^ +--[a-z-]+' "$work/help.txt" | tr -d ' ' >"$work/options.txt"
  [ -s "$work/options.txt" ] || fail "$1 --help lists no option"
  while read -r opt; do
    grep -qF -- "\\fB${opt//-/\\-}\\fR" "$work/page.man" || fail "$(basename "$2") lacks $opt under OPTIONS"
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
# The manual page lists every option that --help prints.
man_lists_options "$prefix/bin/bongaro" "$prefix/share/man/man6/bongaro.6.gz"

sroot=$work/bongaro-server
sprefix=$(dirname "$(dirname "$(find "$sroot" -path '*/bin/bongaro-server' -type f -print -quit)")")
[ -x "$sprefix/bin/bongaro-server" ] || fail "bongaro-server is not in bin/"
help_has "$sprefix/bin/bongaro-server" '  --data-dir DIR ' || fail "the unpacked bongaro-server --help"
man_lists_options "$sprefix/bin/bongaro-server" "$sprefix/share/man/man8/bongaro-server.8.gz"
"$sprefix/bin/bongaro-server" --version >"$work/version.txt" || fail "bongaro-server --version exits $?"
grep -qxE 'bongaro-server [0-9.]+' "$work/version.txt" || fail "bongaro-server --version prints no version"
unit=$(find "$sroot" -name bongaro-server.service -print -quit)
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
  echo "$out" >"$work/verify.txt"
  if grep -i 'bongaro-server.service' "$work/verify.txt" | grep -vi 'not executable\|No such file'; then
    fail "systemd-analyze reports problems in the unit"
  fi
fi

# The web page: made only from a web build, and then exactly the built page in the folder the
# server serves by default, with the licences of what the page bundles.
page_files=(index.html index.js index.wasm index.data)
web_built=yes
for f in "${page_files[@]}"; do [ -n "$play" ] && [ -s "$play/$f" ] || web_built=no; done
webdebs=("$work"/out/bongaro-web_*.deb)
if [ "$web_built" = no ]; then
  [ ! -e "${webdebs[0]}" ] || fail "bongaro-web was made without a web build"
  echo "bongaro-web: skipped, no web build in '${play:-(none given)}' (scripts/web-deps && cmake --preset web && cmake --build --preset web --target bongaro-web)"
else
  [ -f "${webdebs[0]}" ] || { cat "$work/cpack.log"; fail "no package bongaro-web was made from the web build in $play"; }
  wdeb=${webdebs[0]}
  [ "$(dpkg-deb -f "$wdeb" Architecture)" = all ] || fail "bongaro-web is not architecture all"
  dpkg-deb -f "$work"/out/bongaro-server_*.deb Suggests >"$work/server-suggests.txt"
  grep -qw 'bongaro-web' "$work/server-suggests.txt" || fail "bongaro-server does not suggest bongaro-web"
  dpkg-deb -x "$wdeb" "$work/bongaro-web"
  # The folder is the one the unpacked server names as its default for --play.
  "$sprefix/bin/bongaro-server" --help >"$work/server-help.txt"
  sed -n '/^  --play DIR/,/^  --[a-z]/p' "$work/server-help.txt" | sed '$d' | tr '\n' ' ' >"$work/play-help.txt"
  grep -oE '\(default [^)]*\)' "$work/play-help.txt" >"$work/play-default.txt" || true
  default_play=$(sed -nE '1s/^\(default (.*)\)$/\1/p' "$work/play-default.txt")
  [ -n "$default_play" ] || fail "bongaro-server --help names no default --play folder"
  wdir=$work/bongaro-web$default_play
  [ -d "$wdir" ] || fail "bongaro-web does not install into the server's default --play folder $default_play"
  for f in "${page_files[@]}"; do
    cmp -s "$play/$f" "$wdir/$f" || fail "bongaro-web's $f is not the built page's"
  done
  # env.js carries a server's keys: the server writes its own, the package must hold none.
  [ -z "$(find "$work/bongaro-web" -name env.js)" ] || fail "bongaro-web holds an env.js"
  find "$work/bongaro-web" -type f -perm /111 >"$work/web-executables.txt"
  [ ! -s "$work/web-executables.txt" ] || fail "bongaro-web holds executable files: $(cat "$work/web-executables.txt")"
  wdoc=$(find "$work/bongaro-web" -path '*/doc/bongaro-web/copyright' -print -quit)
  [ -n "$wdoc" ] || fail "bongaro-web has no copyright file"
  for notice in 'IPA Font License' 'FreeType' 'Simple DirectMedia Layer' 'SQLite' 'OpenSSL'; do
    grep -qiF "$notice" "$wdoc" || fail "bongaro-web's copyright lacks the notice of $notice"
  done
fi
echo "packages built, unpacked and run"
