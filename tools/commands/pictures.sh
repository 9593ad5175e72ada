#: ./run pictures VIDEO [--api d3d11|d3d9] [--parse-only] [--arch x64|x86]
#:     Sends a video of any supported codec through the DLL's exported decoder and prints "PACKET WIDTH HEIGHT" for
#:     each picture in output order; with --parse-only, through its stream parser alone, for each of the parser's
#:     records in decode order. MPEG-1 has a decoder profile on DXVA2 alone: give it --api d3d9.
video='' api=d3d11 arch=x64 mode=''
while (($#)); do
  case $1 in
    --api | --arch)
      (($# > 1)) || die "$1 needs a value"
      declare "${1#--}=$2"
      shift
      ;;
    --parse-only) mode=parse-only ;;
    -*) die "there is no option $1" ;;
    *) take_video "$1" ;;
  esac
  shift
done
[[ -n $video ]] || die "which video?"
one_of --api "$api" d3d11 d3d9
one_of --arch "$arch" x64 x86

make_work_folder
split_video "$video" "$work/packets"
build "$arch" pictures_host

status=0
with_wine "$arch" "$ROOT/tools/wine" "$BUILD/$arch/bin/pictures_host.exe" "Z:$work/packets" "${mode:-$api}" \
  "Z:$work/list" >&2 || status=$?
[[ ! -f $work/list ]] || cat "$work/list"
# The decoder profiles of src/decoder/decoder_profiles.cpp: MPEG-1 has one for DXVA2 and none for Direct3D 11.
if ((status)) && [[ $codec == mpeg1video && -z $mode && $api == d3d11 ]]; then
  echo "MPEG-1 has a decoder profile on DXVA2 alone, none on Direct3D 11: run it again with --api d3d9." >&2
elif ((status)); then
  cat >&2 <<'EOF'
The DLL's components give the reason for a refused packet in a warning or an error, which goes to the debug output;
Wine prints that as "OutputDebugStringA" lines when WINEDEBUG=-all,warn+seh is set. (The diagnostic settings in
README.md, and their trace file, take effect only in a process that makes the transform.)
EOF
fi
exit "$status"
