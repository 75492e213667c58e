// SPDX-License-Identifier: MIT
// The real local service for the browser tests: torvel-server on a free port of 127.0.0.1
// with a data folder of its own, the uploads sent as the program sends them, and a small
// tile server of the test's own for the background map.

import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

// Waits for a line of the process's output that matches, for at most `ms`.
function lineOf(child, pattern, ms) {
  return new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`no "${pattern}" in: ${seen}`)), ms);
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = seen.match(pattern);
      if (match) {
        clearTimeout(timer);
        resolve(match);
      }
    });
    child.on('exit', (code) => reject(new Error(`torvel-server ended (${code}): ${seen}`)));
  });
}

export async function startService(extraArgs = []) {
  const data = mkdtempSync(join(tmpdir(), 'torvel-browser-'));
  const child = spawn(process.env.TORVEL_SERVER,
    ['--listen', '127.0.0.1:0', '--data', data, ...extraArgs],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  const [, base] = await lineOf(child, /listening on (http:\/\/127\.0\.0\.1:\d+)/, 20000);
  return {
    base: base + '/',
    async stop() {
      child.kill('SIGTERM');
      await new Promise((resolve) => child.once('exit', resolve));
      rmSync(data, { recursive: true, force: true });
    },
  };
}

// Sends a track as the program does; the answer page's address and the session's cookie.
export async function upload(service, name, bytes) {
  const form = new FormData();
  form.append('fichero', new Blob([bytes]), name);
  const answer = await fetch(service.base + 'prebabel_e.asp',
    { method: 'POST', body: form, redirect: 'manual' });
  if (answer.status !== 302) throw new Error(`upload of ${name}: ${answer.status}`);
  const location = answer.headers.get('location');
  return {
    answer: service.base + location,
    result: service.base + 'analizado_ifr.asp?' + location.split('?')[1],
    cookie: answer.headers.get('set-cookie').split(';')[0],
  };
}

export function sample(name) {
  return readFileSync(join(process.env.TORVEL_SAMPLES, name));
}

// The 12 km sample with three waypoints: two by the way, one far off it.
export function sampleWithWaypoints() {
  const gpx = sample('vuelta.gpx').toString('utf8');
  const points = [...gpx.matchAll(/<trkpt lat="([0-9.]+)" lon="([0-9.]+)"/g)];
  const near = (i, name) => `<wpt lat="${points[i][1]}" lon="${points[i][2]}"><name>${name}</name></wpt>`;
  const waypoints = near(40, 'Fuente del Pino') + near(200, 'Collado &amp; mirador')
    + '<wpt lat="42.9" lon="0.9"><name>Lejos</name></wpt>';
  return Buffer.from(gpx.replace('<trk>', waypoints + '<trk>'), 'utf8');
}

// A PNG of one colour, size × size, made here.
function png(size) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'ascii');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([Buffer.from(type, 'ascii'), body])), 0);
    return Buffer.concat([head, body, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bits
  header[9] = 2; // RGB
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(size * 3, 0xd8)]);
  const pixels = deflateSync(Buffer.concat(Array.from({ length: size }, () => row)));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', pixels), chunk('IEND', Buffer.alloc(0))]);
}

// Answers /Z/X/Y.png with a grey tile and counts what it served.
export async function startTileServer() {
  const tile = png(256);
  const served = [];
  const server = createServer((req, res) => {
    if (/^\/\d+\/\d+\/\d+\.png$/.test(req.url)) {
      served.push(req.url);
      res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': tile.length });
      res.end(tile);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    template: `http://127.0.0.1:${server.address().port}/{z}/{x}/{y}.png`,
    served,
    stop: () => new Promise((resolve) => server.close(resolve)),
  };
}
