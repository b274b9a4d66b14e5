#!/usr/bin/env bash
# The C and C++ sources follow the repository's .clang-format.
source "$(dirname "$0")/../lib.sh"
cd "$ROOT"

mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c')
clang-format --dry-run -Werror "${sources[@]}"
