# The registered transform on a 1080p Motion JPEG clip: what a frame costs the host, and how many get through.
bench_transform() {
  local frames=100 figures cpu one eight loop ffmpeg_cpu
  encode_1080p "$work/clip.avi" "$frames" -c:v mjpeg -pix_fmt yuvj422p -q:v 5
  split_video "$work/clip.avi" "$work/packets"

  figures=$(run_registered x64 transform_bench "Z:$work/packets")
  read -r cpu one eight loop <<<"$figures"
  ffmpeg_cpu=$(ffmpeg_seconds %U -threads 1 -i "$work/clip.avi")
  say "A frame takes the transform $cpu s, and $frames take FFmpeg $ffmpeg_cpu s." \
    "Frames a second: $one alone, $eight for eight, $loop for the wait loop."

  report_figure "Transform: CPU time for a frame, of FFmpeg's decode" \
    "$(percent "$cpu" "$(awk "BEGIN { print $ffmpeg_cpu / $frames }")")" % at-most 5
  report_figure "Transform: rate, of a bare 7 ms wait loop's" "$(percent "$one" "$loop")" % at-least 90
  report_figure "Eight transforms: rate, of eight such loops'" \
    "$(percent "$eight" "$(awk "BEGIN { print 8 * $loop }")")" % at-least 90
}

build x64 transform_bench
bench_transform
