# What every script shares: the project's folders, packages and building.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd -P)
BUILD=$ROOT/build

say() { echo "== $*" >&2; }

die() {
  echo "error: $*" >&2
  exit 1
}

as_root() {
  if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

apt_get() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -qq -o DPkg::Lock::Timeout=900 -o Dpkg::Use-Pty=0 "$@"
}

# Installs those of the Debian packages that are missing.
need_packages() {
  if ! command -v apt-get >/dev/null; then
    say "This is not Debian. Going on, but you need your distribution's counterparts of: $*"
    return
  fi
  local package missing=()
  for package; do
    [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed* ]] || missing+=("$package")
  done
  ((${#missing[@]})) || return 0

  say "Installing ${missing[*]}"
  [[ ${missing[*]} != *:i386* ]] || as_root dpkg --add-architecture i386
  apt_get update >&2 || say "The package lists could not be refreshed; trying with the old ones"
  apt_get install -y --no-install-recommends "${missing[@]}" >/dev/null || die "could not install ${missing[*]}"
}

# configure PRESET
configure() {
  local windows=(googletest libstb-dev opencl-c-headers ffmpeg python3)
  case $1 in
    x64) need_packages cmake ninja-build g++-mingw-w64-x86-64-posix "${windows[@]}" ;;
    x86) need_packages cmake ninja-build g++-mingw-w64-i686-posix "${windows[@]}" ;;
    native) need_packages cmake ninja-build g++ libbenchmark-dev ;;
    fuzz) need_packages cmake ninja-build clang libclang-rt-dev ;;
    *) die "'$1' is none of x64, x86, native and fuzz" ;;
  esac
  [[ -f $BUILD/$1/build.ninja ]] || cmake -S "$ROOT" --preset "$1" --log-level=WARNING >/dev/null
}

# build PRESET [TARGET...]. Progress goes to a terminal only; a log gets the errors.
build() {
  local preset=$1
  shift
  configure "$preset"
  say "Building $preset${*:+: $*}"
  if [[ -t 2 ]]; then
    ninja -C "$BUILD/$preset" "$@" >&2
  else
    ninja -C "$BUILD/$preset" --quiet "$@" | sed '/^ninja: \(Entering\|no work\)/d' >&2
  fi
}

# with_wine ARCH COMMAND...: see tools/with_wine.
with_wine() { "$ROOT/tools/with_wine" "$@"; }

# run_registered ARCH PROGRAM [ARGUMENTS...]: runs a program of bin/ while the DLL is registered.
run_registered() {
  local bin=$BUILD/$1/bin
  with_wine "$1" "$ROOT/tools/with_registered_dll" "$(echo "$bin"/zevmjpeg??.dll)" "$bin/$2.exe" "${@:3}"
}

# take_video ARGUMENT: sets `video`, of which a command takes one.
take_video() {
  [[ -z ${video:-} ]] || die "one video at a time: '$1' is left over after '$video'"
  video=$1
}

# split_video VIDEO OUT: writes a file of packets (tools/split_packets.py) and sets codec, width and height.
# shellcheck disable=SC2034
split_video() {
  [[ ! -d $1 ]] || die "$1 is a folder, not a video file"
  [[ -f $1 ]] || die "there is no file $1"
  need_packages ffmpeg python3
  "$ROOT/tools/split_packets.py" "$1" "$2" || exit
  read -r codec width height _ <"$2"
}

# Sets `work` to a folder under build/ that goes when the script ends.
make_work_folder() {
  mkdir -p "$BUILD"
  work=$(mktemp -d "$BUILD/work.XXXXXX")
  trap 'rm -rf "$work"' EXIT
}

# one_of OPTION VALUE CHOICE...
one_of() {
  [[ " ${*:3} " == *" $2 "* && -n $2 ]] || die "$1 takes one of: ${*:3}"
}
