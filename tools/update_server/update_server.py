#!/usr/bin/python3
"""A local update and file server for tests and benchmarks.

Usage: update_server.py FOLDER

Makes a test CA and server certificates in FOLDER with the openssl command, then listens on
127.0.0.1 with four ports:
  http       plain HTTP
  https      HTTPS with a certificate for 127.0.0.1 signed by the test CA (FOLDER/ca.pem)
  untrusted  HTTPS with a certificate for 127.0.0.1 signed by a CA nobody trusts
  wrongname  HTTPS with a certificate of the test CA made out to another host name
and prints "ready http=P https=P untrusted=P wrongname=P" on standard output.

It is then driven by one JSON command a line on standard input and answers each on standard
output with one line:
  {"cmd": "route", "path": "/x", ...answer...}   -> ok       every later request for /x gets it
  {"cmd": "requests"}                           -> [...]    every request so far, oldest first
  {"cmd": "clear"}                              -> ok       forgets the recorded requests
  {"cmd": "release", "path": "/x"}              -> ok       lets held answers for /x go on
The server ends when standard input closes.

An answer: status (200), body (text), headers (object), delay_ms (wait before answering),
garbage_bytes (a body of that many random bytes), file (a file whose content is the body),
stall_after_bytes (send the headers with the full length, then only this many body bytes, then
nothing more), hold_after_bytes (send the headers with the full length and this many body bytes,
then wait for a release of the path before sending the rest), announced_length (the Content-Length
to send instead of the body's), endless (after the body, keep sending blocks of bytes, a few a
second, until the client goes away; without announced_length the answer has no length and is
chunked). Paths without a route get 404.
"""

import http.server
import io
import json
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

CA_CONFIG = """[req]
distinguished_name = dn
x509_extensions = ca
prompt = no
[dn]
CN = {name}
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
"""

LEAF_EXTENSIONS = """basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = {san}
"""

# What an endless answer sends after its body, and how often: fast enough to pass a test's small
# bound at once, slow enough that a client without a bound fills no disk while a test waits.
ENDLESS_BLOCK = b"\xa5" * 65536
ENDLESS_PAUSE_S = 0.02

EC_KEY = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def make_ca(folder, name):
    config = os.path.join(folder, name + ".cnf")
    with open(config, "w") as out:
        out.write(CA_CONFIG.format(name=name))
    key, cert = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".pem")
    openssl("req", "-x509", *EC_KEY, "-config", config, "-keyout", key, "-out", cert,
            "-days", "2")
    return key, cert


def make_leaf(folder, name, ca, san):
    key, csr = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".csr")
    cert, ext = os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".ext")
    with open(ext, "w") as out:
        out.write(LEAF_EXTENSIONS.format(san=san))
    openssl("req", "-new", *EC_KEY, "-subj", "/CN=" + name, "-keyout", key, "-out", csr)
    openssl("x509", "-req", "-in", csr, "-CA", ca[1], "-CAkey", ca[0], "-set_serial",
            str(int.from_bytes(os.urandom(8), "big")), "-days", "2", "-extfile", ext,
            "-out", cert)
    return cert, key


class Rig:
    def __init__(self):
        self.lock = threading.Lock()
        self.routes = {}
        self.requests = []
        self.releases = {}  # path -> threading.Event, for answers with hold_after_bytes

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)

    def answer_for(self, path):
        with self.lock:
            return self.routes.get(path)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VellixTestRig"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def do_PUT(self):
        self.handle_any()

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        rig = self.server.rig
        rig.record({"method": self.command, "path": url.path, "query": url.query,
                    "headers": {k: v for k, v in self.headers.items()},
                    "body": body.decode("latin-1"), "port": self.server.kind})
        answer = rig.answer_for(url.path)
        if answer is None:
            answer = {"status": 404, "body": "no route"}
        time.sleep(answer.get("delay_ms", 0) / 1000.0)
        self.send_answer(answer)

    def send_answer(self, answer):
        source, length = self.body_of(answer)
        self.send_response(answer.get("status", 200))
        for name, value in answer.get("headers", {}).items():
            self.send_header(name, value)
        endless = answer.get("endless", False)
        chunked = endless and "announced_length" not in answer
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(answer.get("announced_length", length)))
        self.end_headers()
        if endless:
            self.send_endless(source, chunked)
            return
        hold = answer.get("hold_after_bytes")
        if hold is not None:
            self.send_held(source, hold, self.server.rig.releases[answer["path"]])
            return
        stall = answer.get("stall_after_bytes")
        if stall is not None:
            with source:
                self.wfile.write(source.read(stall))
            self.wfile.flush()
            while not self.server.stopping.wait(1.0):
                pass
            return
        with source:
            self.connection.sendfile(source)

    def send_held(self, source, hold, released):
        with source:
            self.wfile.write(source.read(hold))
            self.wfile.flush()
            while not released.wait(0.2):
                if self.server.stopping.is_set():
                    return
            self.wfile.write(source.read())
            self.wfile.flush()

    def send_endless(self, source, chunked):
        def send(data):
            if chunked:
                data = b"%x\r\n" % len(data) + data + b"\r\n"
            self.wfile.write(data)
            self.wfile.flush()

        with source:
            body = source.read()
        if body:
            send(body)
        # A client that goes away ends this with a connection error, which handle_error expects.
        while not self.server.stopping.wait(ENDLESS_PAUSE_S):
            send(ENDLESS_BLOCK)

    @staticmethod
    def body_of(answer):
        if "file" in answer:
            return open(answer["file"], "rb"), os.path.getsize(answer["file"])
        if "garbage_bytes" in answer:
            data = os.urandom(answer["garbage_bytes"])
        else:
            data = answer.get("body", "").encode("utf-8")
        return io.BytesIO(data), len(data)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients that give up (time-outs, refused certificates, cancelled downloads) are part of
        # the tests; anything else is worth a trace.
        if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError)):
            super().handle_error(request, client_address)


def listen(rig, kind, stopping, certificate=None):
    server = Server(("127.0.0.1", 0), Handler)
    server.rig, server.kind, server.stopping = rig, kind, stopping
    if certificate is not None:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*certificate)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    thread = threading.Thread(target=server.serve_forever, name="rig " + kind, daemon=True)
    thread.start()
    return server


def run_commands(rig):
    for line in sys.stdin:
        if not line.strip():
            continue
        command = json.loads(line)
        if command["cmd"] == "route":
            with rig.lock:
                rig.routes[command["path"]] = command
                rig.releases[command["path"]] = threading.Event()
            reply = "ok"
        elif command["cmd"] == "release":
            with rig.lock:
                released = rig.releases.get(command["path"])
            if released is not None:
                released.set()
            reply = "ok" if released is not None else "no such route"
        elif command["cmd"] == "requests":
            with rig.lock:
                reply = json.dumps(rig.requests)
        elif command["cmd"] == "clear":
            with rig.lock:
                rig.requests.clear()
            reply = "ok"
        else:
            reply = "unknown command"
        sys.stdout.write(reply + "\n")
        sys.stdout.flush()


def main():
    folder = sys.argv[1]
    test_ca = make_ca(folder, "ca")
    stranger_ca = make_ca(folder, "stranger-ca")
    good = make_leaf(folder, "server", test_ca, "IP:127.0.0.1")
    untrusted = make_leaf(folder, "untrusted", stranger_ca, "IP:127.0.0.1")
    wrong_name = make_leaf(folder, "wrongname", test_ca, "DNS:wrong-host.invalid")

    rig, stopping = Rig(), threading.Event()
    servers = {"http": listen(rig, "http", stopping),
               "https": listen(rig, "https", stopping, good),
               "untrusted": listen(rig, "untrusted", stopping, untrusted),
               "wrongname": listen(rig, "wrongname", stopping, wrong_name)}
    ports = " ".join("%s=%d" % (kind, s.server_address[1]) for kind, s in servers.items())
    sys.stdout.write("ready " + ports + "\n")
    sys.stdout.flush()
    try:
        run_commands(rig)
    finally:
        stopping.set()
        for server in servers.values():
            server.shutdown()
            server.server_close()


if __name__ == "__main__":
    main()
