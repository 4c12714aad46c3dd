#!/usr/bin/env python3
"""Expected values for the real-world decoding check, from Python's email package.

For every message file given on the command line (folders are searched for
*.txt, *.raw and *.eml) prints one line of tab-separated fields, each the hex
of its UTF-8 bytes (undecodable bytes kept as they were), or "-" when absent:
file, Subject, From, To, Cc, the parts, the text of the first text part.
The parts are "type<US>file name" entries joined by <RS>; message/* parts are
leaves (not descended into), as the client keeps an attached message whole.

Where Python keeps bytes it cannot decode, the client reads them as mail is
really written (and as the WHATWG Encoding Standard maps these labels): text
without a label, with an unknown one or labelled US-ASCII is UTF-8 when it is
valid UTF-8, else Windows-1252; ISO-8859-1 is Windows-1252.
"""
import codecs
import email
import email.header
import os
import re
import sys

US, RS = "\x1f", "\x1e"
LATIN1 = {"iso-8859-1", "iso_8859-1", "iso8859-1", "latin1", "latin-1", "l1", "8859_1"}
ASCII = {"us-ascii", "ascii", "ansi_x3.4-1968"}


def windows1252(data):
    """Windows-1252, the five bytes it leaves free read as ISO-8859-1 does."""
    return "".join(data[i:i + 1].decode("cp1252", "strict") if 0x80 <= data[i] < 0xA0 and
                   data[i] not in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else chr(data[i]) for i in range(len(data)))


def unlabelled(data):
    try:
        return data.decode("utf-8")
    except UnicodeError:
        return windows1252(data)


def decode_bytes(data, charset):
    charset = (charset or "").lower()
    if charset in LATIN1:
        return windows1252(data)
    if charset in ASCII:
        if b"\x1b$B" in data or b"\x1b$@" in data or b"\x1b(I" in data:
            return data.decode("iso-2022-jp", "surrogateescape")
        return unlabelled(data)
    if not charset:
        return unlabelled(data)
    try:
        codecs.lookup(charset)
    except LookupError:
        return unlabelled(data)
    return data.decode(charset, "surrogateescape")


def raw_bytes_read(text):
    """Runs of undecodable bytes that Python kept as surrogates, read as unlabelled text."""
    return re.sub("[\udc80-\udcff]+", lambda m: unlabelled(m.group(0).encode("utf-8", "surrogateescape")), text)


def hexed(text):
    if text is None:
        return "-"
    return text.encode("utf-8", "surrogateescape").hex() or "="


def decoded_header(value):
    """Encoded words decoded; the value unfolded by dropping CR/LF only."""
    if value is None:
        return None
    if isinstance(value, email.header.Header):
        value = str(value)
    raw = value.replace("\r", "").replace("\n", "")
    try:
        parts = email.header.decode_header(raw)
    except Exception:
        return raw
    parts = [(decode_bytes(chunk, charset).encode("utf-8", "surrogateescape"), "utf-8")
             if isinstance(chunk, bytes) and charset else (chunk, charset) for chunk, charset in parts]
    # decode_header drops the blanks around encoded words; make_header puts one
    # back between an encoded and a plain chunk, which is what readers see.
    try:
        return raw_bytes_read(str(email.header.make_header(parts)))
    except Exception:
        return raw_bytes_read("".join(c.decode(cs or "utf-8", "surrogateescape") if isinstance(c, bytes) else c
                                      for c, cs in parts))


def raw_header(msg, name):
    """The first field called name as parsed, undecodable bytes kept as
    surrogates (msg.get would turn them into U+FFFD)."""
    for key, value in msg._headers:
        if key.lower() == name.lower():
            return value
    return None


def leaves(msg):
    if msg.get_content_maintype() == "multipart" and msg.is_multipart():
        for sub in msg.get_payload():
            if isinstance(sub, email.message.Message):
                yield from leaves(sub)
    else:
        yield msg


def part_text(part):
    payload = part.get_payload(decode=True)
    if payload is None:
        return ""
    return decode_bytes(payload, part.get_content_charset())


def filename(part):
    name = part.get_filename()
    if name is None:
        return ""
    return decoded_header(name)


def record(path):
    with open(path, "rb") as f:
        msg = email.message_from_bytes(f.read())
    fields = [decoded_header(raw_header(msg, h)) for h in ("Subject", "From", "To", "Cc")]
    parts = list(leaves(msg))
    listing = RS.join(p.get_content_type() + US + filename(p) for p in parts)
    text = None
    for p in parts:
        if p.get_content_maintype() == "text":
            text = part_text(p)
            break
    return [path] + fields + [listing, text]


def files(args):
    for arg in args:
        if os.path.isdir(arg):
            for root, _, names in os.walk(arg):
                for n in sorted(names):
                    if n.endswith((".txt", ".raw", ".eml")):
                        yield os.path.join(root, n)
        elif os.path.isfile(arg):
            yield arg


def main():
    out = sys.stdout
    for path in sorted(files(sys.argv[1:])):
        try:
            fields = record(path)
        except Exception as e:  # a message Python itself cannot read is left out
            print("oracle: skipped %s: %s" % (path, e), file=sys.stderr)
            continue
        out.write("\t".join([path] + [hexed(v) for v in fields[1:]]) + "\n")


if __name__ == "__main__":
    main()
