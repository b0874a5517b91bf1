/* Key to sound: how long from an XTest key press to the first sample of the sound it makes at the
 * sound server's sink. Records the sink's monitor (PULSE_SERVER's "null.monitor", 48000 Hz mono,
 * read in 1 ms fragments, each stamped on arrival), types FILL spaces first (4 ms apart: a line to
 * fill before a further key rings the bell), then for each of KEYS keys: waits until the sink has
 * been silent for 300 ms (KEY_SOUND_QUIET_MS) and a random 0 to 20 ms more, so the keys fall at every phase of the
 * program's audio blocks, presses and releases KEY, and waits for a sample above a small threshold
 * after the press. Prints the milliseconds from the press to the arrival of the fragment that
 * holds that sample, less its place in the fragment, on a line of its own ("timeout" when nothing
 * sounds within a second), and after it the size of that sample, which is small where the sound
 * fades in from its start and large where its head was cut off. The arrival includes the recording's own delivery, so the figure is an
 * upper bound of the sink's, the same for every program measured.
 * Usage: key_sound KEYS FILL [KEYSYM]   (KEYSYM default space; the window with the focus gets it) */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define RATE 48000
#define FRAGMENT 48 /* 1 ms */
#define CAPACITY (RATE * 600) /* ten minutes of recording */
#define THRESHOLD 300

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

static short* samples;
static double* arrivals; /* per fragment */
static volatile long recorded; /* samples, written by the recorder only */
static volatile int stopping;
static pa_simple* source;

static void* Record(void* unused) {
  (void)unused;
  while (!stopping && recorded + FRAGMENT <= CAPACITY) {
    int error = 0;
    if (pa_simple_read(source, samples + recorded, FRAGMENT * sizeof(short), &error) < 0) {
      fprintf(stderr, "key_sound: reading the monitor: %s\n", pa_strerror(error));
      exit(1);
    }
    arrivals[recorded / FRAGMENT] = Now();
    __atomic_store_n(&recorded, recorded + FRAGMENT, __ATOMIC_RELEASE);
  }
  return NULL;
}

static long Recorded(void) { return __atomic_load_n(&recorded, __ATOMIC_ACQUIRE); }

static void Tap(Display* display, KeySym symbol) {
  const KeyCode code = XKeysymToKeycode(display, symbol);
  XTestFakeKeyEvent(display, code, True, 0);
  XTestFakeKeyEvent(display, code, False, 0);
  XFlush(display);
}

static void Sleep(double ms) {
  struct timespec wait = {(time_t)(ms / 1000), (long)((ms - (double)(long)(ms / 1000) * 1000) * 1e6)};
  nanosleep(&wait, NULL);
}

/* Waits until the last `ms` of the recording are silent. */
static void AwaitSilence(double ms) {
  const long span = (long)(ms * RATE / 1000);
  for (;;) {
    const long end = Recorded();
    long i = end - span;
    if (i >= 0) {
      while (i < end && abs(samples[i]) <= THRESHOLD) ++i;
      if (i == end) return;
    }
    Sleep(5);
  }
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: key_sound KEYS FILL [KEYSYM]\n");
    return 2;
  }
  const int keys = atoi(argv[1]);
  const int fill = atoi(argv[2]);
  const KeySym symbol = argc > 3 ? XStringToKeysym(argv[3]) : XK_space;
  Display* display = XOpenDisplay(NULL);
  if (!display || symbol == NoSymbol) {
    fprintf(stderr, "key_sound: no X display, or no such key\n");
    return 1;
  }
  samples = malloc(sizeof(short) * CAPACITY);
  arrivals = malloc(sizeof(double) * (CAPACITY / FRAGMENT));
  const pa_sample_spec spec = {PA_SAMPLE_S16LE, RATE, 1};
  pa_buffer_attr attributes;
  memset(&attributes, 0xff, sizeof attributes);
  attributes.fragsize = FRAGMENT * sizeof(short);
  int error = 0;
  source = pa_simple_new(NULL, "key_sound", PA_STREAM_RECORD, "null.monitor", "monitor", &spec, NULL, &attributes, &error);
  if (!samples || !arrivals || !source) {
    fprintf(stderr, "key_sound: cannot record the sink's monitor: %s\n", pa_strerror(error));
    return 1;
  }
  pthread_t recorder;
  pthread_create(&recorder, NULL, Record, NULL);
  Sleep(300);
  for (int i = 0; i < fill; ++i) {
    Tap(display, XK_space);
    Sleep(4);
  }
  srand((unsigned)time(NULL));
  const char* quietSetting = getenv("KEY_SOUND_QUIET_MS");
  const double quiet = quietSetting && atof(quietSetting) > 0 ? atof(quietSetting) : 300;
  for (int k = 0; k < keys; ++k) {
    AwaitSilence(quiet);
    Sleep((double)(rand() % 20));
    const long from = Recorded();
    const double pressed = Now();
    Tap(display, symbol);
    double found = -1;
    int first = 0;
    for (long i = from; found < 0 && Now() - pressed < 1000;) {
      const long end = Recorded();
      for (; i < end; ++i) {
        if (abs(samples[i]) <= THRESHOLD) continue;
        const long fragment = i / FRAGMENT;
        found = arrivals[fragment] - (double)(fragment * FRAGMENT + FRAGMENT - i) * 1000.0 / RATE - pressed;
        first = abs(samples[i]);
        break;
      }
      if (found < 0) Sleep(0.5);
    }
    if (found < 0)
      printf("timeout\n");
    else
      printf("%.3f %d\n", found, first);
    fflush(stdout);
  }
  stopping = 1;
  pthread_join(recorder, NULL);
  pa_simple_free(source);
  XCloseDisplay(display);
  return 0;
}
