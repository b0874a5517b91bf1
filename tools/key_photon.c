/* Key to photon: how long from an XTest key press to the pixels it changes on the X screen.
 * Finds those pixels itself first: one "5" (then a Backspace) with the whole window shot before
 * and after. Of the pixels that changed it keeps the upper part of their bounding box, which holds
 * a typed digit's glyph but not the text cursor under it (a blinking or moving cursor must not
 * count as the digit), at most 32 x 32 pixels from its middle so that both programs are polled
 * at the same cost. Then for each key: shoots that area, presses and releases "5", polls the
 * area with XShm until a pixel differs, prints the milliseconds on a line of its own, types a
 * Backspace, waits for the area to come back and a random 20 to 120 ms so the keys fall at every
 * phase of the program's frames. A key whose pixels do not change within a second prints
 * "timeout".
 * Usage: key_photon WINDOW_ID KEYS */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

static void Tap(Display* display, KeySym symbol) {
  const KeyCode code = XKeysymToKeycode(display, symbol);
  XTestFakeKeyEvent(display, code, True, 0);
  XTestFakeKeyEvent(display, code, False, 0);
  XFlush(display);
}

typedef struct {
  XImage* image;
  XShmSegmentInfo segment;
  int x, y;  // on the root window
} Area;

static int OpenArea(Display* display, Area* area, int x, int y, int width, int height) {
  const int screen = DefaultScreen(display);
  area->x = x;
  area->y = y;
  area->image = XShmCreateImage(display, DefaultVisual(display, screen), (unsigned)DefaultDepth(display, screen),
                                ZPixmap, NULL, &area->segment, (unsigned)width, (unsigned)height);
  if (!area->image) return 0;
  area->segment.shmid =
      shmget(IPC_PRIVATE, (size_t)area->image->bytes_per_line * (size_t)height, IPC_CREAT | 0600);
  if (area->segment.shmid < 0) return 0;
  area->segment.shmaddr = area->image->data = shmat(area->segment.shmid, NULL, 0);
  area->segment.readOnly = False;
  if (!XShmAttach(display, &area->segment)) return 0;
  XSync(display, False);
  // Removed now so that the segment goes with this process however it ends.
  shmctl(area->segment.shmid, IPC_RMID, NULL);
  return 1;
}

static void Shoot(Display* display, Area* area) {
  XShmGetImage(display, DefaultRootWindow(display), area->image, area->x, area->y, AllPlanes);
}

static size_t Bytes(const Area* area) { return (size_t)area->image->bytes_per_line * (size_t)area->image->height; }

static void CloseArea(Display* display, Area* area) {
  XShmDetach(display, &area->segment);
  XDestroyImage(area->image);
  shmdt(area->segment.shmaddr);
}

// Polls until the area differs from (changed) or equals (!changed) the reference; the time taken
// in ms, or -1 past the timeout.
static double Await(Display* display, Area* area, const char* reference, int changed, double timeout) {
  const double start = Now();
  for (;;) {
    Shoot(display, area);
    const double at = Now();
    if ((memcmp(area->image->data, reference, Bytes(area)) != 0) == changed) return at;
    if (at - start > timeout) return -1;
    usleep(100);
  }
}

static int x_error = 0;
static int NoteError(Display* display, XErrorEvent* event) {
  (void)display;
  x_error = event->error_code;
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3 || atoi(argv[2]) <= 0) {
    fprintf(stderr, "usage: key_photon WINDOW_ID KEYS\n");
    return 2;
  }
  const Window window = (Window)strtoul(argv[1], NULL, 0);
  const int keys = atoi(argv[2]);
  Display* display = XOpenDisplay(NULL);
  int event_base, error_base, major, minor;
  if (!display || !XShmQueryExtension(display) ||
      !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    fprintf(stderr, "key_photon: no display with XShm and XTest\n");
    return 1;
  }
  XSetErrorHandler(NoteError);
  XWindowAttributes attributes;
  Window child;
  int x, y;
  if (!XGetWindowAttributes(display, window, &attributes) ||
      !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
    fprintf(stderr, "key_photon: no window %s\n", argv[1]);
    return 1;
  }
  srand((unsigned)getpid());

  Area whole;
  if (!OpenArea(display, &whole, x, y, attributes.width, attributes.height)) {
    fprintf(stderr, "key_photon: cannot share an image with the X server\n");
    return 1;
  }
  const size_t size = Bytes(&whole);
  char* before = malloc(size);
  if (!before) return 1;
  Shoot(display, &whole);
  memcpy(before, whole.image->data, size);
  Tap(display, XK_5);
  usleep(300000);
  Shoot(display, &whole);
  int left = attributes.width, right = -1, top = attributes.height, bottom = -1;
  const size_t pixel = (size_t)whole.image->bits_per_pixel / 8;
  for (int j = 0; j < attributes.height; ++j) {
    for (int i = 0; i < attributes.width; ++i) {
      const size_t at = (size_t)j * (size_t)whole.image->bytes_per_line + (size_t)i * pixel;
      if (memcmp(whole.image->data + at, before + at, pixel) != 0) {
        if (i < left) left = i;
        if (i > right) right = i;
        if (j < top) top = j;
        if (j > bottom) bottom = j;
      }
    }
  }
  Tap(display, XK_BackSpace);
  CloseArea(display, &whole);
  free(before);
  if (right < 0) {
    fprintf(stderr, "key_photon: nothing in the window changed within 300 ms of a \"5\"\n");
    return 1;
  }
  int width = right - left + 1, height = (bottom - top + 1) * 3 / 5;
  if (height < 1) height = 1;
  if (width > 32) left += (width - 32) / 2, width = 32;
  if (height > 32) top += (height - 32) / 2, height = 32;
  fprintf(stderr, "key_photon: polling %dx%d at %d,%d of the window\n", width, height, left, top);
  Area area;
  if (!OpenArea(display, &area, x + left, y + top, width, height)) return 1;
  char* reference = malloc(Bytes(&area));
  if (!reference) return 1;
  usleep(300000);

  for (int key = 0; key < keys; ++key) {
    Shoot(display, &area);
    memcpy(reference, area.image->data, Bytes(&area));
    const double pressed = Now();
    Tap(display, XK_5);
    const double shown = Await(display, &area, reference, 1, 1000);
    if (shown < 0) {
      printf("timeout\n");
    } else {
      printf("%.2f\n", shown - pressed);
    }
    fflush(stdout);
    Tap(display, XK_BackSpace);
    Await(display, &area, reference, 0, 1000);
    usleep((useconds_t)(20000 + rand() % 100000));
  }
  CloseArea(display, &area);
  XCloseDisplay(display);
  return 0;
}
