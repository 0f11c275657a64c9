#!/usr/bin/env bash
# Instruction counts of the Direct3D engine's page, repeatable where times are not: one run of
# each benchmark under callgrind. Usage: callgrind_d3d9.sh <build folder with bench/bench_render_d3d9>
set -euo pipefail
build=${1:?build folder}
bench="$build/bench/bench_render_d3d9"
out=$(mktemp -d)
for filter in 'BM_D3D9EnginePage/704' 'BM_D3D9EnginePage/720' 'BM_D3D9RasteriserPage'; do
    QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" \
        "$bench" --benchmark_filter="^$filter\$" --benchmark_min_time=0 >/dev/null 2>"$out/log" || {
        cat "$out/log" >&2
        exit 1
    }
    # Total instructions of the run, start-up included; the page's share is the difference between runs.
    printf '%-26s %s\n' "$filter" "$(callgrind_annotate "$out/cg.out" 2>/dev/null | awk '/PROGRAM TOTALS/ {print $1; exit}')"
done
rm -rf "$out"
