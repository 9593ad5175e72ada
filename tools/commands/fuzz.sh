#: ./run fuzz [TARGET] [SECONDS]
#:     Fuzzes one parser (a folder name of fuzz/corpus/), or each in turn, for 60 seconds or as long as given.
#:     Findings are left in build/fuzz/findings/.
targets=()
seconds=60
for argument; do
  if [[ $argument =~ ^[0-9]+$ ]]; then seconds=$argument; else targets+=("$argument"); fi
done
mapfile -t known < <(ls "$ROOT/fuzz/corpus")
((${#targets[@]})) || targets=("${known[@]}")
for target in "${targets[@]}"; do
  [[ -d $ROOT/fuzz/corpus/$target ]] || die "there is no fuzz target '$target'; the targets are ${known[*]}"
done

for target in "${targets[@]}"; do
  build fuzz "${target}_fuzzer"
  mkdir -p "$BUILD/fuzz/corpus/$target" "$BUILD/fuzz/findings"
  say "Fuzzing $target for $seconds seconds"
  # Inputs may grow to the size of a few real pictures.
  "$BUILD/fuzz/bin/${target}_fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -verbosity=0 \
    -print_final_stats=1 -close_fd_mask=3 \
    -artifact_prefix="$BUILD/fuzz/findings/$target-" "$BUILD/fuzz/corpus/$target" "$ROOT/fuzz/corpus/$target"
done
