#!/usr/bin/env bash
# Checks that every C++ file of the repository is formatted with its .clang-format (Debian 12's clang-format).
# With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

FORMAT=${CLANG_FORMAT:-clang-format}
if ! command -v "$FORMAT" >/dev/null; then
    echo "check-format: $FORMAT is not installed" >&2
    exit 1
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t FILES < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.c' '*.cc')
else
    mapfile -t FILES < <(find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \
        -o -name '*.c' -o -name '*.cc' \) -print | sed 's|^\./||' | sort)
fi

if [ "${1:-}" = "--fix" ]; then
    printf '%s\0' "${FILES[@]}" | xargs -0 -n 50 "$FORMAT" -i --style=file
    exit 0
fi

bad=()
for f in "${FILES[@]}"; do
    if ! "$FORMAT" --style=file --dry-run -Werror "$f" >/dev/null 2>&1; then
        bad+=("$f")
    fi
done
if [ ${#bad[@]} -gt 0 ]; then
    echo "check-format: ${#bad[@]} file(s) differ from .clang-format (run scripts/check-format.sh --fix):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "check-format: ${#FILES[@]} files formatted"
