// What the browser tests share: the built page served on 127.0.0.1, a fresh headless Chromium,
// guess-game-replay run on the keys the page saw, and the fine-tick arithmetic of the program.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {chromium} from 'playwright-core';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const site = process.env.GUESS_WEB_SITE || path.join(repo, 'build-web/site');
export const singleFile = process.env.GUESS_WEB_PAGE || path.join(repo, 'build-web/guess-game.html');
export const replayBin = process.env.GUESS_REPLAY || path.join(repo, 'build/guess-game-replay');

const kTypes = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm'};

// Serves `root` on a free port of 127.0.0.1 until close().
export async function serve(root) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {'content-type': kTypes[path.extname(file)] || 'application/octet-stream'});
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((resolve) => server.close(resolve))};
}

// Chromium from GUESS_CHROMIUM, or the first of the usual names on PATH.
export function findChromium() {
  if (process.env.GUESS_CHROMIUM) return process.env.GUESS_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error('no Chromium found: install it (apt-get install chromium) or set GUESS_CHROMIUM to its path');
}

// A headless Chromium with an empty profile of its own, and nothing that reaches the network.
export async function launch(options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'guess-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findChromium(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', ...(options.args || [])],
    viewport: options.viewport || {width: 800, height: 600},
    ignoreDefaultArgs: ['--mute-audio'],
    ...(options.context || {}),  // a phone's emulation: isMobile, hasTouch, deviceScaleFactor
  });
  const page = context.pages()[0] || (await context.newPage());
  const problems = [];
  page.on('console', (message) => { if (message.type() === 'error') problems.push('console error: ' + message.text()); });
  page.on('pageerror', (error) => problems.push('page error: ' + error.message));
  return {
    context, page, problems,
    close: async () => {
      await context.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

// The program's time arithmetic (platform.h, tone_synth.h).
export const kSampleRate = 48000;
export const tickSeconds = (tick) => (tick * 2048) / 1193182;
export const sampleAtTick = (tick) => Math.floor((tick * kSampleRate * 2048 + 1193182 / 2) / 1193182);

export function clockText(hundredths) {
  const two = (n) => String(n).padStart(2, '0');
  const seconds = Math.floor(hundredths / 100);
  return `${two(Math.floor(seconds / 3600))}:${two(Math.floor(seconds / 60) % 60)}:${two(seconds % 60)}.${two(hundredths % 100)}`;
}

// The page's recording (recording.h: a header, the time of day at tick 0, each key with its tick).
export function readRecording(lines) {
  const [header, clock, ...presses] = lines.map((line) => JSON.parse(line));
  if (header.format !== 'guess-game-recording' || header.version !== 1) throw new Error('not a recording: ' + lines[0]);
  return {clockHundredths: clock.clock, presses};
}

// A key script that presses each key at its tick: {wait} lets the ticks between keys pass (a key
// is pressed one tick after the one before it, the first at tick 0), half a tick over so that the
// seconds, read back, round down to the tick. Keys are spelt as the recording spells them.
export function keyScript(presses) {
  let script = '';
  let next = 0;
  for (const {tick, press} of presses) {
    const gap = tick - next;
    if (gap < 0) throw new Error(`keys at ticks ${next - 1} and ${tick} are less than a tick apart`);
    if (gap > 0) script += `{wait ${(((gap + 0.5) * 2048) / 1193182).toFixed(12)}}`;
    script += press;
    next = tick + 1;
  }
  return script;
}

// Runs guess-game-replay on the script from that time of day; gives its log lines and screens.
export function replay(clockHundredths, script, dir) {
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  const scriptFile = path.join(dir, 'keys.txt');
  fs.writeFileSync(scriptFile, Buffer.from(script, 'latin1'));
  const result = spawnSync(replayBin, ['--clock', clockText(clockHundredths), '--keys-file', scriptFile,
                                       '--screens', path.join(dir, 'screens'), '--log', path.join(dir, 'log.jsonl')],
                           {encoding: 'utf8'});
  if (result.error) throw new Error(`cannot run ${replayBin}: ${result.error.message}`);
  const screens = fs.readdirSync(path.join(dir, 'screens')).sort()
    .map((name) => ({name, what: name.replace(/^\d+-|\.png$/g, ''), png: fs.readFileSync(path.join(dir, 'screens', name))}));
  const log = fs.readFileSync(path.join(dir, 'log.jsonl'), 'utf8').split('\n').filter((line) => line !== '');
  return {status: result.status, stderr: result.stderr, log, screens};
}
