#: ./run pictures VIDEO [--api d3d11|d3d9] [--parse-only]
#:     Sends a video of any supported codec through the DLL's exported decoder, or only its stream parser, and prints
#:     "PACKET WIDTH HEIGHT" for each picture in output order.
video='' api=d3d11 mode=''
while (($#)); do
  case $1 in
    --api)
      api=${2:-}
      one_of --api "$api" d3d11 d3d9
      shift
      ;;
    --parse-only) mode=parse-only ;;
    -*) die "there is no option $1" ;;
    *) video=$1 ;;
  esac
  shift
done
[[ -n $video ]] || die "which video?"

make_work_folder
split_video "$video" "$work/packets"
build x64 pictures_host

status=0
with_wine x64 "$ROOT/tools/wine" "$BUILD/x64/bin/pictures_host.exe" "Z:$work/packets" "${mode:-$api}" "Z:$work/list" >&2 ||
  status=$?
[[ ! -f $work/list ]] || cat "$work/list"
exit "$status"
