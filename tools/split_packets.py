#!/usr/bin/env python3
"""split_packets.py VIDEO OUT: has FFmpeg split the first video stream into its packets, unchanged.

OUT begins with the line "CODEC WIDTH HEIGHT RATE_NUMERATOR RATE_DENOMINATOR". Chunks follow, each a little-endian
32-bit size and that many bytes: first the extradata, which may be empty, then the packets in decoding order.
"""
import json
import os
import struct
import subprocess
import sys


def run(video, *command):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True)
    if result.returncode != 0:
        sys.exit(f"error: {video} is not a video that FFmpeg can read")
    return result.stdout


def from_hex_dump(dump):
    """ffprobe's dump has an offset, 16 bytes in groups of two, and the same as text on each line."""
    return bytes.fromhex("".join(line[10:50] for line in dump.splitlines()))


def main(video, out):
    if not os.path.isfile(video):
        sys.exit(f"error: there is no file {video}")
    url = "file:" + video
    probe = json.loads(run(video, "ffprobe", "-v", "quiet", "-of", "json", "-select_streams", "v:0", "-show_data",
                           "-show_entries", "stream:packet=size", url))
    if not probe.get("streams") or not probe.get("packets"):
        sys.exit(f"error: {video} holds no video")
    stream = probe["streams"][0]
    sizes = [int(packet["size"]) for packet in probe["packets"]]
    payload = run(video, "ffmpeg", "-v", "quiet", "-i", url, "-map", "0:v:0", "-c", "copy", "-copyinkf", "-f", "data",
                  "-")
    if len(payload) != sum(sizes):
        sys.exit(f"error: FFmpeg could not split {video}")

    rate = stream["r_frame_rate"].replace("/", " ")
    with open(out, "wb") as file:
        file.write(f"{stream.get('codec_name', 'unknown')} {stream['width']} {stream['height']} {rate}\n".encode())
        extradata = from_hex_dump(stream.get("extradata", ""))
        file.write(struct.pack("<I", len(extradata)) + extradata)
        position = 0
        for size in sizes:
            file.write(struct.pack("<I", size) + payload[position:position + size])
            position += size


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
