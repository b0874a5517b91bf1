/* The floor for a window's start-up: about the least an X program does to show a picture. Opens
 * the display, maps a 640 x 480 window centred on the screen whose background is one colour, waits
 * until the server has shown it, then stays until SIGTERM (or the connection closes).
 * Usage: bare_x */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "bare_x: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const int width = 640, height = 480;
  const int x = (DisplayWidth(display, screen) - width) / 2, y = (DisplayHeight(display, screen) - height) / 2;
  XColor colour = {.red = 0x5500, .green = 0x0000, .blue = 0xAA00, .flags = DoRed | DoGreen | DoBlue};
  XAllocColor(display, DefaultColormap(display, screen), &colour);
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, (unsigned)width,
                                            (unsigned)height, 0, 0, colour.pixel);
  XSelectInput(display, window, ExposureMask | StructureNotifyMask);
  XMapWindow(display, window);
  XEvent event;
  do XNextEvent(display, &event);
  while (event.type != Expose);
  XSync(display, False);
  for (;;) XNextEvent(display, &event);
}
