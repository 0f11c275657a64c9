#!/bin/sh
# usage: seeds.sh VRC3GEN CORPUS-FOLDER - writes small seed archives for the container fuzzer.
set -e
gen=$1
dir=$2
common="--duration 3000 --sound-block 500 --text 128:t%1 --gps --binary 252 --event 250:1500:door"
"$gen" $common "$dir/seed-vrc3.vrc3"
"$gen" $common --format vrc "$dir/seed-vrc.vrc"
"$gen" $common --archive-headers --index-items 4 --end-marker "$dir/seed-adr.vrc3"
"$gen" $common --garbage 9 --overrun "$dir/seed-faults.vrc3"
"$gen" --sound 16:pcm --duration 3000 --truncate 7 "$dir/seed-cut.vrc3"
