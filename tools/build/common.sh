# Sourced by ./run, ./test and ./bench: installs what is missing and configures a build tree.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$top"
"$top/tools/install-deps"

if [ -z "${CCACHE_DIR:-}" ]; then
    if mkdir -p /var/cache/ccache 2>/dev/null && [ -w /var/cache/ccache ]; then
        export CCACHE_DIR=/var/cache/ccache
    else
        export CCACHE_DIR="$HOME/.cache/ccache"
    fi
fi
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# The test programs share a precompiled header; ccache reuses objects built with it only when
# these differences are ignored.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
jobs=$(nproc)

# configure <build-dir> <cmake options...>
configure() {
    local dir=$1; shift
    cmake -S "$top" -B "$top/$dir" -G Ninja \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >/dev/null
}
