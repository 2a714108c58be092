#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a layer it may not reach:
# the arrows of docs/architecture.md ("Layers"), followed through (app may
# include what component includes). A layer always reaches itself.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A arrows=(
  [records]=""
  [binding]=""
  [media]="binding"
  [engine]="media"
  [probe]="media"
  [component]="records engine probe"
  [presets]="records probe"
  [preview]="component engine"
  [app]="presets component preview probe engine records"
  [cli]="presets component engine records"
)

# Every layer that layer reaches, itself included.
reachable() {
  local -A seen=()
  local pending=("$1") layer next
  while ((${#pending[@]})); do
    layer=${pending[0]}
    pending=("${pending[@]:1}")
    [[ -n ${seen[$layer]:-} ]] && continue
    seen[$layer]=1
    for next in ${arrows[$layer]}; do pending+=("$next"); done
  done
  echo "${!seen[@]}"
}

wrong=0
for layer in "${!arrows[@]}"; do
  allowed=" $(reachable "$layer") "
  [[ -d src/$layer ]] || continue
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([a-z_]+)\/.*/\1/' <<<"$text")
    [[ -n ${arrows[$target]+set} ]] || continue  # not a layer (a library's own folder)
    if [[ $allowed != *" $target "* ]]; then
      echo "$file:$line: $layer may not include $target ($text)" >&2
      wrong=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' "src/$layer" || true)
done
for folder in src/*/; do
  name=$(basename "$folder")
  if [[ -z ${arrows[$name]+set} ]]; then
    echo "src/$name: a layer the include check does not know; add its arrows" >&2
    wrong=1
  fi
done
if ((wrong)); then
  echo "layer check: includes above cross a layer the wrong way (see docs/architecture.md)" >&2
  exit 1
fi
echo "layer check: every include goes the way of the arrows"
