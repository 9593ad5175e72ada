# Each stream parser, through the DLL's export, against FFmpeg merely copying the same 1080p stream of 25 Mbit/s.

# bench_parser NAME EXTENSION ENCODER_ARGUMENTS...
bench_parser() {
  local stream=$work/stream.$2 figures ours growth
  encode_1080p "$work/part.$2" 50 -pix_fmt yuv420p -b:v 25M -maxrate 30M -bufsize 25M -g 25 "${@:3}"
  # Long enough that FFmpeg's own start counts for little.
  for _ in {1..60}; do cat "$work/part.$2"; done >"$stream"
  split_video "$stream" "$work/packets"

  figures=$(with_wine x64 "$ROOT/tools/wine" "$BUILD/x64/bin/parsers_bench.exe" "Z:$work/packets")
  read -r ours growth <<<"$figures"
  report_figure "$1 parser: time, of FFmpeg's stream copy" \
    "$(percent "$ours" "$(ffmpeg_seconds %R -i "$stream" -c copy)")" % at-most 50
  if [[ -n $growth ]]; then
    report_figure "$1 parser: time for 4 times the emulation-prevention bytes" "$growth" x at-most 6
  fi
  rm "$stream"
}

build x64 parsers_bench
bench_parser H.264 h264 -c:v libx264 -preset veryfast
bench_parser H.265 h265 -c:v libx265 -preset ultrafast -x265-params log-level=error
bench_parser MPEG-2 m2v -c:v mpeg2video -bf 2
bench_parser MPEG-4 m4v -c:v mpeg4 -bf 2 -f m4v
