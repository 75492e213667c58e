// SPDX-License-Identifier: MIT
// The service's pages in Debian's Chromium, used as a person would: at 320, 390, 800 and
// 1280 px no page runs wider than the screen and axe-core finds nothing against WCAG 2.1 A
// and AA; the 12 km sample prints on two A4 sheets at most, the summary, the profile and the
// map on the first; pointing at the profile moves the map's mark; a climb's row shows it on
// both; the map zooms from the keyboard; and with a tile server the map is drawn on its tiles.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import puppeteer from 'puppeteer-core';
import { sample, sampleWithWaypoints, startService, startTileServer, upload } from './service.mjs';

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const WIDTHS = [320, 390, 800, 1280];

let browser, profile, service, pages;

before(async () => {
  profile = mkdtempSync(join(tmpdir(), 'torvel-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args,
  });
  service = await startService();
  const uploads = {};
  for (const name of ['vuelta.gpx', 'tres-collados.gpx', 'paseo-sin-altitud.plt', 'dos-etapas.gpx'])
    uploads[name] = await upload(service, name, sample(name));
  uploads.waypoints = await upload(service, 'con-puntos.gpx', sampleWithWaypoints());
  const broken = await upload(service, 'roto.gpx', Buffer.from('<gpx><trk><trkseg><trkpt lat="4'));
  pages = {
    home: { url: service.base },
    answer: { url: uploads['vuelta.gpx'].answer, cookie: uploads['vuelta.gpx'].cookie },
    error: { url: broken.answer, cookie: broken.cookie },
    notFound: { url: service.base + 'analizado_ifr.asp?id=00000000000000000000000000000000' },
    result: { url: uploads['vuelta.gpx'].result },
    threePasses: { url: uploads['tres-collados.gpx'].result },
    noElevation: { url: uploads['paseo-sin-altitud.plt'].result },
    twoStages: { url: uploads['dos-etapas.gpx'].result },
    waypoints: { url: uploads.waypoints.result },
  };
});

after(async () => {
  await browser?.close();
  await service?.stop();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

async function open(which, width) {
  const page = await browser.newPage();
  await page.setViewport({ width, height: 900 });
  const { url, cookie } = pages[which];
  if (cookie) {
    const [name, value] = cookie.split('=');
    await page.setCookie({ name, value, url });
  }
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

async function axeViolations(page) {
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const result = await window.axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
    });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' | ')}`);
  });
}

describe('every page at every width', () => {
  for (const width of WIDTHS) {
    test(`${width} px: no page wider than the screen, no WCAG 2.1 AA violation`, async () => {
      for (const which of Object.keys(pages)) {
        const page = await open(which, width);
        const overflow = await page.evaluate(() =>
          document.documentElement.scrollWidth - document.documentElement.clientWidth);
        assert.ok(overflow <= 0, `${which} at ${width} px is ${overflow} px too wide`);
        assert.deepEqual(await axeViolations(page), [], `${which} at ${width} px`);
        await page.close();
      }
    });
  }
});

// The drawing of a layout that is shown at this width.
async function shown(page, kind) {
  return page.evaluate((k) => [...document.querySelectorAll(`svg.${k}-dibujo`)]
    .find((svg) => svg.getBoundingClientRect().width > 0).id, kind);
}

describe('the result page', () => {
  test('prints the 12 km sample on two A4 sheets, the drawings on the first', async () => {
    const page = await open('result', 800);
    const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
    await page.close();
    const folder = mkdtempSync(join(tmpdir(), 'torvel-print-'));
    try {
      writeFileSync(join(folder, 'p.pdf'), pdf);
      const text = (first, last) => execFileSync('pdftotext',
        ['-f', String(first), '-l', String(last), '-layout', join(folder, 'p.pdf'), '-'])
        .toString();
      const sheets = Number(execFileSync('pdfinfo', [join(folder, 'p.pdf')]).toString()
        .match(/Pages:\s+(\d+)/)[1]);
      assert.ok(sheets <= 2, `${sheets} sheets`);
      const first = text(1, 1);
      for (const part of ['Vuelta al Ibón de Torvel', 'Índice Torvel', 'Perfil', 'Mapa',
        'Página 1 de 2'])
        assert.ok(first.includes(part), `sheet 1 lacks ${part}`);
      assert.ok(!first.includes('Parciales por kilómetro'), 'the tables begin the second sheet');
      const second = text(2, 2);
      for (const part of ['Vuelta al Ibón de Torvel', 'Subidas', 'Parciales por kilómetro',
        'Datos de la ruta', 'Pendientes', 'Página 2 de 2'])
        assert.ok(second.includes(part), `sheet 2 lacks ${part}`);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test('pointing at the profile moves the mark on the map and reads the point out', async () => {
    for (const width of [390, 800, 1280]) {
      const page = await open('result', width);
      const profileId = await shown(page, 'perfil');
      const mapId = await shown(page, 'mapa');
      const box = await (await page.$('#' + profileId)).boundingBox();
      const marks = [];
      for (const fraction of [0.3, 0.7]) {
        await page.mouse.move(box.x + box.width * fraction, box.y + box.height / 2);
        marks.push(await page.$eval(`#${mapId} .marca-lectura`, (c) =>
          [c.getAttribute('visibility'), Number(c.getAttribute('cx')), Number(c.getAttribute('cy'))]));
      }
      assert.equal(marks[0][0], 'visible', `${width} px`);
      assert.ok(Math.hypot(marks[1][1] - marks[0][1], marks[1][2] - marks[0][2]) > 20,
        `${width} px: the mark moved from ${marks[0]} to ${marks[1]}`);
      const reading = await page.$eval('.lectura', (p) => p.textContent);
      assert.match(reading, /^km \d+\.\d\d · \d+ m de altitud · pendiente -?\d+\.\d %$/);
      await page.close();
    }
  });

  test('a climb\'s row shows it on the profile and the map; the map zooms from the keyboard',
    async () => {
      const page = await open('threePasses', 700);
      await page.focus('.subidas tbody tr');
      const shownClimb = await page.evaluate(() => [
        document.querySelector('#perfil-medio .capa-lectura rect').getAttribute('visibility'),
        document.querySelector('#mapa-medio .capa-lectura polyline').getAttribute('visibility'),
      ]);
      assert.deepEqual(shownClimb, ['visible', 'visible']);
      const width = () => page.$eval('#mapa-medio', (svg) => svg.viewBox.baseVal.width);
      const whole = await width();
      await page.focus('.mapa-vista');
      await page.keyboard.press('+');
      assert.ok(await width() < whole * 0.8, 'zoomed in');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('0');
      assert.equal(await width(), whole, 'the whole route again');
      await page.close();
    });

  test('lists the places along the way with their letters', async () => {
    const page = await open('waypoints', 800);
    const rows = await page.$$eval('.puntos tbody th', (cells) => cells.map((c) => c.textContent));
    assert.deepEqual(rows, ['A Fuente del Pino', 'B Collado & mirador']);
    await page.close();
  });
});

describe('with a tile server', () => {
  let tiles, tiled, result;
  before(async () => {
    tiles = await startTileServer();
    tiled = await startService(['--tiles', tiles.template, '--tiles-attribution',
      'Teselas de prueba']);
    result = await upload(tiled, 'vuelta.gpx', sample('vuelta.gpx'));
  });
  after(async () => {
    await tiled?.stop();
    await tiles?.stop();
  });

  test('draws the route on the tiles with Leaflet, and the profile moves its mark', async () => {
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 900 });
    await page.goto(result.result, { waitUntil: 'load' });
    await page.waitForFunction(() => document.querySelectorAll('.leaflet-tile-loaded').length > 0,
      { timeout: 10000 });
    const sources = await page.$$eval('.leaflet-tile-loaded', (imgs) => imgs.map((i) => i.src));
    const base = tiles.template.split('{z}')[0];
    assert.ok(sources.every((src) => src.startsWith(base)), sources.join(' '));
    assert.ok(tiles.served.length > 0);
    assert.ok((await page.$eval('.leaflet-control-attribution', (a) => a.textContent))
      .includes('Teselas de prueba'));
    assert.equal(await page.$eval('.mapa-vista', (v) => v.hidden), true, 'the drawing gives way');
    const box = await (await page.$('#perfil-ancho')).boundingBox();
    const where = [];
    for (const fraction of [0.3, 0.7]) {
      await page.mouse.move(box.x + box.width * fraction, box.y + box.height / 2);
      where.push(await page.$eval('path.marca-lectura', (p) => p.getAttribute('d')));
    }
    assert.notEqual(where[0], where[1]);
    assert.deepEqual(await axeViolations(page), []);
    await page.close();
  });
});
