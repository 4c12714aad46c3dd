#!/usr/bin/env python3
"""Expected values for the real-world decoding check, from Python's email package.

For every message file given on the command line (folders are searched for
*.txt, *.raw and *.eml) prints one line of tab-separated fields, each the hex
of its UTF-8 bytes (undecodable bytes kept as they were), or "-" when absent:
file, Subject, From, To, Cc, the parts, the text of the first text part.
The parts are "type<US>file name" entries joined by <RS>; message/* parts are
leaves (not descended into), as the client keeps an attached message whole.
"""
import email
import email.header
import os
import sys

US, RS = "\x1f", "\x1e"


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
    out = []
    for chunk, charset in parts:
        if isinstance(chunk, str):
            out.append(chunk)
            continue
        try:
            out.append(chunk.decode(charset or "utf-8", "surrogateescape"))
        except (LookupError, UnicodeError):
            out.append(chunk.decode("utf-8", "surrogateescape"))
    # decode_header drops the blanks around encoded words; make_header puts one
    # back between an encoded and a plain chunk, which is what readers see.
    try:
        return str(email.header.make_header(parts))
    except Exception:
        return "".join(out)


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
    charset = part.get_content_charset()
    if charset:
        try:
            return payload.decode(charset, "surrogateescape")
        except (LookupError, UnicodeError):
            pass
    return payload.decode("utf-8", "surrogateescape")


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
