#!/bin/sh
# Seeds for fuzz_ext2: small ext2 images made by mke2fs (1, 2 and 4 KiB blocks, with and without
# file types in directory entries, one behind an MBR), and the small damaged images of the shared
# test data. usage: make-seeds.sh <corpus-folder>
set -eu
out=$1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
PATH=$PATH:/usr/sbin:/sbin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tree=$work/tree
mkdir -p "$tree/videodata" "$tree/rec2/videodata" "$tree/other"
head -c 14000 /dev/zero | tr '\0' 'v' > "$tree/videodata/1a.vrc3"
printf 'tags' > "$tree/videodata/1a.id3"
: > "$tree/videodata/1a.evt"
printf 'x' > "$tree/rec2/videodata/2b.vrc3"
dd if=/dev/zero of="$tree/other/sparse" bs=1024 count=1 seek=40 2>/dev/null
printf 'end' >> "$tree/other/sparse"

if command -v mke2fs >/dev/null 2>&1; then
    mk() { # name, block size, size in KiB, extra options...
        name=$1 bs=$2 kib=$3
        shift 3
        rm -f "$out/$name"
        truncate -s "${kib}K" "$out/$name"
        mke2fs -q -F -t ext2 -b "$bs" -N 32 -d "$tree" "$@" "$out/$name" >/dev/null 2>&1 || rm -f "$out/$name"
    }
    mk seed-1k.img 1024 128
    mk seed-1k-untyped.img 1024 128 -O ^filetype
    mk seed-2k.img 2048 192
    mk seed-4k.img 4096 256
    # An MBR with one type-0x83 entry at sector 2, the file system behind it.
    truncate -s 129K "$out/seed-mbr.img"
    printf '\336\255\276\357' | dd of="$out/seed-mbr.img" bs=1 seek=440 conv=notrunc 2>/dev/null
    printf '\000\000\000\000\203\000\000\000\002\000\000\000\000\001\000\000' |
        dd of="$out/seed-mbr.img" bs=1 seek=446 conv=notrunc 2>/dev/null
    printf '\125\252' | dd of="$out/seed-mbr.img" bs=1 seek=510 conv=notrunc 2>/dev/null
    mke2fs -q -F -t ext2 -b 1024 -N 32 -E offset=1024 -d "$tree" "$out/seed-mbr.img" 128 >/dev/null 2>&1 ||
        rm -f "$out/seed-mbr.img"
fi

# The damaged images of e2fsprogs's own tests, those small enough to fuzz quickly.
corrupt=$here/../../../../shared/data/ext2-corrupt
if [ -d "$corrupt" ]; then
    for f in "$corrupt"/*.img.gz; do
        size=$(gzip -l "$f" | awk 'NR==2 {print $2}')
        if [ "$size" -le 262144 ]; then
            gzip -dc "$f" > "$out/$(basename "$f" .gz)"
        fi
    done
fi
