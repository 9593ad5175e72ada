# The registered transform on a 1080p Motion JPEG clip: what a frame costs the host, against a floor that does only what
# every such transform must (bench/floor_transform.h), and how many frames get through.
bench_transform() {
  local frames=100 figures one eight loop rounds ratios ours ffmpeg_cpu
  encode_1080p "$work/clip.avi" "$frames" -c:v mjpeg -pix_fmt yuvj422p -q:v 5
  split_video "$work/clip.avi" "$work/packets"

  figures=$(run_registered x64 transform_bench "Z:$work/packets")
  read -r one eight loop rounds <<<"$figures"
  # One ratio for each round, of CPU seconds measured side by side; the middle one counts.
  ratios=$(awk '{ for (i = 1; i < NF; i += 2) print $i / $(i + 1) }' <<<"$rounds" | sort -g)
  ours=$(awk '{ for (i = 1; i < NF; i += 2) sum += $i; print 2 * sum / NF }' <<<"$rounds")
  ffmpeg_cpu=$(ffmpeg_seconds %U -threads 1 -i "$work/clip.avi")
  say "CPU seconds for a frame, the transform's and the floor's in each round: $rounds." \
    "Their ratios: $(echo $ratios). $frames frames take FFmpeg $ffmpeg_cpu s." \
    "Frames a second: $one alone, $eight for eight, $loop for the wait loop."

  report_figure "Transform: CPU time for a frame, of the floor's" \
    "$(awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }' <<<"$ratios")" x at-most 1.25
  report_reference "Transform: CPU time for a frame, of FFmpeg's decode" \
    "$(percent "$ours" "$(awk "BEGIN { print $ffmpeg_cpu / $frames }")")" %
  report_figure "Transform: rate, of a bare 7 ms wait loop's" "$(percent "$one" "$loop")" % at-least 90
  report_figure "Eight transforms: rate, of eight such loops'" \
    "$(percent "$eight" "$(awk "BEGIN { print 8 * $loop }")")" % at-least 90
}

build x64 transform_bench
bench_transform
