#!/usr/bin/env python3
# http_server.py: the HTTP server the network tests talk to, on 127.0.0.1 only.
# Usage: http_server.py [port [pem]]  (port 0 or none: a free port; pem: serve HTTPS with the key
# and certificate in that file). Prints the bound port on the first line of standard output,
# then serves until killed. Paths:
#   /echo            "method=M ua=U auth=A body=B" for GET and POST
#   /form            a multipart POST; one line per part: "name=N file=F len=L data=D"
#                    (data cut to 64 bytes) and "FORM OK" when it parsed
#   /err             a reply with "ERR_0xbac1" between other text
#   /zero            the 5 bytes "ab\0cd"
#   /n/<k>           "reply <k>"; every hit is counted
#   /hits            "<k>=<count>" lines for the paths /n/<k> seen so far
#   /order           the <k> of those hits in arrival order, separated by spaces
#   /stall           accepts and sends nothing for 60 seconds
#   /slow            a 200-byte body sent over about 2 seconds
#   /bytes/<n>       n bytes, byte i being i % 251
#   /raw/<hex>       the bytes the hex digits spell
import base64
import email.parser
import email.policy
import http.server
import socketserver
import ssl
import sys
import threading
import time

hits = {}
order = []
hits_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def reply(self, body, status=200):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def describe_form(self, body):
        ctype = self.headers.get("Content-Type", "")
        raw = b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + body
        msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(raw)
        if not msg.is_multipart():
            return b"FORM BAD: not multipart (" + ctype.encode() + b")"
        lines = []
        for part in msg.iter_parts():
            name = part.get_param("name", header="content-disposition") or ""
            fname = part.get_filename() or ""
            data = part.get_payload(decode=True) or b""
            lines.append(b"name=%s file=%s len=%d data=%s" % (name.encode(), fname.encode(), len(data), data[:64]))
        lines.append(b"FORM OK")
        return b"\n".join(lines)

    def handle_any(self, method):
        body = self.read_body() if method == "POST" else b""
        path = self.path.split("?")[0]
        if path == "/echo":
            auth = self.headers.get("Authorization", "")
            if auth.startswith("Basic "):
                auth = base64.b64decode(auth[6:]).decode("latin-1")
            text = "method=%s ua=%s auth=%s body=" % (method, self.headers.get("User-Agent", ""), auth)
            self.reply(text.encode() + body)
        elif path == "/form":
            self.reply(self.describe_form(body))
        elif path == "/err":
            self.reply(b"status: ERR_0xbac1 (refused)")
        elif path == "/zero":
            self.reply(b"ab\0cd")
        elif path.startswith("/n/"):
            k = path[3:]
            with hits_lock:
                hits[k] = hits.get(k, 0) + 1
                order.append(k)
            self.reply(("reply " + k).encode())
        elif path == "/hits":
            with hits_lock:
                text = "".join("%s=%d\n" % (k, v) for k, v in sorted(hits.items()))
            self.reply(text.encode())
        elif path == "/order":
            with hits_lock:
                self.reply(" ".join(order).encode())
        elif path.startswith("/bytes/"):
            # Sent in pieces as they are made: a large reply starts at once and keeps coming.
            n = int(path[7:])
            piece = bytes(range(251)) * 4096
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            while n > 0:
                self.wfile.write(piece[:n])
                n -= len(piece)
        elif path.startswith("/raw/"):
            self.reply(bytes.fromhex(path[5:]))
        elif path == "/stall":
            time.sleep(60)
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "200")
            self.end_headers()
            for _ in range(10):
                self.wfile.write(b"x" * 20)
                self.wfile.flush()
                time.sleep(0.2)
        else:
            self.reply(b"not found", 404)

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    request_queue_size = 128

    def handle_error(self, request, client_address):
        pass  # clients that abort a transfer (the stall and delete tests) are expected


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    server = Server(("127.0.0.1", port), Handler)
    if len(sys.argv) > 2:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
