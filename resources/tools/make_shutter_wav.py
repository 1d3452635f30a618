#!/usr/bin/env python3
"""Writes sounds/Shutter.wav: a short two-click camera shutter, 22050 Hz, 16-bit mono."""
import math
import os
import random
import struct
import wave

RATE = 22050


def click(length_s, decay_s, tone_hz, level, rng):
    out = []
    for i in range(int(length_s * RATE)):
        t = i / RATE
        env = math.exp(-t / decay_s)
        noise = rng.uniform(-1.0, 1.0)
        tone = math.sin(2 * math.pi * tone_hz * t)
        out.append(level * env * (0.7 * noise + 0.3 * tone))
    return out


def main():
    rng = random.Random(1108)
    samples = [0.0] * int(0.24 * RATE)
    for offset_s, part in ((0.0, click(0.06, 0.008, 2400, 0.85, rng)),
                           (0.085, click(0.09, 0.014, 1500, 0.6, rng))):
        start = int(offset_s * RATE)
        for i, v in enumerate(part):
            samples[start + i] += v
    # Short fade in and out so the sound starts and ends without a pop.
    fade = 32
    for i in range(fade):
        samples[i] *= i / fade
        samples[-1 - i] *= i / fade
    frames = b"".join(struct.pack("<h", max(-32767, min(32767, int(v * 32767)))) for v in samples)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sounds", "Shutter.wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


if __name__ == "__main__":
    main()
