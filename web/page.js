// The page around the game: the start screen, the canvas, the keyboard, the speaker on WebAudio and
// the end. The game (guess-game.js, the wasm) calls the host object below through its imports; this
// file is the emulated PC's devices as the browser offers them, and holds no game rules.
'use strict';

(function () {
  const kSampleRate = 48000;
  // How far the speaker runs behind the clock: a sound the game schedules for now must still lie
  // ahead on the audio clock when it is handed over, even after a long turn of the page's thread
  // (drawing a new screen mode in software can take tens of milliseconds). Sound up to about 125 ms
  // behind the picture is not noticed.
  const kAudioLatencySeconds = 0.1;
  // The audio clock is set against the game clock again, across a silence, once it is this far off.
  const kResyncSeconds = 0.001;

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const cursorBar = document.getElementById('cursor');
  const notice = document.getElementById('notice');
  // Opaque, so a canvas given a new size is black, and the game leaves out the rows that are black
  // all through (web_platform.cpp).
  const context = canvas.getContext('2d', {alpha: false});
  const source = document.createElement('canvas');  // the picture at its own size
  const sourceContext = source.getContext('2d', {alpha: false});
  let upscaled = null;  // the whole-number upscale of it, made once the first frame is up
  let upscaledContext = null;
  let upscaleCurrent = false;
  const params = new URLSearchParams(location.search);
  // The browser test sets this before the page loads, to be handed the records of a run.
  const test = typeof window.guessGameTest === 'object' && window.guessGameTest !== null ? window.guessGameTest : null;
  // For tools/measure_web.mjs: performance.now() when the page began loading the game, had it ready,
  // was told to start and started it, drew and showed the first frame, and showed it drawn sharp.
  const timing = (window.guessGameTiming = {loading: null, ready: null, startGesture: null, started: null,
                                             firstShown: null, firstPainted: null, sharpPainted: null});

  // The wasm, compiling since the page's head (index.html); the single file carries it inside the
  // game's script. A server that does not call it application/wasm: compiled from its bytes instead.
  const fetchWasm = () => fetch('guess-game.wasm', {credentials: 'same-origin'}).then((response) => {
    if (!response.ok) throw new Error('guess-game.wasm: ' + response.status + ' ' + response.statusText);
    return response;
  });
  const wasmAhead = window.guessGameWasm ? window.guessGameWasm.catch((error) => (/MIME type/.test(String(error))
    ? fetchWasm().then((response) => response.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes))
    : fetchWasm().then(() => Promise.reject(error)))) : null;

  // The controls, the keypad and the page's text are laid out once the first frame is on the
  // screen, or once the page has something to say (index.html).
  // A load that takes this long says so.
  const kLoadingWordMillis = 500;
  const fields = document.getElementById('fields').content;
  const field = (id) => fields.getElementById(id) || document.getElementById(id);
  function settled() {
    document.body.classList.remove('starting');
    for (const element of Array.from(fields.children)) {
      const {after, into} = element.dataset;
      element.removeAttribute(after ? 'data-after' : 'data-into');
      if (after) document.getElementById(after).after(element);
      else document.getElementById(into).append(element);
    }
  }
  setTimeout(settled, kLoadingWordMillis);
  function say(text, kind) {
    settled();
    notice.textContent = text;
    notice.className = kind || '';
    notice.hidden = false;
  }
  // A line that is a real button: reached with Tab, pressed with Enter or Space.
  function offer(text, action) {
    settled();
    notice.textContent = '';
    notice.className = '';
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = text;
    button.addEventListener('click', action);
    notice.append(button);
    notice.hidden = false;
    button.focus();
  }
  // Touch screens have no keys to press: their start line and keypad say so.
  const touchDevice = (window.matchMedia && matchMedia('(pointer: coarse)').matches) || navigator.maxTouchPoints > 0;

  // ---- The clock: performance.now() from the start, standing still while the page is hidden ----

  let tick0 = 0;
  let hiddenSince = null;
  let hiddenTotal = 0;
  function clockMillis() {
    const now = hiddenSince !== null ? hiddenSince : performance.now();
    return now - tick0 - hiddenTotal;
  }
  function gameSecondsAt(performanceTime) { return (performanceTime - tick0 - hiddenTotal) / 1000; }

  // ---- Waiting: one wake-up at a time, through a message so that chained timers are not slowed ----

  let pendingWake = null;
  let timer = null;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    // The game goes on once its first frame is on the screen: nothing it does next is needed for
    // that frame, and its turns would hold the frame back.
    if (timing.firstShown !== null && timing.firstPainted === null) return;
    const wake = pendingWake;
    pendingWake = null;
    if (wake) wake();
  };
  function wakeSoon() {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    if (pendingWake) channel.port2.postMessage(0);
  }
  function wait(untilNanos, wake) {
    pendingWake = wake;
    if (timer !== null) clearTimeout(timer);
    timer = null;
    if (untilNanos < 0 || hiddenSince !== null) return;  // until news
    const delay = untilNanos / 1e6 - clockMillis();
    if (delay <= 0) {
      channel.port2.postMessage(0);
    } else {
      timer = setTimeout(() => { timer = null; channel.port2.postMessage(0); }, Math.ceil(delay));
    }
  }

  // ---- The keyboard: each event goes as it is to the game's key rules, which say what it is ----

  let playing = false;
  const kKeyCtrl = 1, kKeyAlt = 2, kKeyMeta = 4, kKeyAltGraph = 8, kKeyRepeat = 16, kKeyComposing = 32, kKeyUp = 64;
  const kKeyTaken = 1, kKeyPressed = 2, kKeyTextBytes = 64;

  function toggleFullscreen() {
    const failed = (error) => console.warn('guess-game: no full screen (' + error.message + ')');
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(failed);
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(failed);
    }
  }
  // Gives what the rules made of it (kKeyTaken, kKeyPressed).
  function forwardKey(event) {
    const flags = (event.ctrlKey ? kKeyCtrl : 0) | (event.altKey ? kKeyAlt : 0) | (event.metaKey ? kKeyMeta : 0) |
                  (event.getModifierState && event.getModifierState('AltGraph') ? kKeyAltGraph : 0) |
                  (event.repeat ? kKeyRepeat : 0) | (event.isComposing ? kKeyComposing : 0) |
                  (event.type === 'keyup' ? kKeyUp : 0);
    // A direct call: the game may be asleep in a wait, and the answer is wanted now.
    const text = game._guess_web_key_text();
    game.stringToUTF8(String(event.key || ''), text, kKeyTextBytes);
    game.stringToUTF8(String(event.code || ''), text + kKeyTextBytes, kKeyTextBytes);
    const result = game._guess_web_key(text, text + kKeyTextBytes, flags);
    if ((result & kKeyTaken) && event.preventDefault) event.preventDefault();
    wakeSoon();
    return result;
  }
  // A key of the keypad or the device's keyboard: pressed and let go at once, through the same rules.
  function tapKey(key, code) {
    if (!game || ended) return;
    const down = forwardKey({type: 'keydown', key: key, code: code || ''});
    forwardKey({type: 'keyup', key: key, code: code || ''});
    if (!started && (down & kKeyPressed)) onStartGesture({type: 'keydown', timeStamp: performance.now()});
  }
  function onKey(event) {
    // The page's controls have the keyboard until F6 or Escape gives it back to the game.
    if (event.target instanceof Node && controls.contains(event.target)) {
      if (event.type === 'keydown' && (event.key === 'F6' || event.key === 'Escape')) {
        event.preventDefault();
        event.target.blur();
      }
      return;
    }
    if (ended) return;
    if (!game) {
      // Before the rules are loaded only Enter and Space start the game.
      if (event.type === 'keydown' && (event.key === 'Enter' || event.key === ' ')) {
        event.preventDefault();
        onStartGesture(event);
      }
      return;
    }
    const result = forwardKey(event);
    if (!started && (result & kKeyPressed)) onStartGesture(event);
  }

  // ---- The picture ----

  // The picture's room: the window, less the keypad where it is shown.
  function viewport() {
    const ratio = window.devicePixelRatio || 1;
    return {width: Math.round(stage.clientWidth * ratio), height: Math.round(stage.clientHeight * ratio)};
  }
  // The rows that changed: a new size comes with all of its rows.
  function picture(rgba, width, height, firstRow, rows) {
    // The page's first frame goes straight to the canvas shown (showQuick).
    const quick = timing.firstShown === null;
    const target = quick ? canvas : source;
    if (target.width !== width || target.height !== height) {
      target.width = width;
      target.height = height;
    }
    // Put straight from the game's memory, with no copy on the way.
    const pixels = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * rows * 4), width, rows);
    (quick ? context : sourceContext).putImageData(pixels, 0, firstRow);
    upscaleCurrent = false;
  }
  // The cursor is a bar laid over the canvas, so its blinking costs the page no drawing, and it
  // blinks on the page's own timer from the schedule the game gave.
  let blinkTimer = null;
  function blink(cursor) {
    clearTimeout(blinkTimer);
    blinkTimer = null;
    if (!cursor) {
      cursorBar.style.opacity = '0';
      return;
    }
    let shown = cursor.shown;
    let at = performance.now() + cursor.nextChangeMillis;
    cursorBar.style.opacity = shown ? '1' : '0';
    const change = () => {
      shown = !shown;
      cursorBar.style.opacity = shown ? '1' : '0';
      at += cursor.halfPeriodMillis;
      blinkTimer = setTimeout(change, Math.max(at - performance.now(), 0));
    };
    if (cursor.nextChangeMillis >= 0) blinkTimer = setTimeout(change, cursor.nextChangeMillis);
  }
  let shownRect = null;
  let cursorPlace = '';
  // The picture goes on the canvas scaled the sharp way; the page's first frame alone goes up at
  // its own size, enlarged by the compositor pixel by pixel, and is drawn sharp once it is on the
  // screen: the sharp scaling of a whole screen costs a slow phone tens of milliseconds.
  let quickShown = null;  // the place of a picture shown the quick way, to draw sharp
  function place(rect, ratio) {
    canvas.style.left = rect.x / ratio + 'px';
    canvas.style.top = rect.y / ratio + 'px';
    canvas.style.width = rect.w / ratio + 'px';
    canvas.style.height = rect.h / ratio + 'px';
    canvas.hidden = false;
  }
  function showQuick(rect, factorX, factorY) {
    canvas.style.imageRendering = 'pixelated';
    place(rect, window.devicePixelRatio || 1);
    quickShown = {rect: rect, factorX: factorX, factorY: factorY};
    shownRect = null;
  }
  function showSharp(rect, factorX, factorY) {
    const ratio = window.devicePixelRatio || 1;
    const width = source.width * factorX;
    const height = source.height * factorY;
    const sameRect = shownRect && shownRect.x === rect.x && shownRect.y === rect.y && shownRect.w === rect.w &&
                     shownRect.h === rect.h;
    if (!upscaled) {
      upscaled = document.createElement('canvas');
      upscaledContext = upscaled.getContext('2d');
    }
    if (!sameRect || !upscaleCurrent || upscaled.width !== width || upscaled.height !== height) {
      if (canvas.width !== rect.w || canvas.height !== rect.h) {
        canvas.width = Math.max(rect.w, 1);
        canvas.height = Math.max(rect.h, 1);
      }
      if (quickShown) {
        canvas.style.imageRendering = '';
        quickShown = null;
      }
      place(rect, ratio);
      if (upscaled.width !== width || upscaled.height !== height) {
        upscaled.width = width;
        upscaled.height = height;
        upscaleCurrent = false;
      }
      // Sharp scaling: nearest neighbour by whole numbers, then a smooth fit that only shrinks.
      if (!upscaleCurrent) {
        upscaledContext.imageSmoothingEnabled = false;
        upscaledContext.drawImage(source, 0, 0, width, height);
        upscaleCurrent = true;
      }
      context.imageSmoothingEnabled = true;
      context.drawImage(upscaled, 0, 0, rect.w, rect.h);
      shownRect = rect;
    }
  }
  function show(rect, factorX, factorY, cursor) {
    const ratio = window.devicePixelRatio || 1;
    if (timing.firstShown === null) showQuick(rect, factorX, factorY);
    else showSharp(rect, factorX, factorY);
    if (cursor) {
      // The bar comes placed in device pixels, as the window places it.
      const place = [cursor.x, cursor.y, cursor.w, cursor.h, cursor.rgb, ratio].join();
      if (place !== cursorPlace) {  // a blink alone changes nothing but its visibility
        const style = cursorBar.style;
        style.left = cursor.x / ratio + 'px';
        style.top = cursor.y / ratio + 'px';
        style.width = cursor.w / ratio + 'px';
        style.height = cursor.h / ratio + 'px';
        style.background = '#' + cursor.rgb.toString(16).padStart(6, '0');
        cursorPlace = place;
      }
      cursorBar.hidden = false;
    }
    blink(cursor);
    if (timing.firstShown === null) {
      timing.firstShown = performance.now();
      // The frame is on the screen once the next frame begins.
      requestAnimationFrame(() => requestAnimationFrame(() => {
        timing.firstPainted = performance.now();
        // Before the game goes on, so everything it does next finds the picture drawn sharp.
        if (quickShown) {
          source.width = canvas.width;
          source.height = canvas.height;
          sourceContext.drawImage(canvas, 0, 0);
          showSharp(quickShown.rect, quickShown.factorX, quickShown.factorY);
        }
        settled();
        requestAnimationFrame(() => requestAnimationFrame(() => { timing.sharpPainted = performance.now(); }));
        if (pendingWake) channel.port2.postMessage(0);
      }));
    }
  }

  // ---- The speaker ----

  let audio = null;
  let output = null;
  let audioOffset = null;  // audio-clock seconds minus game-clock seconds
  let soundEnd = 0;  // audio-clock seconds at which the last sound scheduled ends

  let audioTried = false;
  let tapOpening = null;
  function openAudio() {
    if (audioTried) return;
    audioTried = true;
    const AudioContextType = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextType) {
      console.warn('guess-game: this browser has no WebAudio; playing without sound');
      return;
    }
    try {
      try {
        audio = new AudioContextType({sampleRate: kSampleRate, latencyHint: 'interactive'});
      } catch (error) {
        audio = new AudioContextType();
      }
      if (test) test.audio = audio;
      output = audio.createGain();
      output.gain.value = soundLevel();
      output.connect(audio.destination);
      if (test && test.tap !== false) {
        tapOpening = openTap().catch((error) => console.warn('guess-game: no audio tap (' + error.message + ')'));
      }
      if (playing) keepAudio();
    } catch (error) {
      audio = null;
      console.warn('guess-game: no sound (' + error.message + '); playing without sound');
    }
  }
  // The clock is read only while it runs.
  function keepAudio() {
    audio.addEventListener('statechange', () => {
      clearInterval(sampler);
      sampler = audio.state === 'running' && playing ? setInterval(sampleOffset, kSampleEveryMillis) : null;
    });
    if (audio.state === 'running') sampler = setInterval(sampleOffset, kSampleEveryMillis);
    idleLater();
  }
  // An activation (a key, a click, a finger lifted) lets a context that was refused without one start
  // (the browser's autoplay rule): each one tries again until it has run once; from then on the
  // speaker starts and stops it itself.
  let audioUnlocked = false;
  function unlockAudio() {
    openAudio();
    if (!audio || audioUnlocked || audio.state === 'closed' || hiddenSince !== null) return;
    if (audio.state === 'running') {
      audioUnlocked = true;
      return;
    }
    audio.resume().then(() => {
      if (audio.state !== 'running') return;
      audioUnlocked = true;
      if (playing) idleLater();
    }, () => {});
  }
  // A new game: what the last one scheduled is cut off.
  let tapNode = null;
  function cutSound() {
    pending.length = 0;
    if (!audio || !output) return;
    output.disconnect();
    output = audio.createGain();
    output.gain.value = soundLevel();
    output.connect(tapNode || audio.destination);
    soundEnd = 0;
    audioOffset = null;
  }
  // The audio clock is the one the speaker renders by (currentTime, the tap's frames): the output's
  // timestamp, which is precise, moved on by the output's own latency.
  function measuredOffset() {
    const stamp = audio.getOutputTimestamp ? audio.getOutputTimestamp() : null;
    if (stamp && stamp.contextTime > 0 && stamp.performanceTime > 0) {
      const latency = (audio.baseLatency || 0) + (audio.outputLatency || 0);
      return stamp.contextTime + latency - gameSecondsAt(stamp.performanceTime);
    }
    return audio.currentTime - gameSecondsAt(performance.now());
  }
  // Measures of the last half second, taken ten times a second while sound plays, and their
  // median: a timestamp is now and then a few milliseconds stale. The audio clock itself loses a
  // buffer's time when the device misses a turn; the recent measures follow that, and the next
  // sound after a silence is set by them.
  const kSampleEveryMillis = 100;
  const kKeepSamplesMillis = 500;
  const offsetSamples = [];
  function sampleOffset() {
    if (!audio || audio.state !== 'running' || warming || hiddenSince !== null) return;
    const now = performance.now();
    offsetSamples.push({at: now, offset: measuredOffset()});
    while (offsetSamples[0].at < now - kKeepSamplesMillis) offsetSamples.shift();
  }
  function estimatedOffset() {
    const sorted = offsetSamples.map((sample) => sample.offset).sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
  }

  // The audio clock runs only while there is sound to play, so a silent page costs no rendering of
  // silence: it stops a second after the last sound, and a new sound starts it again. Right after
  // a start the output's timestamp is stale for a moment, so sounds wait until two in a row agree.
  const kIdleSuspendMillis = 1000;
  const pending = [];  // sounds handed over while the audio clock was stopped
  let warming = false;
  let idleTimer = null;
  function wakeAudio() {
    if (!audio || warming || hiddenSince !== null || audio.state === 'closed') return;
    warming = true;
    audio.resume().then(() => {
      offsetSamples.length = 0;
      let last = null;
      let tries = 0;
      const step = () => {
        if (audio.state !== 'running' || hiddenSince !== null) {
          warming = false;
          return;
        }
        const offset = measuredOffset();
        if ((last !== null && Math.abs(offset - last) < 0.0005) || ++tries > 10) {
          warming = false;
          offsetSamples.push({at: performance.now(), offset: offset});
          audioOffset = null;
          while (pending.length > 0) {
            const waiting = pending.shift();
            play(waiting.samples, waiting.firstSample);
          }
          return;
        }
        last = offset;
        setTimeout(step, 10);
      };
      setTimeout(step, 10);
    }, () => { warming = false; });
  }
  function suspendIfIdle() {
    idleTimer = null;
    if (!audio || audio.state !== 'running' || warming || pending.length > 0) return;
    const left = soundEnd - audio.currentTime;
    if (left > 0) {
      idleTimer = setTimeout(suspendIfIdle, left * 1000 + kIdleSuspendMillis);
      return;
    }
    offsetSamples.length = 0;
    audio.suspend().catch(() => {});
  }
  function idleLater() {
    if (idleTimer !== null) clearTimeout(idleTimer);
    idleTimer = setTimeout(suspendIfIdle, Math.max(soundEnd - (audio ? audio.currentTime : 0), 0) * 1000 + kIdleSuspendMillis);
  }
  // A sound whose time has gone by while it waited is dropped rather than played late, so sound
  // held up by a stopped clock never comes in a burst.
  const stale = (firstSample) => firstSample / kSampleRate + kAudioLatencySeconds < clockMillis() / 1000 - 0.1;
  function sound(samples, firstSample) {
    if (!audio) return;
    if (audio.state === 'running' && !warming && offsetSamples.length > 0) {
      play(samples, firstSample);
      return;
    }
    for (let i = pending.length - 1; i >= 0; --i) if (stale(pending[i].firstSample)) pending.splice(i, 1);
    pending.push({samples: samples.slice(), firstSample: firstSample});  // the game's memory is reused
    wakeAudio();
  }
  function play(samples, firstSample) {
    if (stale(firstSample)) return;
    sampleOffset();
    const offset = estimatedOffset();
    if (audioOffset === null || (audio.currentTime >= soundEnd && Math.abs(offset - audioOffset) > kResyncSeconds)) {
      audioOffset = offset;
    }
    const when = audioOffset + firstSample / kSampleRate + kAudioLatencySeconds;
    const buffer = audio.createBuffer(1, samples.length, kSampleRate);
    const channelData = buffer.getChannelData(0);
    for (let i = 0; i < samples.length; ++i) channelData[i] = samples[i] / 32768;
    const node = audio.createBufferSource();
    node.buffer = buffer;
    node.connect(output);
    node.start(Math.max(when, 0));
    soundEnd = Math.max(soundEnd, when + samples.length / kSampleRate);
    idleLater();
    if (test) {
      test.sounds.push({firstSample: firstSample, count: samples.length, when: when, scheduledAt: audio.currentTime,
                        scheduledGame: clockMillis() / 1000});
    }
  }

  // For the browser test: every block the speaker plays that has sound after a silence, with its
  // frame number, so tone starts can be set against their ticks.
  const kTapSource = `
    class Tap extends AudioWorkletProcessor {
      constructor() { super(); this.quiet = 48; }
      process(inputs, outputs) {
        const input = inputs[0][0];
        const out = outputs[0][0];
        if (!input) { this.quiet += 128; return true; }
        out.set(input);
        let onset = -1;
        for (let i = 0; i < input.length; ++i) {
          if (Math.abs(input[i]) > 1e-4) {
            if (onset < 0 && this.quiet >= 48) onset = i;
            this.quiet = 0;
          } else {
            ++this.quiet;
          }
        }
        if (onset >= 0) this.port.postMessage({frame: currentFrame, samples: input.slice()});
        return true;
      }
    }
    registerProcessor('guess-tap', Tap);`;
  async function openTap() {
    const url = URL.createObjectURL(new Blob([kTapSource], {type: 'text/javascript'}));
    await audio.audioWorklet.addModule(url);
    const tap = new AudioWorkletNode(audio, 'guess-tap', {numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1]});
    // The browser tests read this line: reading the page's state from the test would count as a
    // gesture, and hide a sound that never starts.
    tap.port.onmessage = (message) => {
      if (test.blocks.length === 0) console.log('guess-game: the speaker sounds');
      test.blocks.push(message.data);
    };
    output.disconnect();
    output.connect(tap).connect(audio.destination);
    tapNode = tap;
  }

  // ---- A hidden page: the emulated PC stops, sound and all, and goes on when shown ----

  function onVisibility() {
    if (!playing) return;
    if (document.hidden && hiddenSince === null) {
      hiddenSince = performance.now();
      if (audio) audio.suspend().catch(() => {});
      wakeSoon();
    } else if (!document.hidden && hiddenSince !== null) {
      const goOn = () => {
        if (hiddenSince === null || document.hidden) return;
        hiddenTotal += performance.now() - hiddenSince;
        hiddenSince = null;
        offsetSamples.length = 0;  // the two clocks stood still for not quite the same time
        wakeSoon();
      };
      if (audio && audio.state !== 'closed' && audio.currentTime < soundEnd) audio.resume().then(goOn, goOn);
      else goOn();
    }
  }

  // ---- The controls: full screen, sound, screenshot ----

  const controls = document.getElementById('controls');
  const muteButton = document.getElementById('mute');
  const volume = field('volume');
  function soundLevel() {
    return muteButton.getAttribute('aria-pressed') === 'true' ? 0 : Number(volume.value) / 100;
  }
  function setSoundLevel() {
    if (output) output.gain.value = soundLevel();
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  muteButton.addEventListener('click', () => {
    muteButton.setAttribute('aria-pressed', String(muteButton.getAttribute('aria-pressed') !== 'true'));
    setSoundLevel();
  });
  volume.addEventListener('input', setSoundLevel);
  // The picture as it is shown, 4:3.
  document.getElementById('screenshot').addEventListener('click', () => {
    if (canvas.hidden || !canvas.width) return;
    canvas.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = 'guess-game.png';
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, 'image/png');
  });
  // The keypad acts on press (pointerdown) and takes no focus, so the next physical key is the game's
  // still; a click with no press before it (a screen reader, the keyboard) acts too.
  const keypad = document.getElementById('keypad');
  const keypadToggle = document.getElementById('keypad-toggle');
  const typing = field('typing');
  function showKeypad(shown) {
    document.body.classList.toggle('keypad', shown);
    keypadToggle.setAttribute('aria-pressed', String(shown));
    wakeSoon();  // the picture's room changed
  }
  keypadToggle.addEventListener('click', () => showKeypad(!document.body.classList.contains('keypad')));
  if (touchDevice) showKeypad(true);
  let pressedByPointer = null;
  keypad.addEventListener('pointerdown', (event) => {
    const button = event.target.closest('button');
    if (!button) return;
    event.preventDefault();
    pressedByPointer = button;
    if (button.id === 'device-keyboard') {
      typing.focus();
      return;
    }
    tapKey(button.dataset.key, button.dataset.code);
  });
  keypad.addEventListener('click', (event) => {
    const button = event.target.closest('button');
    if (!button) return;
    if (pressedByPointer === button) {
      pressedByPointer = null;
      return;
    }
    if (button.id === 'device-keyboard') typing.focus();
    else tapKey(button.dataset.key, button.dataset.code);
  });
  keypad.addEventListener('contextmenu', (event) => event.preventDefault());
  // The device's own keyboard types into a field that is emptied at once; each character goes in as
  // a key (a phone's keyboard names no key in its keydown events).
  function typeText(text) {
    for (const character of text) {
      if (character === '\n' || character === '\r') tapKey('Enter', 'Enter');
      else tapKey(character, '');
    }
  }
  typing.addEventListener('beforeinput', (event) => {
    if (event.inputType === 'deleteContentBackward') tapKey('Backspace', 'Backspace');
    else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') tapKey('Enter', 'Enter');
    else if (event.data && !event.isComposing) typeText(event.data);
    else return;  // composed text comes whole through input
    event.preventDefault();
  });
  typing.addEventListener('input', () => {
    if (typing.value) typeText(typing.value);
    typing.value = '';
  });
  // A tap on the picture is the Skip key.
  stage.addEventListener('pointerdown', (event) => {
    if (!started || ended || notice.contains(event.target)) return;
    event.preventDefault();
    tapKey('Shift', 'ShiftLeft');
  });

  // For screen readers: the game's text, line by line as it is written, and what the screen shows.
  const gameText = document.getElementById('game-text');
  const screenDescription = document.getElementById('screen-description');
  const kTextLinesKept = 500;
  function text(line) {
    const row = document.createElement('div');
    row.textContent = line;
    gameText.append(row);
    while (gameText.childElementCount > kTextLinesKept) gameText.firstElementChild.remove();
    screenDescription.textContent = 'The game\'s screen, last written: ' + line.trim();
  }
  function newScreen(mode) {
    screenDescription.textContent = 'A new screen, in mode ' + mode;
  }
  // A pause far longer than any other (the last screen after a win) waits for a key.
  const hint = document.getElementById('hint');
  function pausing(seconds) {
    hint.hidden = !(seconds >= 60);
    hint.textContent = touchDevice ? 'Tap Skip or the picture to end' : 'Press a key to end';
  }
  function resumed() { hint.hidden = true; }

  function focusControls() {
    const first = controls.querySelector('button:not([hidden])');
    if (first) first.focus();
  }

  // ---- The recording: every game's kept, saved as a file, shared as a link, played back ----

  const recordingLines = [];
  const saveButton = document.getElementById('save-recording');
  const shareButton = document.getElementById('share');
  const recordingFile = field('recording-file');
  const controlsSaid = document.getElementById('controls-said');
  const kPlayPrefix = '#play=';
  const kLargestRecording = 1 << 20;
  const recordingText = () => recordingLines.join('\n') + '\n';
  let saidTimer = null;
  function tell(text) {
    controlsSaid.textContent = text;
    clearTimeout(saidTimer);
    saidTimer = setTimeout(() => { controlsSaid.textContent = ''; }, 4000);
  }

  // A recording in a link: deflated (raw) and written in base64url; '~' first marks one a browser
  // without CompressionStream wrote as it is.
  async function pipeThrough(bytes, stream) {
    return new Uint8Array(await new Response(new Blob([bytes]).stream().pipeThrough(stream)).arrayBuffer());
  }
  function base64url(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  function fromBase64url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('the link holds characters base64url has not');
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    return Uint8Array.from(binary, (c) => c.charCodeAt(0));
  }
  async function linkData(text) {
    const bytes = new TextEncoder().encode(text);
    if (typeof CompressionStream !== 'function') return '~' + base64url(bytes);
    return base64url(await pipeThrough(bytes, new CompressionStream('deflate-raw')));
  }
  async function textOfLinkData(data) {
    const plain = data.startsWith('~');
    let bytes;
    try {
      bytes = fromBase64url(plain ? data.slice(1) : data);
    } catch (error) {
      throw new Error('the link is damaged (' + error.message + ')');
    }
    if (!plain) {
      if (typeof DecompressionStream !== 'function') throw new Error('this browser cannot unpack it (no DecompressionStream)');
      try {
        bytes = await pipeThrough(bytes, new DecompressionStream('deflate-raw'));
      } catch (error) {
        throw new Error('the link is damaged or cut short');
      }
    }
    return new TextDecoder().decode(bytes);
  }
  const pageAddress = () => location.href.split('#')[0];

  // A recording carried in the address is played back instead of a game of the player's own.
  let playbackText = null;
  const playbackData = location.hash.startsWith(kPlayPrefix) ? location.hash.slice(kPlayPrefix.length) : null;
  const playbackReady = playbackData === null ? Promise.resolve() : textOfLinkData(playbackData).then((text) => {
    playbackText = text;
    const banner = document.createElement('div');
    banner.id = 'playback';
    banner.setAttribute('role', 'note');
    banner.textContent = 'Playback of a recorded game: it takes no keys';
    document.body.appendChild(banner);
  }, (error) => playbackFailed(error.message));
  let playbackBroken = false;
  // A new game after a playback is the player's own: the address no longer carries the recording.
  function leavePlayback() {
    if (playbackText === null) return;
    playbackText = null;
    const banner = document.getElementById('playback');
    if (banner) banner.remove();
    history.replaceState(null, '', pageAddress());
  }
  function playbackFailed(why) {
    playbackText = null;
    playbackBroken = true;
    say('This recording cannot be played: ' + why + '. Click here to play a game of your own', 'action failure');
    notice.onclick = () => location.replace(pageAddress());
  }
  window.addEventListener('hashchange', () => {
    const playingNow = playbackText !== null ? playbackData : null;
    if (location.hash.startsWith(kPlayPrefix) && location.hash.slice(kPlayPrefix.length) !== playingNow) location.reload();
  });

  function playRecordingFile(file) {
    if (!file) return;
    if (file.size > kLargestRecording) {
      tell(file.name + ' is too large for a recording');
      return;
    }
    file.text().then((text) => {
      if (!/^\s*\{[^\n]*"guess-game-recording"/.test(text)) throw new Error(file.name + ' is no recording of this game');
      return linkData(text);
    }).then((data) => {
      history.replaceState(null, '', pageAddress() + kPlayPrefix + data);
      location.reload();
    }, (error) => tell(error.message));
  }

  saveButton.addEventListener('click', () => {
    if (recordingLines.length === 0) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([recordingText()], {type: 'text/plain'}));
    link.download = 'guess-game-' + new Date().toISOString().slice(0, 19).replace(/[-:]/g, '').replace('T', '-') + '.rec';
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  });
  shareButton.addEventListener('click', async () => {
    if (recordingLines.length === 0) return;
    const url = pageAddress() + kPlayPrefix + await linkData(recordingText());
    if (navigator.share) {
      try {
        await navigator.share({title: document.title, text: 'A game of ' + document.title, url: url});
        return;
      } catch (error) {
        if (error.name === 'AbortError') return;
      }
    }
    try {
      await navigator.clipboard.writeText(url);
      tell('The link to this game is copied');
    } catch (error) {
      window.prompt('The link to this game', url);
    }
  });
  document.getElementById('open-recording').addEventListener('click', () => recordingFile.click());
  recordingFile.addEventListener('change', () => playRecordingFile(recordingFile.files[0]));
  const carriesFiles = (event) => event.dataTransfer && Array.from(event.dataTransfer.types).includes('Files');
  window.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  window.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    playRecordingFile(event.dataTransfer.files[0]);
  });

  // ---- Loading, starting and ending ----

  const host = {
    recording: test !== null,
    clockNanos: () => clockMillis() * 1e6,
    // A leap second reads as the last second of its minute, as the other builds read it.
    timeOfDay: () => {
      const now = new Date();
      return ((now.getHours() * 60 + now.getMinutes()) * 60 + Math.min(now.getSeconds(), 59)) * 100 +
             Math.floor(now.getMilliseconds() / 10);
    },
    wait: wait,
    toggleFullscreen: toggleFullscreen,
    focusControls: focusControls,
    text: text,
    newScreen: newScreen,
    pausing: pausing,
    resumed: resumed,
    viewport: viewport,
    picture: picture,
    show: show,
    sound: sound,
    recordEvent: (json) => test.events.push(json),
    recordLine: (line) => {
      recordingLines.push(line);
      saveButton.disabled = shareButton.disabled = false;
    },
    get playback() { return playbackText; },
    playbackFailed: (why) => {
      playing = false;
      ended = true;
      canvas.hidden = true;
      playbackFailed(why);
    },
    recordScreen: (what) => {
      const pixels = sourceContext.getImageData(0, 0, source.width, source.height);
      test.screens.push({what: what, width: pixels.width, height: pixels.height, rgba: pixels.data});
    },
    ended: (status) => {
      playing = false;
      ended = true;
      clearInterval(sampler);
      canvas.hidden = true;
      blink(null);
      cursorBar.hidden = true;
      hint.hidden = true;
      if (playbackText !== null) {
        offer('The recorded game has ended — play a game of your own', newGame);
      } else {
        offer('The game has ended — play again', newGame);
      }
      if (test) test.status = status;
    },
  };

  let game = null;
  let sampler = null;
  let startWanted = false;
  let started = false;
  let ended = false;

  function fail(text) {
    playing = false;
    canvas.hidden = true;
    cursorBar.hidden = true;
    say(text, 'failure');
  }

  async function start() {
    if (started) return;
    await playbackReady;
    if (started || playbackBroken) return;  // a recording that cannot be played says so, and waits
    started = true;
    notice.hidden = true;
    notice.onclick = null;
    if (tapOpening) await tapOpening;
    tick0 = performance.now();
    timing.started = tick0;
    if (test) test.tick0 = tick0;
    playing = true;
    if (audio) keepAudio();
    try {
      // main itself: the runtime's callMain ends each first return, at the first wait, by throwing
      // its exit status, which costs a slow phone milliseconds before the first frame goes out.
      game._main(0, 0);
    } catch (error) {
      fail('The game stopped: ' + error);
    }
  }

  function onStartGesture(event) {
    if (started || startWanted) return;
    startWanted = true;
    timing.startGesture = event.timeStamp;
    unlockAudio();
    if (game) start();
    else say('Loading the game…');
  }

  let createGame = null;
  // A new game in the same page, with no network: a fresh instance of the game, started at once.
  function newGame() {
    if (!createGame || (!started && !ended)) return;
    playing = false;
    started = false;
    ended = false;
    startWanted = true;
    pendingWake = null;  // the game that was running never wakes again
    clearTimeout(timer);
    timer = null;
    clearInterval(sampler);
    sampler = null;
    blink(null);
    canvas.hidden = true;
    cursorBar.hidden = true;
    hint.hidden = true;
    shownRect = null;
    upscaleCurrent = false;
    quickShown = null;
    source.width = 0;  // the new game's first picture comes to a black canvas of its size
    canvas.style.imageRendering = '';
    hiddenTotal = 0;
    cutSound();
    gameText.textContent = '';
    screenDescription.textContent = 'Nothing shown yet';
    leavePlayback();
    recordingLines.length = 0;  // the new game's own recording
    saveButton.disabled = shareButton.disabled = true;
    if (test) Object.assign(test, {events: [], recording: recordingLines, screens: [], sounds: [], blocks: [], status: null});
    game = null;
    say('Loading the game…');
    createGame().then((module) => {
      game = module;
      start();
    }, (error) => fail('The game could not be loaded (' + (error && error.message ? error.message : error) + ').'));
  }
  document.getElementById('new-game').addEventListener('click', newGame);

  function load() {
    timing.loading = performance.now();
    if (typeof createGuessGame !== 'function') {
      fail('The game could not be loaded: guess-game.js is missing or broken. Reload the page to try again.');
      return;
    }
    const options = {
      host: host,
      locateFile: (path) => path,
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
      // The compiled module made into the game there and then (the browser's own asynchronous way
      // waits a turn, and a slow phone lays out the page meanwhile); the game runs to its first
      // frame in the same turn.
      instantiateWasm: wasmAhead ? (imports, receive) => {
        const failed = (error) => fail('The game could not be loaded (' + (error && error.message ? error.message : error) +
                                       '). Reload the page to try again.');
        const instantiate = (module) => {
          try {
            receive(new WebAssembly.Instance(module, imports));
          } catch (error) {
            failed(error);
          }
        };
        if (window.guessGameModule) instantiate(window.guessGameModule);
        else wasmAhead.then(instantiate, failed);
        return {};
      } : undefined,
      onAbort: (what) => fail((game ? 'The game stopped: ' : 'The game could not be loaded: ') + what +
                              '. Reload the page to try again.'),
    };
    createGame = () => createGuessGame(options);
    createGame().then((module) => {
      game = module;
      timing.ready = performance.now();
      if (startWanted) start();
      else if (!started && !playbackBroken) {
        if (params.has('autostart')) {
          // Started without a gesture: the sound may wait for the first key. The audio device is
          // opened once the first frame is up, as opening it can take a tenth of a second.
          startWanted = true;
          start();
          requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(unlockAudio, 0)));
        } else {
          say(touchDevice ? 'Tap to start' : 'Click or press a key to start', 'action');
          setTimeout(openAudio, 0);  // while the player reads the line
        }
      }
    }, (error) => {
      fail('The game could not be loaded (' + (error && error.message ? error.message : error) +
           '). Reload the page to try again.');
    });
  }

  if (test) {
    Object.assign(test, {events: [], recording: recordingLines, screens: [], sounds: [], blocks: [], status: null,
                         audioLatency: kAudioLatencySeconds});
  }
  window.addEventListener('keydown', onKey);
  window.addEventListener('keyup', onKey);
  window.addEventListener('pointerdown', (event) => {
    if (!started && !controls.contains(event.target) && !keypad.contains(event.target)) onStartGesture(event);
  });
  // Sound may start only on an activation (a key, a click, a finger lifted); every one tries again
  // until the audio runs, as a resume() without one may never settle.
  for (const type of ['keydown', 'pointerup', 'click', 'touchend']) window.addEventListener(type, unlockAudio, true);
  window.addEventListener('blur', () => { if (game) game._guess_web_focus_changed(); });
  window.addEventListener('resize', wakeSoon);
  document.addEventListener('visibilitychange', onVisibility);
  window.addEventListener('error', (event) => {
    if (event.target && event.target.tagName === 'SCRIPT') fail('The game could not be loaded. Reload the page to try again.');
  }, true);
  // The published site keeps its files for play with no network (sw.js), once the page is up; the
  // single file (no manifest) and a page from disk have no worker.
  function keepOffline() {
    if (!('serviceWorker' in navigator) || !/^https?:$/.test(location.protocol) ||
        !document.querySelector('link[rel="manifest"]')) return;
    navigator.serviceWorker.register('sw.js').catch((error) => console.warn('guess-game: no offline copy (' + error.message + ')'));
  }
  window.addEventListener('load', () => (window.requestIdleCallback || setTimeout)(keepOffline));
  // The page's elements are all in (this script comes last), and the game's script came before it.
  load();
})();
