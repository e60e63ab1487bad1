#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/.

Frames carry a CRC-16/MODBUS computed bitwise here (polynomial 0xA001 reflected, start
0xFFFF, low byte sent first), independently of the panel's table-driven routine.
Usage: python3 tests/fuzz/make_corpus.py   (rewrites the seed files; run from anywhere)
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def with_crc(body):
    crc = crc16(body)
    return bytes(body) + bytes([crc & 0xFF, crc >> 8])


def read_reply(registers, station=1):
    body = bytes([station, 0x03, 40]) + b"".join(struct.pack(">H", r & 0xFFFF) for r in registers)
    return with_crc(body)


def read_request(block, station=1):
    return with_crc(bytes([station, 0x03, 0x00, 20 * block, 0x00, 20]))


def write_request(register, value, station=1):
    return with_crc(bytes([station, 0x06, 0x00, register, value >> 8, value & 0xFF]))


# The header of fuzz_received_chunk (see the comment at the top of fuzz_received_chunk.cpp).
POLL_WINDOW = {0: 0x00, 1: 0x01, 2: 0x02}
WRITE_PENDING, WINDOW_SERVED, STATION, LOG, COMMA = 0x04, 0x08, 0x10, 0x20, 0x40


def header(poll_window=0, flags=STATION | LOG, station=1, decimal_point=0, requests=(),
           pending_since_ms=0, first_byte_ms=250, write_value=0):
    """requests: ('r', block) or ('w', register); request i goes out at (i + 1) x 20 ms."""
    descriptors = []
    for kind, arg in requests:
        descriptors.append(arg << 1 if kind == "r" else 1 | arg << 2)
    descriptors += [0] * (8 - len(descriptors))
    return bytes([POLL_WINDOW[poll_window] | flags, station, decimal_point, len(requests),
                  pending_since_ms, first_byte_ms] + descriptors +
                 [write_value >> 8, write_value & 0xFF])


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def received_chunk():
    t = "fuzz_received_chunk"
    block0 = [253, 250, 0, 0, 300, 12, 310, 320, 30, 240, 60, 10, 20, 5, 200, 150, 0xFFFB, 300,
              0, 1000]
    block1 = [400, 6000, 1000, 500, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 250]
    block2 = [1, 0, 2, 0, 0, 0, 4000, 0x8403, 0, 0, 1, 3, 0, 0, 1, 0, 0, 0, 0, 0]
    replies = {0: read_reply(block0), 1: read_reply(block1), 2: read_reply(block2)}
    for block, reply in replies.items():
        write(t, f"reply_block{block}", header(block, requests=[("r", block)]) + reply)
        write(t, f"reply_block{block}_comma_dp1",
              header(block, flags=STATION | LOG | COMMA, decimal_point=1,
                     requests=[("r", block)]) + reply)
        # An echoing adapter: our request, then the answer, in one chunk.
        write(t, f"echoed_request_block{block}",
              header(block, requests=[("r", block)]) + read_request(block) + reply)
    write(t, "reply_no_log", header(1, flags=STATION) + replies[1])
    write(t, "reply_station_7", header(0, station=7, requests=[("r", 0)]) +
          read_reply(block0, station=7))
    # Two frames in one chunk; only the first counts.
    write(t, "two_replies", header(0, requests=[("r", 0)]) + replies[0] + replies[1])
    # A late answer: block 0 was asked at 20 ms, block 1 at 40 ms; the chunk began at 30 ms.
    write(t, "late_reply", header(1, requests=[("r", 0), ("r", 1)], first_byte_ms=30) +
          replies[0])
    bad = bytearray(replies[0])
    bad[10] ^= 0x01
    write(t, "bad_crc", header(0, requests=[("r", 0)]) + bytes(bad))
    write(t, "short_reply", header(0, requests=[("r", 0)]) + replies[0][:44])
    # Exception replies: illegal data address, illegal function.
    write(t, "exception_02", header(0, requests=[("r", 0)]) + with_crc(bytes([1, 0x83, 0x02])))
    write(t, "exception_01", header(2, requests=[("r", 2)]) + with_crc(bytes([1, 0x83, 0x01])))
    # Write echoes: the pending write's echo, and one of a write sent before the flag.
    echo = write_request(1, 250)
    write(t, "write_echo", header(0, flags=STATION | LOG | WRITE_PENDING, requests=[("w", 1)],
                                  write_value=250) + echo)
    write(t, "write_echo_stale", header(0, flags=STATION | LOG | WRITE_PENDING,
                                        requests=[("w", 1)], pending_since_ms=60,
                                        write_value=250) + echo)
    write(t, "write_pending_reply", header(0, flags=STATION | LOG | WRITE_PENDING,
                                           requests=[("r", 0), ("w", 1)], write_value=250) +
          replies[0])
    write(t, "echo_after_release", header(0, requests=[("w", 48)], write_value=1) +
          write_request(48, 1))
    # The five request frames as chunks of their own.
    for block in range(3):
        write(t, f"own_read_{block}", header(block, requests=[("r", block)]) + read_request(block))
    write(t, "own_write_1", header(0, requests=[("w", 1)], write_value=250) + echo)
    write(t, "own_write_48", header(0, flags=STATION | LOG | WRITE_PENDING,
                                    requests=[("w", 48)], write_value=1) + write_request(48, 1))
    write(t, "long_chunk", header(2, requests=[("r", 2)] * 10) + replies[2] + bytes(300))


def silence_chunker():
    t = "fuzz_silence_chunker"
    feed = lambda n: bytes([((n - 1) >> 8) & 0x3F, (n - 1) & 0xFF])
    gap = lambda us: bytes([0x40 | ((us // 25) >> 8), (us // 25) & 0xFF])
    poll = bytes([0x80])
    near_silence = lambda d: bytes([0xC0, d & 0xFF])
    write(t, "two_replies_50ms", feed(45) + gap(50000) + feed(45) + gap(99000) + poll +
          gap(1000) + poll)
    write(t, "reply_then_silence", feed(45) + near_silence(0) + poll + feed(8) +
          near_silence(-1) + poll + near_silence(1) + poll)
    write(t, "over_limit", feed(2048) + feed(1) + poll + feed(5000) + gap(150000) + poll)
    write(t, "trickle", (feed(1) + gap(99975)) * 30 + poll)


def number_entry():
    t = "fuzz_number_entry"
    texts = ["25.5", "25,5", "24.5", "0.25", "0,75", "-0.04", "1000", "-500", "1.30", " +.5 ",
             "5.", "1e999", "1E-999", "-2.5e1", "9999.5", "", "-", "1.2.3", "1-2", "1 000",
             "nan", "inf", "0x1F", "12\t", "\u0663"]
    for i, text in enumerate(texts):
        write(t, f"text_{i:02d}", text.encode("utf-8"))


def text_routines():
    t = "fuzz_text_routines"
    frames = [read_request(0), read_request(1), read_request(2), write_request(1, 250),
              write_request(48, 1)]
    for i, frame in enumerate(frames):
        write(t, f"frame_{i}", frame)
        write(t, f"frame_{i}_hex", frame.hex().upper().encode())
    for i, text in enumerate(["1", "120", "300", "  42abc", "-7", "-7x", "$1F", "0x1F",
                              "2147483649", "FFFFFFFF", "1 23", "0103"]):
        write(t, f"text_{i:02d}", text.encode())


if __name__ == "__main__":
    received_chunk()
    silence_chunker()
    number_entry()
    text_routines()
