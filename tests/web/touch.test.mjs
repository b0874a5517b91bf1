// The page on a phone, in Chromium's mobile emulation (touch, a phone's screen): a whole game played
// by taps alone, on the keypad's buttons and on the picture, is the replay tool's game of the same
// keys at the same ticks; in portrait the picture spans the width above the keypad, in landscape the
// keypad stands beside it, and nothing overlaps or leaves the screen. The two screenshots are kept
// in build-web/test-output/.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';

import {keyScript, launch, readRecording, replay, repo, serve, site} from './support.mjs';

const kPortrait = {width: 390, height: 844};
const kLandscape = {width: 844, height: 390};
const outputDir = path.join(repo, 'build-web/test-output');

// The picture and the keypad on the screen: both whole, apart, and the picture's share of the width.
async function checkLayout(page, viewport, name) {
  fs.mkdirSync(outputDir, {recursive: true});
  await page.waitForTimeout(300);  // the picture follows the new room at the game's next turn
  await page.screenshot({path: path.join(outputDir, `touch-${name}.png`)});
  const canvas = await page.locator('#screen').boundingBox();
  const keypad = await page.locator('#keypad').boundingBox();
  const buttons = await page.locator('#keypad button').evaluateAll((list) => list.map((b) => {
    const r = b.getBoundingClientRect();
    return {x: r.x, y: r.y, width: r.width, height: r.height, name: b.getAttribute('aria-label') || b.textContent};
  }));
  const inside = (box) => box.x >= -0.5 && box.y >= -0.5 && box.x + box.width <= viewport.width + 0.5 &&
                          box.y + box.height <= viewport.height + 0.5;
  const apart = (a, b) => a.x + a.width <= b.x + 0.5 || b.x + b.width <= a.x + 0.5 || a.y + a.height <= b.y + 0.5 ||
                          b.y + b.height <= a.y + 0.5;
  assert.ok(inside(canvas), `${name}: the picture ${JSON.stringify(canvas)} leaves the screen`);
  assert.ok(inside(keypad), `${name}: the keypad ${JSON.stringify(keypad)} leaves the screen`);
  assert.ok(apart(canvas, keypad), `${name}: the picture ${JSON.stringify(canvas)} and the keypad ${JSON.stringify(keypad)} overlap`);
  for (const button of buttons) {
    assert.ok(inside(button) && button.width >= 30 && button.height >= 30, `${name}: the ${button.name} key ${JSON.stringify(button)}`);
  }
  assert.ok(Math.abs(canvas.width / canvas.height - 4 / 3) < 0.01, `${name}: the picture is not 4:3`);
  const scrolls = await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.scrollHeight]);
  assert.deepEqual(scrolls, [viewport.width, viewport.height], `${name}: the page scrolls`);
  return canvas;
}

test('a whole game by taps on a phone is the replay tool\'s game; portrait and landscape both fit', {timeout: 240000}, async () => {
  const server = await serve(site);
  const browser = await launch({viewport: kPortrait, context: {isMobile: true, hasTouch: true, deviceScaleFactor: 3}});
  const {page, problems} = browser;
  try {
    await page.addInitScript(() => { window.guessGameTest = {}; });
    await page.goto(server.url);
    await page.locator('#notice', {hasText: 'Tap to start'}).waitFor();
    assert.equal(await page.locator('#keypad').isVisible(), true, 'no keypad on a touch screen');
    await page.locator('#stage').tap();

    const key = (name) => page.getByRole('button', {name, exact: true});
    const guesses = [['1', '1', 'Enter'], ['1', '3', 'Backspace', '2', 'Enter']];
    let pauses = 0;
    let seen = 0;
    let portrait = null;
    const deadline = Date.now() + 180000;
    while ((await page.evaluate(() => window.guessGameTest.status)) === null) {
      assert.ok(Date.now() < deadline, 'the game did not end within 3 minutes');
      const fresh = await page.evaluate((from) => window.guessGameTest.events.slice(from), seen);
      seen += fresh.length;
      for (const line of fresh) {
        const event = JSON.parse(line).event;
        if (event === 'pause') {
          ++pauses;
          await page.waitForTimeout(150);
          if (pauses === 2) {
            portrait = await checkLayout(page, kPortrait, 'portrait');
            await page.setViewportSize(kLandscape);
            await checkLayout(page, kLandscape, 'landscape');
          }
          // The Skip key and the picture, in turn.
          if (pauses % 2) await key('Skip').tap();
          else await page.locator('#screen').tap();
        } else if (event === 'input') {
          for (const name of guesses.shift()) {
            await page.waitForTimeout(60);
            await key(name).tap();
          }
        }
      }
      await page.waitForTimeout(20);
    }
    assert.ok(portrait.width >= 0.95 * kPortrait.width, `the picture is ${portrait.width} px of ${kPortrait.width} wide in portrait`);

    const run = await page.evaluate(() => ({status: window.guessGameTest.status, events: window.guessGameTest.events,
                                            recording: window.guessGameTest.recording}));
    assert.equal(run.status, 0);
    const recording = readRecording(run.recording);
    assert.ok(recording.presses.length >= 12, `only ${recording.presses.length} keys were seen`);
    const replayed = replay(recording.clockHundredths, keyScript(recording.presses),
                            path.join(os.tmpdir(), `guess-web-touch-${process.pid}`));
    assert.equal(replayed.status, 0, replayed.stderr);
    assert.deepEqual(run.events, replayed.log);
    // What was tapped is what was pressed: Skip and the picture as Shift, the keypad's digits and keys.
    const typed = recording.presses.map((p) => p.press).filter((p) => p !== '{shift}').join('');
    assert.equal(typed, '11{enter}13{backspace}2{enter}');
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    await server.close();
  }
});

// A phone's own keyboard names no key (keydown "Unidentified"): its text comes through a field the
// "Keyboard" key focuses, each character a key of the game, the field emptied at once.
test('the device\'s keyboard types through a text field, each character one key', {timeout: 120000}, async () => {
  const server = await serve(site);
  const browser = await launch({viewport: kPortrait, context: {isMobile: true, hasTouch: true, deviceScaleFactor: 2}});
  const {page, problems} = browser;
  try {
    await page.addInitScript(() => { window.guessGameTest = {}; });
    await page.goto(server.url);
    await page.locator('#notice', {hasText: 'Tap to start'}).waitFor();
    await page.locator('#stage').tap();
    let seen = 0;
    for (let reading = false; !reading;) {
      const fresh = (await page.evaluate((from) => window.guessGameTest.events.slice(from), seen)).map((l) => JSON.parse(l));
      seen += fresh.length;
      for (const event of fresh) {
        if (event.event === 'pause') await page.getByRole('button', {name: 'Skip', exact: true}).tap();
        if (event.event === 'input') reading = true;
      }
      await page.waitForTimeout(20);
    }
    await page.getByRole('button', {name: 'Keyboard', exact: true}).tap();
    assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
    const pressesNow = () => page.evaluate(() => window.guessGameTest.recording.slice(2).map((l) => JSON.parse(l).press).filter(Boolean));
    const before = (await pressesNow()).length;
    // What a phone's keyboard sends: a keydown naming no key, then the text.
    await page.evaluate(() => document.activeElement.dispatchEvent(new KeyboardEvent('keydown', {key: 'Unidentified', keyCode: 229, bubbles: true})));
    await page.keyboard.insertText('1x');
    const deadline = Date.now() + 3000;
    let typed;
    while ((typed = (await pressesNow()).slice(before)).length < 2) {
      assert.ok(Date.now() < deadline, `typed ${JSON.stringify(typed)}`);
      await page.waitForTimeout(20);
    }
    assert.deepEqual(typed, ['1', 'x']);
    assert.equal(await page.locator('#typing').inputValue(), '');
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    await server.close();
  }
});
