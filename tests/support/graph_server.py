#!/usr/bin/env python3
"""A stand-in for the social network's API on 127.0.0.1, over HTTPS, for the sharing tests.

Usage: graph_server.py CERT KEY

Prints the port on its first line of output. It answers:
  GET  /oauth/access_token     {"access_token": <exchange token>, "token_type": "bearer",
                               "expires_in": 5184000}
  POST /me/feed, /me/photos    {"id": "1_2"} when the Authorization header is "Bearer <valid
                               token>", else 400 with an OAuth error
  GET  /__config?valid=V&exchange=E   sets the valid token and the one the exchange hands out
  GET  /__requests             every other request so far as a JSON list of objects: method,
                               path (with query), authorization, content_type, body (latin-1)
"""
import http.server
import json
import ssl
import sys
import threading
import urllib.parse

state = {"valid": "long-lived-token", "exchange": "long-lived-token"}
requests = []
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, status, document):
        body = json.dumps(document).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def record(self, body):
        with lock:
            requests.append({
                "method": self.command,
                "path": self.path,
                "authorization": self.headers.get("Authorization", ""),
                "content_type": self.headers.get("Content-Type", ""),
                "body": body.decode("latin-1"),
            })

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/__requests":
            with lock:
                self.answer(200, requests)
            return
        if url.path == "/__config":
            with lock:
                for key in ("valid", "exchange"):
                    if key in query:
                        state[key] = query[key][0]
            self.answer(200, state)
            return
        self.record(b"")
        if url.path == "/oauth/access_token" and "fb_exchange_token" in query:
            with lock:
                token = state["exchange"]
            self.answer(200, {"access_token": token, "token_type": "bearer", "expires_in": 5184000})
            return
        self.answer(404, {"error": {"message": "Unknown path", "type": "GraphMethodException", "code": 100}})

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        self.record(body)
        path = urllib.parse.urlsplit(self.path).path
        if path not in ("/me/feed", "/me/photos"):
            self.answer(404, {"error": {"message": "Unknown path", "type": "GraphMethodException", "code": 100}})
            return
        with lock:
            valid = state["valid"]
        if self.headers.get("Authorization", "") != "Bearer " + valid:
            self.answer(400, {"error": {"message": "Invalid OAuth access token.", "type": "OAuthException",
                                        "code": 190}})
            return
        self.answer(200, {"id": "1_2"})


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
