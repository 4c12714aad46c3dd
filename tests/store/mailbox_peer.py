"""Python's mailbox module as the other mail program of the import and export tests.

write FORMAT DIR: writes DIR/source (an mbox file, a Maildir or an MH folder)
with Python's mailbox module, and DIR/expected/<subject> with each message's
bytes; prints "subject<TAB>read" per message written.
read FORMAT PATH: reads a mailbox Rorur wrote and prints
"subject<TAB>read<TAB>hex of the message bytes" per message.
"""
import mailbox
import os
import re
import sys

UTF8_BODY = "Grüße aus Köln — ünïcödé\n".encode()

def message(subject, body, msgid=True, extra=b"", status=b""):
    head = b"From: Anna Muster <anna@example.org>\nTo: bob@example.net\n"
    head += b"Subject: " + subject.encode() + b"\n"
    head += b"Date: Tue, 05 Jan 2027 06:07:08 +0100\n"
    if msgid:
        head += b"Message-ID: <" + subject.encode() + b"@example.org>\n"
    return head + extra + status + b"\n" + body

MULTIPART = (b"--b1\nContent-Type: text/plain; charset=utf-8\n\nSee the file.\n"
             b"--b1\nContent-Type: application/octet-stream; name=a.bin\n"
             b"Content-Transfer-Encoding: base64\n\nAAECAwQFBgcICQ==\n--b1--\n")

# subject, read, body, Message-Id, extra header lines
CASES = [
    ("plain", True, b"Hello Bob,\nsee you.\n", True, b""),
    ("eight-bit", False, UTF8_BODY, True, b"Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n"),
    ("from-lines", True, b"Text\nFrom here on it is a body line\n\nFrom the start again\n", True, b""),
    ("dots", False, b".\n..two\n.one\nend\n", True, b""),
    ("base64", True, b"SGVsbG8gd29ybGQK\n", True, b"Content-Type: text/plain\nContent-Transfer-Encoding: base64\n"),
    ("multipart", False, MULTIPART, True, b"MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b1\n"),
    ("no-id", False, b"No Message-Id here.\n", False, b""),
    ("folded", True, b"Body\n", True, b"X-Long: one\n two\n\tthree\n"),
]

def write(fmt, out):
    os.makedirs(os.path.join(out, "expected"))
    source = os.path.join(out, "source")
    box = {"mbox": mailbox.mbox, "maildir": mailbox.Maildir, "mh": mailbox.MH}[fmt](source, create=True)
    box.lock()
    unseen = []
    for subject, read, body, msgid, extra in CASES:
        status = b"Status: RO\n" if fmt == "mbox" and read else b""
        raw = message(subject, body, msgid, extra, status)
        key = box.add(raw)
        if fmt == "maildir" and read:
            # As a reader does: the message moves to cur/ with the S flag.
            msg = box.get_message(key)
            msg.set_subdir("cur")
            msg.add_flag("S")
            os.rename(os.path.join(source, box._lookup(key)), os.path.join(source, "cur", key + ":2,S"))
        if fmt == "mh" and not read:
            unseen.append(key)
        with open(os.path.join(out, "expected", subject), "wb") as f:
            f.write(raw)
        print(f"{subject}\t{int(read)}")
    # The same mail a second time: a duplicate by its Message-Id.
    subject, read, body, msgid, extra = CASES[0]
    key = box.add(message(subject, body, msgid, extra, b"Status: RO\n" if fmt == "mbox" else b""))
    if fmt == "mh":
        box.set_sequences({"unseen": unseen})
    box.unlock()
    box.close()

def read(fmt, path):
    box = {"mbox": mailbox.mbox, "maildir": mailbox.Maildir}[fmt](path, create=False)
    for key in box.keys():
        raw = box.get_bytes(key)
        msg = box.get_message(key)
        if fmt == "mbox":
            # Python reads mbox as mboxo; Rorur writes mboxrd: one '>' of quoting goes.
            raw = re.sub(rb"(?m)^>(>*From )", rb"\1", raw)
            is_read = "R" in msg.get_flags()
        else:
            is_read = "S" in msg.get_flags()
        print(f"{msg['Subject']}\t{int(is_read)}\t{raw.hex()}")

if __name__ == "__main__":
    {"write": write, "read": read}[sys.argv[1]](sys.argv[2], sys.argv[3])
