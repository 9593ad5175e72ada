#: ./run bench [NAME...]
#:     Runs the benchmarks (bench/NAME.sh), prints each figure with its target, and fails when one is missed.
missed=0

# report_figure NAME VALUE UNIT at-least|at-most TARGET [NOTE]: the value is shown to as many decimals as the target
# has, and at least one, so that the verdict can be read off it.
report_figure() {
  local verdict=ok decimals=1
  [[ $2 =~ ^[0-9.eE+-]+$ ]] || die "$1 was not measured"
  if ! awk -v value="$2" -v rule="$4" -v target="$5" \
    'BEGIN { exit !(rule == "at-least" ? value + 0 >= target + 0 : value + 0 <= target + 0) }'; then
    verdict=MISSED
    missed=1
  fi
  [[ $5 =~ \.([0-9]+)$ ]] && ((${#BASH_REMATCH[1]} > decimals)) && decimals=${#BASH_REMATCH[1]}
  LC_ALL=C printf "%-68s %7.${decimals}f %-2s (target: %s %s %s) %s%s\n" "$1" "$2" "$3" "${4/-/ }" "$5" "$3" \
    "$verdict" "${6:+; $6}"
}

# report_reference NAME VALUE UNIT: a figure without a target, printed for comparison.
report_reference() {
  [[ $2 =~ ^[0-9.eE+-]+$ ]] || die "$1 was not measured"
  LC_ALL=C printf '%-68s %7.1f %-2s (for reference)\n' "$1" "$2" "$3"
}

percent() { awk -v part="$1" -v whole="$2" 'BEGIN { print 100 * part / whole }'; }

# quantile Q < NUMBERS: the Q quantile (0 to 1) of numbers one a line, by linear interpolation between the two nearest.
quantile() {
  sort -g | awk -v q="$1" '{ a[NR] = $1 } END {
    if (NR == 0) exit 1
    at = 1 + q * (NR - 1); below = int(at)
    print below < NR ? a[below] + (at - below) * (a[below + 1] - a[below]) : a[NR]
  }'
}

# encode_1080p FILE FRAMES ENCODER_ARGUMENTS...: a moving pattern with a camera's noise.
encode_1080p() {
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25,noise=alls=6:allf=t -frames:v "$2" "${@:3}" "$1"
}

# ffmpeg_seconds %R|%U ARGUMENTS...: the wall or CPU time of FFmpeg's best run out of three.
ffmpeg_seconds() {
  local TIMEFORMAT=$1 LC_ALL=C
  for _ in 1 2 3; do { time ffmpeg -nostdin -v quiet "${@:2}" -f null -; } 2>&1; done | sort -n | sed -n 1p
}

make_work_folder
names=("$@")
(($#)) || mapfile -t names < <(basename -s .sh "$ROOT"/bench/*.sh)
for name in "${names[@]}"; do
  [[ -f $ROOT/bench/$name.sh ]] || die "there is no benchmark '$name'"
  # shellcheck source=/dev/null
  source "$ROOT/bench/$name.sh"
done
exit "$missed"
