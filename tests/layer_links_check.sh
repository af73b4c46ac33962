#!/usr/bin/env bash
# Fails when a layer's archive uses a symbol that another layer defines and the first may not use.
# Arguments: one per layer, "name=archive=allowed,allowed,..." (every layer it may use, transitively).
set -euo pipefail
NM=${NM:-nm}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

declare -A archive allowed
names=()
for arg in "$@"; do
    IFS='=' read -r name path uses <<<"$arg"
    names+=("$name")
    archive[$name]=$path
    allowed[$name]=",$name,$uses,"
    # Strong definitions only: inline functions and templates (weak) are made wherever they are used.
    "$NM" -g --defined-only "$path" 2>/dev/null | awk -v layer="$name" 'NF == 3 && $2 ~ /^[TDBRG]$/ { print $3, layer }' >>"$work/defined"
    "$NM" -g -u "$path" 2>/dev/null | awk 'NF == 2 && $1 == "U" { print $2 }' | sort -u >"$work/undefined.$name"
done

status=0
for name in "${names[@]}"; do
    awk -v layer="$name" -v allowed="${allowed[$name]}" '
        FILENAME == ARGV[1] { owner[$1] = $2; next }
        ($1 in owner) && index(allowed, "," owner[$1] ",") == 0 {
            printf "%s\t%s\t%s\n", layer, $1, owner[$1]
        }' "$work/defined" "$work/undefined.$name" >"$work/violations.$name"
    if [[ -s "$work/violations.$name" ]]; then
        status=1
        while IFS=$'\t' read -r layer symbol owner; do
            printf '%s uses %s from %s, a layer it may not use\n' "$layer" "$(c++filt "$symbol" 2>/dev/null || echo "$symbol")" "$owner"
        done <"$work/violations.$name" | head -20
    fi
done
[[ $status -eq 0 ]] && echo "Every layer links only the layers beneath it"
exit $status
