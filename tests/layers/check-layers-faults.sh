#!/usr/bin/env bash
# scripts/check-layers on small trees: a clean one passes; an include upwards, a sibling layer it
# may not use and a circle of includes each fail, naming the file or the circle.
set -euo pipefail
check="$1/scripts/check-layers"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

tree() { # tree NAME FILE=CONTENT...
  local dir="$tmp/$1"; shift
  mkdir -p "$dir"
  for entry in "$@"; do
    mkdir -p "$dir/$(dirname "${entry%%=*}")"
    printf '%b\n' "${entry#*=}" >"$dir/${entry%%=*}"
  done
  echo "$dir"
}

expect() { # expect pass|fail TEXT TREE
  local out rc=0
  out=$("$check" "$3" 2>&1) || rc=$?
  if [[ $1 == pass && $rc -ne 0 ]] || [[ $1 == fail && $rc -eq 0 ]] || ! grep -qF -- "$2" <<<"$out"; then
    echo "FALHOU: esperado $1 com \"$2\"; saída:"; echo "$out"; exit 1
  fi
  echo "ok: $1 \"$2\""
}

clean=$(tree clean 'src/platform/data/A.h=#pragma once' 'src/session/S.cpp=#include "platform/data/A.h"' \
  'src/reports/R.cpp=#include "session/S.h"\n#include <QString>' 'src/session/S.h=#pragma once')
expect pass "em ordem" "$clean"

upwards=$(tree upwards 'src/platform/data/A.cpp=#include "session/S.h"' 'src/session/S.h=#pragma once')
expect fail "src/platform/data/A.cpp: inclui session/S.h, da camada session" "$upwards"

sideways=$(tree sideways 'src/search/P.cpp=#include "reports/R.h"' 'src/reports/R.h=#pragma once')
expect fail "src/search/P.cpp: inclui reports/R.h, da camada reports" "$sideways"

circle=$(tree circle 'src/platform/report/A.h=#pragma once' 'src/platform/report/A.cpp=#include "platform/report/B.h"' \
  'src/platform/report/B.h=#pragma once' 'src/platform/report/B.cpp=#include "platform/report/A.h"')
expect fail "inclusão circular: src/platform/report/A -> src/platform/report/B -> src/platform/report/A" "$circle"

parts=$(tree parts 'src/platform/data/DataSet.h=#include "platform/data/Field.h"' \
  'src/platform/data/Field.cpp=#include "platform/data/DataSet.h"' 'src/platform/data/Field.h=#pragma once')
expect pass "em ordem" "$parts"
