#!/usr/bin/env bash
# Builds the tests with a sanitizer in a folder of their own and runs them:
#   scripts/sanitize.sh address   ASan and UBSan over the logic and media tests (build-asan/)
#   scripts/sanitize.sh thread    TSan over the media tests: converter and player (build-tsan/)
# Any report fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-}"
case "$kind" in
address)
    dir="$root/build-asan"
    targets=(logic_tests media_tests media_job_tests editing_tests)
    labels='^(logic|media)$'
    ;;
thread)
    dir="$root/build-tsan"
    targets=(media_tests)
    labels='^media$'
    ;;
*)
    echo "usage: $0 address|thread" >&2
    exit 2
    ;;
esac

cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_WERROR=ON \
    -DQUORVEL_SANITIZE="$kind" ${QUORVEL_CMAKE_ARGS:-}
cmake --build "$dir" --parallel "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitize/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/sanitize/tsan.supp"
# TSan maps its shadow memory at fixed addresses, which a fully randomised address space can collide with.
run=()
if [ "$kind" = thread ] && command -v setarch >/dev/null; then
    run=(setarch "$(uname -m)" -R)
fi
"${run[@]}" ctest --test-dir "$dir" -L "$labels" --output-on-failure --timeout 900 -j "$(nproc)"
