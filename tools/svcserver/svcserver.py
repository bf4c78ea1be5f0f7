#!/usr/bin/env python3
"""The connected services' server for tests and the run command: a small HTTP server on
127.0.0.1 that answers the traffic (and one-key) requests the way a scenario says.

Replies come from a folder the card kit writes (ROOT/HOST/PATH?QUERY; a file named by a leading
part of the query's fields answers every request whose query begins so, ROOT/HOST/PATH every
other). The scenario is switched by a control request, GET /__svc/scenario?name=NAME[&...]:

  kit                   the folder's replies (404 for a request it has none for)
  error&code=NNNN       a four-byte error code
  flipped-byte          the reply with one byte behind its head changed, its CRC kept
  wrong-crc             the reply with its CRC field changed
  lying-payload-length  a payload length past the reply (CRC made again)
  lying-record-count    more records than the payload holds (CRC made again)
  lying-event-count     more events than the payload holds (CRC made again)
  no-inflate            a payload that is no zlib stream (CRC made again)
  short&bytes=N         the first N bytes of the reply
  oversize              102,401 bytes
  http500               status 500
  closed-mid-body       the connection closed halfway through the body
  slow-header&ms=N      the status line after N ms
  slow-body&ms=N        half the body, N ms, the rest
  no-answer             the request is read and never answered
  drop                  the connection is closed at once

The one-key service's guide request, GET /vks/get_guide_instruction.wsv?kuid=VKS..&otp=..&timestamp=..,
is answered by the server itself: its token is checked with the shared fixed text and fill byte
(ROOT/vks.key, two lines, or GET /__svc/vks-key?text=T&fill=N; never logged), a bad one gets
the error code 0403; a good one gets the guide of ROOT/vks.guide (lines KIND,OPTION,X,Y,NAME) or
the one set by GET /__svc/vks-guide?rec=KIND,OPTION,X,Y,NAME
(one rec a record, map coordinates turned into location codes here; none: an empty guide), or
the scenario's fault (the ones above, and vks-count-past: a head that counts one record more).

Every request is logged into --log as it arrives, "HOST GET TARGET [SCENARIO]" (a one-time
password shows as ***), and what the server made of it on an indented line once it is done;
GET /__svc/log gives the log. The server binds a free port unless --port names one, writes it
to --port-file, and ends on SIGTERM, when --parent's process is gone, or after --lifetime s.
"""

import argparse
import os
import signal
import socket
import struct
import sys
import threading
import time
import urllib.parse
import zlib

import vkskit
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HEAD_BYTES = 40
REPLY_CAPACITY = 102400


class State:
    def __init__(self, root, log_path):
        self.root = os.path.abspath(root)
        self.log_path = log_path
        self.lock = threading.Lock()
        self.scenario = {"name": "kit"}
        self.lines = []
        self.stop = threading.Event()
        self.vks_text = ""
        self.vks_fill = 0
        self.vks_records = []
        key = os.path.join(self.root, "vks.key")
        if os.path.isfile(key):
            with open(key, encoding="utf-8") as f:
                lines = f.read().split("\n")
            self.vks_text = lines[0] if lines else ""
            self.vks_fill = int(lines[1]) if len(lines) > 1 and lines[1].strip() else 0
        guide = os.path.join(self.root, "vks.guide")
        if os.path.isfile(guide):
            with open(guide, encoding="utf-8") as f:
                for line in f:
                    if line.strip() and not line.startswith("#"):
                        kind, option, x, y, name = line.rstrip("\n").split(",", 4)
                        self.vks_records.append(
                            (int(kind), int(option), vkskit.coord_to_qcode(int(x), int(y)), name))


STATE = None


def shown(target):
    """The request target as the log shows it: the value of a one-time password hidden."""
    path, sep, query = target.partition("?")
    if not sep:
        return target
    fields = []
    for field in query.split("&"):
        name, eq, _ = field.partition("=")
        fields.append(name + "=***" if eq and name == "otp" else field)
    return path + "?" + "&".join(fields)


def log(line):
    with STATE.lock:
        STATE.lines.append(line)
        if STATE.log_path:
            with open(STATE.log_path, "a", encoding="utf-8") as out:
                out.write(line + "\n")


def safe_part(part):
    return ".." not in part and "\\" not in part and "\0" not in part


def stored_reply(host, target):
    """The folder's reply for host and target, or None."""
    path, _, query = target.partition("?")
    if not host or "/" in host or not safe_part(host) or not safe_part(path):
        return None
    if not path.startswith("/") or "/" in query or not safe_part(query):
        return None
    base = os.path.join(STATE.root, host) + path
    tries = []
    fields = query.split("&") if query else []
    for n in range(len(fields), 0, -1):
        tries.append(base + "?" + "&".join(fields[:n]))
    tries.append(base)
    for name in tries:
        full = os.path.abspath(name)
        if not full.startswith(STATE.root + os.sep):
            continue
        if os.path.isfile(full):
            with open(full, "rb") as f:
                return f.read()
    return None


def resealed(reply):
    reply = bytearray(reply)
    struct.pack_into("<I", reply, 0, zlib.crc32(bytes(reply[4:])) & 0xFFFFFFFF)
    return bytes(reply)


def faulty(name, reply):
    """The reply as the fault changes it (a snapshot reply of at least its head)."""
    b = bytearray(reply)
    if name == "flipped-byte":
        b[HEAD_BYTES + (len(b) - HEAD_BYTES) // 2] ^= 0x5A
        return bytes(b)
    if name == "wrong-crc":
        b[0] ^= 0xFF
        return bytes(b)
    if name == "lying-payload-length":
        struct.pack_into("<I", b, 24, len(b) - HEAD_BYTES + 1)
    elif name == "lying-record-count":
        struct.pack_into("<H", b, 10, 0xFFFF)
    elif name == "lying-event-count":
        struct.pack_into("<H", b, 14, 0xFFFF)
    elif name == "no-inflate":
        for i in range(HEAD_BYTES, len(b)):
            b[i] = (i * 131 + 7) & 0xFF
        struct.pack_into("<I", b, 24, len(b) - HEAD_BYTES)
    return resealed(b)


VKS_PATH = "/vks/get_guide_instruction.wsv"


def vks_reply(target, scenario):
    """The guide reply for a request, or None when its token is wrong; and a word for the log."""
    args = dict(urllib.parse.parse_qsl(target.partition("?")[2]))
    kuid, otp, stamp = args.get("kuid", ""), args.get("otp", ""), args.get("timestamp", "")
    with STATE.lock:
        text, fill, records = STATE.vks_text, STATE.vks_fill, list(STATE.vks_records)
    if not kuid.startswith("VKS") or len(stamp) != 12 or not stamp.isdigit():
        return None, "malformed"
    if vkskit.request_otp(kuid[3:], stamp, text, fill) != otp:
        return None, "otp bad"
    count = len(records) + 1 if scenario == "vks-count-past" else None
    return vkskit.guide_reply(records, count), f"otp good, {len(records)} records"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "svcserver"

    def log_message(self, *args):  # our own log instead
        pass

    def answer(self, status, body, extra_log=""):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True
        return f"{status} {len(body)}{extra_log}"

    def control(self, target):
        path, _, query = target.partition("?")
        args = dict(urllib.parse.parse_qsl(query))
        if path == "/__svc/scenario" and "name" in args:
            with STATE.lock:
                STATE.scenario = args
            body = b"ok\n"
        elif path == "/__svc/vks-key":
            with STATE.lock:
                STATE.vks_text = args.get("text", "")
                STATE.vks_fill = int(args.get("fill", "0"))
            body = b"ok\n"
        elif path == "/__svc/vks-guide":
            records = []
            for field in urllib.parse.parse_qs(query, keep_blank_values=True).get("rec", []):
                kind, option, x, y, name = field.split(",", 4)
                records.append((int(kind), int(option), vkskit.coord_to_qcode(int(x), int(y)), name))
            with STATE.lock:
                STATE.vks_records = records
            body = b"ok\n"
        elif path == "/__svc/log":
            with STATE.lock:
                body = ("\n".join(STATE.lines) + ("\n" if STATE.lines else "")).encode()
        else:
            body = b"unknown control request\n"
            self.answer(404, body)
            return
        self.answer(200, body)

    def do_GET(self):
        target = self.path
        if target.startswith("/__svc/"):
            self.control(target)
            return
        host = (self.headers.get("Host") or "").split(":")[0]
        with STATE.lock:
            scenario = dict(STATE.scenario)
        name = scenario.get("name", "kit")
        request = f"{host} GET {shown(target)}"
        log(f"{request} [{name}]")
        try:
            outcome = self.serve(host, target, name, scenario)
        except (BrokenPipeError, ConnectionResetError):
            outcome = "client gone"
        log(f"  {request} -> {outcome}")

    def serve(self, host, target, name, scenario):
        if name == "drop":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return "dropped"
        if name == "no-answer":
            # Held until the client gives up or the server ends.
            self.connection.settimeout(0.2)
            while not STATE.stop.is_set():
                try:
                    if self.connection.recv(1) == b"":
                        break
                except socket.timeout:
                    continue
                except OSError:
                    break
            self.close_connection = True
            return "not answered"
        if name == "http500":
            return self.answer(500, b"internal error\n")
        if name == "error":
            code = scenario.get("code", "0003").encode()[:4].rjust(4, b"0")
            return self.answer(200, code)
        if name == "oversize":
            return self.answer(200, bytes(REPLY_CAPACITY + 1))
        verdict = ""
        if target.startswith(VKS_PATH + "?") or target == VKS_PATH:
            reply, verdict = vks_reply(target, name)
            if reply is None:
                return self.answer(200, b"0403", " " + verdict)
            verdict = " " + verdict
            if name == "vks-count-past":
                return self.answer(200, reply, verdict)
            if name in ("wrong-crc", "flipped-byte"):
                return self.answer(200, faulty(name, reply), verdict)
        else:
            reply = stored_reply(host, target)
        if reply is None:
            return self.answer(404, b"no reply\n")
        if name == "short":
            n = int(scenario.get("bytes", "5"))
            return self.answer(200, reply[:n])
        if name in ("flipped-byte", "wrong-crc", "lying-payload-length", "lying-record-count",
                    "lying-event-count", "no-inflate") and len(reply) > HEAD_BYTES:
            return self.answer(200, faulty(name, reply))
        if name == "slow-header":
            time.sleep(int(scenario.get("ms", "1000")) / 1000.0)
            return self.answer(200, reply)
        if name in ("slow-body", "closed-mid-body"):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(reply)))
            self.send_header("Connection", "close")
            self.end_headers()
            half = len(reply) // 2
            self.wfile.write(reply[:half])
            self.wfile.flush()
            self.close_connection = True
            if name == "closed-mid-body":
                self.connection.shutdown(socket.SHUT_RDWR)
                return f"200 {half} of {len(reply)}, closed"
            time.sleep(int(scenario.get("ms", "1000")) / 1000.0)
            self.wfile.write(reply[half:])
            return f"200 {len(reply)} slowly"
        return self.answer(200, reply, verdict)


def main():
    global STATE
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--root", required=True, help="the replies: ROOT/HOST/PATH?QUERY")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--port-file")
    p.add_argument("--log")
    p.add_argument("--parent", type=int, default=0, help="end when this process is gone")
    p.add_argument("--lifetime", type=float, default=0, help="end after this many seconds")
    args = p.parse_args()
    STATE = State(args.root, args.log)
    if args.log:
        open(args.log, "w").close()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    port = server.server_address[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(f"{port}\n")
        os.replace(tmp, args.port_file)
    print(f"svcserver: listening on 127.0.0.1:{port}, replies from {STATE.root}", flush=True)

    def end(*_):
        STATE.stop.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, end)
    signal.signal(signal.SIGINT, end)
    started = time.monotonic()

    def watch():
        while not STATE.stop.wait(0.5):
            if args.lifetime and time.monotonic() - started > args.lifetime:
                end()
            if args.parent:
                try:
                    os.kill(args.parent, 0)
                except OSError:
                    end()

    threading.Thread(target=watch, daemon=True).start()
    server.serve_forever(poll_interval=0.2)
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
