#: ./run demo [VIDEO] [--format nv12|yuy2] [--api d3d11|d3d9|own] [--arch x64|x86] [--out FILE]
#:     Registers the DLL and plays a Motion JPEG video (AVI, MOV, MKV or one JPEG; without one, a short clip) through
#:     Media Foundation, with the 64-bit build unless given --arch x86 (the product). FILE gets every frame, raw NV12
#:     or YUY2 of the video's size, one after another; a few of them are left in build/demo.png.
video='' format=nv12 api=d3d11 arch=x64 out=''
arguments=("$@")
while (($#)); do
  case $1 in
    --format | --api | --arch | --out)
      (($# > 1)) || die "$1 needs a value"
      declare "${1#--}=$2"
      shift
      ;;
    -*) die "there is no option $1" ;;
    *) take_video "$1" ;;
  esac
  shift
done
one_of --format "$format" nv12 yuy2
one_of --api "$api" d3d11 d3d9 own
one_of --arch "$arch" x64 x86

# check_writable FILE: dies unless FILE can be written, before a whole video is decoded for it. A file that was
# there is left as it was.
check_writable() {
  local reason
  [[ ! -d $1 ]] || die "$1 is a folder: --out takes the name of a file"
  [[ -d $(dirname "$1") ]] || die "there is no folder $(dirname "$1") for $1"
  if [[ -e $1 ]]; then
    reason=$({ : >>"$1"; } 2>&1) || die "cannot write $1 (${reason##*: })"
  else
    reason=$({ : >"$1"; } 2>&1) || die "cannot make the file $1 (${reason##*: })"
    rm -f "$1"
  fi
}
[[ -z $out ]] || check_writable "$out"

# explain_dropped_frames: how to learn why the transform dropped a frame, which its trace says and the host cannot.
explain_dropped_frames() {
  local name='QOR MFT MJPEG Decoder'
  cat >&2 <<EOF
The decoder dropped frames. Its trace says why: run it again with a diagnostic setting (README.md lists them), as in
  env '$name=DebugLevel=3' ./run demo ${arguments[*]@Q}
and read the trace, which is UTF-16, with
  iconv -f UTF-16 -t UTF-8 '$BUILD/$arch/prefix/drive_c/users/${USER:-$(id -un)}/AppData/Local/$name/mft_trace.txt'
EOF
}

make_work_folder
if [[ -z $video ]]; then
  need_packages ffmpeg python3
  video=$work/clip.avi
  ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=640x360:rate=30:duration=3 -c:v mjpeg -pix_fmt yuvj422p -q:v 3 \
    "$video"
fi
split_video "$video" "$work/packets"
[[ $codec == mjpeg ]] || die "$video holds $codec, not Motion JPEG"

count=$(ffprobe -v quiet -select_streams v:0 -count_packets -show_entries stream=nb_read_packets \
  -of default=noprint_wrappers=1:nokey=1 "file:$video")
shown=$((count < 3 ? count : 3))
step=$((count / shown))
# Unless all frames are wanted, the host writes only those for the picture.
if [[ -n $out ]]; then host_step=1 picture_step=$step; else host_step=$step picture_step=1; fi

build "$arch" mjpeg_host
say "Decoding ${width}x$height to $format with the $arch DLL ($api)"
status=0
run_registered "$arch" mjpeg_host "Z:$work/packets" "$format" "$api" "Z:$work/frames" "$host_step" >"$work/summary" ||
  status=$?
cat "$work/summary"
# The transform's own limit (kMaxFrameSide in src/mft/mjpeg/mjpeg_mft.cpp), which it does not trace.
if ((status && (width > 4096 || height > 4096))); then
  echo "The decoder takes frames of up to 4096x4096, and this video's are ${width}x$height." >&2
fi
# The host's summary reads "N frames in, M frames out".
read -r frames_in _ _ frames_out _ <"$work/summary" || true
[[ ${frames_in:-0} == "${frames_out:-0}" ]] || explain_dropped_frames
((status == 0)) || exit "$status"

ffmpeg -nostdin -v error -y -f rawvideo -pixel_format "${format/yuy2/yuyv422}" -video_size "${width}x$height" \
  -i "$work/frames" -vf "framestep=$picture_step,scale=400:-1:in_range=full,format=rgb24,tile=${shown}x1:padding=4" \
  -frames:v 1 -update 1 "$BUILD/demo.png"
if [[ -n $out ]]; then
  cat "$work/frames" >"$out"
  echo "The raw frames are in $out"
fi
echo "A few of the decoded frames are in $BUILD/demo.png"
