#!/usr/bin/python3
"""A second scriptable WebSocket gateway, on Python's `websockets` library.

    /usr/bin/python3 gateway.py PORT [--ping-interval S] [--ping-timeout S]

Speaks the same line protocol as gateway.js (events as JSON lines on stdout,
commands as JSON lines on stdin), so the link tests run against either.
Unlike the node gateway it keeps the library's own keepalive: a ping with a
random payload every --ping-interval seconds (library default 20), and the
connection is closed when no matching pong arrives within --ping-timeout.
Raw handshake modes are not offered here.
"""
import asyncio
import hashlib
import json
import sys
import threading

import websockets
from websockets.frames import Opcode
from websockets.legacy.server import WebSocketServerProtocol


def report(obj):
    sys.stdout.write(json.dumps(obj, separators=(",", ":")) + "\n")
    sys.stdout.flush()


auto_reply = {"ss_reg_server": "registered"}
counter = None
clients = set()


class Protocol(WebSocketServerProtocol):
    async def read_frame(self, max_size):
        frame = await super().read_frame(max_size)
        if frame.opcode == Opcode.PONG:
            report({"ev": "pong", "len": len(frame.data), "data": frame.data.hex()})
        elif frame.opcode == Opcode.PING:
            report({"ev": "ping", "len": len(frame.data)})
        return frame


async def process_request(path, headers):
    report({"ev": "handshake", "url": path,
            "headers": {k.lower(): v for k, v in headers.raw_items()}, "mode": "normal"})
    return None


async def handler(ws, path=None):
    global counter
    clients.add(ws)
    report({"ev": "open"})
    try:
        async for data in ws:
            binary = isinstance(data, bytes)
            raw = data if binary else data.encode("utf-8")
            text = raw.decode("utf-8", "replace")
            msg = None
            try:
                msg = json.loads(text)
            except ValueError:
                pass
            if isinstance(msg, dict) and counter and msg.get("cmd") == counter["cmd"]:
                counter["seen"] += 1
                if counter["seen"] == 1:
                    counter["start"] = asyncio.get_running_loop().time()
                if counter["seen"] == counter["n"]:
                    ms = (asyncio.get_running_loop().time() - counter["start"]) * 1000
                    report({"ev": "count_done", "cmd": counter["cmd"], "n": counter["n"], "ms": ms})
                    counter = None
                continue
            if isinstance(msg, dict) and msg.get("type") in (1, 3) and msg.get("cmd") in auto_reply:
                await ws.send(json.dumps({"type": 2, "msgId": msg.get("msgId"), "state": 200,
                                          "data": auto_reply[msg["cmd"]]}))
            ev = {"ev": "message", "binary": binary, "len": len(raw)}
            if msg is not None:
                ev["json"] = msg
            else:
                ev["sha1"] = hashlib.sha1(raw).hexdigest()
                if len(raw) <= 4096:
                    ev["text"] = text
            report(ev)
    except websockets.ConnectionClosed:
        pass
    finally:
        clients.discard(ws)
        await ws.wait_closed()
        report({"ev": "close", "code": ws.close_code})


async def command(c):
    global counter
    op = c.get("op")
    if op == "send":
        text = c.get("text")
        if "json" in c:
            text = json.dumps(c["json"], separators=(",", ":"))
        if "len" in c:
            base = json.dumps(dict(c.get("fill", {}), pad=""), separators=(",", ":"))
            text = base.replace('"pad":""', '"pad":"' + "p" * (c["len"] - len(base)) + '"')
        for ws in list(clients):
            await ws.send(text)
    elif op == "raw":
        for ws in list(clients):
            ws.transport.write(bytes.fromhex(c["hex"]))
    elif op == "ping":
        for ws in list(clients):
            await ws.ping(c.get("data", "").encode())
    elif op == "pong":
        for ws in list(clients):
            await ws.pong(c.get("data", "").encode())
    elif op == "close":
        for ws in list(clients):
            asyncio.ensure_future(ws.close(c.get("code", 1000)))
    elif op == "terminate":
        for ws in list(clients):
            ws.transport.abort()
    elif op == "handshake":
        if c.get("mode") != "normal":
            raise ValueError("handshake modes are not offered by this gateway")
    elif op == "autoreply":
        auto_reply[c["cmd"]] = c.get("data")
    elif op == "noreply":
        auto_reply.pop(c["cmd"], None)
    elif op == "count":
        counter = {"cmd": c["cmd"], "n": c["n"], "seen": 0, "start": 0}
    elif op == "ack":
        report({"ev": "ack", "id": c.get("id")})
    elif op == "quit":
        sys.exit(0)
    else:
        raise ValueError("unknown op %r" % op)


async def main():
    args = sys.argv[1:]
    if not args or not args[0].isdigit():
        sys.stderr.write(__doc__)
        sys.exit(2)
    port = int(args[0])
    options = {"--ping-interval": 20.0, "--ping-timeout": 20.0}
    for i in range(1, len(args) - 1, 2):
        options[args[i]] = float(args[i + 1])
    loop = asyncio.get_running_loop()
    lines = asyncio.Queue()

    def read_stdin():
        for line in sys.stdin:
            loop.call_soon_threadsafe(lines.put_nowait, line)
        loop.call_soon_threadsafe(lines.put_nowait, None)

    try:
        server = await websockets.serve(handler, "127.0.0.1", port, create_protocol=Protocol,
                                        process_request=process_request, max_size=64 * 1024 * 1024,
                                        ping_interval=options["--ping-interval"],
                                        ping_timeout=options["--ping-timeout"])
    except OSError as e:
        report({"ev": "listen_error", "message": str(e)})
        sys.exit(1)
    report({"ev": "listening", "port": port})
    threading.Thread(target=read_stdin, daemon=True).start()
    while True:
        line = await lines.get()
        if line is None:
            break
        if not line.strip():
            continue
        try:
            await command(json.loads(line))
        except SystemExit:
            raise
        except Exception as e:  # reported, like the node gateway does
            report({"ev": "bad_command", "line": line.rstrip("\n"), "message": str(e)})
    server.close()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except SystemExit as e:
        sys.stdout.flush()
        raise
