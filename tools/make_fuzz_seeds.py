#!/usr/bin/env python3
"""make_fuzz_seeds.py [SEED...]: has FFmpeg encode the fuzzers' seeds of real streams into fuzz/corpus/.

A seed is the first few packets of an encoded clip, in the form of split_packets.py, with a real picture's size; its
frame rate carries the fuzzer's options instead (see each fuzzer). Whatever would name the encoder is left out: SEI
units, MPEG-4 user data and JPEG comments. A Motion JPEG seed is one frame. Without names, it makes every seed.
"""
import collections
import os
import struct
import subprocess
import sys
import tempfile

import split_packets

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLIP = ["-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-pix_fmt", "yuv420p"]


def x264(parameters):
    return ["-c:v", "libx264", "-bsf:v", "filter_units=remove_types=6", "-x264-params", parameters]


def x265(parameters):
    return ["-c:v", "libx265", "-bsf:v", "filter_units=remove_types=39|40", "-x265-params",
            "log-level=error:info=0:" + parameters]


Seed = collections.namedtuple("Seed", "fuzzer kind arguments packets rate", defaults=[1, 0])

SEEDS = {
    # H.264 rates: 1 stereo, 2 published profile, 4 decoder-specific configuration, 8 excess headers eliminated
    "x264_pyramid": Seed("h264", "h264", x264("bframes=3:b-pyramid=normal:ref=4:keyint=8"), 5, 0),
    "x264_mp4_cavlc_weighted": Seed("h264", "mp4", x264("cabac=0:weightp=2:bframes=2:8x8dct=0"), 4, 8),
    "x264_mbaff": Seed("h264", "h264", x264("interlaced=1:bframes=2"), 3, 4),
    "x264_slices_baseline": Seed("h264", "h264", ["-profile:v", "baseline"] + x264("slices=4:ref=1"), 4, 2),

    "x265_open_gop": Seed("h265", "h265", x265("bframes=3:keyint=5:min-keyint=5"), 7),
    "x265_mp4_slices": Seed("h265", "mp4", x265("slices=3:ctu=32:bframes=2:ref=3"), 5),
    "x265_main10_lists": Seed("h265", "h265", ["-pix_fmt", "yuv420p10le"] +
                              x265("scaling-list=default:amp=1:tskip=1:bframes=1"), 4),

    # MPEG-2 rates: odd for MPEG-2, even for MPEG-1
    "mpeg2_interlaced": Seed("mpeg2", "m2v", ["-s", "720x576", "-c:v", "mpeg2video", "-flags", "+ilme+ildct",
                                              "-top", "1", "-bf", "2", "-g", "6", "-q:v", "5"], 3, 25),
    "mpeg2_alternate_scan": Seed("mpeg2", "m2v", ["-c:v", "mpeg2video", "-alternate_scan", "1", "-intra_vlc", "1",
                                                  "-non_linear_quant", "1", "-qmax", "28", "-dc", "10", "-bf", "1",
                                                  "-q:v", "8"], 3, 25),
    "mpeg1_bframes": Seed("mpeg2", "m1v", ["-s", "352x288", "-c:v", "mpeg1video", "-bf", "2", "-g", "6", "-q:v", "4"],
                          5, 24),

    # MPEG-4 rates: odd for the published profile
    "mpeg4_qpel_bframes": Seed("mpeg4", "m4v", ["-c:v", "mpeg4", "-bf", "2", "-flags", "+qpel", "-q:v", "4"], 5, 25),
    "mpeg4_mp4_interlaced": Seed("mpeg4", "mp4", ["-c:v", "mpeg4", "-flags", "+ildct+ilme", "-mpeg_quant", "1",
                                                  "-bf", "1", "-q:v", "4"], 4, 24),
    "mpeg4_partitioned": Seed("mpeg4", "m4v", ["-c:v", "mpeg4", "-data_partitioning", "1", "-ps", "800", "-q:v", "5"],
                              3, 24),

    "420": Seed("mjpeg", "jpg", ["-s", "320x240", "-pix_fmt", "yuvj420p", "-q:v", "3"]),
    "422_webcam": Seed("mjpeg", "jpg", ["-pix_fmt", "yuvj422p", "-q:v", "4"]),
    "444": Seed("mjpeg", "jpg", ["-s", "160x120", "-pix_fmt", "yuvj444p", "-q:v", "2"]),
    "gray": Seed("mjpeg", "jpg", ["-s", "320x240", "-pix_fmt", "gray", "-q:v", "3"]),
}

MAX_SEED_SIZE = 64 * 1024  # what `./run fuzz` lets an input grow to


def without_mpeg4_user_data(data):
    """Drops each user_data() (ISO/IEC 14496-2 6.2.1), from its start code to the next."""
    while (start := data.find(b"\x00\x00\x01\xb2")) >= 0:
        end = data.find(b"\x00\x00\x01", start + 4)
        data = data[:start] + (data[end:] if end >= 0 else b"")
    return data


def without_jpeg_comments(data):
    """Drops each COM segment before the first scan."""
    position = 2
    while position + 4 <= len(data) and data[position] == 0xFF and data[position + 1] != 0xDA:
        length = struct.unpack(">H", data[position + 2:position + 4])[0]
        if data[position + 1] == 0xFE:
            data = data[:position] + data[position + 2 + length:]
        else:
            position += 2 + length
    return data


def encode(arguments, frames, path):
    command = ["ffmpeg", "-nostdin", "-v", "error", "-y"] + CLIP + arguments + ["-frames:v", str(frames), path]
    if subprocess.run(command).returncode != 0:
        sys.exit(f"error: FFmpeg could not encode {os.path.basename(path)}")


def packets_of(path, count, rate, clean):
    """The seed: the header line with the rate in place of the clip's, the extradata, then the packets."""
    split = path + ".packets"
    split_packets.main(path, split)
    with open(split, "rb") as file:
        data = file.read()
    header, data = data.split(b"\n", 1)
    codec, width, height = header.split()[:3]
    chunks = []
    while data:
        size = struct.unpack("<I", data[:4])[0]
        chunks.append(clean(data[4:4 + size]))
        data = data[4 + size:]
    kept = chunks[:1 + count]
    out = b" ".join([codec, width, height, str(rate).encode(), b"1"]) + b"\n"
    return out + b"".join(struct.pack("<I", len(chunk)) + chunk for chunk in kept)


def make(name, work):
    fuzzer, kind, arguments, count, rate = SEEDS[name]
    path = os.path.join(work, f"{name}.{kind}")
    if fuzzer == "mjpeg":
        encode(arguments + ["-c:v", "mjpeg"], 1, path)
        with open(path, "rb") as file:
            seed = without_jpeg_comments(file.read())
    else:
        encode(arguments, count, path)
        seed = packets_of(path, count, rate, without_mpeg4_user_data if fuzzer == "mpeg4" else bytes)
    if len(seed) > MAX_SEED_SIZE:
        sys.exit(f"error: the seed {name} has {len(seed)} bytes, more than {MAX_SEED_SIZE}")
    out = os.path.join(ROOT, "fuzz", "corpus", fuzzer, name + (".jpg" if fuzzer == "mjpeg" else ".packets"))
    with open(out, "wb") as file:
        file.write(seed)
    print(f"{out}: {len(seed)} bytes")


def main(names):
    for name in names:
        if name not in SEEDS:
            sys.exit(f"error: there is no seed {name}; there are {' '.join(SEEDS)}")
    with tempfile.TemporaryDirectory() as work:
        for name in names or SEEDS:
            make(name, work)


if __name__ == "__main__":
    main(sys.argv[1:])
