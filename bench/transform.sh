# The registered transform on a 1080p Motion JPEG clip: what a frame costs the host, against a floor that does only what
# every such transform must (bench/floor_transform.h), and how many frames get through.
bench_transform() {
  local frames=100 figures one eight loop rounds ratios spread ours ffmpeg_cpu load
  encode_1080p "$work/clip.avi" "$frames" -c:v mjpeg -pix_fmt yuvj422p -q:v 5
  split_video "$work/clip.avi" "$work/packets"

  load=$(cut -d' ' -f1 /proc/loadavg)
  figures=$(run_registered x64 transform_bench "Z:$work/packets")
  read -r one eight loop rounds <<<"$figures"
  # One ratio for each round, of CPU seconds measured side by side on the same frames. A disturbed round moves the
  # median little, so the verdict is on that, and the quartiles show how far the rounds spread.
  ratios=$(awk '{ for (i = 1; i < NF; i += 2) print $i / $(i + 1) }' <<<"$rounds" | sort -g)
  ours=$(awk '{ for (i = 1; i < NF; i += 2) print $i }' <<<"$rounds" | quantile 0.5)
  ffmpeg_cpu=$(ffmpeg_seconds %U -threads 1 -i "$work/clip.avi")
  say "CPU seconds for a frame, the transform's and the floor's in each round: $rounds." \
    "Their ratios, in order: $(xargs env LC_ALL=C printf '%.2f ' <<<"$ratios")(load average $load before," \
    "$(cut -d' ' -f1 /proc/loadavg) after). $frames frames take FFmpeg $ffmpeg_cpu s." \
    "Frames a second: $one alone, $eight for eight, $loop for the wait loop."

  spread=$(LC_ALL=C printf 'quartiles %.2f and %.2f, range %.2f to %.2f, of %d rounds' \
    "$(quantile 0.25 <<<"$ratios")" "$(quantile 0.75 <<<"$ratios")" "$(quantile 0 <<<"$ratios")" \
    "$(quantile 1 <<<"$ratios")" "$(wc -l <<<"$ratios")")
  report_figure "Transform: CPU time for a frame, of the floor's (median)" "$(quantile 0.5 <<<"$ratios")" x \
    at-most 1.60 "$spread"
  report_reference "Transform: CPU time for a frame, of FFmpeg's decode" \
    "$(percent "$ours" "$(awk "BEGIN { print $ffmpeg_cpu / $frames }")")" %
  report_figure "Transform: rate, of a bare 7 ms wait loop's" "$(percent "$one" "$loop")" % at-least 90
  report_figure "Eight transforms: rate, of eight such loops'" \
    "$(percent "$eight" "$(awk "BEGIN { print 8 * $loop }")")" % at-least 90
}

build x64 transform_bench
bench_transform
