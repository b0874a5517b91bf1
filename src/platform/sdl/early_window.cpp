#include "platform/sdl/early_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <algorithm>
#include <vector>

#include "platform/picture/picture_view.h"

namespace guess::sdl {
namespace {

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// The work area the window manager leaves (else the whole screen), as SDL's usable bounds.
Size Desktop(Display* display, int screen) {
  Size desktop{DisplayWidth(display, screen), DisplayHeight(display, screen)};
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom workArea = XInternAtom(display, "_NET_WORKAREA", True);
  if (workArea != None &&
      XGetWindowProperty(display, RootWindow(display, screen), workArea, 0, 4, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32 && count >= 4) {
    const long* area = reinterpret_cast<const long*>(data);
    if (area[2] > 0 && area[3] > 0) desktop = {int(std::min<long>(area[2], desktop.w)), int(std::min<long>(area[3], desktop.h))};
  }
  if (data) XFree(data);
  return desktop;
}

}  // namespace

bool GpuWithinReach(void* xDisplay) {
  if (EnvironmentSet("SDL_RENDER_DRIVER")) return true;
  const char* always = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (always && *always && std::strcmp(always, "0") != 0) return false;
  if (const char* gallium = std::getenv("GALLIUM_DRIVER")) {
    if (std::strcmp(gallium, "llvmpipe") == 0 || std::strcmp(gallium, "softpipe") == 0) return false;
  }
  bool node = false;
  for (int minor = 128; minor < 192 && !node; ++minor) {
    char path[32];
    std::snprintf(path, sizeof path, "/dev/dri/renderD%d", minor);
    node = access(path, R_OK | W_OK) == 0;
  }
  if (!node || !xDisplay) return node;
  auto* display = static_cast<Display*>(xDisplay);
  int opcode = 0;
  int event = 0;
  int error = 0;
  return XQueryExtension(display, "DRI3", &opcode, &event, &error) || XQueryExtension(display, "DRI2", &opcode, &event, &error);
}

std::unique_ptr<EarlyWindow> EarlyWindow::Open(const Options& options) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  Display* display = XOpenDisplay(name);
  if (!display) return nullptr;
  std::unique_ptr<EarlyWindow> early(new EarlyWindow);
  early->display_ = display;
  early->options_ = options;
  const int screen = DefaultScreen(display);
  // The window's own image must take the view's pixels as they are, as SdlScreen's direct drawing.
  Visual* visual = DefaultVisual(display, screen);
  int bitsPerPixel = 0;
  int formats = 0;
  if (XPixmapFormatValues* list = XListPixmapFormats(display, &formats)) {
    for (int i = 0; i < formats; ++i)
      if (list[i].depth == DefaultDepth(display, screen)) bitsPerPixel = list[i].bits_per_pixel;
    XFree(list);
  }
  if (DefaultDepth(display, screen) != 24 || bitsPerPixel != 32 || visual->red_mask != 0xFF0000ul ||
      visual->green_mask != 0xFF00ul || visual->blue_mask != 0xFFul || ImageByteOrder(display) != LSBFirst ||
      GpuWithinReach(display))
    return nullptr;

  const Size desktop = Desktop(display, screen);
  const Size size = InitialWindowSize(desktop.w, desktop.h, options.scale, options.maxTexture);
  early->size_ = size;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display, screen);
  attributes.event_mask = ExposureMask | StructureNotifyMask;
  const int x = (DisplayWidth(display, screen) - size.w) / 2;
  const int y = (DisplayHeight(display, screen) - size.h) / 2;
  const Window window = XCreateWindow(display, RootWindow(display, screen), x, y, unsigned(size.w), unsigned(size.h), 0,
                                      CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  early->window_ = window;

  // What a window manager and a desktop go by: the title, the class (the desktop file's
  // StartupWMClass), the process, where it goes, and that a close is asked of the program.
  XTextProperty title{};
  char* titleText = const_cast<char*>(options.title.c_str());
  XStringListToTextProperty(&titleText, 1, &title);
  XSizeHints* sizeHints = XAllocSizeHints();
  sizeHints->flags = PPosition | PMinSize;
  sizeHints->x = x;
  sizeHints->y = y;
  sizeHints->min_width = 320;
  sizeHints->min_height = 240;
  XClassHint* classHint = XAllocClassHint();
  classHint->res_name = const_cast<char*>("guess-game");
  classHint->res_class = const_cast<char*>("guess-game");
  XWMHints* wmHints = XAllocWMHints();
  wmHints->flags = InputHint | StateHint;
  wmHints->input = True;
  wmHints->initial_state = NormalState;
  XSetWMProperties(display, window, &title, &title, nullptr, 0, sizeHints, wmHints, classHint);
  XFree(title.value);
  XFree(sizeHints);
  XFree(classHint);
  XFree(wmHints);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(options.title.data()), int(options.title.size()));
  const long pid = getpid();
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  const Atom normal = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&normal), 1);
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteWindow, 1);
  early->deleteAtom_ = deleteWindow;

  XMapWindow(display, window);
  XFlush(display);
  return early;
}

EarlyWindow::~EarlyWindow() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

void EarlyWindow::Show(const Framebuffer& frame, const std::optional<CursorBar>& cursor) {
  auto* display = static_cast<Display*>(display_);
  const Size size = size_;
  PictureView view(ViewOptions{.scaling = options_.scaling, .aspect = options_.aspect, .maxTexture = options_.maxTexture});
  view.Look(frame, size, cursor);
  // The whole picture at once, in bands on a few threads: it is all that stands between the game's
  // first frame and the player. Left unfilled until then, so no page of it is touched twice.
  const std::size_t width = std::size_t(size.w);
  std::unique_ptr<std::uint32_t[]> pixels(new std::uint32_t[width * std::size_t(size.h)]);
  const int bands = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
  auto makeBand = [&](int band) {
    for (int y = size.h * band / bands; y < size.h * (band + 1) / bands; ++y)
      view.MakeRowArgb(y, std::span(pixels.get() + std::size_t(y) * width, width));
  };
  std::vector<std::thread> helpers;
  for (int band = 1; band < bands; ++band) helpers.emplace_back(makeBand, band);
  makeBand(0);
  for (std::thread& helper : helpers) helper.join();
  // Drawn only once the server shows the window: what goes into one not yet mapped is lost.
  if (!exposed_) {
    XEvent event;
    do XWindowEvent(display, window_, ExposureMask, &event);
    while (event.type != Expose);
    exposed_ = true;
  }
  XImage* image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 24, ZPixmap, 0,
                               reinterpret_cast<char*>(pixels.get()), unsigned(size.w), unsigned(size.h), 32, 0);
  if (!image) return;
  XPutImage(display, window_, DefaultGC(display, DefaultScreen(display)), image, 0, 0, 0, 0, unsigned(size.w), unsigned(size.h));
  image->data = nullptr;  // ours
  XDestroyImage(image);
  XSync(display, False);
}

}  // namespace guess::sdl
