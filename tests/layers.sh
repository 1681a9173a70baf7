#!/bin/bash
# The layers of common/: every include of a file in common/<layer>/ names its
# own layer or one the table below allows (common/README.md). A header that
# reaches upward shows here by file and line, even where the link would not
# notice it (an inline function, a type only).
#   layers.sh [source directory]
set -u
root=${1:-$(dirname "$0")/..}
declare -A allowed=(
  [text]="text"
  [messages]="messages text"
  [files]="files messages text"
  [console]="console text"
  [terminal]="terminal console text"
  [headless]="headless console text"
  [widgets]="widgets console files messages text"
  [process]="process console text"
)
status=0
for dir in "$root"/common/*/; do
  layer=$(basename "$dir")
  if [[ -z ${allowed[$layer]+set} ]]; then
    echo "common/$layer/: a folder that is no layer (add it to tests/layers.sh and common/README.md)"
    status=1
    continue
  fi
  while IFS=: read -r file line target; do
    below=${target#common/}
    below=${below%%/*}
    if [[ " ${allowed[$layer]} " != *" $below "* ]]; then
      echo "${file#"$root"/}:$line: the $layer layer includes $target"
      status=1
    fi
  done < <(grep -Hno '^#include "common/[^"]*"' "$dir"*.cpp "$dir"*.hpp 2>/dev/null |
           sed 's/#include "\(.*\)"$/\1/')
done
# Nothing of the kit names a program's folder: the programs build on the
# kit, never the other way round.
while IFS= read -r hit; do
  echo "${hit#"$root"/}: the kit includes a program's file"
  status=1
done < <(grep -HnoE '^#include "(tav|zeb)/[^"]*"' "$root"/common/*/*.cpp "$root"/common/*/*.hpp 2>/dev/null)
loose=$(find "$root/common" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.hpp' \))
if [[ -n $loose ]]; then
  echo "files outside a layer's folder: $loose"
  status=1
fi
[[ $status == 0 ]] && echo "common/: every include runs down"
exit $status
