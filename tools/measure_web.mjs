#!/usr/bin/env node
// Measures the browser build in headless Chromium and prints its figures:
// - sizes of the wasm, the js and the single-file page, raw and gzipped (-9);
// - navigation to the first frame of the rings on the screen (the page's performance clock, from
//   navigation start; the frame counts as shown when the next one begins), five loads each: the
//   served page and the single file from file:// started by ?autostart, in a running browser and
//   in one started for each load; and the start key to the first frame of the served page; medians;
// - the same navigation to the first painted frame against a bare page of one canvas painted by a
//   script, loads of the two interleaved in one running browser: on a desktop window, and on a
//   phone's portrait viewport (390 x 844, 3 device pixels a pixel, touch) with the CPU slowed 4x;
//   min/median/max of each and the median of the paired ratios. The game's loads after the first
//   are a returning player's: its service worker serves them, and the browser keeps the wasm
//   compiled from an earlier load. Both pages count a frame painted
//   when the second animation frame after drawing it begins. The game's first frame is its picture
//   enlarged pixel by pixel; the same picture drawn sharp follows, and its time is given beside;
// - CPU of the page's renderer processes while a pause runs (3 s of the rings' 5-second pause)
//   and while a line is read (10 s with the cursor blinking), from the kernel's own accounting.
// Usage: node tools/measure_web.mjs [start]   (after scripts/build-web and npm ci in tests/web; `start`:
// only the sizes and the comparison with the bare page)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import zlib from 'node:zlib';

import {launch, serve, singleFile, site} from '../tests/web/support.mjs';

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

function sizes() {
  for (const file of [path.join(site, 'guess-game.wasm'), path.join(site, 'guess-game.js'), path.join(site, 'page.js'), singleFile]) {
    const data = fs.readFileSync(file);
    console.log(`size ${path.relative(process.cwd(), file)}: ${kb(data.length)} raw, ${kb(zlib.gzipSync(data, {level: 9}).length)} gzipped`);
  }
}

// Five loads of `url`, each in a new page of one running browser (a player's browser is running
// when they follow a link), or each in a browser of its own (`cold`).
async function firstFrames(label, url, {byKey = false, cold = false} = {}) {
  const figures = {drawn: [], painted: [], fromKey: []};
  let browser = cold ? null : await launch();
  try {
    for (let i = 0; i < 5; ++i) {
      if (cold) browser = await launch();
      const page = cold ? browser.page : await browser.context.newPage();
      await page.goto(url + (url.includes('?') ? '&' : '?') + `load=${i}`);
      if (byKey) {
        await page.locator('#notice', {hasText: 'Click or press a key to start'}).waitFor();
        await page.waitForTimeout(300);  // a player reads the line first
        await page.keyboard.press('Space');
      }
      await page.waitForFunction(() => window.guessGameTiming.firstPainted !== null, null, {timeout: 20000});
      const timing = await page.evaluate(() => window.guessGameTiming);
      figures.drawn.push(timing.firstShown);
      figures.painted.push(timing.firstPainted);
      if (byKey) figures.fromKey.push(timing.firstPainted - timing.startGesture);
      if (cold) await browser.close();
      else await page.close();
    }
  } finally {
    if (!cold) await browser.close();
  }
  const list = (values) => values.map((v) => v.toFixed(0)).join(' ');
  if (byKey) {
    console.log(`first frame, ${label}: painted ${median(figures.fromKey).toFixed(1)} ms after the start key ` +
                `(median of 5: ${list(figures.fromKey)})`);
  } else {
    console.log(`first frame, ${label}: drawn ${median(figures.drawn).toFixed(1)} ms, on the screen ` +
                `${median(figures.painted).toFixed(1)} ms after navigation (median of 5: ${list(figures.painted)})`);
  }
}

// The least a page can do to show a picture: one canvas the size of the window, filled by a script,
// timed as the game's page times its first frame.
const kBarePage = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Bare canvas</title><style>html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
canvas { position: absolute; display: block; }</style></head>
<body><canvas id="screen"></canvas><script>
  const canvas = document.getElementById('screen');
  const ratio = window.devicePixelRatio || 1;
  const width = document.documentElement.clientWidth, height = document.documentElement.clientHeight;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  canvas.style.width = width + 'px';
  canvas.style.height = height + 'px';
  const context = canvas.getContext('2d');
  context.fillStyle = '#0000aa';
  context.fillRect(0, 0, canvas.width, canvas.height);
  const timing = (window.guessGameTiming = {firstShown: performance.now(), firstPainted: null});
  requestAnimationFrame(() => requestAnimationFrame(() => { timing.firstPainted = performance.now(); }));
</script></body></html>
`;

const kPhone = {width: 390, height: 844, deviceScaleFactor: 3, mobile: true};
const kLoads = 21;
// How long after the navigation the tool first looks into a page: after the sharp picture is up.
const kLookAfter = 300;
const kLookAfterPhone = 1500;
const summary = (values) => {
  const sorted = values.slice().sort((a, b) => a - b);
  return `min ${sorted[0].toFixed(1)}, median ${median(sorted).toFixed(1)}, max ${sorted.at(-1).toFixed(1)} ms`;
};

// Navigation to the first painted frame of the game's page (?autostart) and of the bare page, in
// pairs, each pair in the other order from the one before; the browser stays running.
async function versusBare(label, gameUrl, bareUrl, {phone = false} = {}) {
  const browser = await launch();
  const game = [];
  const bare = [];
  const ratios = [];
  const sharp = [];
  const steps = [];
  let byWorker = 0;  // the game's loads that its service worker served: a returning player's
  try {
    const once = async (url, {warmUp = false} = {}) => {
      const page = await browser.context.newPage();
      const session = await browser.context.newCDPSession(page);
      if (phone) {
        await session.send('Emulation.setDeviceMetricsOverride', kPhone);
        await session.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
        await session.send('Emulation.setCPUThrottlingRate', {rate: 4});
      }
      await page.goto(url, {waitUntil: 'commit'});
      // The first look into the page comes once it is up: a script run in the page while it loads
      // is a task of its own there, 1.5 to 2.5 ms on a desktop, and it fell before the game's first
      // frame and after the bare page's. Polled then by the page's own timer: Playwright's
      // waitForFunction would load its helper script into the page, which costs a throttled phone
      // tens of milliseconds.
      await new Promise((resolve) => setTimeout(resolve, phone ? kLookAfterPhone : kLookAfter));
      const painted = await page.evaluate(() => new Promise((resolve) => {
        const timing = () => window.guessGameTiming;
        // Where the game's load spends its time: the page and its files in (asked for, arrived),
        // page.js running, the game made and started, its first frame drawn.
        const steps = (t) => {
          const file = (name) => performance.getEntriesByType('resource').find((e) => e.name.endsWith('/' + name));
          const got = {page: performance.getEntriesByType('navigation')[0].responseEnd};
          for (const name of ['guess-game.wasm', 'guess-game.js', 'page.js']) {
            const entry = file(name);
            if (entry) Object.assign(got, {[name + ' asked']: entry.startTime, [name + ' in']: entry.responseEnd});
          }
          return Object.assign(got, {'page.js runs': t.loading, ready: t.ready, started: t.started, drawn: t.firstShown});
        };
        const check = () => (timing() && timing().firstPainted !== null && timing().sharpPainted !== null
          ? resolve({first: timing().firstPainted, sharp: timing().sharpPainted,
                     worker: !!(navigator.serviceWorker && navigator.serviceWorker.controller),
                     steps: steps(timing())})
          : setTimeout(check, 50));
        check();
      }));
      // The first load installs the service worker, which a slow phone may not have finished when
      // the frame is up: every load after it is a returning player's.
      if (warmUp && url === gameUrl) await page.evaluate(() => navigator.serviceWorker && navigator.serviceWorker.ready);
      await page.close();
      if (url === gameUrl) {
        steps.push(painted.steps);
        sharp.push(painted.sharp);
        if (painted.worker) ++byWorker;
      }
      return painted.first;
    };
    await once(bareUrl);  // the browser's own first page costs what no later one does
    await once(gameUrl, {warmUp: true});
    byWorker = 0;
    for (let i = 0; i < kLoads; ++i) {
      const first = i % 2 === 0;
      const a = await once(first ? gameUrl : bareUrl);
      const b = await once(first ? bareUrl : gameUrl);
      game.push(first ? a : b);
      bare.push(first ? b : a);
      ratios.push(game.at(-1) / bare.at(-1));
    }
  } finally {
    await browser.close();
  }
  const sortedRatios = ratios.slice().sort((a, b) => a - b);
  console.log(`first painted frame, ${label}, ${kLoads} pairs: game ${summary(game)}; bare canvas ${summary(bare)}; ` +
              `ratio min ${sortedRatios[0].toFixed(2)}, median ${median(ratios).toFixed(2)}, max ${sortedRatios.at(-1).toFixed(2)} ` +
              `(target at most 1.30); the game's picture drawn sharp on the screen ${summary(sharp.slice(1))}; ` +
              `${byWorker} of the game's ${kLoads} loads served by its service worker`);
  const measured = steps.slice(1);  // the paired loads
  const medianOf = (key) => median(measured.map((s) => s[key]).filter((v) => typeof v === 'number'));
  console.log(`  the game's loads, medians from navigation: ` +
              Object.keys(measured[0]).map((key) => `${key} ${medianOf(key).toFixed(1)}`).join(', ') +
              `, painted ${median(game).toFixed(1)} ms`);
}

// CPU time of each renderer process (all its threads, those that ended too), in nanoseconds.
function rendererNanos(pids) {
  const byPid = new Map();
  for (const pid of pids) {
    try {
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      byPid.set(pid, (Number(fields[11]) + Number(fields[12])) * 1e7);  // utime + stime, in 10 ms ticks
    } catch {}  // gone meanwhile
  }
  return byPid;
}

async function cpu(url, viewport) {
  const browser = await launch({viewport});
  try {
    const {page, context} = browser;
    // Records on (to see the pause and the line read begin), but no audio tap.
    await page.addInitScript(() => { window.guessGameTest = {tap: false}; });
    await page.goto(url);
    await page.locator('#notice', {hasText: 'Click or press a key to start'}).waitFor();
    await page.keyboard.press('Space');
    const session = await context.browser().newBrowserCDPSession();
    const renderers = async () => (await session.send('SystemInfo.getProcessInfo')).processInfo
      .filter((p) => p.type === 'renderer').map((p) => p.id);
    const last = () => page.evaluate(() => JSON.parse(window.guessGameTest.events.at(-1) || '{}').event);
    // Processes that live through the whole measure; those of other pages stay near idle.
    const over = async (label, seconds) => {
      const pids = await renderers();
      const before = rendererNanos(pids);
      await page.waitForTimeout(seconds * 1000);
      const after = rendererNanos(pids);
      let used = 0;
      for (const [pid, nanos] of after) if (before.has(pid)) used += nanos - before.get(pid);
      console.log(`renderer CPU ${label} (${viewport.width} x ${viewport.height}): ${(used / (seconds * 1e7)).toFixed(2)}% of one core ` +
                  `(${(used / 1e6).toFixed(1)} ms in ${seconds} s, ${after.size} renderer processes)`);
    };
    await page.waitForFunction(() => window.guessGameTest.events.some((line) => line.includes('"pause"')));
    await page.waitForTimeout(1500);
    await over('while a pause runs', 3);
    while ((await last()) !== 'input') {
      if ((await last()) === 'pause') await page.keyboard.press('Shift');
      await page.waitForTimeout(100);
    }
    await page.waitForTimeout(3000);  // the title tune's tail, cut short by Shift, dies away
    await over('while a line is read', 10);
  } finally {
    await browser.close();
  }
}

const bareDir = fs.mkdtempSync(path.join(os.tmpdir(), 'guess-bare-'));
fs.writeFileSync(path.join(bareDir, 'index.html'), kBarePage);
const server = await serve(site);
const bareServer = await serve(bareDir);
const only = process.argv[2];  // "start": the sizes and the comparison with the bare page alone
try {
  sizes();
  await versusBare('served, ?autostart, desktop 800 x 600', server.url + '?autostart', bareServer.url);
  await versusBare('served, ?autostart, phone 390 x 844 with the CPU 4x slower', server.url + '?autostart',
                   bareServer.url, {phone: true});
  if (only !== 'start') {
    await firstFrames('served, ?autostart, a running browser', server.url + '?autostart');
    await firstFrames('single file from file://, ?autostart, a running browser', pathToFileURL(singleFile).href + '?autostart');
    await firstFrames('served, ?autostart, a browser started for each load', server.url + '?autostart', {cold: true});
    await firstFrames('served, a running browser', server.url, {byKey: true});
    await cpu(server.url, {width: 800, height: 600});
    await cpu(server.url, {width: 400, height: 300});
  }
} finally {
  await server.close();
  await bareServer.close();
  fs.rmSync(bareDir, {recursive: true, force: true});
}
