/* How long a program takes from exec to its first picture on the X screen: starts the program,
 * then polls the middle row and the middle column of the X root window until a pixel there is
 * neither black nor what it was before the start (so a window mapped black, or not drawn yet,
 * does not count). A picture centred on the screen crosses both.
 * Prints the milliseconds and leaves the program running (its pid on the second line).
 * Usage: first_picture TIMEOUT_MS PROGRAM [ARGUMENT]... */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// The middle row then the middle column, as 0xRRGGBB.
static void Grab(Display* display, Window root, int width, int height, unsigned long* out) {
  XImage* row = XGetImage(display, root, 0, height / 2, (unsigned)width, 1, AllPlanes, ZPixmap);
  XImage* column = XGetImage(display, root, width / 2, 0, 1, (unsigned)height, AllPlanes, ZPixmap);
  for (int i = 0; i < width; ++i) out[i] = row ? (XGetPixel(row, i, 0) & 0xFFFFFFul) : 0;
  for (int j = 0; j < height; ++j) out[width + j] = column ? (XGetPixel(column, 0, j) & 0xFFFFFFul) : 0;
  if (row) XDestroyImage(row);
  if (column) XDestroyImage(column);
}

static double Millis(const struct timespec* from) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)(now.tv_sec - from->tv_sec) * 1e3 + (double)(now.tv_nsec - from->tv_nsec) / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: first_picture TIMEOUT_MS PROGRAM [ARGUMENT]...\n");
    return 2;
  }
  const double timeout = atof(argv[1]);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "first_picture: cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int height = DisplayHeight(display, DefaultScreen(display));
  const int count = width + height;
  unsigned long* before = calloc((size_t)count, sizeof *before);
  unsigned long* now = calloc((size_t)count, sizeof *now);
  if (!before || !now) return 1;
  Grab(display, root, width, height, before);

  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child == 0) {
    /* Our standard output is the caller's pipe for the figure: the program must not hold it. */
    freopen("/dev/null", "w", stdout);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  for (;;) {
    Grab(display, root, width, height, now);
    for (int i = 0; i < count; ++i) {
      if (now[i] != 0 && now[i] != before[i]) {
        printf("%.1f\n%d\n", Millis(&start), (int)child);
        return 0;
      }
    }
    if (Millis(&start) > timeout) {
      fprintf(stderr, "first_picture: no picture within %.0f ms\n", timeout);
      kill(child, SIGTERM);
      return 1;
    }
    usleep(500);
  }
}
