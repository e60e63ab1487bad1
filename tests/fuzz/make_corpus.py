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
WRITE_PENDING, WINDOW_SERVED, IN_DOUBT, STATION, COMMA, TWO_PARTS = 0x04, 0x08, 0x10, 0x20, 0x40, 0x80
ON_LINE = {None: 0, "r": 1, "w": 2}


def header(poll_window=0, flags=STATION, station=1, decimal_point=0, on_line="r", block=None,
           after_ms=50, write_register=1, write_value=250, first_length=0, second_after_ms=0,
           reads_missed=0, pv=0, sv=0, command_register=0):
    """on_line: "r" a poll read of block (PollWindow's unless given), "w" an operator's write,
    None nothing; after_ms: the chunk's first byte after the request went out (-160..2390);
    first_length: with TWO_PARTS, the length of the first part."""
    block = poll_window if block is None else block
    return bytes([poll_window | flags, station, decimal_point, ON_LINE[on_line] | block << 2,
                  after_ms // 10 + 16, write_register, write_value >> 8, write_value & 0xFF,
                  first_length, second_after_ms // 10, reads_missed, (pv >> 8) & 0xFF, pv & 0xFF,
                  (sv >> 8) & 0xFF, sv & 0xFF, command_register])


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def received_chunk():
    t = "fuzz_received_chunk"
    folder = os.path.join(HERE, "corpus", t)
    if os.path.isdir(folder):
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
    block0 = [253, 250, 0, 0, 300, 12, 310, 320, 30, 240, 60, 10, 20, 5, 200, 150, 0xFFFB, 300,
              0, 1000]
    block1 = [400, 6000, 1000, 500, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 250]
    block2 = [1, 0, 2, 0, 0, 0, 4000, 0x8403, 0, 0, 1, 3, 0, 0, 1, 0, 0, 0, 0, 0]
    replies = {0: read_reply(block0), 1: read_reply(block1), 2: read_reply(block2)}
    for block, reply in replies.items():
        write(t, f"reply_block{block}", header(block, reads_missed=3) + reply)
        write(t, f"reply_block{block}_comma_dp1",
              header(block, flags=STATION | COMMA, decimal_point=1) + reply)
        # An echoing adapter: our request, then the answer, in one chunk or in two.
        write(t, f"echoed_request_block{block}", header(block) + read_request(block) + reply)
        write(t, f"own_read_{block}", header(block) + read_request(block))
        write(t, f"own_read_then_reply_{block}",
              header(block, flags=STATION | TWO_PARTS, first_length=8, second_after_ms=30) +
              read_request(block) + reply)
    write(t, "in_doubt_block2", header(2, flags=STATION | IN_DOUBT, decimal_point=0) + replies[2])
    write(t, "reply_of_another_block", header(1, block=0, pv=500) + replies[0])
    write(t, "reply_station_7", header(0, station=7) + read_reply(block0, station=7))
    write(t, "reply_wrong_station", header(0, station=7) + replies[0])
    # Two frames in one chunk; only the first counts.
    write(t, "two_replies", header(0) + replies[0] + replies[1])
    # A reply cut by a gap, and one that began before the read went out, then the answer.
    write(t, "reply_in_two_parts",
          header(0, flags=STATION | TWO_PARTS, first_length=20, second_after_ms=10) + replies[0])
    write(t, "early_then_answer",
          header(1, flags=STATION | TWO_PARTS, after_ms=-20, first_length=45, second_after_ms=80) +
          replies[0] + replies[1])
    # After the read's timeout (1 s).
    write(t, "late_reply", header(0, after_ms=1100) + replies[0])
    write(t, "reply_at_timeout", header(0, after_ms=1000) + replies[0])
    bad = bytearray(replies[0])
    bad[10] ^= 0x01
    write(t, "bad_crc", header(0) + bytes(bad))
    write(t, "short_reply", header(0) + replies[0][:44])
    # Exception replies: illegal data address, illegal function.
    write(t, "exception_02", header(0) + with_crc(bytes([1, 0x83, 0x02])))
    write(t, "exception_01", header(2) + with_crc(bytes([1, 0x83, 0x01])))
    # Writes: the echo, behind the adapter's copy, of another value, an exception, after the
    # write's timeout (1.5 s), and a read's late reply before the echo.
    echo = write_request(1, 250)
    pending = STATION | WRITE_PENDING
    write(t, "write_echo", header(0, flags=pending, on_line="w") + echo)
    write(t, "write_echo_echoed", header(0, flags=pending, on_line="w") + echo + echo)
    write(t, "write_other_value", header(0, flags=pending, on_line="w", write_value=251) + echo)
    write(t, "write_exception", header(0, flags=pending, on_line="w") +
          with_crc(bytes([1, 0x86, 0x02])))
    write(t, "write_echo_late", header(0, flags=pending, on_line="w", after_ms=1600) + echo)
    write(t, "write_read_reply_then_echo",
          header(0, flags=pending | TWO_PARTS, on_line="w", first_length=45,
                 second_after_ms=100) + replies[0] + echo)
    write(t, "write_echoed_read_reply", header(0, flags=pending, on_line="w") + echo + replies[0])
    write(t, "write_48", header(0, flags=pending, on_line="w", write_register=48, write_value=1) +
          write_request(48, 1))
    # Nothing on the line; no station chosen.
    write(t, "unclaimed_reply", header(0, on_line=None) + replies[0])
    write(t, "unclaimed_echo", header(0, on_line=None) + echo)
    write(t, "no_station", header(0, flags=0) + replies[0])
    write(t, "long_chunk", header(2) + replies[2] + bytes(300))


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


def stream_framing():
    t = "fuzz_stream_framing"

    def seed(request, count, cuts, stream):
        return bytes([request, count, len(cuts)]) + b"".join(struct.pack(">H", c) for c in cuts) + stream

    reply = read_reply(list(range(20)))
    echo = write_request(1, 250)
    write(t, "read_reply_in_three", seed(1, 20, [1, 30], reply + reply[:10]))
    write(t, "exception_then_reply", seed(1, 20, [3], with_crc(bytes([1, 0x83, 0x0B])) + reply))
    write(t, "write_echo_byte_by_byte", seed(2, 0, list(range(1, 8)), echo))
    mbap = lambda tid, pdu: struct.pack(">HHH", tid, 0, len(pdu) + 1) + bytes([1]) + pdu
    pdu = bytes([0x03, 4, 0, 10, 0, 20])
    write(t, "mbap_late_then_awaited", seed(0, 7, [5, 13], mbap(6, pdu) + mbap(7, pdu)))
    write(t, "mbap_broken_header", seed(0, 7, [7], bytes([0, 7, 0, 1, 0, 6]) + mbap(7, pdu)))
    iac = lambda *b: bytes([255, *b])
    telnet = (iac(251, 0) + iac(253, 44) + iac(250, 44, 101) + struct.pack(">I", 19200) +
              iac(240) + b"\x01\x03" + iac(255) + b"\x00" + iac(250, 44, 105, 255, 255) + iac(240))
    write(t, "telnet_options_and_escapes", seed(3, 0, [2, 9, 20], telnet))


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


def files():
    """The first byte picks the parser: 2 publishing settings, else even a backup, odd a profile."""
    t = "fuzz_files"
    examples = os.path.join(HERE, "..", "..", "docs", "examples")
    for kind, name in [(0, "backup.json"), (0, "backup-format1.json"), (1, "register-profile.json")]:
        with open(os.path.join(examples, name), "rb") as f:
            write(t, name.replace(".json", ""), bytes([kind]) + f.read())
    write(t, "backup-empty", b"\x00" + b'{"format": 2, "station": 1, "decimal_point": 0, "items": []}')
    write(t, "profile-builtin", b"\x01" + '{"format": 1, "name": "内置", "items": {}}'.encode())
    write(t, "publish", b"\x02" + b"[publish]\nca_file=\nclient_id=\ndiscovery=false\n"
          b"enabled=true\nhost=broker.local\npassword=\"a,b;c\"\nport=8883\nprefix=plant/line3\n"
          b"tls=true\nuser=panel\n")
    write(t, "publish-bad-port", b"\x02[publish]\nport=70000\n")
    write(t, "publish-content", b"\x02[publish]\non_change=true\ndeadband=0.25\n"
          b"max_interval_ms=30000\nparameters=true\nprogram=false\nvalue_topics=true\n"
          b"value_topics_left\\706c616e74=true\n")


def program_file():
    """Program files: the panel's current format, the first one, and files to refuse."""
    import json
    t = "fuzz_program_file"

    def segments(fields=("set_value", "time", "output"), words=None):
        out = []
        for n in range(1, 9):
            w = words(n) if words else (-300 + 250 * n, 100 * n, 100 * n + 200)
            entry = {"segment": n}
            for key, raw in zip(fields, w):
                entry[key] = {"raw": raw, "shown": ""}
            out.append(entry)
        return out

    def program(**changes):
        root = {"format": 2, "panel_version": "1.0.0", "station": 1, "decimal_point": 1,
                "segments": segments()}
        root.update(changes)
        return json.dumps(root, indent=4).encode()

    write(t, "current", program())
    write(t, "decimal_point_0", program(decimal_point=0, station=247))
    write(t, "edges", program(segments=segments(words=lambda n: (-1999, 0, 0) if n % 2 else
                                                 (9999, 9999, 1000))))
    old = {"format": 1, "panelVersion": "1.0.0", "station": 7, "decimalPoint": 1,
           "segments": segments(fields=("S", "T", "O"))}
    write(t, "first_format", json.dumps(old).encode())
    write(t, "t3_200_min", program(segments=segments(words=lambda n: (0, 20000 if n == 3 else 0,
                                                                       0))))
    twice = segments()
    twice[1]["segment"] = 1
    write(t, "segment_1_twice", program(segments=twice))
    write(t, "seven_segments", program(segments=segments()[:7]))
    write(t, "o_120", program(segments=segments(words=lambda n: (0, 0, 1200))))
    write(t, "not_an_object", b"[1, 2, 3]")


def plant_commands():
    # decimals (bit 0), budget, topic length, topic, payload.
    t = "fuzz_plant_commands"

    def command(name, decimals, budget, topic, payload):
        write(t, name, bytes([decimals, budget, len(topic)]) + topic + payload)

    sv = b"tcpanel/f/1/command/sv"
    program = b"tcpanel/f/12/command/program"
    command("sv_35_5", 1, 10, sv, b"35.5")
    command("sv_lowest_no_decimals", 0, 10, sv, b"-1999")
    command("sv_rounding_once", 1, 3, sv, b"999.94")
    command("sv_leading_zero_station", 1, 3, b"tcpanel/f/01/command/sv", b"1")
    command("run", 1, 2, program, b"RUN")
    command("stop", 1, 2, program, b"STOP")
    command("long_s_stop", 1, 2, program, "\u017ftop".encode())
    command("every_byte", 1, 1, sv, bytes(range(256)))


if __name__ == "__main__":
    received_chunk()
    silence_chunker()
    stream_framing()
    number_entry()
    text_routines()
    files()
    program_file()
    plant_commands()
