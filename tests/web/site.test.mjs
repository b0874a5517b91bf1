// The published site (build-web/site) in a real headless Chromium: what an installing browser and a
// link preview read from it (the manifest, its icons, the page's meta and sharing picture), and the
// service worker, which lets the page load and play again with the network gone.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';

import {launch, serve, site} from './support.mjs';

// Width and height of a PNG fetched by the page.
async function pngSize(page, url) {
  return page.evaluate(async (address) => {
    const response = await fetch(address);
    if (!response.ok) return `${response.status}`;
    const bytes = new DataView(await response.arrayBuffer());
    return `${bytes.getUint32(16)}x${bytes.getUint32(20)}`;
  }, url);
}

async function waitForEvent(page, name, timeout = 20000) {
  await page.waitForFunction((wanted) => window.guessGameTest.events.some((line) => JSON.parse(line).event === wanted),
                             name, {timeout});
}

test('the site installs (manifest, icons, meta) and, once opened, loads and plays with no network', {timeout: 90000}, async () => {
  const server = await serve(site);
  const browser = await launch();
  const {page, context, problems} = browser;
  let serverOpen = true;
  try {
    await page.addInitScript(() => { window.guessGameTest = {tap: false}; });
    await page.goto(server.url);
    await page.locator('#notice', {hasText: 'Click or press a key to start'}).waitFor();

    const head = await page.evaluate(() => {
      const meta = (selector) => document.querySelector(selector)?.getAttribute('content');
      const link = (rel) => document.querySelector(`link[rel="${rel}"]`)?.href;
      return {description: meta('meta[name="description"]'), ogTitle: meta('meta[property="og:title"]'),
              ogImage: new URL(meta('meta[property="og:image"]'), location.href).href, theme: meta('meta[name="theme-color"]'),
              icon: link('icon'), touchIcon: link('apple-touch-icon'), manifest: link('manifest')};
    });
    assert.ok(head.description && head.description.length > 40, `description: ${head.description}`);
    assert.equal(head.ogTitle, 'Orvand Keldorian and Tolmare Guess Game');
    assert.equal(await pngSize(page, head.ogImage), '1280x960');
    assert.equal(await pngSize(page, head.icon), '32x32');
    assert.equal(await pngSize(page, head.touchIcon), '180x180');

    const manifest = await page.evaluate(async (url) => (await fetch(url)).json(), head.manifest);
    assert.equal(manifest.display, 'standalone');
    assert.match(manifest.theme_color, /^#[0-3][0-9a-f]{5}$/i, 'a dark theme colour');
    assert.ok(manifest.name && manifest.short_name && manifest.start_url, JSON.stringify(manifest));
    const sizes = [];
    for (const icon of manifest.icons) {
      const url = new URL(icon.src, head.manifest).href;
      assert.equal(await pngSize(page, url), icon.sizes, icon.src);
      sizes.push(icon.sizes);
    }
    assert.ok(sizes.includes('192x192') && sizes.includes('512x512'), `icons ${sizes}`);

    // The worker has taken every file and controls the page.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, {timeout: 10000});

    // No network at all: the browser is offline and the server is gone.
    await server.close();
    serverOpen = false;
    await context.setOffline(true);
    await page.reload();
    await page.locator('#notice', {hasText: 'Click or press a key to start'}).waitFor({timeout: 15000});
    await page.keyboard.press('Space');
    await waitForEvent(page, 'pause');
    await page.keyboard.press('Shift');  // the rings' pause cut short: the game goes on to the cascade
    await page.waitForFunction(() => window.guessGameTest.events.filter((line) => JSON.parse(line).event === 'pause').length >= 2,
                               null, {timeout: 20000});
    // And the page by either address, with a query such as ?autostart, is the same cached page.
    for (const address of ['?autostart', 'index.html?autostart', '?autostart&from=a-link']) {
      await page.goto(server.url + address);
      await waitForEvent(page, 'pause');
    }
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    if (serverOpen) await server.close();
  }
});

// The files of the game's loads, and where the worker's router took each from.
const sources = (page) => page.evaluate(() => [performance.getEntriesByType('navigation')[0],
                                                ...performance.getEntriesByType('resource')]
  .filter((entry) => /(\/|\?autostart|\.js|\.wasm)$/.test(entry.name))
  .map((entry) => `${new URL(entry.name).pathname.split('/').pop() || '(page)'} ${entry.workerFinalSourceType || 'worker or network'}`));

test('a new build of the site takes over whole, and its files come from its cache with no start of the worker', {timeout: 90000}, async () => {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'guess-site-'));
  fs.cpSync(site, copy, {recursive: true});
  const server = await serve(copy);
  const browser = await launch();
  const {page, problems} = browser;
  const painted = () => page.waitForFunction(() => window.guessGameTiming && window.guessGameTiming.firstPainted !== null,
                                             null, {timeout: 20000});
  const gameCaches = () => page.evaluate(async () => (await caches.keys()).filter((name) => name.startsWith('guess-game-')));
  try {
    await page.goto(server.url + '?autostart');
    await painted();
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    await painted();
    assert.deepEqual((await sources(page)).sort(),
                     ['(page) cache', 'guess-game.js cache', 'guess-game.wasm cache', 'page.js cache']);
    const [oldCache] = await gameCaches();

    // A new build: another page.js, and so another version of the worker.
    fs.appendFileSync(path.join(copy, 'page.js'), '\nwindow.guessGameBuild = "new";\n');
    const worker = fs.readFileSync(path.join(copy, 'sw.js'), 'utf8');
    fs.writeFileSync(path.join(copy, 'sw.js'), worker.replace(/const kVersion = '([0-9a-f]+)'/, "const kVersion = '$1new'"));
    await page.reload();
    await painted();
    // The old build plays meanwhile; the new one takes the place of its cache once it has every file.
    for (let waited = 0; ; waited += 100) {
      const names = await gameCaches();
      if (names.length === 1 && names[0] !== oldCache) break;
      assert.ok(waited < 20000, `the new build never took over: ${names}`);
      await page.waitForTimeout(100);
    }
    await page.reload();
    await painted();
    assert.equal(await page.evaluate(() => window.guessGameBuild), 'new');
    assert.deepEqual((await sources(page)).sort(),
                     ['(page) cache', 'guess-game.js cache', 'guess-game.wasm cache', 'page.js cache']);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    await server.close();
    fs.rmSync(copy, {recursive: true, force: true});
  }
});
