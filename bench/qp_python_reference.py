#!/usr/bin/env python3
"""Times Python's binascii.a2b_qp (and b2a_qp) on the quoted-printable input of
transfer_bench: the same mail text, generated the same way, encoded by the same
rules. Prints the input's MD5 (compare it with the label of BM_QpDecode) and
the speeds in MiB/s of input, as Google Benchmark counts them."""

import binascii
import hashlib
import time

MASK = (1 << 64) - 1
BLOCK_SIZE = 1 << 20
REPEATS = 100
LIMIT = 76


def mail_block():
    """Lines of 40 to 72 characters with CR LF; mirrors MailText() in transfer_input.cpp."""
    state = 0x2545F4914F6CDD1D
    out = bytearray()

    def nxt():
        nonlocal state
        state = (state * 6364136223846793005 + 1442695040888963407) & MASK
        return state >> 33

    while len(out) < BLOCK_SIZE:
        for _ in range(40 + nxt() % 33):
            r = nxt() % 100
            if r < 15:
                out.append(0x20)
            elif r < 18:
                out.append(0xC0 + nxt() % 64)
            elif r < 19:
                out.append(0x3D)
            else:
                out.append(0x61 + nxt() % 26)
        out += b"\r\n"
    return bytes(out)


def qp_encode(data, limit):
    """The encoder of quoted_printable.cpp: copy 0x21-0x7F but '=', '?', '_', and
    TAB, CR, LF; escape the rest; soft break after the byte that reaches the limit."""
    plain = [0x21 <= c <= 0x7F and c not in b"=?_" or c in b"\t\r\n" for c in range(256)]
    escape = [b"=%02X" % c for c in range(256)]
    out = bytearray()
    column = 0
    for c in data:
        if plain[c]:
            out.append(c)
            column += 1
        else:
            out += escape[c]
            column += 3
        if c == 0x0D:
            continue
        if c == 0x0A:
            column = 0
        elif limit > 0 and column >= limit:
            out += b"=\r\n"
            column = 0
    return bytes(out)


def best_rate(func, data, rounds=3):
    best = None
    for _ in range(rounds):
        start = time.perf_counter()
        func(data)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return len(data) / best / (1 << 20)


def main():
    block = mail_block()
    # The block ends with CR LF, so its encoding repeats as it does.
    text = block * REPEATS
    encoded = qp_encode(block, LIMIT) * REPEATS
    assert binascii.a2b_qp(encoded[: 1 << 16]) == text[: len(binascii.a2b_qp(encoded[: 1 << 16]))]
    print("input md5 %s, %.1f MiB" % (hashlib.md5(encoded).hexdigest(), len(encoded) / (1 << 20)))
    print("binascii.a2b_qp: %.1f MiB/s" % best_rate(binascii.a2b_qp, encoded))
    print("binascii.b2a_qp: %.1f MiB/s (of the decoded text)" % best_rate(binascii.b2a_qp, text))


if __name__ == "__main__":
    main()
