// A scriptable WebSocket gateway for the service link tests and benchmarks.
//
//   node gateway.js PORT
//
// Listens on 127.0.0.1:PORT. Reports what happens as one JSON object per line
// on stdout ({"ev": ...}); takes commands as one JSON object per line on stdin
// ({"op": ...}). See the `commands` table below.
'use strict';

const crypto = require('crypto');
const http = require('http');
const { WebSocketServer } = require('ws');

const port = Number(process.argv[2]);
if (!Number.isInteger(port) || port <= 0 || port > 65535) {
  process.stderr.write('usage: node gateway.js PORT\n');
  process.exit(2);
}

const GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';
let handshakeMode = 'normal';      // normal | caps | badaccept
const autoReply = new Map([['ss_reg_server', 'registered']]);  // cmd -> data
let counter = null;                // {cmd, n, seen, start}

function report(obj) { process.stdout.write(JSON.stringify(obj) + '\n'); }

const server = http.createServer((req, res) => { res.writeHead(404); res.end(); });
const wss = new WebSocketServer({ noServer: true, maxPayload: 64 * 1024 * 1024 });
const raws = new Set();  // sockets of rejected handshakes, kept for `terminate`

server.on('upgrade', (req, socket, head) => {
  report({ ev: 'handshake', url: req.url, headers: req.headers, mode: handshakeMode });
  if (handshakeMode === 'normal') {
    wss.handleUpgrade(req, socket, head, (ws) => wss.emit('connection', ws, req));
    return;
  }
  const key = req.headers['sec-websocket-key'] || '';
  let accept = crypto.createHash('sha1').update(key + GUID).digest('base64');
  let upgrade = 'websocket';
  if (handshakeMode === 'caps') upgrade = 'WebSocket';
  if (handshakeMode === 'badaccept') accept = crypto.createHash('sha1').update('x' + key + GUID).digest('base64');
  socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: ' + upgrade +
               '\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ' + accept + '\r\n\r\n');
  raws.add(socket);
  socket.on('close', () => { raws.delete(socket); report({ ev: 'close', code: 0, raw: true }); });
  socket.on('error', () => {});
});

wss.on('connection', (ws) => {
  report({ ev: 'open' });
  ws.on('message', (data, isBinary) => {
    const text = data.toString('utf8');
    let msg = null;
    try { msg = JSON.parse(text); } catch (e) { /* not JSON: reported as text */ }
    if (msg && counter && msg.cmd === counter.cmd) {
      if (counter.seen === 0) counter.start = process.hrtime.bigint();
      counter.seen += 1;
      if (counter.seen === counter.n) {
        const ns = process.hrtime.bigint() - counter.start;
        report({ ev: 'count_done', cmd: counter.cmd, n: counter.n, ms: Number(ns) / 1e6 });
        counter = null;
      }
      return;
    }
    if (msg && (msg.type === 1 || msg.type === 3) && autoReply.has(msg.cmd)) {
      const reply = { type: 2, msgId: msg.msgId, state: 200, data: autoReply.get(msg.cmd) };
      ws.send(JSON.stringify(reply));
    }
    const ev = { ev: 'message', binary: isBinary, len: data.length };
    if (msg) ev.json = msg; else ev.sha1 = crypto.createHash('sha1').update(data).digest('hex');
    if (data.length <= 4096 && !msg) ev.text = text;
    report(ev);
  });
  ws.on('pong', (data) => report({ ev: 'pong', len: data.length }));
  ws.on('ping', (data) => report({ ev: 'ping', len: data.length }));
  ws.on('close', (code) => report({ ev: 'close', code }));
  ws.on('error', (err) => report({ ev: 'error', message: String(err.message) }));
});

function eachClient(fn) { for (const ws of wss.clients) fn(ws); }

const commands = {
  // Sends a text frame: {text} as given, or {json} serialised, or {fill, len}
  // (a JSON object padded to exactly len bytes with a "pad" member).
  send(c) {
    let text = c.text;
    if (c.json !== undefined) text = JSON.stringify(c.json);
    if (c.len !== undefined) {
      const base = JSON.stringify(Object.assign({}, c.fill, { pad: '' }));
      text = base.replace('"pad":""', '"pad":"' + 'p'.repeat(c.len - base.length) + '"');
    }
    eachClient((ws) => ws.send(text));
  },
  // Writes raw bytes (hex) on each client's socket, bypassing framing.
  raw(c) { eachClient((ws) => ws._socket.write(Buffer.from(c.hex, 'hex'))); },
  ping(c) { eachClient((ws) => ws.ping(Buffer.from(c.data || ''))); },
  pong(c) { eachClient((ws) => ws.pong(Buffer.from(c.data || ''))); },
  close(c) { eachClient((ws) => ws.close(c.code || 1000)); },
  terminate() { eachClient((ws) => ws.terminate()); for (const s of raws) s.destroy(); },
  handshake(c) { handshakeMode = c.mode; },
  autoreply(c) { autoReply.set(c.cmd, c.data === undefined ? null : c.data); },
  noreply(c) { autoReply.delete(c.cmd); },
  // Counts messages of one command silently and reports once n have arrived.
  count(c) { counter = { cmd: c.cmd, n: c.n, seen: 0, start: 0n }; },
  ack(c) { report({ ev: 'ack', id: c.id }); },
  quit() { process.exit(0); },
};

let pending = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => {
  pending += chunk;
  let nl;
  while ((nl = pending.indexOf('\n')) >= 0) {
    const line = pending.slice(0, nl);
    pending = pending.slice(nl + 1);
    if (!line.trim()) continue;
    try {
      const c = JSON.parse(line);
      commands[c.op](c);
    } catch (e) {
      report({ ev: 'bad_command', line, message: String(e.message) });
    }
  }
});
process.stdin.on('end', () => process.exit(0));

server.on('error', (err) => { report({ ev: 'listen_error', message: String(err.message) }); process.exit(1); });
server.listen(port, '127.0.0.1', () => report({ ev: 'listening', port }));
