#!/usr/bin/env python3
"""How Python's email package reads the headers of delivered messages.

For every message file on the command line prints one tab-separated line:
Message-ID, Subject, and for the first address of To its display name and
address; each field is the hex of its UTF-8 bytes, or "-" when absent.
"""
import email
import email.policy
import sys


def hexed(text):
    return "-" if text is None else (text.encode("utf-8", "surrogateescape").hex() or "=")


def main():
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            msg = email.message_from_bytes(f.read(), policy=email.policy.default)
        to = msg["To"]
        first = to.addresses[0] if to is not None and to.addresses else None
        fields = [
            msg["Message-ID"],
            None if msg["Subject"] is None else str(msg["Subject"]),
            None if first is None else first.display_name,
            None if first is None else first.addr_spec,
        ]
        print("\t".join(hexed(None if v is None else str(v)) for v in fields))


if __name__ == "__main__":
    main()
