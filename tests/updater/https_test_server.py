#!/usr/bin/env python3
"""HTTPS server for the update tests, on 127.0.0.1 with the test's own certificate.

Usage: https_test_server.py ROOT CERT KEY [PORT]. Prints the port (PORT, or one the system picks), then serves until standard input closes.
  /status/<code>          answers with that status and no body
  /redirect/<n>/<path>    redirects n times, then to /<path>
  anything else           the file under ROOT (404 when missing)
Each request's path and Accept and User-Agent headers are appended to ROOT/requests.log as JSON lines.
"""
import http.server
import json
import os
import ssl
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(self.server.root, "requests.log"), "a") as log:
            log.write(json.dumps({"path": self.path, "accept": self.headers.get("Accept"),
                                  "user_agent": self.headers.get("User-Agent")}) + "\n")
        parts = self.path.lstrip("/").split("/")
        if parts[0] == "status":
            self.send_response(int(parts[1]))
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif parts[0] == "redirect":
            left = int(parts[1])
            rest = "/".join(parts[2:])
            self.send_response(302)
            self.send_header("Location", f"/redirect/{left - 1}/{rest}" if left > 1 else f"/{rest}")
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            path = os.path.join(self.server.root, *[p for p in parts if p not in ("", "..")])
            if not os.path.isfile(path):
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            with open(path, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)


def main():
    root, cert, key = sys.argv[1:4]
    port = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.root = root
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
