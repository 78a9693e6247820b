#!/usr/bin/env python3
"""A local HTTP and HTTPS server for the request-file tests.

Usage: http_fixture.py DIRECTORY

Makes a self-signed certificate for localhost and 127.0.0.1 in DIRECTORY
(cert.pem, key.pem), serves plain HTTP and HTTPS on ephemeral loopback ports,
prints "ports HTTP HTTPS" once both listen, and exits when its standard input
closes. Each connection carries one request, answered with "Connection:
close". Paths (on both servers):

  /echo...          200, the request exactly as received (line, headers, body)
  /form             200, the urlencoded body's fields decoded, "name\\tvalue\\n"
  /typed            200, "text/html; charset=Shift_JIS", a fixed Last-Modified
  /nodate           200 without Date header
  /status/N         status N
  /redirect?to=URL  302 to URL
  /target/NAME      200, counts the request; /hits/NAME answers the count
  /auth             401 with a Basic challenge unless credentials came; then /echo
  /chunked          200, a chunked body of "part0".."part4"
  /big?n=N          200, N bytes of the pattern (i * 7) % 251
  /gate/NAME        200 with Content-Length 11: "first", then waits for
                    /open/NAME before it sends "second"
  /headers?n=N      200 with N extra header lines of 200 bytes each
  /silent           reads the request and never answers
  /files/NAME       200, the file NAME of DIRECTORY/files (404 when missing)
  /cut/NAME         the Content-Length of that file but only its first half,
                    then the connection closes
  /trickle?n=N&gap=MS  200 with Content-Length N, then one byte every MS ms

The account service (both servers):

  /soft/brimsol/account/app.cgi   logs each request and answers it from the
                    scenario of the form's `cmd`: the replies set for it, in
                    order (the last one repeats), else <brimsol code="0"
                    sid="S1"/> for login and <brimsol code="0"/> for the rest
  /account/scenario POST: lines "CMD\tSTATUS\tOPTIONS\tBODY" replace the
                    replies of each CMD named; OPTIONS is "-" or a comma list
                    of delay=SECONDS (before the reply), trickle=SECONDS
                    (between the body's bytes), cut (the reply declares 100
                    bytes more than it sends, then the connection closes),
                    drop (the connection closes without a reply)
  /account/reset    POST: forgets the scenario and the log
  /account/log      the requests so far, one a line: "MS\tMETHOD\tPATH\tBODY"
                    then "\tHEADER" for each header line (MS: milliseconds
                    of a monotonic clock)

Texts in the scenario and the log escape backslash, tab, CR and LF as \\,
\t, \r and \n.
"""

import email.utils
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

REASONS = {200: "OK", 302: "Found", 401: "Unauthorized", 404: "Not Found", 500: "Internal Server Error"}

hits = {}
gates = {}
account_log = []
account_replies = {}
ACCOUNT_PATH = "/soft/brimsol/account/app.cgi"
ESCAPES = {"\\": "\\\\", "\t": "\\t", "\r": "\\r", "\n": "\\n"}
state_lock = threading.Lock()
stopping = threading.Event()
files_directory = ""


def escape(text):
    return "".join(ESCAPES.get(c, c) for c in text)


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"\\": "\\", "t": "\t", "r": "\r", "n": "\n"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def next_account_reply(cmd):
    with state_lock:
        replies = account_replies.get(cmd)
        if replies:
            return replies.pop(0) if len(replies) > 1 else replies[0]
    body = '<brimsol code="0" sid="S1"/>' if cmd == "login" else '<brimsol code="0"/>'
    return (200, set(), {}, body.encode("utf-8"))


def gate(name):
    with state_lock:
        return gates.setdefault(name, threading.Event())


class Handler(socketserver.StreamRequestHandler):
    timeout = 60

    def handle(self):
        try:
            head = b""
            while True:
                line = self.rfile.readline(65537)
                if not line:
                    return
                head += line
                if line in (b"\r\n", b"\n") or len(head) > (1 << 20):
                    break
            lines = head.split(b"\r\n")
            method, target, _ = lines[0].decode("latin-1").split(" ", 2)
            length = 0
            authorized = False
            for header in lines[1:]:
                name, _, value = header.partition(b":")
                if name.strip().lower() == b"content-length":
                    length = int(value)
                if name.strip().lower() == b"authorization":
                    authorized = True
            body = self.rfile.read(length) if length else b""
            self.route(method, target, head + body, body, authorized, lines[1:])
        except (OSError, ssl.SSLError, ValueError):
            pass

    def reply(self, status, body=b"", headers=(), date=True, length=True):
        out = ["HTTP/1.1 %d %s" % (status, REASONS.get(status, "Status"))]
        if date:
            out.append("Date: " + email.utils.formatdate(usegmt=True))
        out.extend(headers)
        if length:
            out.append("Content-Length: %d" % len(body))
        out.append("Connection: close")
        self.wfile.write(("\r\n".join(out) + "\r\n\r\n").encode("latin-1") + body)
        self.wfile.flush()

    def account(self, method, path, body, headers):
        text = body.decode("utf-8", "replace")
        with state_lock:
            account_log.append("\t".join(
                ["%d" % int(time.monotonic() * 1000), method, path, escape(text)] +
                [escape(h.decode("latin-1")) for h in headers if h]))
        fields = urllib.parse.parse_qs(text, keep_blank_values=True)
        status, flags, numbers, reply = next_account_reply(fields.get("cmd", [""])[0])
        if "drop" in flags:
            return
        stopping.wait(numbers.get("delay", 0))
        head = ("HTTP/1.1 %d %s\r\nContent-Type: text/xml; charset=utf-8\r\n"
                "Content-Length: %d\r\nConnection: close\r\n\r\n" %
                (status, REASONS.get(status, "Status"), len(reply) + (100 if "cut" in flags else 0)))
        self.wfile.write(head.encode("latin-1"))
        if "trickle" in numbers:
            for i in range(len(reply)):
                self.wfile.write(reply[i:i + 1])
                self.wfile.flush()
                if stopping.wait(numbers["trickle"]):
                    return
        else:
            self.wfile.write(reply)
        self.wfile.flush()

    def serve_file(self, name, cut):
        local = os.path.join(files_directory, name)
        if "/" in name or name in ("", ".", "..") or not os.path.isfile(local):
            self.reply(404, b"missing")
            return
        size = os.path.getsize(local)
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                         b"Content-Length: %d\r\nConnection: close\r\n\r\n" % size)
        self.wfile.flush()
        with open(local, "rb") as source:
            if cut:
                self.wfile.write(source.read(size // 2))
            elif isinstance(self.connection, ssl.SSLSocket):
                while True:
                    block = source.read(1 << 16)
                    if not block:
                        break
                    self.wfile.write(block)
            else:
                self.connection.sendfile(source)
        self.wfile.flush()

    def scenario(self, body):
        replies = {}
        for line in body.decode("utf-8").split("\n"):
            if not line:
                continue
            cmd, status, options, text = line.split("\t", 3)
            flags, numbers = set(), {}
            for option in options.split(","):
                name, _, value = option.partition("=")
                if value:
                    numbers[name] = float(value)
                elif name != "-":
                    flags.add(name)
            replies.setdefault(cmd, []).append((int(status), flags, numbers,
                                                unescape(text).encode("utf-8")))
        with state_lock:
            account_replies.update(replies)

    def route(self, method, target, raw, body, authorized, headers):
        url = urllib.parse.urlsplit(target)
        path, query = url.path, urllib.parse.parse_qs(url.query)
        if path == ACCOUNT_PATH:
            self.account(method, path, body, headers)
        elif path == "/account/scenario":
            self.scenario(body)
            self.reply(200, b"set")
        elif path == "/account/reset":
            with state_lock:
                account_log.clear()
                account_replies.clear()
            self.reply(200, b"reset")
        elif path == "/account/log":
            with state_lock:
                text = "".join(line + "\n" for line in account_log)
            self.reply(200, text.encode("utf-8"), ["Content-Type: text/plain; charset=utf-8"])
        elif path == "/trickle":
            count, gap = int(query["n"][0]), int(query["gap"][0]) / 1000.0
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % count)
            self.wfile.flush()
            for _ in range(count):
                self.wfile.write(b"t")
                self.wfile.flush()
                if stopping.wait(gap):
                    return
        elif path.startswith("/echo"):
            self.reply(200, raw, ["Content-Type: application/octet-stream"])
        elif path == "/form":
            fields = urllib.parse.parse_qsl(body.decode("ascii"), keep_blank_values=True,
                                            strict_parsing=True, encoding="utf-8", errors="strict")
            text = "".join("%s\t%s\n" % field for field in fields)
            self.reply(200, text.encode("utf-8"), ["Content-Type: text/plain; charset=utf-8"])
        elif path == "/typed":
            self.reply(200, b"typed", ["Content-Type: text/html; charset=Shift_JIS",
                                       "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT"])
        elif path == "/nodate":
            self.reply(200, b"nodate", ["Content-Type: text/plain"], date=False)
        elif path.startswith("/status/"):
            self.reply(int(path[8:]), b"status")
        elif path == "/redirect":
            self.reply(302, b"", ["Location: " + query["to"][0]])
        elif path.startswith("/target/"):
            with state_lock:
                hits[path[8:]] = hits.get(path[8:], 0) + 1
            self.reply(200, b"target")
        elif path.startswith("/hits/"):
            with state_lock:
                count = hits.get(path[6:], 0)
            self.reply(200, str(count).encode("ascii"))
        elif path == "/auth":
            if authorized:
                self.reply(200, raw)
            else:
                self.reply(401, b"", ['WWW-Authenticate: Basic realm="fixture"'])
        elif path == "/chunked":
            self.reply(200, b"", ["Transfer-Encoding: chunked"], length=False)
            for i in range(5):
                part = b"part%d" % i
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
            self.wfile.write(b"0\r\n\r\n")
        elif path == "/big":
            count = int(query["n"][0])
            self.reply(200, bytes((i * 7) % 251 for i in range(count)))
        elif path.startswith("/gate/"):
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\nfirst")
            self.wfile.flush()
            gate(path[6:]).wait(60)
            self.wfile.write(b"second")
        elif path.startswith("/open/"):
            gate(path[6:]).set()
            self.reply(200, b"opened")
        elif path == "/headers":
            count = int(query["n"][0])
            self.reply(200, b"headers", ["X-Fill-%d: %s" % (i, "f" * 188) for i in range(count)])
        elif path.startswith("/files/") or path.startswith("/cut/"):
            self.serve_file(path.split("/", 2)[2], path.startswith("/cut/"))
        elif path == "/silent":
            stopping.wait(120)
        else:
            self.reply(404, b"missing")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


class TlsServer(Server):
    context = None

    def get_request(self):
        connection, address = super().get_request()
        # The handshake runs on the handler's thread, so a client that never
        # completes it cannot stop the server from accepting.
        return self.context.wrap_socket(connection, server_side=True,
                                        do_handshake_on_connect=False), address


def main():
    global files_directory
    directory = sys.argv[1]
    files_directory = os.path.join(directory, "files")
    os.makedirs(files_directory, exist_ok=True)
    certificate = os.path.join(directory, "cert.pem")
    key = os.path.join(directory, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", certificate,
                    "-days", "2", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
                   check=True, capture_output=True)
    plain = Server(("127.0.0.1", 0), Handler)
    secure = TlsServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    secure.context = context
    for server in (plain, secure):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ports %d %d" % (plain.server_address[1], secure.server_address[1]), flush=True)
    sys.stdin.read()
    stopping.set()


if __name__ == "__main__":
    main()
