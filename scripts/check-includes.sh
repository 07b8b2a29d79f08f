#!/usr/bin/env bash
# Fails when an #include in src/ crosses a layer or folder rule (ARCHITECTURE.md,
# "Layers" and "Folders inside a layer"). Run by ./test.sh; prints every breach.
set -euo pipefail
cd "$(dirname "$0")/../src"

# Rank of each layer: a file may include its own layer and layers of lower rank.
declare -A rank=([base]=0 [codec]=1 [config]=1 [nntp]=1 [queue]=2 [postproc]=3
                 [engine]=4 [search]=5 [app]=6 [ui]=7)

# Folders inside a layer: what each may include from its own layer besides itself.
# "." is the layer's top level.
declare -A allowed=(
  [ui/shared]=""
  [ui/queue]="ui/shared" [ui/par2]="ui/shared" [ui/search]="ui/shared"
  [ui/setup]="ui/shared" [ui/explorer]="ui/shared" [ui/auxiliary]="ui/shared"
  [ui/window]="*"
  [search/.]=""
  [search/sites]="search/." [search/nlss]="search/. search/sites" [search/server]="search/."
  [search/rss]="search/. search/sites" [search/newznab]="search/. search/sites"
  [app/.]="app/commands app/webapi"
  [app/commands]="app/."
  [app/webapi]="app/."
)

# Widget headers (QtWidgets) may appear only in ui/ and main.cpp.
widget_dir=""
for d in /usr/include/x86_64-linux-gnu/qt6/QtWidgets /usr/include/qt6/QtWidgets; do
  [ -d "$d" ] && widget_dir=$d && break
done

# Sets $folder to the folder of a file or header inside its layer: "layer/sub",
# or "layer/." at the top.
folder_of() {
  local layer=${1%%/*} rest=${1#*/}
  if [[ $rest == */* ]]; then folder="$layer/${rest%%/*}"; else folder="$layer/."; fi
}

breaches=0
breach() { echo "include rule: $1"; breaches=$((breaches + 1)); }

while IFS= read -r file; do
  from_layer=${file%%/*}
  [[ $file == main.cpp ]] && from_layer=main
  folder_of "$file"; from_folder=$folder
  while IFS= read -r inc; do
    if [[ $inc == \<* ]]; then
      name=${inc#<}; name=${name%>}; name=${name#QtWidgets/}
      if [[ -n $widget_dir && $from_layer != ui && $from_layer != main && -e $widget_dir/$name ]]; then
        breach "$file includes the widget header <$name>"
      fi
      continue
    fi
    inc=${inc#\"}; inc=${inc%\"}
    to_layer=${inc%%/*}
    [[ -z ${rank[$to_layer]+x} ]] && continue
    [[ $from_layer == main ]] && continue
    if [[ $to_layer != "$from_layer" ]]; then
      if (( rank[$to_layer] >= rank[$from_layer] )); then
        breach "$file ($from_layer) includes $inc ($to_layer)"
      fi
      continue
    fi
    folder_of "$inc"; to_folder=$folder
    [[ $to_folder == "$from_folder" ]] && continue
    rule=${allowed[$from_folder]-none}
    if [[ $rule == none ]]; then
      # Layers without folder rules (codec/par2, codec/rar) use their layer freely.
      [[ $from_layer != ui && $from_layer != search && $from_layer != app ]] && continue
      breach "$file is in $from_folder, which has no rule for including $inc"
      continue
    fi
    [[ $rule == "*" ]] && continue
    ok=0
    for a in $rule; do [[ $a == "$to_folder" ]] && ok=1; done
    (( ok )) || breach "$file ($from_folder) includes $inc ($to_folder)"
  done < <(sed -n -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<][^">]*[">]).*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' -o -name '*.c' | sed 's#^\./##' | sort)

if (( breaches )); then
  echo "$breaches include rule breach(es)"
  exit 1
fi
echo "include rules hold"
