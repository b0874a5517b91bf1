// The page's recording in a real headless Chromium: every game is recorded as guess-game --record
// writes it; "Save recording" gives a file that guess-game-replay --play plays to the page's own
// log; "Share" gives a #play= link that plays the same game back in a fresh page, which takes no
// keys; a recording opened from a file plays back too; and a recording that cannot be played says
// why.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';
import zlib from 'node:zlib';

import {launch, replayBin, serve, site} from './support.mjs';

const tmp = (name) => path.join(os.tmpdir(), `guess-web-recording-${process.pid}-${name}`);

function replayLog(args) {
  const log = tmp('log.jsonl');
  const result = spawnSync(replayBin, [...args, '--log', log], {encoding: 'utf8'});
  if (result.error) throw new Error(`cannot run ${replayBin}: ${result.error.message}`);
  return {status: result.status, stderr: result.stderr, log: fs.readFileSync(log, 'utf8').split('\n').filter((l) => l)};
}

const run = (page) => page.evaluate(() => ({status: window.guessGameTest.status, events: window.guessGameTest.events.slice(),
                                            recording: window.guessGameTest.recording.slice()}));

// Plays a game in the page as a player would: Shift at each pause (and `extra` keys there, which a
// playback must not take), the guesses at the line reads; gives the page's records at the end.
async function playAlong(page, {guesses = [], extra = []} = {}) {
  let seen = 0;
  const deadline = Date.now() + 150000;
  while ((await page.evaluate(() => window.guessGameTest.status)) === null) {
    assert.ok(Date.now() < deadline, 'the game did not end within 150 s');
    const events = await page.evaluate((from) => window.guessGameTest.events.slice(from), seen);
    seen += events.length;
    for (const line of events) {
      const event = JSON.parse(line).event;
      if (event === 'pause') {
        await page.waitForTimeout(150);
        for (const key of [...extra, 'Shift']) await page.keyboard.press(key);
      } else if (event === 'input' && guesses.length > 0) {
        for (const key of guesses.shift()) {
          await page.waitForTimeout(40);
          await page.keyboard.press(key);
        }
      }
    }
    await page.waitForTimeout(20);
  }
  return run(page);
}

async function started(page, url) {
  await page.goto(url);
  await page.locator('#notice', {hasText: 'Click or press a key to start'}).waitFor();
  await page.keyboard.press('Space');
}

test('a game saved from the page plays back in guess-game-replay to its log; its link replays it in a fresh page', {timeout: 300000}, async () => {
  const server = await serve(site);
  const browser = await launch();
  const {page, context, problems} = browser;
  try {
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], {origin: server.url.replace(/\/$/, '')});
    await context.addInitScript(() => { window.guessGameTest = {tap: false}; });
    await started(page, server.url);
    const live = await playAlong(page, {guesses: [['1', '1', 'Enter'], ['1', '3', 'Backspace', '2', 'Enter']]});
    assert.equal(live.status, 0);
    assert.match(live.recording.at(-1), /^\{"tick":\d+,"exit":0\}$/);

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-recording')]);
    assert.match(download.suggestedFilename(), /^guess-game-.*\.rec$/);
    const saved = tmp('saved.rec');
    await download.saveAs(saved);
    assert.equal(fs.readFileSync(saved, 'utf8'), live.recording.join('\n') + '\n');
    const played = replayLog(['--play', saved]);
    assert.equal(played.status, 0, played.stderr);
    assert.deepEqual(live.events, played.log);

    await page.click('#share');
    await page.locator('#controls-said', {hasText: 'copied'}).waitFor();
    const link = await page.evaluate(() => navigator.clipboard.readText());
    assert.ok(link.startsWith(server.url + '#play='), link);
    console.log(`the link of a game of ${live.recording.length - 3} keys: ${link.length} characters`);

    // A fresh page plays it back; the keys pressed meanwhile go nowhere.
    const fresh = await context.newPage();
    await started(fresh, link);
    await fresh.locator('#playback').waitFor();
    const again = await playAlong(fresh, {extra: ['5', 'Enter']});
    assert.equal(again.status, 0);
    assert.deepEqual(again.events, live.events);
    assert.deepEqual(again.recording, live.recording);
    // After it, a game of the player's own, recorded afresh.
    await fresh.getByRole('button', {name: 'The recorded game has ended — play a game of your own'}).click();
    await fresh.waitForFunction(() => window.guessGameTest.events.some((line) => line.includes('"pause"')));
    assert.equal(new URL(fresh.url()).hash, '');
    assert.equal(await fresh.locator('#playback').count(), 0);
    const own = await run(fresh);
    assert.equal(own.recording.filter((line) => line.includes('"format"')).length, 1, own.recording.join('\n'));
    assert.notDeepEqual(own.recording.slice(0, 2), live.recording.slice(0, 2), 'the new game has the time of day of the recorded one');
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    await server.close();
  }
});

// The README's lost game ("Recording a game headless") as a recording: a Shift one tick into each
// of its six pauses, then 5 and Enter, 6 and Enter one tick apart from the start of each line read.
function readmeRecording() {
  const {log} = replayLog(['--clock', '12:34:56.00', '--keys',
                           '{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{input}5{enter}{input}6{enter}']);
  const events = log.map((line) => JSON.parse(line));
  const press = (tick, key) => JSON.stringify({tick, press: key});
  const lines = ['{"format":"guess-game-recording","version":1}', JSON.stringify({clock: 4529600})];
  events.filter((e) => e.event === 'pause').slice(0, 6).forEach((e) => lines.push(press(e.tick + 1, '{shift}')));
  events.filter((e) => e.event === 'input').forEach((e, i) => {
    lines.push(press(e.tick + 1, i === 0 ? '5' : '6'), press(e.tick + 2, '{enter}'));
  });
  lines.push(JSON.stringify({tick: events.at(-1).tick, exit: 0}));
  return {text: lines.join('\n') + '\n', log};
}

test('the README\'s lost game opened from a file plays back as the replay tool\'s game', {timeout: 180000}, async () => {
  const {text, log} = readmeRecording();
  const file = tmp('readme.rec');
  fs.writeFileSync(file, text);
  assert.deepEqual(replayLog(['--play', file]).log, log, 'the recording is not the README game');
  const server = await serve(site);
  const browser = await launch();
  const {page, problems} = browser;
  try {
    await page.addInitScript(() => { window.guessGameTest = {tap: false}; });
    await page.goto(server.url);
    await page.locator('#notice', {hasText: 'Click or press a key to start'}).waitFor();
    await page.setInputFiles('#recording-file', file);
    await page.waitForURL(/#play=/);
    console.log(`the link of the README's lost game: ${page.url().length} characters`);
    assert.ok(page.url().length < 1000, `a link of ${page.url().length} characters`);
    await page.locator('#notice', {hasText: 'Click or press a key to start'}).waitFor();
    await page.keyboard.press('Space');
    const played = await playAlong(page);
    assert.equal(played.status, 0);
    assert.deepEqual(played.events, log);
    assert.equal(played.recording.join('\n') + '\n', text);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    await server.close();
  }
});

test('a recording that cannot be played says why, and a game of the player\'s own is a click away', {timeout: 60000}, async () => {
  const server = await serve(site);
  const browser = await launch();
  const {page} = browser;
  const deflated = (text) => zlib.deflateRawSync(Buffer.from(text)).toString('base64url');
  const cases = [
    {what: 'a damaged link', hash: '#play=%%%', says: /cannot be played: the link is damaged/},
    {what: 'a cut link', hash: '#play=' + deflated('{"format":"guess-game-recording","version":1}\n').slice(0, 10), says: /cannot be played: the link is damaged or cut short/},
    {what: 'ticks that go back', says: /cannot be played: line 4: the tick 5 comes before the one above it/,
     hash: '#play=' + deflated('{"format":"guess-game-recording","version":1}\n{"clock":0}\n{"tick":9,"press":"5"}\n{"tick":5,"press":"6"}\n')},
  ];
  try {
    await page.addInitScript(() => { window.guessGameTest = {tap: false}; });
    for (const {what, hash, says} of cases) {
      await page.goto('about:blank');  // a new hash alone would be no new page
      await page.goto(server.url + hash);
      await page.waitForFunction(() => window.guessGameTiming.ready !== null);
      await page.keyboard.press('Space');  // the recording is read as the game starts
      await page.locator('#notice', {hasText: says}).waitFor({timeout: 10000}).catch(async () => {
        assert.fail(`${what}: the page says "${await page.locator('#notice').textContent()}"`);
      });
    }
    await page.locator('#notice').click();
    await page.waitForURL((url) => url.hash === '');
    await page.locator('#notice', {hasText: 'Click or press a key to start'}).waitFor();

    // A dropped file that is no recording leaves the page as it is.
    await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(['hello'], 'notes.txt', {type: 'text/plain'}));
      window.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, cancelable: true}));
    });
    await page.locator('#controls-said', {hasText: 'notes.txt is no recording of this game'}).waitFor();
    assert.equal(new URL(page.url()).hash, '');

    // A last line cut short, as a game killed while writing leaves it, is passed over and the rest
    // plays: the reader throws deep inside and catches it itself.
    await page.goto('about:blank');
    await page.goto(server.url + '#play=' + deflated('{"format":"guess-game-recording","version":1}\n{"clock":0}\n{"tick":9,"pre'));
    await page.waitForFunction(() => window.guessGameTiming.ready !== null);
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.guessGameTiming.firstShown !== null, null, {timeout: 10000}).catch(async () => {
      assert.fail(`a cut last line: the page says "${await page.locator('#notice').textContent()}"`);
    });
    await page.waitForTimeout(500);
    assert.equal(await page.locator('#notice').isHidden(), true, 'a cut last line: the page stopped the game');
    assert.equal(await page.locator('#playback').count(), 1, 'a cut last line: the playback is no longer said');
  } finally {
    await browser.close();
    await server.close();
  }
});
