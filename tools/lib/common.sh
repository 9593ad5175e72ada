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
