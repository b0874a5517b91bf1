// The page for a screen reader, read through Chromium's accessibility tree: a whole game won with
// the keyboard, and the live region's lines are the log's text events, in order; the canvas has a
// name and a description; the page opens with its heading and how to play. After the win the last
// screen says a key ends it, and the end line is a button that Enter presses: a new game, in the
// same page, whose opening shows as the first game's did.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {launch, serve, site} from './support.mjs';

// The accessibility tree as Chromium has it: each node's role, name, description and children.
async function accessibilityTree(page) {
  const session = await page.context().newCDPSession(page);
  const {nodes} = await session.send('Accessibility.getFullAXTree');
  await session.detach();
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const value = (field) => (field && field.value !== undefined ? String(field.value) : '');
  const texts = (node) => {
    if (!node) return [];
    if (value(node.role) === 'StaticText') return [value(node.name)];
    return (node.childIds || []).flatMap((id) => texts(byId.get(id)));
  };
  const find = (test) => nodes.filter((node) => !node.ignored && test(value(node.role), value(node.name)));
  const description = (node) => value(node.description);
  // The roles in reading order (depth first from the root).
  const inOrder = [];
  const walk = (node) => {
    if (!node) return;
    if (!node.ignored) inOrder.push(value(node.role));
    for (const id of node.childIds || []) walk(byId.get(id));
  };
  walk(nodes[0]);
  return {nodes, byId, value, texts, find, description, inOrder};
}

const spoken = (text) => text.replace(/\s+/g, ' ').trim();

// A digest of the page's first recorded screen (the opening's first pause), once it is there.
const firstScreen = (page) => page.waitForFunction(() => {
  const screen = window.guessGameTest.screens && window.guessGameTest.screens[0];
  if (!screen) return null;
  let hash = 2166136261;
  for (const byte of screen.rgba) hash = Math.imul(hash ^ byte, 16777619);
  return `${screen.what} ${screen.width}x${screen.height} ${hash >>> 0}`;
}, null, {polling: 50, timeout: 15000}).then((handle) => handle.jsonValue());

test('a screen reader hears the game\'s text line by line; the page names its canvas, its controls and how to play', {timeout: 180000}, async () => {
  const server = await serve(site);
  const browser = await launch();
  const {page, problems} = browser;
  try {
    await page.addInitScript(() => { window.guessGameTest = {}; });
    await page.goto(server.url);
    await page.locator('#notice', {hasText: 'Click or press a key to start'}).waitFor();
    const first = await accessibilityTree(page);
    const order = first.inOrder;
    assert.ok(order.indexOf('heading') >= 0 && order.indexOf('heading') < order.indexOf('navigation'),
              'the heading does not come first');
    const how = first.find((role, name) => role === 'StaticText' && /^How to play/.test(name));
    assert.equal(how.length, 1, 'no "how to play"');
    assert.match(first.value(how[0].name), /F6/);
    for (const name of ['Full screen', 'Mute', 'Keypad', 'Screenshot', 'Save recording', 'Share', 'New game']) {
      assert.equal(first.find((role, n) => role === 'button' && n === name).length, 1, `no ${name} button`);
    }
    await page.evaluate(() => { window.stillThisPage = true; });
    await page.keyboard.press('Space');

    const opening = await firstScreen(page);
    let seen = 0;
    let secret = null;
    let won = false;
    const deadline = Date.now() + 150000;
    while (!won) {
      assert.ok(Date.now() < deadline, 'the game did not reach its end within 150 s');
      const fresh = (await page.evaluate((from) => window.guessGameTest.events.slice(from), seen)).map((l) => JSON.parse(l));
      seen += fresh.length;
      for (const event of fresh) {
        if (event.event === 'secret') secret = event.number;
        if (event.event === 'input') {
          await page.keyboard.type(String(secret));
          await page.keyboard.press('Enter');
        } else if (event.event === 'pause' && event.seconds >= 60) {
          won = true;
        } else if (event.event === 'pause') {
          await page.waitForTimeout(100);
          await page.keyboard.press('Shift');
        }
      }
      await page.waitForTimeout(20);
    }
    // The last screen after a win waits for a key, and says so.
    await page.locator('#hint', {hasText: 'Press a key to end'}).waitFor();
    const during = await accessibilityTree(page);
    const canvas = during.find((role, name) => role === 'image' && name === 'The game\'s screen');
    assert.equal(canvas.length, 1, 'the canvas has no name');
    assert.notEqual(spoken(during.description(canvas[0])), '', 'the canvas has no description');
    await page.keyboard.press('Shift');
    await page.locator('#notice button', {hasText: 'The game has ended — play again'}).waitFor();
    assert.equal(await page.evaluate(() => window.guessGameTest.status), 0);

    const tree = await accessibilityTree(page);
    const logs = tree.find((role) => role === 'log');
    assert.equal(logs.length, 1, 'no live region');
    const heard = tree.texts(logs[0]).map(spoken).filter((line) => line !== '');
    const events = (await page.evaluate(() => window.guessGameTest.events)).map((l) => JSON.parse(l));
    const written = events.filter((e) => e.event === 'text').map((e) => spoken(e.text)).filter((line) => line !== '');
    assert.ok(written.length > 30, `only ${written.length} lines of text`);
    assert.deepEqual(heard, written);

    // The end line is a button with the focus: Enter starts a new game without leaving the page.
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'The game has ended — play again');
    await page.keyboard.press('Enter');
    const again = Date.now();
    while (!(await page.evaluate(() => window.guessGameTest.events.some((l) => JSON.parse(l).event === 'pause')))) {
      assert.ok(Date.now() - again < 15000, 'no new game');
      await page.waitForTimeout(50);
    }
    assert.equal(await page.evaluate(() => window.stillThisPage), true, 'the page was loaded again');
    // The new game's picture is its own, with nothing left of the last game's.
    assert.equal(await firstScreen(page), opening);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    await server.close();
  }
});
