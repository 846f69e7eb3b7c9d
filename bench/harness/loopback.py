"""The loopback service both programs load: a ~1 KB page that reports its
first frame, its `load` and its second animation frame after `load` back to
the server; /flood is an empty remote page for the flood figures. The
arrival time of each request is the measurement; nothing runs inside the
measured program."""
import http.server
import threading
import time

PAGE = b"""<!doctype html>
<html lang="es"><head><meta charset="utf-8"><title>Servicio</title>
<style>body{margin:0;display:flex;align-items:center;justify-content:center;min-height:100vh;
background:linear-gradient(135deg,#7c3aed,#1e1b4b);color:#fff;font-family:system-ui,sans-serif}</style>
<script>
// The page's first frame: the second animation frame from the start of the
// document runs once the first one has been drawn.
requestAnimationFrame(() => requestAnimationFrame(() => fetch('/mark/first', {method: 'POST', cache: 'no-store'})))
addEventListener('load', () => {
  fetch('/mark/load', {method: 'POST', cache: 'no-store'})
  requestAnimationFrame(() => requestAnimationFrame(() => fetch('/mark/frames', {method: 'POST', cache: 'no-store'})))
})
</script>
</head><body><div><h1>Servicio</h1><p>P&aacute;gina de referencia de un kilobyte servida por el servicio
de bucle local. Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor
incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation
ullamco laboris nisi ut aliquip ex ea commodo consequat. Duis aute irure dolor in reprehenderit
in voluptate velit esse cillum dolore eu fugiat nulla pariatur.</p></div></body></html>
"""

FLOOD_PAGE = b"""<!doctype html><html><head><meta charset="utf-8"><title>flood</title></head><body></body></html>"""


class Loopback:
    """Records (name, monotonic ns) per request; `on_mark` runs in the
    server thread the moment a mark arrives (memory is read right then)."""

    def __init__(self, port, host="127.0.0.1"):
        self.marks = {}
        self.on_mark = None
        self.cond = threading.Condition()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def handle(self):
                try:
                    super().handle()
                except (ConnectionError, TimeoutError):
                    pass  # a program stopped while a request was open

            def _answer(self, body, ctype):
                self.send_response(200)
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                now = time.monotonic_ns()
                if self.path == "/":
                    owner._mark("requested", now)
                    self._answer(PAGE, "text/html; charset=utf-8")
                elif self.path == "/flood":
                    self._answer(FLOOD_PAGE, "text/html; charset=utf-8")
                else:
                    self._answer(b"", "text/plain")

            def do_POST(self):
                now = time.monotonic_ns()
                length = int(self.headers.get("Content-Length") or 0)
                if length:
                    self.rfile.read(length)
                if self.path.startswith("/mark/"):
                    owner._mark(self.path[6:], now)
                self._answer(b"", "text/plain")

        http.server.ThreadingHTTPServer.allow_reuse_address = True
        self.server = http.server.ThreadingHTTPServer((host, port), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def _mark(self, name, now):
        if self.on_mark:
            self.on_mark(name, now)
        with self.cond:
            self.marks.setdefault(name, now)
            self.cond.notify_all()

    def reset(self):
        with self.cond:
            self.marks = {}

    def wait_for(self, name, deadline):
        with self.cond:
            while name not in self.marks:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)
            return self.marks[name]

    def close(self):
        self.server.shutdown()
        self.server.server_close()
