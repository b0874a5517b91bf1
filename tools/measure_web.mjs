#!/usr/bin/env node
// Measures the browser build in headless Chromium and prints its figures:
// - sizes of the wasm, the js and the single-file page, raw and gzipped (-9);
// - navigation to the first frame of the rings on the screen (the page's performance clock, from
//   navigation start; the frame counts as shown when the next one begins), five loads each: the
//   served page and the single file from file:// started by ?autostart, in a running browser and
//   in one started for each load; and the start key to the first frame of the served page; medians;
// - CPU of the page's renderer processes while a pause runs (3 s of the rings' 5-second pause)
//   and while a line is read (10 s with the cursor blinking), from the kernel's own accounting.
// Usage: node tools/measure_web.mjs   (after scripts/build-web and npm ci in tests/web)
import fs from 'node:fs';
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

const server = await serve(site);
try {
  sizes();
  await firstFrames('served, ?autostart, a running browser', server.url + '?autostart');
  await firstFrames('single file from file://, ?autostart, a running browser', pathToFileURL(singleFile).href + '?autostart');
  await firstFrames('served, ?autostart, a browser started for each load', server.url + '?autostart', {cold: true});
  await firstFrames('served, a running browser', server.url, {byKey: true});
  await cpu(server.url, {width: 800, height: 600});
  await cpu(server.url, {width: 400, height: 300});
} finally {
  await server.close();
}
