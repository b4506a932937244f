#!/usr/bin/env python3
"""A small SMTP server for the tests, on aiosmtpd; listens on 127.0.0.1 only.

Usage: smtp_server.py OUTDIR [options]
  --user NAME --password PASS   offer AUTH (LOGIN and PLAIN) and accept this one account
  --cert FILE --key FILE        the server's certificate and key (PEM)
  --implicit-tls                TLS from the first byte (needs --cert/--key)
  --starttls                    offer STARTTLS on a plain connection (needs --cert/--key)
  --refuse ADDRESS              answer RCPT TO for this address with 550 (may be repeated)

Prints the port on its first line of output once it listens.

AUTH is offered and accepted on plain connections too, so that a test can prove that a client
never sends it unencrypted. Whatever arrives is written to OUTDIR as it happens, before the
server answers, so a client that has its answer can read the files at once:
  commands.log           one line per command seen: its verb, and for MAIL and RCPT the address
                         (EHLO, HELO, STARTTLS, AUTH, MAIL, RCPT, DATA, QUIT, RSET, ...);
                         AUTH lines also say "ok" or "failed" once decided
  message-NNN.eml        the data of each accepted message, as received (dots unstuffed)
  message-NNN.json       its envelope: {"mail_from": ..., "rcpt_tos": [...]}
"""
import argparse
import asyncio
import functools
import json
import logging
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

parser = argparse.ArgumentParser()
parser.add_argument("outdir")
parser.add_argument("--user")
parser.add_argument("--password")
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--implicit-tls", action="store_true")
parser.add_argument("--starttls", action="store_true")
parser.add_argument("--refuse", action="append", default=[])
options = parser.parse_args()
# The library's own deprecation notices are noise in test logs.
warnings.simplefilter("ignore", DeprecationWarning)
logging.getLogger("mail.log").setLevel(logging.ERROR)

OUTDIR = os.path.abspath(options.outdir)
os.makedirs(OUTDIR, exist_ok=True)
REFUSED = {address.lower() for address in options.refuse}
message_count = 0


def record(line):
    with open(os.path.join(OUTDIR, "commands.log"), "a", encoding="utf-8") as log:
        log.write(line + "\n")
        log.flush()


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = (options.user is not None and isinstance(auth_data, LoginPassword)
          and auth_data.login.decode("utf-8", "replace") == options.user
          and auth_data.password.decode("utf-8", "replace") == options.password)
    record("AUTH " + ("ok" if ok else "failed"))
    return AuthResult(success=ok, handled=False)


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in REFUSED:
            return "550 5.1.1 <%s>: Recipient address rejected: no such user" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global message_count
        message_count += 1
        base = os.path.join(OUTDIR, "message-%03d" % message_count)
        with open(base + ".eml", "wb") as data:
            data.write(envelope.original_content or envelope.content)
        with open(base + ".json", "w", encoding="utf-8") as info:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}, info)
        return "250 OK: queued as %d" % message_count


class RecordingSMTP(SMTP):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        for verb, method in list(self._smtp_methods.items()):
            self._smtp_methods[verb] = self._recorded(verb, method)

    @staticmethod
    def _recorded(verb, method):
        @functools.wraps(method)
        async def wrapper(arg):
            line = verb
            if verb in ("MAIL", "RCPT") and arg:
                line += " " + arg.split(":", 1)[-1].strip()
            record(line)
            return await method(arg)
        return wrapper


def tls_context():
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(options.cert, options.key)
    return context


def make_protocol():
    kwargs = {
        "hostname": "smtp.test",
        "auth_require_tls": False,
        "auth_exclude_mechanism": [] if options.user else ["LOGIN", "PLAIN"],
    }
    if options.user:
        kwargs["authenticator"] = authenticate
    if options.starttls:
        kwargs["tls_context"] = tls_context()
    return RecordingSMTP(Handler(), **kwargs)


async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(make_protocol, host="127.0.0.1", port=0,
                                      ssl=tls_context() if options.implicit_tls else None)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
