#!/usr/bin/env bash
# Instruction counts of the Direct3D engine's 4 x 4 page, repeatable where times are not: each
# benchmark runs one page under callgrind, and the count of a run that matches no benchmark
# (start-up and exit) is taken off. The engine's page includes making its device and textures.
# Usage: callgrind_d3d9.sh <build folder holding bench/bench_render_d3d9>
set -euo pipefail
build=${1:?build folder}
bench="$build/bench/bench_render_d3d9"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() {
    QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" \
        "$bench" --benchmark_filter="$1" --benchmark_min_time=0 >"$out/stdout" 2>"$out/log" || {
        cat "$out/log" >&2
        exit 1
    }
    callgrind_annotate "$out/cg.out" 2>/dev/null | awk '/PROGRAM TOTALS/ && !done {gsub(",", "", $1); print $1; done = 1}'
}

base=$(count '^none$')
for filter in 'BM_D3D9EnginePage/704' 'BM_D3D9EnginePage/720' 'BM_D3D9RasteriserPage'; do
    total=$(count "^$filter")
    printf '%-24s %12d instructions\n' "$filter" "$((total - base))"
done
