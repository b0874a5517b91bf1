// A whole game in the page, in a real headless Chromium: the start key, Shift for every pause, two
// wrong guesses (one edited with Backspace), the cursor blinking where the first is typed. The same keys at the same ticks through
// guess-game-replay, from the same time of day, must give the same event log line for line and the
// same screens pixel for pixel; the tones heard through an audio tap must start within 1 ms of
// their ticks plus the page's fixed latency, early in the game and at its end.
import assert from 'node:assert/strict';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';

import {kSampleRate, keyScript, launch, readRecording, replay, sampleAtTick, serve, site} from './support.mjs';

const kToneToleranceSeconds = 0.001;

// Set up before the page loads: the page's records, and the test's own reading of the audio clock
// every 20 ms while it runs (the page stops it in silences), the output's timestamp against the
// page's performance clock, with the latency that turns it into the rendering clock the tap counts
// frames by.
function recordAndReadTheAudioClock() {
  const t = (window.guessGameTest = {clock: []});
  let running = 0;  // readings since the audio clock last started: its first ones are stale
  setInterval(() => {
    if (!t.audio || t.audio.state !== 'running' || t.tick0 === undefined) {
      running = 0;
      return;
    }
    if (++running <= 2) return;
    const stamp = t.audio.getOutputTimestamp();
    if (!(stamp.performanceTime > 0)) return;
    const latency = (t.audio.baseLatency || 0) + (t.audio.outputLatency || 0);
    const game = (stamp.performanceTime - t.tick0) / 1000;
    t.clock.push({game, renderMinusGame: stamp.contextTime + latency - game});
  }, 20);
}

// Compares the page's screens with the replay's PNGs inside the page, where the browser decodes them.
async function compareScreens(page, pngs) {
  return page.evaluate(async (files) => {
    const results = [];
    const screens = window.guessGameTest.screens;
    for (let i = 0; i < files.length; ++i) {
      const bytes = Uint8Array.from(atob(files[i]), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/png'}));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      const want = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
      const got = screens[i];
      let differing = 0;
      let first = null;
      if (got.width === bitmap.width && got.height === bitmap.height) {
        for (let p = 0; p < want.length; p += 4) {
          if (want[p] !== got.rgba[p] || want[p + 1] !== got.rgba[p + 1] || want[p + 2] !== got.rgba[p + 2]) {
            if (first === null) first = {x: (p / 4) % bitmap.width, y: Math.floor(p / 4 / bitmap.width)};
            ++differing;
          }
        }
      }
      results.push({what: got.what, size: `${got.width}x${got.height}`, wantSize: `${bitmap.width}x${bitmap.height}`, differing, first});
    }
    return results;
  }, pngs.map((png) => png.toString('base64')));
}

// The blinking cursor of the first line read: a bar at the foot of row 6, column 11 of the 640 x 350
// screen, over the canvas as it is scaled, shown and hidden in turn about twice a second.
async function checkCursor(page) {
  await page.waitForTimeout(50);
  const canvas = await page.locator('#screen').boundingBox();
  const bar = await page.locator('#cursor').boundingBox();
  const near = (got, want, what) => assert.ok(Math.abs(got - want) < 1, `the cursor's ${what} is ${got}, not ${want}`);
  near(bar.x, canvas.x + (80 * canvas.width) / 640, 'left');
  near(bar.y, canvas.y + (82 * canvas.height) / 350, 'top');
  near(bar.width, (8 * canvas.width) / 640, 'width');
  near(bar.height, (2 * canvas.height) / 350, 'height');
  const seen = new Set();
  for (let i = 0; i < 16; ++i) {
    seen.add(await page.locator('#cursor').evaluate((element) => getComputedStyle(element).opacity));
    await page.waitForTimeout(50);
  }
  assert.deepEqual([...seen].sort(), ['0', '1'], 'the cursor does not blink');
}

// Onsets in the tapped blocks: the first sample with sound after at least 1 ms of silence.
function onsetFrames(blocks) {
  const frames = [];
  for (const block of blocks) {
    const samples = Object.values(block.samples);
    const at = samples.findIndex((value) => Math.abs(value) > 1e-4);
    if (at >= 0) frames.push(block.frame + at);
  }
  return frames;
}

test('a whole game in the page is the replay tool\'s game, with its pictures and its sound on time', {timeout: 240000}, async () => {
  const server = await serve(site);
  const browser = await launch();
  const {page, problems} = browser;
  try {
    await page.addInitScript(recordAndReadTheAudioClock);
    await page.goto(server.url);
    assert.equal(await page.title(), 'Orvand Keldorian and Tolmare Guess Game');
    await page.locator('#notice', {hasText: 'Click or press a key to start'}).waitFor();
    await page.keyboard.press('Space');

    const guesses = [['1', '1', 'Enter'], ['1', '3', 'Backspace', '2', 'Enter']];
    let seen = 0;
    const deadline = Date.now() + 180000;
    while ((await page.evaluate(() => window.guessGameTest.status)) === null) {
      assert.ok(Date.now() < deadline, 'the game did not end within 3 minutes');
      const events = await page.evaluate((from) => window.guessGameTest.events.slice(from), seen);
      seen += events.length;
      for (const line of events) {
        const event = JSON.parse(line).event;
        if (event === 'pause') {
          await page.waitForTimeout(200);
          await page.keyboard.press('Shift');
        } else if (event === 'input') {
          if (guesses.length === 2) await checkCursor(page);
          for (const key of guesses.shift()) {
            await page.waitForTimeout(60);
            await page.keyboard.press(key);
          }
        }
      }
      await page.waitForTimeout(20);
    }
    const run = await page.evaluate(() => {
      const t = window.guessGameTest;
      return {status: t.status, events: t.events, recording: t.recording, sounds: t.sounds,
              blocks: t.blocks.map((b) => ({frame: b.frame, samples: Array.from(b.samples)})), latency: t.audioLatency,
              clock: t.clock};
    });
    assert.equal(run.status, 0);
    const recording = readRecording(run.recording);
    assert.ok(recording.presses.length >= 12, `only ${recording.presses.length} keys were seen`);

    // The same keys at the same ticks, from the same time of day.
    const replayed = replay(recording.clockHundredths, keyScript(recording.presses),
                            path.join(os.tmpdir(), `guess-web-replay-${process.pid}`));
    assert.equal(replayed.status, 0, replayed.stderr);
    assert.deepEqual(run.events, replayed.log);

    const screens = await compareScreens(page, replayed.screens.map((screen) => screen.png));
    assert.deepEqual(screens.map((s) => s.what), replayed.screens.map((s) => s.what));
    for (const screen of screens) {
      assert.equal(screen.size, screen.wantSize, `the ${screen.what} screen`);
      assert.equal(screen.differing, 0, `the ${screen.what} screen differs from the replay's at ${JSON.stringify(screen.first)}`);
    }

    // Each tone that follows a silence, against its tick on the audio clock.
    const starts = [];
    let lastEnd = -Infinity;
    for (const line of run.events.map((text) => JSON.parse(text))) {
      if (line.event !== 'tone' && line.event !== 'bell') continue;
      if (sampleAtTick(line.tick) - lastEnd >= kSampleRate / 1000) starts.push(line.tick);
      lastEnd = Math.max(lastEnd, sampleAtTick(line.tick + line.ticks));
    }
    // Each tone on its tick, on the audio clock as the page set it against the game's for that
    // sound: the tones of a sound keep their exact samples.
    const onsets = onsetFrames(run.blocks);
    assert.ok(onsets.length >= 20, `only ${onsets.length} tone starts were heard`);
    const pageOffset = (sound) => sound.when - sound.firstSample / kSampleRate - run.latency;
    const errors = onsets.map((frame) => {
      const seconds = frame / kSampleRate;
      // A tone at the very end of one sound may be the first of the next, set against the clock
      // anew: of the sounds it falls in, the one that puts it nearest a tick.
      const sounds = run.sounds.filter((s) => seconds >= s.when - 0.01 && seconds <= s.when + s.count / kSampleRate);
      assert.ok(sounds.length > 0, `a tone started at ${seconds} s of the audio clock, in no sound the page scheduled`);
      let best = {tick: null, error: Infinity};
      for (const sound of sounds) {
        for (const tick of starts) {
          const error = seconds - (sampleAtTick(tick) / kSampleRate + pageOffset(sound) + run.latency);
          if (Math.abs(error) < Math.abs(best.error)) best = {tick, error, sound};
        }
      }
      return best;
    });
    const late = run.sounds.filter((sound) => sound.when < sound.scheduledAt);
    assert.deepEqual(late, [], 'sounds handed to the audio clock after their time');
    for (const {tick, error} of errors) {
      assert.ok(Math.abs(error) <= kToneToleranceSeconds, `the tone of tick ${tick} starts ${(error * 1000).toFixed(3)} ms off`);
    }
    // And that setting against the test's own reading of the audio clock when the sound was handed
    // over (the median of the samples around it; where the clock lost a buffer's time just then, or
    // had only just started again after a silence, either side of the step will do).
    const clockLevels = (seconds) => {
      const near = run.clock.filter((sample) => sample.game >= seconds - 0.4 && sample.game <= seconds + 0.3);
      assert.ok(near.length >= 4, `too few samples of the audio clock around ${seconds} s`);
      const middle = (list) => list.map((sample) => sample.renderMinusGame).sort((a, b) => a - b)[Math.floor(list.length / 2)];
      return [middle(near.slice(0, near.length >> 1)), middle(near.slice(near.length >> 1))];
    };
    for (const sound of new Set(errors.map((e) => e.sound))) {
      const levels = clockLevels(sound.scheduledGame);
      const off = Math.min(...levels.map((level) => Math.abs(pageOffset(sound) - level)));
      assert.ok(off <= kToneToleranceSeconds, `the sound handed over at ${sound.scheduledGame.toFixed(3)} s was set ` +
                `${(off * 1000).toFixed(3)} ms off the audio clock (${levels.map((l) => (l * 1000).toFixed(2)).join(', ')} ms)`);
    }
    const lastTick = starts[starts.length - 1];
    assert.ok(errors.some((e) => e.tick === starts[0]), 'the first tone of the game was not heard');
    assert.ok(errors.some((e) => e.tick === lastTick), 'the last tone of the game was not heard');
    console.log(`${onsets.length} tone starts heard, worst ${Math.max(...errors.map((e) => Math.abs(e.error))) * 1000} ms off`);

    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    await server.close();
  }
});
