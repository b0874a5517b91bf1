// The web backend's imports (web_host.h): each hands on to the host object the page gives the
// module (Module.host, web/page.js). guess_web_wait is the one that suspends the program.
mergeInto(LibraryManager.library, {
  guess_web_time_of_day: function() { return Module.host.timeOfDay(); },
  guess_web_clock_nanos: function() { return Module.host.clockNanos(); },
  guess_web_wait: function(untilNanos) {
    return Asyncify.handleSleep(function(wakeUp) { Module.host.wait(untilNanos, function() { wakeUp(); }); });
  },
  guess_web_toggle_fullscreen: function() { Module.host.toggleFullscreen(); },
  guess_web_focus_controls: function() { Module.host.focusControls(); },
  guess_web_viewport: function(width, height) {
    var size = Module.host.viewport();
    HEAP32[width >> 2] = size.width;
    HEAP32[height >> 2] = size.height;
  },
  guess_web_picture: function(rgba, width, height, firstRow, rows) {
    Module.host.picture(HEAPU8.subarray(rgba, rgba + width * rows * 4), width, height, firstRow, rows);
  },
  guess_web_show: function(x, y, w, h, fx, fy, cx, cy, cw, ch, rgb, shown, nextChange, halfPeriod) {
    Module.host.show({x: x, y: y, w: w, h: h}, fx, fy, rgb < 0 ? null : {
      x: cx, y: cy, w: cw, h: ch, rgb: rgb, shown: !!shown, nextChangeMillis: nextChange / 1e6,
      halfPeriodMillis: halfPeriod / 1e6});
  },
  guess_web_sound: function(samples, count, firstSample) {
    Module.host.sound(HEAP16.subarray(samples >> 1, (samples >> 1) + count), firstSample);
  },
  guess_web_recording: function() { return Module.host.recording ? 1 : 0; },
  guess_web_record_event: function(json) { Module.host.recordEvent(UTF8ToString(json)); },
  guess_web_record_line: function(line) { Module.host.recordLine(UTF8ToString(line)); },
  guess_web_record_screen: function(what) { Module.host.recordScreen(UTF8ToString(what)); },
  guess_web_playback_size: function() { return Module.host.playback ? lengthBytesUTF8(Module.host.playback) : 0; },
  guess_web_playback_text: function(text, capacity) { stringToUTF8(Module.host.playback || '', text, capacity); },
  guess_web_playback_failed: function(why) { Module.host.playbackFailed(UTF8ToString(why)); },
  guess_web_note: function(kind, number, text) {
    if (kind === 0) Module.host.text(UTF8ToString(text));
    else if (kind === 1) Module.host.newScreen(number);
    else if (kind === 2) Module.host.pausing(number);
    else if (kind === 3) Module.host.resumed();
  },
  guess_web_title: function(title) { document.title = UTF8ToString(title); },
  guess_web_ended: function(status) { Module.host.ended(status); },
});
