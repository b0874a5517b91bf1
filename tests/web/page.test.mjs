// The page around the game in a real headless Chromium: the single file from file://, the picture's
// place in the window, the keys the game must never see, a browser without WebAudio, a game that
// cannot load, and a page that is hidden for a while.
import assert from 'node:assert/strict';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {test} from 'node:test';

import {launch, serve, singleFile, site} from './support.mjs';

async function events(page) {
  return page.evaluate(() => window.guessGameTest.events.map((line) => JSON.parse(line)));
}

async function waitForEvent(page, predicate, what, timeout = 15000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const found = (await events(page)).find(predicate);
    if (found) return found;
    assert.ok(Date.now() < deadline, `no ${what} within ${timeout} ms`);
    await page.waitForTimeout(20);
  }
}

const presses = (page) =>
  page.evaluate(() => window.guessGameTest.recording.slice(2).map((line) => JSON.parse(line).press));

test('the single-file page plays from file://, the picture 4:3 and as large as the window allows', {timeout: 60000}, async () => {
  const browser = await launch({viewport: {width: 900, height: 500}});
  const {page, problems} = browser;
  try {
    await page.addInitScript(() => { window.guessGameTest = {}; });
    await page.goto(pathToFileURL(singleFile).href);
    await page.locator('#notice', {hasText: 'Click or press a key to start'}).waitFor();
    await page.mouse.click(450, 250);
    await waitForEvent(page, (e) => e.event === 'pause', 'pause of the rings');
    const box = await page.locator('#screen').boundingBox();
    assert.ok(Math.abs(box.height - 500) < 1 && Math.abs(box.width - 500 * 4 / 3) < 1, JSON.stringify(box));
    assert.ok(Math.abs(box.x - (900 - box.width) / 2) < 1 && Math.abs(box.y) < 1, JSON.stringify(box));
    // The rings' outermost ring (brown) is round on the screen: as wide as it is high.
    const ring = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const context = canvas.getContext('2d');
      const {data, width, height} = context.getImageData(0, 0, canvas.width, canvas.height);
      let left = width, right = -1, top = height, bottom = -1;
      for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
          const i = 4 * (y * width + x);
          if (Math.abs(data[i] - 0xAA) < 24 && Math.abs(data[i + 1] - 0x55) < 24 && data[i + 2] < 24) {
            left = Math.min(left, x); right = Math.max(right, x); top = Math.min(top, y); bottom = Math.max(bottom, y);
          }
        }
      }
      return {width: right - left + 1, height: bottom - top + 1};
    });
    assert.ok(Math.abs(ring.width / ring.height - 1) < 0.03, `the ring is ${ring.width} x ${ring.height}`);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
  }
});

// The window's key rules decide in the page too: the keys the page and the browser keep reach
// nothing, Ctrl alone counts on release, and a key that types nothing (Tab, F1) ends a pause as
// Shift does.
test('the page keeps only its own keys and the browser\'s chords; Ctrl alone, Tab and F1 end pauses', {timeout: 60000}, async () => {
  const server = await serve(site);
  const browser = await launch();
  const {page, problems} = browser;
  try {
    await page.addInitScript(() => { window.guessGameTest = {}; });
    await page.goto(server.url);
    await page.locator('#notice', {hasText: 'Click or press a key to start'}).waitFor();
    await page.keyboard.press('Control');  // the start key, and its release, are no keys of the game
    await waitForEvent(page, (e) => e.event === 'pause', 'pause of the rings');
    await page.keyboard.press('Control+KeyB');
    await page.keyboard.press('Alt+Enter');
    await page.keyboard.press('F11');
    await page.keyboard.press('Alt+Tab');
    await page.keyboard.press('Control+F5');
    await page.waitForTimeout(300);
    assert.deepEqual(await presses(page), []);
    assert.equal((await events(page)).filter((e) => e.event === 'resume').length, 0);

    await page.keyboard.down('Control');
    await page.waitForTimeout(100);
    assert.deepEqual(await presses(page), [], 'Ctrl counted before its release');
    await page.keyboard.up('Control');
    const resume = await waitForEvent(page, (e) => e.event === 'resume', 'end of the pause');
    assert.equal(resume.by, 'key');
    assert.deepEqual(await presses(page), ['{ctrl}']);

    for (const [n, key] of [[2, 'Tab'], [3, 'F1']]) {
      const pauses = async () => (await events(page)).filter((e) => e.event === 'pause').length;
      const deadline = Date.now() + 20000;
      while ((await pauses()) < n) {
        assert.ok(Date.now() < deadline, `no pause ${n}`);
        await page.waitForTimeout(20);
      }
      await page.keyboard.press(key);
      const ends = Date.now() + 2000;
      let resumes;
      while ((resumes = (await events(page)).filter((e) => e.event === 'resume')).length < n) {
        assert.ok(Date.now() < ends, `${key} did not end pause ${n}`);
        await page.waitForTimeout(20);
      }
      assert.equal(resumes[n - 1].by, 'key', `${key} did not end pause ${n}`);
    }
    assert.deepEqual(await presses(page), ['{ctrl}', '{shift}', '{shift}']);

    // F6 is the page's: the focus goes to its controls, where Tab is the browser's again, and F6
    // gives the keyboard back to the game.
    const focused = () => page.evaluate(() => document.activeElement.closest('#controls') !== null);
    await page.keyboard.press('F6');
    assert.equal(await focused(), true, 'F6 did not reach the controls');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), true, 'Tab left the controls');
    await page.keyboard.press('F6');
    assert.equal(await focused(), false, 'F6 did not give the keyboard back');
    await page.waitForTimeout(100);
    assert.deepEqual(await presses(page), ['{ctrl}', '{shift}', '{shift}']);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    await server.close();
  }
});

test('without WebAudio the game plays silently, with one line on the console', {timeout: 60000}, async () => {
  const server = await serve(site);
  const browser = await launch();
  const {page, problems} = browser;
  const lines = [];
  page.on('console', (message) => lines.push(message.text()));
  try {
    await page.addInitScript(() => {
      window.guessGameTest = {};
      delete window.AudioContext;
      delete window.webkitAudioContext;
    });
    await page.goto(server.url);
    await page.locator('#notice', {hasText: 'Click or press a key to start'}).waitFor();
    await page.keyboard.press('Enter');
    await waitForEvent(page, (e) => e.event === 'pause', 'pause of the rings');
    await page.keyboard.press('Shift');
    await waitForEvent(page, (e) => e.event === 'bell', 'the first bell');
    assert.deepEqual(lines, ['guess-game: this browser has no WebAudio; playing without sound']);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    await server.close();
  }
});

test('a game that cannot load says so on the page', {timeout: 60000}, async (t) => {
  const server = await serve(site);
  const cases = [
    ['a damaged wasm', '**/guess-game.wasm', {status: 200, contentType: 'application/wasm', body: 'not a wasm'}],
    ['a missing wasm', '**/guess-game.wasm', {status: 404, body: ''}],
    ['a missing script', '**/guess-game.js', {status: 404, body: ''}],
  ];
  try {
    for (const [name, pattern, response] of cases) {
      await t.test(name, async () => {
        const browser = await launch();
        try {
          await browser.page.route(pattern, (route) => route.fulfill(response));
          await browser.page.goto(server.url);
          const notice = browser.page.locator('#notice.failure');
          await notice.waitFor({timeout: 15000});
          assert.match(await notice.textContent(), /could not be loaded.*Reload the page/);
          assert.equal(await browser.page.locator('#screen').isHidden(), true);
        } finally {
          await browser.close();
        }
      });
    }
  } finally {
    await server.close();
  }
});

test('a wasm its server calls by another type than application/wasm is compiled from its bytes', {timeout: 60000}, async () => {
  const server = await serve(site);
  const browser = await launch();
  try {
    await browser.page.route('**/guess-game.wasm', (route) =>
      route.fulfill({status: 200, contentType: 'application/octet-stream', path: path.join(site, 'guess-game.wasm')}));
    await browser.page.goto(server.url + '?autostart');
    await browser.page.waitForFunction(() => window.guessGameTiming.firstPainted !== null, null, {timeout: 15000});
    assert.equal(await browser.page.evaluate(() => window.guessGameModule), undefined, 'the streaming compile did not fail');
    assert.deepEqual(browser.problems, []);
  } finally {
    await browser.close();
    await server.close();
  }
});

// Headless Chromium shows every page, so the page is told it is hidden the way a browser tells it.
test('a hidden page stops the emulated PC, its sound too, and goes on where it was when shown', {timeout: 60000}, async () => {
  const server = await serve(site);
  const browser = await launch();
  const {page, problems} = browser;
  try {
    await page.addInitScript(() => {
      window.guessGameTest = {};
      let hidden = false;
      Object.defineProperty(document, 'hidden', {get: () => hidden});
      Object.defineProperty(document, 'visibilityState', {get: () => (hidden ? 'hidden' : 'visible')});
      window.setHiddenForTest = (value) => {
        hidden = value;
        document.dispatchEvent(new Event('visibilitychange'));
      };
    });
    await page.goto(server.url);
    await page.locator('#notice', {hasText: 'Click or press a key to start'}).waitFor();
    await page.keyboard.press('Space');
    const pause = await waitForEvent(page, (e) => e.event === 'pause', 'pause of the rings');
    const begun = Date.now();
    await page.waitForTimeout(1000);
    await page.evaluate(() => window.setHiddenForTest(true));
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.guessGameTest.audio.state), 'suspended');
    await page.waitForTimeout(1200);
    await page.evaluate(() => window.setHiddenForTest(false));
    const resume = await waitForEvent(page, (e) => e.event === 'resume', 'end of the pause');
    const waited = (Date.now() - begun) / 1000;
    assert.equal(resume.by, 'time');
    assert.equal(resume.tick - pause.tick, 2912, 'the pause is five seconds of the emulated clock');
    assert.ok(waited > 6.4 && waited < 7.5, `the pause took ${waited} s with 1.5 s hidden`);
    await waitForEvent(page, (e) => e.event === 'bell' && e.tick >= resume.tick + 291 * 2, 'the third bell');
    const late = await page.evaluate(() => window.guessGameTest.sounds.filter((s) => s.when < s.scheduledAt));
    assert.deepEqual(late, [], 'sounds handed over too late to start on time');
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    await server.close();
  }
});

// A flood of keys at a line read: the page keeps as many waiting keys as the window (17: the
// keyboard buffer's and one that finds it full) and drops the rest, so the Enter that follows goes in
// at once rather than after the flood.
test('20,000 keys at a line read: the page keeps the window\'s 17 and takes the Enter after them within 1 s', {timeout: 120000}, async () => {
  const server = await serve(site);
  const browser = await launch();
  const {page, problems} = browser;
  try {
    await page.addInitScript(() => { window.guessGameTest = {}; });
    await page.goto(server.url);
    await page.locator('#notice', {hasText: 'Click or press a key to start'}).waitFor();
    await page.keyboard.press('Space');
    let seen = 0;
    for (let reading = false; !reading;) {
      const fresh = (await events(page)).slice(seen);
      seen += fresh.length;
      for (const event of fresh) {
        if (event.event === 'pause') await page.keyboard.press('Shift');
        if (event.event === 'input') reading = true;
      }
      await page.waitForTimeout(20);
    }
    const before = (await presses(page)).length;
    await page.evaluate(() => {
      for (let i = 0; i < 20000; ++i) {
        window.dispatchEvent(new KeyboardEvent('keydown', {key: 'a', code: 'KeyA', cancelable: true}));
        window.dispatchEvent(new KeyboardEvent('keyup', {key: 'a', code: 'KeyA', cancelable: true}));
      }
    });
    const pressed = Date.now();
    await page.keyboard.press('Enter');
    let all;
    while (!(all = await presses(page)).includes('{enter}')) {
      assert.ok(Date.now() - pressed < 1000, 'the Enter after the flood was not taken within 1 s');
      await page.waitForTimeout(10);
    }
    const flood = all.slice(before, all.indexOf('{enter}'));
    assert.ok(flood.length <= 17 && flood.every((press) => press === 'a'), `the flood gave ${flood.length} keys`);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    await server.close();
  }
});
