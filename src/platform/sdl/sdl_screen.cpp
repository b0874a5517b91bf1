// Presenting through an SDL renderer. The framebuffer's changed rows become ARGB rows of a streaming
// texture a whole number of times larger (nearest-neighbour, in the one conversion); one copy brings
// that texture to the picture, with linear filtering where the picture is not whole pixels, so rows
// stay even and edges soft by at most one screen pixel.
//
// Without a GPU there is no renderer: a renderer in software would scale the whole picture for every
// frame, and push the whole window. Instead the PictureView makes the same picture (the texels a GPU
// would sample, the same weights) only for the output rows whose frame rows changed, or that the
// cursor bar covers, and only those rows go to the screen.
//
// Which renderer: a software OpenGL (Mesa's llvmpipe, as on a machine without a GPU or an X server
// without direct rendering) costs far more than SDL's own software renderer for the same picture, and
// loads a large library besides. So unless SDL_RENDER_DRIVER says otherwise, the screen looks for a
// GPU first, without loading any GL: Mesa told to render in software, no DRM render node, or an X
// server that offers neither DRI3 nor DRI2 all mean software, and then the picture is drawn into the
// window's own X image (SDL_FRAMEBUFFER_ACCELERATION 0, unless set). Where a GPU seemed near, the
// accelerated renderer is created and its GL_RENDERER checked: a software rasteriser there still
// gives way to the software renderer.
#include "platform/sdl/sdl_screen.h"


#include <SDL_syswm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/files/png_writer.h"
#include "platform/sdl/early_window.h"

namespace guess::sdl {
namespace {

// All the displays together, in the window's own units: a window never needs more to show its
// picture (0 x 0 when SDL cannot say).
Size ScreensSize() {
  SDL_Rect all{0, 0, 0, 0};
  for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(display, &bounds) == 0) SDL_UnionRect(&all, &bounds, &all);
  }
  return {all.w, all.h};
}

std::string SdlFailure(const char* what) { return std::string(what) + " (" + SDL_GetError() + ")"; }

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// The X connection SDL's window is on, for asking the server (nullptr elsewhere).
void* XDisplayOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (loaded::SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return nullptr;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return info.info.x11.display;
#endif
  return nullptr;
}

bool SoftwareRasteriser(SDL_Renderer* renderer, const std::string& name) {
  if (name.rfind("opengl", 0) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString || SDL_RenderFlush(renderer) != 0) return false;
  const unsigned char* text = getString(kGlRenderer);
  if (!text) return false;
  const std::string gl(reinterpret_cast<const char*>(text));
  return gl.find("llvmpipe") != std::string::npos || gl.find("softpipe") != std::string::npos ||
         gl.find("Software Rasterizer") != std::string::npos;
}

}  // namespace

SdlScreen::SdlScreen(const Options& options) : aspect_(options.aspect), rawScreenshots_(options.rawScreenshots) {
  SDL_Rect desktop{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) {
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) desktop = {0, 0, mode.w, mode.h};
  }
  const Size size = InitialWindowSize(desktop.w, desktop.h, options.scale, kSoftwareLimit);
  if (options.scale > 0 && size.w < options.scale * 640)
    std::fprintf(stderr, "guess-game: a window of %d x %d does not fit the desktop's %d x %d; it opens at %d x %d\n",
                 options.scale * 640, options.scale * 480, desktop.w, desktop.h, size.w, size.h);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (options.foreignWindow != 0) {
    window_.reset(SDL_CreateWindowFrom(reinterpret_cast<void*>(options.foreignWindow)));
    if (!window_) throw WindowUnavailable(SdlFailure("cannot take over the window"));
    TakeWindowEvents();
    // The early window went by the whole X screen; SDL knows the display it is centred on.
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window_.get(), &w, &h);
    if (w != size.w || h != size.h || SDL_GetNumVideoDisplays() > 1) {
      SDL_SetWindowSize(window_.get(), size.w, size.h);
      SDL_SetWindowPosition(window_.get(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  } else {
    window_.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h, flags));
  }
  if (!window_) throw WindowUnavailable(SdlFailure("cannot open a window"));
  SDL_SetWindowMinimumSize(window_.get(), 320, 240);
  CreateRenderer();

  SDL_RendererInfo info{};
  if (!direct_ && SDL_GetRendererInfo(renderer_.get(), &info) == 0)
    limit_ = std::min(info.max_texture_width, info.max_texture_height);
  if (limit_ <= 0) limit_ = kSoftwareLimit;
  const Size screens = ScreensSize();
  SDL_SetWindowMaximumSize(window_.get(), screens.w > 0 ? std::min(limit_, screens.w) : limit_,
                           screens.h > 0 ? std::min(limit_, screens.h) : limit_);
  WithinLimits();
  view_ = PictureView(ViewOptions{.scaling = options.scaling, .aspect = options.aspect, .maxTexture = limit_, .software = direct_});
  if (direct_) return;
  // The first picture is the 640 x 350 screen; its texture is ready before it comes.
  int outputWidth = 0;
  int outputHeight = 0;
  if (SDL_GetRendererOutputSize(renderer_.get(), &outputWidth, &outputHeight) == 0) {
    const Size first{kMaxWidth, kMaxHeight};
    Prepare(first, view_.PlaceOn({outputWidth, outputHeight}, first));
  }
}

void SdlScreen::TakeWindowEvents() {
#if defined(SDL_VIDEO_DRIVER_X11)
  // SDL asks for no events of a window it did not make: the ones it serves for its own, on its
  // connection. The keys stay X11Keyboard's, the close requests come to the window's maker.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (loaded::SDL_GetWindowWMInfo(window_.get(), &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  XSelectInput(info.info.x11.display, info.info.x11.window,
               ExposureMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask | VisibilityChangeMask);
  XFlush(info.info.x11.display);
#endif
}

void SdlScreen::CreateRenderer() {
  // No vsync: presenting must not hold up the game clock. Hints at normal priority: SDL's
  // environment variables still win over them. A software renderer draws into the window's own
  // X image, never into a GL texture standing for it; other renderers do not use that image.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const bool chosen = EnvironmentSet("SDL_RENDER_DRIVER");
  auto createSoftware = [this] {
    if (SurfaceTakesArgb()) {
      direct_ = true;
      return;
    }
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
  };
  if (!chosen && !GpuWithinReach(XDisplayOf(window_.get()))) {
    createSoftware();
  } else {
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (!chosen) {
      SDL_RendererInfo info{};
      const std::string name = renderer_ && SDL_GetRendererInfo(renderer_.get(), &info) == 0 && info.name ? info.name : "";
      if (!renderer_ || SoftwareRasteriser(renderer_.get(), name)) {
        renderer_.reset();
        createSoftware();
      }
    }
  }
  if (!renderer_ && !direct_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_ && !direct_) throw WindowUnavailable(SdlFailure("cannot draw in the window"));
}

bool SdlScreen::SurfaceTakesArgb() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  if (!surface) return false;
  const SDL_PixelFormat* format = surface->format;
  return format->BytesPerPixel == 4 && format->Rmask == 0xFF0000u && format->Gmask == 0xFF00u && format->Bmask == 0xFFu;
}

double SdlScreen::refreshHz() const {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_.get());
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
  return 60.0;
}

void SdlScreen::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlScreen::DropTextures() {
  texture_.reset();
  changed_ = AllRows();
  view_.Forget();
  drawnOnce_ = false;
}

bool SdlScreen::WithinLimits() {
  int w = 0;
  int h = 0;
  SDL_GetWindowSizeInPixels(window_.get(), &w, &h);
  int logicalW = 0;
  int logicalH = 0;
  SDL_GetWindowSize(window_.get(), &logicalW, &logicalH);
  const Size screens = ScreensSize();
  const bool withinScreens = screens.w <= 0 || (logicalW <= screens.w && logicalH <= screens.h);
  if (w <= limit_ && h <= limit_ && withinScreens) return true;
  // A window manager or a tool made it larger than the renderer can draw (a software GL crashes on
  // it) or than every screen together (its image would hold pixels nobody sees, a gigabyte at
  // 16384 x 16384): ask for the largest it can, and draw again once that has come.
  const auto scaled = [this](int logical, int pixels, int screen) {
    const int drawable = pixels <= limit_ ? logical : std::max(1, int(std::int64_t(logical) * limit_ / pixels));
    return screen > 0 ? std::min(drawable, screen) : drawable;
  };
  SDL_SetWindowSize(window_.get(), scaled(logicalW, w, screens.w), scaled(logicalH, h, screens.h));
  return false;
}

bool SdlScreen::Prepare(Size source, const Placement& placement) {
  const Size size{source.w * placement.factors.x, source.h * placement.factors.y};
  if (texture_ && size == textureSize_ && placement.factors == textureFactors_ && placement.smooth == textureSmooth_)
    return true;
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, size.w, size.h));
  changed_ = AllRows();
  if (!texture_) return false;
  SDL_SetTextureScaleMode(texture_.get(), placement.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  textureSize_ = size;
  textureFactors_ = placement.factors;
  textureSmooth_ = placement.smooth;
  return true;
}

void SdlScreen::Upload(const Framebuffer& framebuffer) {
  const Factors factors = textureFactors_;
  ForEachRowRun(changed_, framebuffer.height, [&](int first, int end) {
    const SDL_Rect rows{0, first * factors.y, textureSize_.w, (end - first) * factors.y};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), &rows, &pixels, &pitch) != 0) return;
    UpscaleRowsToArgb(framebuffer, factors, first, end, static_cast<std::uint32_t*>(pixels),
                      std::size_t(pitch) / sizeof(std::uint32_t));
    SDL_UnlockTexture(texture_.get());
  });
  changed_.reset();
}

void SdlScreen::PresentDirect(const Framebuffer* framebuffer, const std::optional<CursorBar>& cursor) {
  if (!WithinLimits()) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  if (!surface) return;
  const Size output{surface->w, surface->h};
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
  const std::size_t pitch = std::size_t(surface->pitch) / sizeof(std::uint32_t);
  std::vector<SDL_Rect> rects;
  if (!framebuffer) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    rects.push_back({0, 0, output.w, output.h});
    view_.Forget();
  } else {
    view_.Look(*framebuffer, output, cursor);
    const std::vector<std::uint8_t>& rows = view_.changedOutputRows();
    // Nothing new: the window was exposed or resized back, and wants all of it again.
    const bool whole = !drawnOnce_ || view_.placedAfresh() || std::find(rows.begin(), rows.end(), 1) == rows.end();
    const Rect& picture = view_.placement().picture;
    for (int y = 0; y < output.h; ++y) {
      if (!whole && !rows[std::size_t(y)]) continue;
      int end = y + 1;
      while (end < output.h && (whole || rows[std::size_t(end)])) ++end;
      for (int row = y; row < end; ++row) view_.MakeRowArgb(row, std::span(pixels + std::size_t(row) * pitch, std::size_t(output.w)));
      if (!whole) rects.push_back({picture.x, y, picture.w, end - y});
      y = end;
    }
    if (whole) rects.push_back({0, 0, output.w, output.h});
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!rects.empty()) SDL_UpdateWindowSurfaceRects(window_.get(), rects.data(), int(rects.size()));
  drawnOnce_ = framebuffer != nullptr;
}

void SdlScreen::Present(const Framebuffer* framebuffer, const std::optional<CursorBar>& cursor) {
  if (direct_) return PresentDirect(framebuffer, cursor);
  SDL_Renderer* renderer = renderer_.get();
  if (!WithinLimits()) return;
  int outputWidth = 0;
  int outputHeight = 0;
  SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
  bool drawn = false;
  if (framebuffer) {
    view_.Look(*framebuffer, {outputWidth, outputHeight}, cursor);
    changed_ |= view_.changedFrameRows();
    drawn = view_.placement().picture.w > 0 && Prepare(view_.source(), view_.placement());
    if (drawn) Upload(*framebuffer);
  }
  const Rect& picture = view_.placement().picture;
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  if (drawn) {
    // Only the letterbox is cleared: the picture covers the rest.
    const int right = picture.x + picture.w;
    const int bottom = picture.y + picture.h;
    const SDL_Rect bars[] = {{0, 0, outputWidth, picture.y},
                             {0, bottom, outputWidth, outputHeight - bottom},
                             {0, picture.y, picture.x, picture.h},
                             {right, picture.y, outputWidth - right, picture.h}};
    for (const SDL_Rect& bar : bars)
      if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer, &bar);
    const SDL_Rect destination{picture.x, picture.y, picture.w, picture.h};
    SDL_RenderCopy(renderer, texture_.get(), nullptr, &destination);
    if (const std::optional<Rect>& bar = view_.bar()) {
      const SDL_Rect rect{bar->x, bar->y, bar->w, bar->h};
      SDL_SetRenderDrawColor(renderer, Uint8(cursor->rgb >> 16), Uint8(cursor->rgb >> 8), Uint8(cursor->rgb), 255);
      SDL_RenderFillRect(renderer, &rect);
    }
  } else {
    SDL_RenderClear(renderer);
  }
  SDL_RenderPresent(renderer);
}

bool SdlScreen::SaveScreenshot(const std::string& path, const Framebuffer& frame, std::string* error) const {
  if (rawScreenshots_) return WritePng(path, frame, error);
  // The shot is at least as large as the picture shown, and at most about 4096 pixels wide.
  constexpr int kWidest = 4096;
  const int shown = view_.placement().picture.w;
  const int width = std::max(frame.width, 1);
  const int multiple = std::clamp((shown + width - 1) / width, 1, std::max(kWidest / width, 1));
  const ShotPicture shot = MakeShotPicture(frame, aspect_, multiple);
  if (shot.indexed) return WritePng(path, *shot.indexed, error);
  if (shot.size.w <= 0) {
    if (error) *error = "no picture to save";
    return false;
  }
  return WriteRgbPng(path, shot.size.w, shot.size.h, shot.rgb, error);
}

std::filesystem::path PicturesFolder() {
  std::error_code ignored;
  const char* home = std::getenv("HOME");
  const std::filesystem::path homeFolder = home && *home ? home : ".";
  std::filesystem::path pictures;
  // xdg-user-dir gives the home folder itself when no pictures folder is set.
  if (FILE* pipe = popen("xdg-user-dir PICTURES 2>/dev/null", "r")) {
    char line[4096];
    std::string said;
    while (std::fgets(line, sizeof line, pipe)) said += line;
    pclose(pipe);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    if (!said.empty() && !std::filesystem::equivalent(said, homeFolder, ignored)) pictures = said;
  }
  if (pictures.empty()) pictures = homeFolder / "Pictures";
  const std::filesystem::path folder = pictures / "guess-game";
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

}  // namespace guess::sdl
