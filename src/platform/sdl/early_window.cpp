#include "platform/sdl/early_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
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

// The atoms the window needs, asked for in one round trip.
enum AtomName { kWorkArea, kUtf8, kNetWmName, kNetWmPid, kWindowType, kWindowTypeNormal, kProtocols, kDeleteWindow, kAtoms };
constexpr const char* kAtomNames[kAtoms] = {"_NET_WORKAREA", "UTF8_STRING", "_NET_WM_NAME", "_NET_WM_PID",
                                            "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "WM_PROTOCOLS",
                                            "WM_DELETE_WINDOW"};

// The work area the window manager leaves (else the whole screen), as SDL's usable bounds.
Size Desktop(Display* display, int screen, Atom workArea) {
  Size desktop{DisplayWidth(display, screen), DisplayHeight(display, screen)};
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, RootWindow(display, screen), workArea, 0, 4, False, XA_CARDINAL, &type, &format,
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

  Atom atoms[kAtoms] = {};
  if (!XInternAtoms(display, const_cast<char**>(kAtomNames), kAtoms, False, atoms)) return nullptr;
  const Size desktop = Desktop(display, screen, atoms[kWorkArea]);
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
  // StartupWMClass), the process, where it goes, and that a close is asked of the program. Each
  // is set by itself, as XSetWMProperties would wait on the server for an atom.
  XTextProperty title{};
  char* titleText = const_cast<char*>(options.title.c_str());
  if (XStringListToTextProperty(&titleText, 1, &title)) {
    XSetWMName(display, window, &title);
    XSetWMIconName(display, window, &title);
    XFree(title.value);
  }
  XSizeHints* sizeHints = XAllocSizeHints();
  sizeHints->flags = PPosition | PMinSize;
  sizeHints->x = x;
  sizeHints->y = y;
  sizeHints->min_width = 320;
  sizeHints->min_height = 240;
  XSetWMNormalHints(display, window, sizeHints);
  XFree(sizeHints);
  XClassHint* classHint = XAllocClassHint();
  classHint->res_name = const_cast<char*>("guess-game");
  classHint->res_class = const_cast<char*>("guess-game");
  XSetClassHint(display, window, classHint);
  XFree(classHint);
  XWMHints* wmHints = XAllocWMHints();
  wmHints->flags = InputHint | StateHint;
  wmHints->input = True;
  wmHints->initial_state = NormalState;
  XSetWMHints(display, window, wmHints);
  XFree(wmHints);
  XChangeProperty(display, window, atoms[kNetWmName], atoms[kUtf8], 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(options.title.data()), int(options.title.size()));
  const long pid = getpid();
  XChangeProperty(display, window, atoms[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XChangeProperty(display, window, atoms[kWindowType], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&atoms[kWindowTypeNormal]), 1);
  XChangeProperty(display, window, atoms[kProtocols], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&atoms[kDeleteWindow]), 1);
  early->deleteAtom_ = atoms[kDeleteWindow];
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    char* hostText = host;
    XTextProperty machine{};
    if (XStringListToTextProperty(&hostText, 1, &machine)) {
      XSetWMClientMachine(display, window, &machine);
      XFree(machine.value);
    }
  }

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
  PictureView view(ViewOptions{
      .scaling = options_.scaling, .aspect = options_.aspect, .maxTexture = options_.maxTexture, .deferBlend = true});
  view.Look(frame, size, cursor);
  // The whole picture at once, in bands on a few threads: it is all that stands between the game's
  // first frame and the player. Left unfilled until then, so no page of it is touched twice.
  const std::size_t width = std::size_t(size.w);
  std::unique_ptr<std::uint32_t[]> pixels(new std::uint32_t[width * std::size_t(size.h)]);
  const int bands = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
  const int frameRows = view.source().h;
  std::vector<std::thread> helpers;
  auto inBands = [&](const auto& band) {
    for (int n = 1; n < bands; ++n) {
      try {
        helpers.emplace_back(band, n);
      } catch (const std::system_error&) {
        band(n);  // no thread to be had: this one makes it
        helpers.emplace_back();
      }
    }
    band(0);
  };
  auto join = [](std::thread& helper) {
    if (helper.joinable()) helper.join();
  };
  auto rows = [&](int band) { return std::pair{size.h * band / bands, size.h * (band + 1) / bands}; };
  inBands([&](int band) { view.BlendRows(frameRows * band / bands, frameRows * (band + 1) / bands); });
  for (std::thread& helper : helpers) join(helper);
  helpers.clear();
  inBands([&](int band) {
    for (int y = rows(band).first; y < rows(band).second; ++y)
      view.MakeRowArgb(y, std::span(pixels.get() + std::size_t(y) * width, width));
  });
  // Drawn only once the server shows the window: what goes into one not yet mapped is lost.
  if (!exposed_) {
    XEvent event;
    do XWindowEvent(display, window_, ExposureMask, &event);
    while (event.type != Expose);
    exposed_ = true;
  }
  XImage* image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 24, ZPixmap, 0,
                               reinterpret_cast<char*>(pixels.get()), unsigned(size.w), unsigned(size.h), 32, 0);
  // Each band goes to the server as soon as it is made, while the others are still being made.
  for (int band = 0; band < bands; ++band) {
    if (band > 0) join(helpers[std::size_t(band - 1)]);
    const auto [top, bottom] = rows(band);
    if (image && bottom > top)
      XPutImage(display, window_, DefaultGC(display, DefaultScreen(display)), image, 0, top, 0, top, unsigned(size.w),
                unsigned(bottom - top));
  }
  if (image) {
    image->data = nullptr;  // ours
    XDestroyImage(image);
  }
  XSync(display, False);
}

}  // namespace guess::sdl
