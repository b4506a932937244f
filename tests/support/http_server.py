#!/usr/bin/env python3
"""A small HTTP server for the tests: serves the files of ROOT on 127.0.0.1.

Usage: http_server.py ROOT [CERT KEY]; with CERT and KEY it speaks HTTPS.

Prints the port on its first line of output. Besides the files it answers:
  .../__cutoff*    announces 1000 bytes, sends 10 and closes the connection (any folder)
  /__stream?n=N    sends N bytes without announcing a length, then closes
  /__redirect?to=U answers 302 with Location U
  .../NAME         when NAME is missing but NAME.location exists: 302 with Location its text
  /__requests      the paths asked for so far, one per line (this one excluded)
  POST /__echo     answers 200 with the request's Content-Type line, an empty line and its body
"""
import http.server
import os
import ssl
import sys
import threading
import urllib.parse

ROOT = os.path.abspath(sys.argv[1])
requests = []
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def send_bytes(self, status, body, length=None):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/__requests":
            with lock:
                body = "".join(p + "\n" for p in requests).encode()
            self.send_bytes(200, body, len(body))
            return
        with lock:
            requests.append(self.path)
        if os.path.basename(url.path).startswith("__cutoff"):
            self.send_bytes(200, b"0123456789", 1000)
            self.wfile.flush()
            self.close_connection = True
            return
        if url.path == "/__stream":
            self.send_bytes(200, b"x" * int(query["n"][0]))
            return
        if url.path == "/__redirect":
            self.send_response(302)
            self.send_header("Location", query["to"][0])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        relative = urllib.parse.unquote(url.path).lstrip("/")
        path = os.path.realpath(os.path.join(ROOT, relative))
        if not path.startswith(ROOT + os.sep):
            self.send_bytes(404, b"not found", 9)
            return
        if not os.path.isfile(path) and os.path.isfile(path + ".location"):
            # A site that moved a file elsewhere, as real sites do with a redirect.
            with open(path + ".location", encoding="utf-8") as f:
                location = f.read().strip()
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if not os.path.isfile(path):
            self.send_bytes(404, b"not found", 9)
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_bytes(200, body, len(body))


    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        with lock:
            requests.append("POST " + self.path)
        if urllib.parse.urlsplit(self.path).path != "/__echo":
            self.send_bytes(404, b"not found", 9)
            return
        answer = ("Content-Type: " + self.headers.get("Content-Type", "") + "\n\n").encode() + body
        self.send_bytes(200, answer, len(answer))


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) > 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
