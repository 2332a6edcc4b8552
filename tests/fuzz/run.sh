#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for a fixed time.
# Not part of ./test.sh: the normal tests replay each target's corpus in
# tests/fuzz/corpus/ (tst_fuzz_*).
#
#   tests/fuzz/run.sh [SECONDS_PER_TARGET] [TARGET ...]
#       targets: addfields conversions template paste (all by default)
#
# What a run finds that is new goes to build-fuzz/corpus/TARGET; an input that
# breaks a target is left in build-fuzz/crashes/TARGET/ and the script exits 1.
# Keep such an input as a regression case: copy it into tests/fuzz/corpus/TARGET/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build="$top/build-fuzz"
budget=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(addfields conversions template paste)

declare -A max_len=([addfields]=512 [conversions]=96 [template]=16384 [paste]=1024)

# clang and its sanitizer and fuzzer runtimes come from Debian.
missing=()
for p in clang libclang-rt-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

"$top/scripts/setup.sh" >/dev/null # the project's own packages

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link -fno-omit-frame-pointer"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DRP_FUZZ=ON -DRP_WARNINGS_AS_ERRORS=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}" -- -j"$(nproc)"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
failed=()
for t in "${targets[@]}"; do
    mkdir -p "$build/corpus/$t" "$build/crashes/$t"
    echo "== fuzz_$t for $budget s"
    if "$build/bin/fuzz_$t" -max_total_time="$budget" -max_len="${max_len[$t]}" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/crashes/$t/" \
        "$build/corpus/$t" "$top/tests/fuzz/corpus/$t" 2>"$build/fuzz_$t.log"; then
        grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/fuzz_$t.log" | sed 's/^/   /'
    else
        failed+=("$t")
        grep -E 'PROPERTY BROKEN|ERROR: |input \(UTF-16|SUMMARY|Test unit written' "$build/fuzz_$t.log" | sed 's/^/   /'
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Broken: ${failed[*]} (logs in $build/fuzz_TARGET.log, inputs in $build/crashes/)"
    exit 1
fi
echo "All fuzz targets ran $budget s each without a crash."
