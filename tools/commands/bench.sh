#: ./run bench [NAME...]
#:     Runs the benchmarks (bench/NAME.sh), prints each figure with its target, and fails when one is missed.
missed=0

# report_figure NAME VALUE UNIT at-least|at-most TARGET
report_figure() {
  local verdict=ok
  [[ $2 =~ ^[0-9.eE+-]+$ ]] || die "$1 was not measured"
  if ! awk -v value="$2" -v rule="$4" -v target="$5" \
    'BEGIN { exit !(rule == "at-least" ? value + 0 >= target + 0 : value + 0 <= target + 0) }'; then
    verdict=MISSED
    missed=1
  fi
  LC_ALL=C printf '%-68s %7.1f %-2s (target: %s %s %s) %s\n' "$1" "$2" "$3" "${4/-/ }" "$5" "$3" "$verdict"
}

names=("$@")
(($#)) || mapfile -t names < <(basename -s .sh "$ROOT"/bench/*.sh)
for name in "${names[@]}"; do
  [[ -f $ROOT/bench/$name.sh ]] || die "there is no benchmark '$name'"
  # shellcheck source=/dev/null
  source "$ROOT/bench/$name.sh"
done
exit "$missed"
