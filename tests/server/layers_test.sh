#!/usr/bin/env bash
# The backend's folders are layers: each includes only folders listed before it (and its own),
# none includes the composition at the top of server/, and nothing in server/ includes the game
# or the engine. A header-only include up the list would link and still tie the layers in a knot.
#   layers_test.sh SOURCE_DIR LAYER...   (the layers from the bottom up)
set -euo pipefail
cd "$1"
shift
layers=("$@")
status=0
for dir in server/*/; do
  dir=${dir#server/}
  dir=${dir%/}
  listed=0
  for layer in "${layers[@]}"; do [ "$layer" = "$dir" ] && listed=1; done
  if [ $listed -eq 0 ]; then
    echo "server/$dir is not among the layers: ${layers[*]}"
    status=1
  fi
done
allowed=()
for layer in "${layers[@]}"; do
  allowed+=("$layer")
  while IFS=: read -r file line text; do
    target=$(sed -E 's/.*#include "server\/([^"]*)".*/\1/' <<<"$text")
    folder=${target%%/*}
    ok=0
    if [ "$folder" != "$target" ]; then
      for a in "${allowed[@]}"; do [ "$a" = "$folder" ] && ok=1; done
    fi
    if [ $ok -eq 0 ]; then
      echo "$file:$line includes server/$target, which is not below server/$layer"
      status=1
    fi
  done < <(grep -rn --include='*.h' --include='*.cpp' '#include "server/' "server/$layer" || true)
done
if grep -rn --include='*.h' --include='*.cpp' -E '#include "(engine|src)/' server; then
  echo "the backend includes the engine or the game"
  status=1
fi
exit $status
