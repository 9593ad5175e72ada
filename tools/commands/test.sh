#: ./run test [x64|x86|fuzz] [PROGRAM...]
#:     Runs the tests of both builds under Wine and replays the fuzzers' seeds; or one side, or some of its programs.
#:     GTEST_FILTER chooses cases.

# test_side SIDE [PROGRAM...]
test_side() {
  local side=$1
  shift
  build "$side" "$@"
  local ctest=(ctest --test-dir "$BUILD/$side" --parallel "$(nproc)" --output-on-failure --no-tests=error)
  if (($#)); then ctest+=(--tests-regex "^($(IFS='|' && echo "$*"))(\.[0-9]+)?$"); fi

  say "Testing $side"
  case $side in
    x64)
      need_packages pocl-opencl-icd ocl-icd-libopencl1
      with_wine --display x64 "${ctest[@]}"
      ;;
    x86) with_wine x86 "${ctest[@]}" ;;
    *) "${ctest[@]}" ;;
  esac
}

if (($#)); then
  # The native build has benchmarks but no tests. A program is named after its side, which comes first.
  [[ $1 =~ ^(x64|x86|fuzz)$ ]] || die "'$1' is none of x64, x86 and fuzz (./run test [x64|x86|fuzz] [PROGRAM...])"
  test_side "$@"
else
  for side in x64 fuzz x86; do test_side "$side"; done
fi
