// Presenting through an SDL renderer. The framebuffer's changed rows become ARGB rows of a streaming
// texture a whole number of times larger (nearest-neighbour, in the one conversion); one copy brings
// that texture to the picture, with linear filtering where the picture is not whole pixels, so rows
// stay even and edges soft by at most one screen pixel.
//
// Without a GPU there is no renderer: a renderer in software would scale the whole picture for every
// frame, and push the whole window. Instead PictureScaler makes the same picture (the texels a GPU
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
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/files/png_writer.h"

namespace guess::sdl {
namespace {

// SDL's software renderer reports no texture limit; its surfaces count their bytes in an int, and
// X windows stop at 32767, so this many pixels a side stays well inside both.
constexpr int kSoftwareLimit = 16384;

std::string SdlFailure(const char* what) { return std::string(what) + " (" + SDL_GetError() + ")"; }

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

bool ServerRendersDirectly(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return true;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) {
    // SDL has libX11 loaded already; asking it costs one round trip.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return true;
    using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
    auto query = reinterpret_cast<QueryExtension>(dlsym(xlib, "XQueryExtension"));
    bool direct = true;
    if (query) {
      int opcode = 0;
      int event = 0;
      int error = 0;
      direct = query(info.info.x11.display, "DRI3", &opcode, &event, &error) != 0 ||
               query(info.info.x11.display, "DRI2", &opcode, &event, &error) != 0;
    }
    dlclose(xlib);
    return direct;
  }
#endif
  return true;
}

bool GpuWithinReach(SDL_Window* window) {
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
  return node && ServerRendersDirectly(window);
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

SdlScreen::SdlScreen(const Options& options) : scaling_(options.scaling), aspect_(options.aspect) {
  SDL_Rect desktop{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) {
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) desktop = {0, 0, mode.w, mode.h};
  }
  const Size size = InitialWindowSize(desktop.w, desktop.h, options.scale, kSoftwareLimit);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h, flags));
  if (!window_) throw WindowUnavailable(SdlFailure("cannot open a window"));
  SDL_SetWindowMinimumSize(window_.get(), 320, 240);
  CreateRenderer();

  SDL_RendererInfo info{};
  if (!direct_ && SDL_GetRendererInfo(renderer_.get(), &info) == 0)
    limit_ = std::min(info.max_texture_width, info.max_texture_height);
  if (limit_ <= 0) limit_ = kSoftwareLimit;
  SDL_SetWindowMaximumSize(window_.get(), limit_, limit_);
  WithinLimits();
  if (direct_) {
    // The first picture's scaler is ready before it comes.
    if (SDL_Surface* surface = SDL_GetWindowSurface(window_.get())) {
      const Size first{kMaxWidth, kMaxHeight};
      scaler_ = PictureScaler(first, PlacePicture({surface->w, surface->h}, first, scaling_, aspect_, limit_));
    }
    return;
  }
  // The first picture is the 640 x 350 screen; its texture is ready before it comes.
  int outputWidth = 0;
  int outputHeight = 0;
  if (SDL_GetRendererOutputSize(renderer_.get(), &outputWidth, &outputHeight) == 0) {
    const Size first{kMaxWidth, kMaxHeight};
    Prepare(first, PlacePicture({outputWidth, outputHeight}, first, scaling_, aspect_, limit_));
  }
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
  if (!chosen && !GpuWithinReach(window_.get())) {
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
  drawnOnce_ = false;
}

bool SdlScreen::WithinLimits() {
  int w = 0;
  int h = 0;
  SDL_GetWindowSizeInPixels(window_.get(), &w, &h);
  if (w <= limit_ && h <= limit_) return true;
  // A window manager or a tool made it larger than the renderer can draw (a software GL crashes
  // on it): ask for the largest it can, and draw again once that has come.
  int logicalW = 0;
  int logicalH = 0;
  SDL_GetWindowSize(window_.get(), &logicalW, &logicalH);
  const auto scaled = [this](int logical, int pixels) {
    return pixels <= limit_ ? logical : std::max(1, int(std::int64_t(logical) * limit_ / pixels));
  };
  SDL_SetWindowSize(window_.get(), scaled(logicalW, w), scaled(logicalH, h));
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

namespace {

bool SameRect(const std::optional<SDL_Rect>& a, const std::optional<SDL_Rect>& b) {
  if (!a || !b) return !a && !b;
  return a->x == b->x && a->y == b->y && a->w == b->w && a->h == b->h;
}

// The cursor bar in output pixels, over `picture` showing a frame of `source` pixels.
SDL_Rect BarRect(const CursorBar& cursor, const Rect& picture, Size source) {
  const double scaleX = double(picture.w) / source.w;
  const double scaleY = double(picture.h) / source.h;
  return {picture.x + int(cursor.rect.x * scaleX), picture.y + int(cursor.rect.y * scaleY),
          std::max(1, int(cursor.rect.w * scaleX)), std::max(1, int(cursor.rect.h * scaleY))};
}

bool SavePicture(const std::string& path, const std::uint32_t* pixels, std::size_t pitch, const Rect& picture,
                 std::string* error) {
  if (picture.w <= 0 || picture.h <= 0) {
    if (error) *error = "no picture to save";
    return false;
  }
  std::vector<std::uint8_t> rgb(std::size_t(picture.w) * std::size_t(picture.h) * 3);
  std::uint8_t* out = rgb.data();
  for (int y = 0; y < picture.h; ++y) {
    const std::uint32_t* row = pixels + std::size_t(picture.y + y) * pitch + std::size_t(picture.x);
    for (int x = 0; x < picture.w; ++x) {
      *out++ = std::uint8_t(row[x] >> 16);
      *out++ = std::uint8_t(row[x] >> 8);
      *out++ = std::uint8_t(row[x]);
    }
  }
  return WriteRgbPng(path, picture.w, picture.h, rgb, error);
}

}  // namespace

bool SdlScreen::PresentDirect(const Framebuffer* framebuffer, const std::optional<CursorBar>& cursor,
                              const std::string* pngPath, std::string* error) {
  if (!WithinLimits()) {
    if (error) *error = "the window is larger than it can be drawn";
    return pngPath == nullptr;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  if (!surface) {
    if (error) *error = SdlFailure("cannot draw in the window");
    return pngPath == nullptr;
  }
  const Size output{surface->w, surface->h};
  const Size source = framebuffer ? Size{framebuffer->width, framebuffer->height} : Size{kMaxWidth, kMaxHeight};
  const Placement placement = PlacePicture(output, source, scaling_, aspect_, limit_);
  const Rect& picture = placement.picture;
  bool whole = !drawnOnce_ || output != surfaceSize_ || scaler_.source() != source || scaler_.placement() != placement;
  if (whole) scaler_ = PictureScaler(source, placement);
  std::optional<SDL_Rect> bar;
  if (framebuffer && cursor && picture.w > 0) bar = BarRect(*cursor, picture, source);
  // Nothing new: the window was exposed or resized back, and wants all of it again.
  if (!whole && changed_.none() && SameRect(bar, drawnBar_)) whole = true;

  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
  const std::size_t pitch = std::size_t(surface->pitch) / sizeof(std::uint32_t);
  std::vector<SDL_Rect> rects;
  auto make = [&](int first, int end) {
    scaler_.ScaleRows(*framebuffer, first, end, pixels + std::size_t(picture.y + first) * pitch + std::size_t(picture.x), pitch);
    rects.push_back({picture.x, picture.y + first, picture.w, end - first});
  };
  if (whole) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (framebuffer && picture.w > 0) make(0, picture.h);
    rects.assign(1, SDL_Rect{0, 0, output.w, output.h});
  } else if (framebuffer) {
    // The rows that read changed frame rows, and those the bar covered or covers.
    std::vector<bool> again(std::size_t(std::max(picture.h, 0)));
    for (int row = 0; row < picture.h; ++row) again[std::size_t(row)] = scaler_.Reads(row, changed_);
    for (const std::optional<SDL_Rect>& covered : {drawnBar_, bar}) {
      if (!covered) continue;
      for (int row = std::max(covered->y - picture.y, 0); row < std::min(covered->y + covered->h - picture.y, picture.h); ++row)
        again[std::size_t(row)] = true;
    }
    for (int row = 0; row < picture.h; ++row) {
      if (!again[std::size_t(row)]) continue;
      int end = row + 1;
      while (end < picture.h && again[std::size_t(end)]) ++end;
      make(row, end);
      row = end;
    }
  }
  if (bar) {
    SDL_Rect shown = *bar;
    const SDL_Rect area{picture.x, picture.y, picture.w, picture.h};
    if (SDL_IntersectRect(&shown, &area, &shown) == SDL_TRUE)
      SDL_FillRect(surface, &shown, SDL_MapRGB(surface->format, Uint8(cursor->rgb >> 16), Uint8(cursor->rgb >> 8), Uint8(cursor->rgb)));
  }
  bool saved = true;
  if (pngPath) saved = SavePicture(*pngPath, pixels, pitch, picture, error);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!rects.empty()) SDL_UpdateWindowSurfaceRects(window_.get(), rects.data(), int(rects.size()));
  changed_.reset();
  drawnBar_ = bar;
  surfaceSize_ = output;
  drawnOnce_ = true;
  return saved;
}

bool SdlScreen::Present(const Framebuffer* framebuffer, const std::optional<CursorBar>& cursor,
                        const std::string* pngPath, std::string* error) {
  if (direct_) return PresentDirect(framebuffer, cursor, pngPath, error);
  SDL_Renderer* renderer = renderer_.get();
  if (!WithinLimits()) {
    if (error) *error = "the window is larger than the renderer can draw";
    return pngPath == nullptr;
  }
  int outputWidth = 0;
  int outputHeight = 0;
  SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
  const Size source = framebuffer ? Size{framebuffer->width, framebuffer->height} : Size{kMaxWidth, kMaxHeight};
  const Placement placement = PlacePicture({outputWidth, outputHeight}, source, scaling_, aspect_, limit_);
  const Rect& picture = placement.picture;
  const SDL_Rect destination{picture.x, picture.y, picture.w, picture.h};
  const bool drawn = framebuffer && picture.w > 0 && Prepare(source, placement);
  if (drawn) Upload(*framebuffer);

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
    SDL_RenderCopy(renderer, texture_.get(), nullptr, &destination);
    if (cursor) {
      const SDL_Rect bar = BarRect(*cursor, picture, source);
      SDL_SetRenderDrawColor(renderer, Uint8(cursor->rgb >> 16), Uint8(cursor->rgb >> 8), Uint8(cursor->rgb), 255);
      SDL_RenderFillRect(renderer, &bar);
    }
  } else {
    SDL_RenderClear(renderer);
  }

  bool saved = true;
  if (pngPath) {
    std::vector<std::uint8_t> rgb(std::size_t(std::max(picture.w, 0)) * std::size_t(std::max(picture.h, 0)) * 3);
    if (picture.w <= 0 || SDL_RenderReadPixels(renderer, &destination, SDL_PIXELFORMAT_RGB24, rgb.data(), picture.w * 3) != 0) {
      if (error) *error = SdlFailure("cannot read the picture back");
      saved = false;
    } else {
      saved = WriteRgbPng(*pngPath, picture.w, picture.h, rgb, error);
    }
  }
  SDL_RenderPresent(renderer);
  return saved;
}

}  // namespace guess::sdl
