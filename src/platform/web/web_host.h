// What the page gives the web backend: its clock, a wait that yields to the browser, the keys it
// has taken, the canvas and the audio clock. Each is a JavaScript function of web_library.js that
// hands on to the page's host object (web/page.js); only guess_web_wait suspends the program.
#pragma once

#include <cstdint>

extern "C" {

// The page's local time of day in hundredths of a second since midnight, as the game starts: the
// browser's own clock, which spares the runtime's look-up of the time zone's name.
double guess_web_time_of_day();
// Nanoseconds of the emulated PC's clock since the game started (it stands still while the page is
// hidden).
double guess_web_clock_nanos();
// Yields to the browser until the clock reaches `untilNanos` (negative: no deadline) or the page has
// news (a key, a new size, shown or hidden), whichever comes first.
void guess_web_wait(double untilNanos);
// The page's own keys (WindowKeys' table for the page): full screen on or off, the focus to the
// page's controls.
void guess_web_toggle_fullscreen();
void guess_web_focus_controls();
// The room for the picture, in device pixels.
void guess_web_viewport(int* width, int* height);
// Rows of a new picture of width x height pixels: `rows` rows from `firstRow` on, RGBA.
void guess_web_picture(const std::uint8_t* rgba, int width, int height, int firstRow, int rows);
// Shows the picture in `x, y, w, h` (device pixels) after a whole-number upscale by `fx, fy`, with
// a cursor bar over it (device pixels, placed by the picture view; cursorRgb < 0: none) that blinks: shown now or not, changing
// in `nextChangeNanos` and every `halfPeriodNanos` after.
void guess_web_show(int x, int y, int w, int h, int fx, int fy, int cursorX, int cursorY, int cursorW, int cursorH,
                    int cursorRgb, bool cursorShown, double nextChangeNanos, double halfPeriodNanos);
// Plays `count` samples at 48 kHz from sample `firstSample` of the clock on (sample 0 at tick 0).
void guess_web_sound(const std::int16_t* samples, int count, double firstSample);
// For the browser test only: the page asks for records, and is given them.
int guess_web_recording();
void guess_web_record_event(const char* json);
// A line of the game's recording (recording.h): the time of day at start-up, each key with its
// tick, the end. The page keeps every game's.
void guess_web_record_line(const char* line);
void guess_web_record_screen(const char* what);
// A recording the page plays back (recording.h), its length in bytes (0: none), and the text.
int guess_web_playback_size();
void guess_web_playback_text(char* text, int capacity);
// The recording cannot be played: why.
void guess_web_playback_failed(const char* why);
// What the game does that the page tells a screen reader, or the player: a line of text written
// (kind 0, `text`), a new screen mode (1, `number`), a pause begun (2, `number` seconds), ended (3).
void guess_web_note(int kind, double number, const char* text);
// The page's title.
void guess_web_title(const char* title);
// The game is over, with the program's exit status.
void guess_web_ended(int status);

// What the page calls: each key event as it comes (KeyboardEvent.key and .code, UTF-8; flags as
// below), and the focus leaving or coming back to the page. Gives kKeyTaken when the browser's own
// action for it is to be stopped, and kKeyPressed when a press of the emulated PC's came of it
// (before the game runs: the key that starts it).
enum : int {
  kKeyCtrl = 1, kKeyAlt = 2, kKeyMeta = 4, kKeyAltGraph = 8, kKeyRepeat = 16, kKeyComposing = 32, kKeyUp = 64,
};
enum : int { kKeyTaken = 1, kKeyPressed = 2 };
// The page writes .key and .code there, each at most kKeyTextBytes with its terminating zero.
enum : int { kKeyTextBytes = 64 };
char* guess_web_key_text();
int guess_web_key(const char* key, const char* code, int flags);
void guess_web_focus_changed();
}
