#: ./run soak [x64|x86] [SECONDS] [SEED]
#:     Drives the registered DLL with random clients for 60 seconds or as long as given, and fails on a hang, a leak or
#:     a lost, doubled, reordered or wrong frame. A seed repeats the clients' choices, but not the threads' timing.
arch=x64
numbers=()
for argument; do
  case $argument in
    x64 | x86) arch=$argument ;;
    '' | *[!0-9]*) die "'$argument' is neither x64, x86 nor a number" ;;
    *) numbers+=("$argument") ;;
  esac
done
((${#numbers[@]} <= 2)) || die "soak takes two numbers at most: the seconds and the seed"
seconds=$((10#${numbers[0]:-60}))
seed=${numbers[1]:-$((RANDOM << 15 | RANDOM))}

build "$arch" soak
say "Soaking $arch for $seconds seconds"
ZEV_GUEST_SECONDS=$((seconds + 1000)) with_wine "$arch" "$ROOT/tools/wine" "$BUILD/$arch/bin/soak.exe" "$seed" 1 "$seconds"
