#!/usr/bin/python3
# The tests' web server on loopback: plain HTTP on 127.0.0.1 (and on ::1 where the machine
# has it) and, given a certificate and key, an HTTPS twin. Each listens on a port the system
# picks; the first line printed is "http=P https=Q v6=R" (0 for a server not started). The
# server ends when its standard input closes (the test is done or gone) or after --lifetime
# seconds.
#
# Routes: /text, /echo (method, X-Test header and body), /missing (404), /redirect (302),
# /empty, /size/N (N bytes of a-z), /bytes (every byte value), /image.png (a PNG of the test
# games), /cut (states 1000 bytes, sends 10, closes), /stall (no answer for 30 s), anything
# else 404.
import argparse
import http.server
import os
import socket
import ssl
import sys
import threading
import time

IMAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "games", "images", "quad.png")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, code, body, content_type="text/plain", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def route(self):
        path = self.path
        if path == "/text":
            self.answer(200, b"hello from the server", "text/html",
                        [("X-Twice", "first"), ("X-Twice", "second")])
        elif path == "/echo":
            text = "%s|%s|%s|" % (self.command, self.headers.get("X-Test", ""),
                                  self.headers.get("Content-Length", "none"))
            self.answer(200, text.encode() + self.body())
        elif path == "/missing":
            self.answer(404, b"nothing here")
        elif path == "/redirect":
            self.answer(302, b"moved", extra=[("Location", "/text")])
        elif path == "/empty":
            self.answer(200, b"")
        elif path.startswith("/size/"):
            n = int(path[6:])
            pattern = bytes(range(ord("a"), ord("z") + 1))
            self.answer(200, (pattern * (n // 26 + 1))[:n], "application/octet-stream")
        elif path == "/bytes":
            self.answer(200, bytes(range(1, 256)) + bytes(range(0, 256)), "application/octet-stream")
        elif path == "/image.png":
            with open(IMAGE, "rb") as f:
                self.answer(200, f.read(), "image/png")
        elif path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
        elif path == "/stall":
            # Takes the request and says nothing for a long while.
            time.sleep(30)
        else:
            self.answer(404, b"no such route")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = route


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


class Server6(Server):
    address_family = socket.AF_INET6


def start(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--lifetime", type=float, default=900)
    options = parser.parse_args()

    http_port = start(Server(("127.0.0.1", 0), Handler))
    https_port = 0
    if options.cert and options.key:
        secure = Server(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
        https_port = start(secure)
    v6_port = 0
    try:
        v6_port = start(Server6(("::1", 0), Handler))
    except OSError:
        pass
    print("http=%d https=%d v6=%d" % (http_port, https_port, v6_port), flush=True)

    done = threading.Event()

    def watch_input():
        sys.stdin.read()
        done.set()

    threading.Thread(target=watch_input, daemon=True).start()
    done.wait(options.lifetime)


if __name__ == "__main__":
    main()
