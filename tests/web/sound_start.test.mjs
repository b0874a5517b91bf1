// The sound starts however the game is started: by a click, a tap, Space or Shift, on the start
// line or after ?autostart. The test reads nothing from the page but its console lines (reading
// its state would count as a gesture, and hide a sound that never starts): the page's audio tap
// says when the speaker first sounds, at the bells after the first pause (with ?autostart the
// gesture comes while they ring, unheard until then). Nothing else is pressed:
// but a modifier's key is no activation in Chromium, so after a start by Shift the sound waits for
// the first key that is one (Space here, which also ends the pause), and must then start.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {launch, serve, site} from './support.mjs';

const kStarts = {
  click: (page) => page.mouse.click(200, 150),
  tap: (page) => page.touchscreen.tap(200, 150),
  Space: (page) => page.keyboard.press('Space'),
  Shift: (page) => page.keyboard.press('Shift'),
};

test('the sound starts by a click, a tap, Space or Shift, on the start line or with ?autostart', {timeout: 240000}, async (t) => {
  const server = await serve(site);
  try {
    for (const autostart of [false, true]) {
      for (const [name, gesture] of Object.entries(kStarts)) {
        await t.test(`${name}${autostart ? ' after ?autostart' : ' on the start line'}`, async () => {
          const browser = await launch({viewport: {width: 400, height: 300}, context: {hasTouch: true}});
          const {page, problems} = browser;
          const lines = [];
          let sounding = null;
          const sounds = new Promise((resolve) => { sounding = resolve; });
          page.on('console', (message) => {
            lines.push(message.text());
            if (message.text() === 'guess-game: the speaker sounds') sounding();
          });
          try {
            await page.addInitScript(() => { window.guessGameTest = {}; });
            await page.goto(server.url + (autostart ? '?autostart' : ''), {waitUntil: 'load'});
            // Loaded; with ?autostart, into the bells that follow the first pause, which the page
            // could not yet sound.
            await page.waitForTimeout(autostart ? 7000 : 1500);
            await gesture(page);
            if (name === 'Shift') {
              await page.waitForTimeout(1000);
              await page.keyboard.press('Space');
            }
            const heard = await Promise.race([sounds.then(() => true), new Promise((r) => setTimeout(() => r(false), 10000))]);
            assert.ok(heard, `no sound within 10 s (console: ${JSON.stringify(lines.filter((l) => l.startsWith('guess-game')))})`);
            assert.deepEqual(problems, []);
          } finally {
            await browser.close();
          }
        });
      }
    }
  } finally {
    await server.close();
  }
});
