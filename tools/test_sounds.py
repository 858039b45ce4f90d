#!/usr/bin/env python3
"""Writes the small test sounds into tests/games/sounds/: 48 kHz WAV sines, and Ogg Vorbis
encodings of some of them made with oggenc (vorbis-tools, needed only to regenerate)."""
import math
import os
import struct
import subprocess
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "games", "sounds")


def sine(frames, hz, level, channels, rate=48000):
    data = bytearray()
    for i in range(frames):
        v = int(round(math.sin(2 * math.pi * hz * i / rate) * level * 32767))
        data += struct.pack("<h", v) * channels
    return bytes(data)


def wav(path, pcm, channels, rate=48000):
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * 2, channels * 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(pcm)) + pcm
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def ogg(wav_path, ogg_path):
    subprocess.run(["oggenc", "-Q", "-q", "4", "--resample", "48000", "-o", ogg_path, wav_path], check=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    # 100 whole periods of 1 kHz at half level: loops without a seam.
    wav(os.path.join(OUT, "sine_1k_mono.wav"), sine(4800, 1000, 0.5, 1), 1)
    # 100 whole periods of 500 Hz at half level (0.2 s).
    wav(os.path.join(OUT, "sine_500_mono.wav"), sine(9600, 500, 0.5, 1), 1)
    # One second of 1 kHz at 16 kHz: a long tone kept small.
    wav(os.path.join(OUT, "sine_1k_1s_16k.wav"), sine(16000, 1000, 0.5, 1, 16000), 1, 16000)
    # One second of 1 kHz, 48 whole periods per 48 frames: for the Ogg encodings.
    tmp = os.path.join(OUT, "tmp_long.wav")
    wav(tmp, sine(48000, 1000, 0.5, 1), 1)
    ogg(tmp, os.path.join(OUT, "sine_1k_mono.ogg"))
    wav(tmp, sine(48000, 500, 0.5, 2), 2)
    ogg(tmp, os.path.join(OUT, "sine_500_stereo.ogg"))
    # Shorter than one 16 KB stream block (8192 mono frames).
    wav(tmp, sine(2400, 1000, 0.5, 1), 1)
    ogg(tmp, os.path.join(OUT, "short_mono.ogg"))
    # Three channels: refused by the engine.
    wav(tmp, sine(4800, 1000, 0.5, 3), 3)
    ogg(tmp, os.path.join(OUT, "three_channels.ogg"))
    os.remove(tmp)
    return 0


if __name__ == "__main__":
    sys.exit(main())
