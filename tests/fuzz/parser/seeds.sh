#!/bin/sh
# usage: seeds.sh VRC3GEN CORPUS-FOLDER - writes small seed archives for the parser fuzzer: both
# generations, split records, archive header blocks, faults; with video when ffmpeg is there.
gen=$1
dir=$2
common="--duration 3000 --sound-block 700 --text 128:t%1 --gps --binary 252 --event 250:1500:door"
video=""
if command -v ffmpeg >/dev/null 2>&1; then
    video="--video 0:mjpeg:32x24:2 --video 1:h264:32x24:2"
fi
"$gen" $common $video "$dir/seed-vrc3.vrc3" || "$gen" $common "$dir/seed-vrc3.vrc3"
"$gen" $common $video --format vrc "$dir/seed-vrc.vrc" || "$gen" $common --format vrc "$dir/seed-vrc.vrc"
"$gen" $common $video --piece 90 --archive-headers --index-items 3 --end-marker "$dir/seed-pieces.vrc3" ||
    "$gen" $common --archive-headers --index-items 3 --end-marker "$dir/seed-pieces.vrc3"
"$gen" $common --garbage 9 --overrun --sound 16:pcm:1000 "$dir/seed-faults.vrc3"
"$gen" --sound 16:ima --duration 6000 --truncate 7 "$dir/seed-cut.vrc3"
exit 0
