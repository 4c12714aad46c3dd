#!/usr/bin/python3
"""A strict SMTP server for the tests, on aiosmtpd.

    strict_smtp.py DIR PORT USERS_FILE SIZE_LIMIT [smtputf8] [8bitmime]

Listens on 127.0.0.1:PORT. Offers AUTH LOGIN and PLAIN (and requires it) for
the users of USERS_FILE ("user password" lines), SIZE with SIZE_LIMIT bytes,
and SMTPUTF8 and 8BITMIME only when asked to. Refuses what RFC 5321, 5322,
6152 and 6531 forbid and lenient servers let through: a line over 998
characters ("500 Line too long"), a message over the size limit, 8-bit data
without BODY=8BITMIME, an address or a header line beyond ASCII without
SMTPUTF8 (without the smtputf8 option every command beyond ASCII), and
recipients whose local part begins with "reject" (as the test Postfix does).
Every accepted message is written to DIR/mail/<n>.eml as received (CR LF line
ends, dots undone), with DIR/mail/<n>.env holding "MAIL FROM" and the
recipients, one a line. Writes DIR/strict.pid; logs to DIR/strict.log.
"""
import asyncio
import logging
import os
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

DIR, PORT, USERS_FILE, SIZE_LIMIT = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
SMTPUTF8 = "smtputf8" in sys.argv[5:]
EIGHTBITMIME = "8bitmime" in sys.argv[5:]
MAIL_DIR = os.path.join(DIR, "mail")
logging.basicConfig(filename=os.path.join(DIR, "strict.log"), level=logging.INFO)

users = {}
with open(USERS_FILE) as f:
    for line in f:
        if line.strip():
            name, password = line.split(None, 1)
            users[name.encode()] = password.strip().encode()


def authenticate(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword) and users.get(auth_data.login) == auth_data.password:
        return AuthResult(success=True)
    return AuthResult(success=False, handled=False)


def is_ascii(text):
    return all(ord(c) < 0x80 for c in text)


class Handler:
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        # Without BODY=8BITMIME support offered, 8-bit data is refused below.
        return [r for r in responses if EIGHTBITMIME or r[4:] != "8BITMIME"]

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if not is_ascii(address) and "SMTPUTF8" not in mail_options:
            return "553 5.6.7 Address beyond ASCII without SMTPUTF8"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if not is_ascii(address) and "SMTPUTF8" not in envelope.mail_options:
            return "553 5.6.7 Address beyond ASCII without SMTPUTF8"
        # As the test Postfix does: local parts beginning with "reject" are refused.
        if address.split("@")[0].startswith("reject"):
            return "550 5.1.1 Recipient refused by the test server"
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        data = envelope.original_content or envelope.content
        options = [o.upper() for o in envelope.mail_options]
        end = data.find(b"\r\n\r\n")
        header = data if end < 0 else data[:end]
        if any(b >= 0x80 for b in header) and "SMTPUTF8" not in options:
            return "554 5.6.7 Header beyond ASCII without SMTPUTF8"
        if any(b >= 0x80 for b in data) and "BODY=8BITMIME" not in options:
            return "554 5.6.1 8-bit data without 8BITMIME"
        count = len([n for n in os.listdir(MAIL_DIR) if n.endswith(".eml")])
        base = os.path.join(MAIL_DIR, str(count + 1))
        with open(base + ".env.tmp", "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write("\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n")
        with open(base + ".eml.tmp", "wb") as f:
            f.write(data)
        os.rename(base + ".env.tmp", base + ".env")
        os.rename(base + ".eml.tmp", base + ".eml")
        return "250 2.0.0 OK"


class StrictController(Controller):
    def factory(self):
        return SMTP(self.handler, data_size_limit=SIZE_LIMIT, enable_SMTPUTF8=SMTPUTF8, decode_data=False,
                    hostname="strict.test", auth_required=True, auth_require_tls=False,
                    authenticator=authenticate, auth_exclude_mechanism=["CRAM-MD5"])


def main():
    os.makedirs(MAIL_DIR, exist_ok=True)
    controller = StrictController(Handler(), hostname="127.0.0.1", port=PORT)
    controller.start()
    with open(os.path.join(DIR, "strict.pid.tmp"), "w") as f:
        f.write(str(os.getpid()))
    os.rename(os.path.join(DIR, "strict.pid.tmp"), os.path.join(DIR, "strict.pid"))
    try:
        asyncio.new_event_loop().run_forever()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
