"""A loopback SMTP server for the mail tests: stores each message it takes.

Writes N.envelope (sender, recipients, who logged in) and N.data (the raw
message bytes) into --dir, and prints "READY" once it answers.
"""
import argparse
import signal
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            n = self.count
        data = session.auth_data
        login = data.login.decode("latin-1") if session.authenticated and isinstance(data, LoginPassword) else "-"
        with open(f"{self.folder}/{n}.envelope", "w") as f:
            f.write(f"from {envelope.mail_from}\n")
            for r in envelope.rcpt_tos:
                f.write(f"to {r}\n")
            f.write(f"auth {login}\n")
            tls = session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None
            f.write(f"tls {'yes' if tls else 'no'}\n")
        with open(f"{self.folder}/{n}.data", "wb") as f:
            f.write(envelope.original_content)
        return "250 Message accepted for delivery"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--dir", required=True)
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--tls", choices=["none", "starttls", "smtps"], default="none")
    a = p.parse_args()

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and a.user is not None
              and auth_data.login == a.user.encode("latin-1")
              and auth_data.password == a.password.encode("latin-1"))
        return AuthResult(success=ok, auth_data=auth_data)

    kwargs = {"hostname": "127.0.0.1", "port": a.port, "decode_data": False}
    if a.user is not None:
        kwargs["authenticator"] = authenticator
        # Implicit TLS is not seen as TLS by the auth check; the link is encrypted anyway.
        kwargs["auth_require_tls"] = a.tls == "starttls"
    if a.tls != "none":
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(a.cert, a.key)
        kwargs["tls_context" if a.tls == "starttls" else "ssl_context"] = ctx
    controller = Controller(Store(a.dir), **kwargs)
    controller.start()
    print("READY", flush=True)
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    while not done.wait(0.2):
        pass
    controller.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
