#!/bin/sh
# usage: seeds.sh CORPUS-FOLDER - scripts for the sound decoder fuzzer. A script is a list of
# steps: an op byte (bits 0-1: 0 start tag, 1 finish tag, 2 and 3 a coded block; 0x80 a 64-bit
# time, else a 16-bit time in tens of ms; for a coded block 0x40 a 32-bit rate, 0x20 an 8-bit
# sample size, 0x10 an 8-bit channel count), its time, then for a coded block its fields, a 16-bit
# length and the coded bytes.
set -e
dir=$1
# 256 coded bytes: nibbles of every step size, rising and falling.
coded() {
    i=0
    while [ $i -lt 16 ]; do
        printf '\001\043\105\147\211\253\315\357\376\334\272\230\166\124\062\020'
        i=$((i + 1))
    done
}
# A chunk of 3000 ms with two blocks of 8000 Hz, 16-bit mono.
{
    printf '\000\000\000'
    printf '\002\000\000\000\001'; coded
    printf '\002\062\000\000\001'; coded
    printf '\001\054\001'
} > "$dir/seed-chunk"
# Blocks that name their own rate, sample size and channel count, then blocks without a chunk.
{
    printf '\000\000\000'
    printf '\162\000\000\200\076\000\000\002\002\000\001'; coded
    printf '\142\012\000\021\053\000\000\001\200\000'; coded | head -c 128
    printf '\001\054\001'
    printf '\002\144\000\000\001'; coded
} > "$dir/seed-formats"
# Times as 64-bit words, going back, and an odd length.
{
    printf '\200\000\000\000\000\000\000\000\000'
    printf '\202\020\047\000\000\000\000\000\000\377\000'; coded | head -c 255
    printf '\201\000\000\000\000\000\000\000\000'
    printf '\200\310\000\000\000\000\000\000\000'
} > "$dir/seed-times"
exit 0
