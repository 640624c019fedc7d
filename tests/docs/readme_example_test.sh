#!/usr/bin/env bash
# Runs the README's headless example as it stands there (the build folder and /tmp swapped for
# this build's and a folder of the test's own), with the demo script it names.
#   readme_example_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The first sh block of the section "Running headless and from scripts".
sed -n '/^## Running headless and from scripts/,/^## /p' "$src/README.md" |
  sed -n '/^```sh$/,/^```$/{/^```/d;p}' | awk 'BEGIN{n=0} /^$/{exit} {print}' > "$work/example.sh"
[ -s "$work/example.sh" ] || fail "no sh block in the README's headless section"
grep -q -- '--script docs/demo.txt' "$work/example.sh" || fail "the example does not run docs/demo.txt"
[ -f "$src/docs/demo.txt" ] || fail "docs/demo.txt, which the README runs, is missing"

mkdir -p "$work/project/docs"
sed "s#/tmp/#$work/#g" "$src/docs/demo.txt" > "$work/project/docs/demo.txt"
sed -e "s#build/release/#$build/#g" -e "s#/tmp/#$work/#g" "$work/example.sh" > "$work/run.sh"
cat "$work/run.sh"
(cd "$work/project" && bash -e "$work/run.sh" > "$work/out.txt" 2> "$work/log.txt") \
  || { tail -n 20 "$work/log.txt"; fail "the README's headless example failed"; }

for shot in demo-title.png demo-play.png; do
  [ "$(stat -c %s "$work/$shot" 2>/dev/null || echo 0)" -gt 10000 ] || fail "the demo did not save $shot"
done
# --dump-prefs printed one JSON object holding what the run stored: its last line (the lines
# before are the first command's log).
python3 -c 'import json,sys; d=json.loads(open(sys.argv[1]).read().splitlines()[-1]); assert d["dailyScore"]["value"] > 0, d' \
  "$work/out.txt" || { head -c 2000 "$work/out.txt"; fail "--dump-prefs did not print the stored keys"; }
echo "the README's headless example ran"
