# The MJPEG parser's scan of a 1080p frame, against a loop over its bytes. Each figure is the best of five.
bench_marker_scan() {
  local ratio
  build native marker_scan_bench
  encode_1080p "$work/frame.mjpeg" 1 -pix_fmt yuvj422p -q:v 5
  ratio=$("$BUILD/native/bin/marker_scan_bench" "$work/frame.mjpeg" --benchmark_format=csv --benchmark_repetitions=5 \
    --benchmark_min_time=0.1 2>/dev/null | LC_ALL=C awk -F, '
      !($1 in best) || $4 + 0 < best[$1] { best[$1] = $4 + 0 }
      END { print best["\"ByteLoop\""] / best["\"MarkerScan\""] }')
  report_figure "MJPEG marker scan: speed, of a byte-by-byte loop's" "$ratio" x at-least 5
}

bench_marker_scan
