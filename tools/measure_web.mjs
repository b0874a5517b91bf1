#!/usr/bin/env node
// Measures the browser build in headless Chromium and prints its figures:
// - sizes of the wasm, the js and the single-file page, raw and gzipped (-9);
// - navigation to the first frame of the rings (the page's performance clock, from navigation
//   start), five loads each of the served page started by ?autostart, of the served page started
//   by a key press as soon as it asks for one, and of the single file from file://; medians;
// - CPU of the page's renderer processes while a pause runs (3 s of the rings' 5-second pause)
//   and while a line is read (5 s with the cursor blinking), from the kernel's own accounting.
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

async function firstFrames(label, url, byKey) {
  const shown = [];
  const painted = [];
  for (let i = 0; i < 5; ++i) {
    const browser = await launch();
    try {
      const {page} = browser;
      await page.goto(url);
      if (byKey) {
        await page.locator('#notice', {hasText: 'Click or press a key to start'}).waitFor();
        await page.keyboard.press('Space');
      }
      await page.waitForFunction(() => window.guessGameTiming.firstPainted !== null, null, {timeout: 20000});
      const timing = await page.evaluate(() => window.guessGameTiming);
      shown.push(timing.firstShown);
      painted.push(timing.firstPainted);
    } finally {
      await browser.close();
    }
  }
  console.log(`first frame, ${label}: drawn ${median(shown).toFixed(1)} ms, painted ${median(painted).toFixed(1)} ms after ` +
              `navigation (median of 5; painted ${painted.map((v) => v.toFixed(0)).join(' ')})`);
}

// CPU nanoseconds of all threads of the renderer processes.
function rendererNanos(pids) {
  let total = 0;
  for (const pid of pids) {
    for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
      total += Number(fs.readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
    }
  }
  return total;
}

async function cpu(url) {
  const browser = await launch();
  try {
    const {page, context} = browser;
    // Records on (to see the pause and the line read begin), but no audio tap.
    await page.addInitScript(() => { window.guessGameTest = {tap: false}; });
    await page.goto(url);
    await page.locator('#notice', {hasText: 'Click or press a key to start'}).waitFor();
    await page.keyboard.press('Space');
    const session = await context.browser().newBrowserCDPSession();
    const {processInfo} = await session.send('SystemInfo.getProcessInfo');
    const renderers = processInfo.filter((p) => p.type === 'renderer').map((p) => p.id);
    const last = () => page.evaluate(() => JSON.parse(window.guessGameTest.events.at(-1) || '{}').event);
    const over = async (label, seconds) => {
      const before = rendererNanos(renderers);
      await page.waitForTimeout(seconds * 1000);
      const used = rendererNanos(renderers) - before;
      console.log(`renderer CPU ${label}: ${(used / (seconds * 1e7)).toFixed(2)}% of one core ` +
                  `(${(used / 1e6).toFixed(1)} ms in ${seconds} s, ${renderers.length} renderer processes)`);
    };
    await page.waitForFunction(() => window.guessGameTest.events.some((line) => line.includes('"pause"')));
    await page.waitForTimeout(1500);
    await over('while a pause runs', 3);
    while ((await last()) !== 'input') {
      if ((await last()) === 'pause') await page.keyboard.press('Shift');
      await page.waitForTimeout(100);
    }
    await page.waitForTimeout(1000);
    await over('while a line is read', 5);
  } finally {
    await browser.close();
  }
}

const server = await serve(site);
try {
  sizes();
  await firstFrames('served, ?autostart', server.url + '?autostart', false);
  await firstFrames('served, started by a key', server.url, true);
  await firstFrames('single file from file://, ?autostart', pathToFileURL(singleFile).href + '?autostart', false);
  await cpu(server.url);
} finally {
  await server.close();
}
