#!/usr/bin/env bash
# scripts/set-access-code on a checkout where the hashing tool is not built yet: it says what it is
# doing before the long build, shows the build's own progress, and then writes the file.
# The build is a stand-in (a cmake on PATH that "builds" the tool at once), so the test is quick.
#   test_set_access_code.sh <source tree>
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/path" "$work/out"
cp "$src/scripts/set-access-code" "$work/tree/scripts/"
printf '#!/bin/sh\nexit 0\n' > "$work/tree/scripts/install-deps"
cat > "$work/path/cmake" <<'STUB'
#!/bin/sh
# Configuring prints nothing of interest; building prints ninja's progress and makes the tool.
case "$1" in
  --build)
    echo "[1/1] Linking CXX executable bin/km-access-code"
    mkdir -p build/bin
    printf '#!/bin/sh\ncat > "$1"\n' > build/bin/km-access-code
    chmod +x build/bin/km-access-code ;;
esac
STUB
chmod +x "$work/tree/scripts/install-deps" "$work/tree/scripts/set-access-code" "$work/path/cmake"

echo "TestingCodE" | PATH="$work/path:$PATH" "$work/tree/scripts/set-access-code" en "$work/out" \
  >"$work/stdout" 2>"$work/stderr"
fail=0
expect() {
  grep -qF -- "$2" "$work/$1" || { echo "missing on $1: $2"; fail=1; }
}
expect stderr "set-access-code: build/bin/km-access-code is not built yet"
expect stderr "building km-access-code"
expect stderr "[1/1] Linking CXX executable bin/km-access-code"
expect stdout "Wrote $work/out/KM5568Eng.access"
# What the user reads, in order: the announcement comes before the build's own lines.
announce=$(grep -nF "building km-access-code" "$work/stderr" | cut -d: -f1 | head -1)
progress=$(grep -nF "[1/1]" "$work/stderr" | cut -d: -f1 | head -1)
[ -n "$announce" ] && [ -n "$progress" ] && [ "$announce" -lt "$progress" ] || { echo "announced after the build"; fail=1; }
[ "$(cat "$work/out/KM5568Eng.access")" = "TestingCodE" ] || { echo "the tool did not get the code"; fail=1; }
if [ $fail -ne 0 ]; then
  echo "--- stdout"; cat "$work/stdout"; echo "--- stderr"; cat "$work/stderr"
fi
exit $fail
