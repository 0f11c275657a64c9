#!/bin/sh
# usage: seeds.sh VRC3GEN CORPUS-FOLDER - one seed per answer kind for the network reader fuzzer.
# The first byte picks the request (0 start/stop, 1 file list, 2 state, 9 events, 8 activity,
# 12 archive bytes), the second how the answer is cut into pieces.
set -e
gen=$1
dir=$2
printf '\000\001\010\000\000\000\001\000\000\000\002\000\000\000' > "$dir/seed-startstop"
printf '\001\002\002\000\000\000\001\000\000\000\144\000\000\000\310\000\000\000\005\000\000\000\002\000\000\000\054\001\000\000\220\001\000\000\000\000\000\000' > "$dir/seed-filelist"
printf '\002\000100\n' > "$dir/seed-state"
printf '\010\001VTCA\001\003\000\000\001\002\003' > "$dir/seed-activity"
printf '\011\000\006\345\345\345\001\000\000\000\000\000\000\000\017\000\000\000\012\000\000\000\000\000\000\000\001\372Door\000\007\345\345\345' > "$dir/seed-events"
printf '\002\001LENGTH=16\r\nKARN_ANSWER=OK\r\n' > "$dir/seed-login"
"$gen" --sound 16:ima --text 128:t%1 --duration 3000 --sound-block 500 --archive-headers "$dir/archive.tmp"
{ printf '\014\001'; cat "$dir/archive.tmp"; } > "$dir/seed-archive"
{ printf '\014\200'; cat "$dir/archive.tmp"; } > "$dir/seed-archive-cut"
rm -f "$dir/archive.tmp"
