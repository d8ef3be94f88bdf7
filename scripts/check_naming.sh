#!/usr/bin/env bash
# Checks the naming rule of .clang-tidy (members and locals) over every translation unit of the
# project: the native build's, and the Windows build's, whose sources only MinGW compiles.
#
#   scripts/check_naming.sh <native build dir> [<MinGW build dir>]
#
# Each directory needs a compile_commands.json (a configured build is enough).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
native="$1"
mingw="${2:-}"

# The project's own sources in a compilation database, none of a build tree's.
sources() {  # <build dir>
  python3 - "$1/compile_commands.json" "$root" <<'EOF'
import json, sys
database, root = sys.argv[1], sys.argv[2].rstrip("/") + "/"
files = {entry["file"] for entry in json.load(open(database))}
for name in sorted(files):
    if name.startswith(root) and not name[len(root):].startswith("build"):
        print(name)
EOF
}

for dir in "$native" $mingw; do
  if [ ! -f "$dir/compile_commands.json" ]; then
    echo "no $dir/compile_commands.json: configure that build first" >&2
    exit 1
  fi
done

jobs="$(nproc 2>/dev/null || echo 2)"
status=0
sources "$native" | xargs -P "$jobs" -n 4 clang-tidy --quiet -p "$native" 2>/dev/null |
  grep -E '(error|warning):' | sort -u >"$native/naming.log" || true
if [ -n "$mingw" ]; then
  # clang finds MinGW's own C++ library and headers only when told where they are.
  gcc_dir="$(x86_64-w64-mingw32-g++-posix -print-file-name=include)/c++"
  sources "$mingw" | grep -vxF -f <(sources "$native") |
    xargs -r -P "$jobs" -n 4 clang-tidy --quiet -p "$mingw" \
      --extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-isystem"$gcc_dir" \
      --extra-arg=-isystem"$gcc_dir/x86_64-w64-mingw32" \
      --extra-arg=-isystem/usr/share/mingw-w64/include 2>/dev/null |
    grep -E '(error|warning):' | sort -u >>"$native/naming.log" || true
fi
if [ -s "$native/naming.log" ]; then
  sed "s|^$root/||" "$native/naming.log"
  echo "$(wc -l <"$native/naming.log") names break the rule in .clang-tidy"
  status=1
else
  echo "every member and local follows the rule in .clang-tidy"
fi
exit "$status"
