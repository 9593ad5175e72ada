#: ./run lint [--fix] [PATH...]
#:     Checks the C++ sources with clang-format and clang-tidy. --fix formats them first.
need_packages clang-format clang-tidy
format=(--dry-run --Werror)
if [[ ${1:-} == --fix ]]; then
  format=(-i)
  shift
fi
paths=("$@")
if ((!$#)); then
  cd "$ROOT" || exit
  paths=(include src emulator examples tests bench fuzz)
fi
mapfile -t sources < <(find "${paths[@]}" -name '*.h' -o -name '*.cpp' | xargs -r realpath | sort)

# This tool chain's C++ library can lose the wake-up of these waits: see tests/support/latch.h.
say "waits that can sleep for good"
if grep -nE '^#include <(latch|barrier|semaphore)>' "${sources[@]}"; then
  die "these waits can miss their wake-up here; take zev::test::Latch or the events of base/sync.h"
fi

say "clang-format"
clang-format "${format[@]}" "${sources[@]}"

# The code that ships and what it runs on, as the product's build compiles it.
say "clang-tidy"
configure x86
ninja -C "$BUILD/x86" --quiet build.ninja >/dev/null
options=(-p "$BUILD/x86" --quiet --extra-arg=--target=i686-w64-mingw32 --extra-arg=-Wno-error)
options+=(--extra-arg=-fno-caret-diagnostics) # also stops the count of warnings in other people's headers
while read -r folder; do
  options+=("--extra-arg=-isystem$folder")
done < <(i686-w64-mingw32-g++-posix -E -v -x c++ /dev/null 2>&1 | grep '^ .*/include/c++')

printf '%s\n' "${sources[@]}" | { grep -E "^$ROOT/(src|emulator|examples)/.*\.cpp$" || true; } |
  xargs -r -d '\n' -n 1 -P "$(nproc)" clang-tidy "${options[@]}"
