"""The files of a test's working directory: the two number lists and the messages, 8 kHz mono
16-bit PCM WAVE files of tones, each different, so that a recording tells which one was played.
Written with CR LF line ends, as a Windows editor would."""
import math
import os
import struct
import wave

OWN_MESSAGE = "Go Away.wav"  # named by a block entry
RATE = 8000

BLOCK = """// Test block list.
555-019-8811 @ Go Away.wav
900
P
"""
ACCEPT = """// Test accept list.
555-010
"""


def write_text(path, text):
    with open(path, "wb") as f:
        f.write(text.replace("\n", "\r\n").encode("ascii"))


def write_lists(directory):
    write_text(os.path.join(directory, "Block.txt"), BLOCK)
    write_text(os.path.join(directory, "Accept Always.txt"), ACCEPT)


def tone_samples(frequency, seconds):
    """A tone that fades out, so that no two samples in a row repeat a pattern by chance."""
    count = int(RATE * seconds)
    return [int(9000 * (1 - i / count) * math.sin(2 * math.pi * frequency * i / RATE))
            for i in range(count)]


def tone(path, frequency, seconds):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % int(RATE * seconds), *tone_samples(frequency, seconds)))


def write_wave(path, format_record, data):
    """A RIFF WAVE file of any format record, for the formats the wave module does not write."""
    def chunk(name, body):
        return name + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")
    with open(path, "wb") as f:
        f.write(chunk(b"RIFF", b"WAVE" + chunk(b"fmt ", format_record) + chunk(b"data", data)))


def ulaw(sample):
    """The G.711 u-law code of a 16-bit sample: sign, segment and four bits, inverted."""
    magnitude = min(abs(sample), 32635) + 0x84
    segment = magnitude.bit_length() - 8
    code = (0x80 if sample < 0 else 0) | segment << 4 | (magnitude >> (segment + 3)) & 0x0F
    return ~code & 0xFF


def ulaw_tone(path, frequency, seconds):
    """The tone in u-law, 8 kHz mono, as telephone systems record messages."""
    write_wave(path, struct.pack("<HHIIHHH", 7, 1, RATE, RATE, 1, 8, 0),
               bytes(ulaw(s) for s in tone_samples(frequency, seconds)))


PCM_SUBFORMAT = bytes([1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])


def pcm24_tone(path, frequency, seconds):
    """The tone in 24-bit PCM (WAVE_FORMAT_EXTENSIBLE, front left), 8 kHz mono, with bits below
    the top 16 that a 16-bit device does not play."""
    samples = tone_samples(frequency, seconds)
    data = b"".join(struct.pack("<i", s * 256 + (i * 37) % 256)[:3] for i, s in enumerate(samples))
    write_wave(path, struct.pack("<HHIIHHHHI", 0xFFFE, 1, RATE, RATE * 3, 3, 24, 22, 24, 1) +
               PCM_SUBFORMAT, data)


def write_messages(directory):
    tone(os.path.join(directory, OWN_MESSAGE), 440, 1.5)
    tone(os.path.join(directory, "ZapMessage.wav"), 660, 1.0)
    tone(os.path.join(directory, "AnonCallerMessage.wav"), 550, 1.0)
