// Presenting through an SDL renderer. The framebuffer becomes an ARGB texture; a target texture a
// whole number of times larger takes it nearest-neighbour; that one is fitted to the 4:3 picture
// with linear filtering, so rows stay even and edges soft by at most one screen pixel.
#include "platform/sdl/sdl_screen.h"

#include <cstdio>
#include <memory>

#include "platform/frame_convert.h"
#include "platform/png_writer.h"

namespace guess::sdl {
namespace {

std::string SdlFailure(const char* what) { return std::string(what) + " (" + SDL_GetError() + ")"; }

}  // namespace

SdlScreen::SdlScreen(const Options& options) {
  const std::string& title = options.title;
  const bool fullscreen = options.fullscreen;
  SDL_Rect desktop{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) {
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) desktop = {0, 0, mode.w, mode.h};
  }
  const Size size = InitialWindowSize(desktop.w, desktop.h);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h, flags));
  if (!window_) throw WindowUnavailable(SdlFailure("cannot open a window"));
  SDL_SetWindowMinimumSize(window_.get(), 320, 240);

  // No vsync: presenting must not hold up the game clock.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
  if (!renderer_) throw WindowUnavailable(SdlFailure("cannot draw in the window"));
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_.get(), &info) == 0) maxTexture_ = std::min(info.max_texture_width, info.max_texture_height);
  targetsSupported_ = SDL_RenderTargetSupported(renderer_.get()) == SDL_TRUE;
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
  targetCurrent_ = false;
  target_.reset();
  source_.reset();
  uploaded_ = nullptr;
}

void SdlScreen::Upload(const Framebuffer& framebuffer) {
  const Size size{framebuffer.width, framebuffer.height};
  if (!source_ || size != sourceSize_) {
    source_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, size.w, size.h));
    if (!source_) return;
    SDL_SetTextureScaleMode(source_.get(), SDL_ScaleModeNearest);
    sourceSize_ = size;
    uploaded_ = nullptr;
  }
  if (uploaded_ == &framebuffer && uploadedVersion_ == framebuffer.version) return;
  argb_.resize(std::size_t(size.w) * std::size_t(size.h));
  FrameToArgb(framebuffer, argb_);
  SDL_UpdateTexture(source_.get(), nullptr, argb_.data(), size.w * int(sizeof(std::uint32_t)));
  targetCurrent_ = false;
  uploaded_ = &framebuffer;
  uploadedVersion_ = framebuffer.version;
}

SDL_Texture* SdlScreen::Target(Factors factors) {
  const Size size{sourceSize_.w * factors.x, sourceSize_.h * factors.y};
  if (!target_ || size != targetSize_) {
    target_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, size.w, size.h));
    if (!target_) return nullptr;
    SDL_SetTextureScaleMode(target_.get(), SDL_ScaleModeLinear);
    targetSize_ = size;
    targetCurrent_ = false;
  }
  return target_.get();
}

bool SdlScreen::Present(const Framebuffer* framebuffer, const std::optional<CursorBar>& cursor,
                        const std::string* pngPath, std::string* error) {
  SDL_Renderer* renderer = renderer_.get();
  if (framebuffer) Upload(*framebuffer);
  int outputWidth = 0;
  int outputHeight = 0;
  SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
  const Rect picture = FitPicture(outputWidth, outputHeight);
  const SDL_Rect destination{picture.x, picture.y, picture.w, picture.h};

  SDL_SetRenderTarget(renderer, nullptr);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  auto drawCursor = [&](double scaleX, double scaleY, int offsetX, int offsetY) {
    if (!cursor) return;
    const SDL_Rect bar{offsetX + int(cursor->rect.x * scaleX), offsetY + int(cursor->rect.y * scaleY),
                       std::max(1, int(cursor->rect.w * scaleX)), std::max(1, int(cursor->rect.h * scaleY))};
    SDL_SetRenderDrawColor(renderer, Uint8(cursor->rgb >> 16), Uint8(cursor->rgb >> 8), Uint8(cursor->rgb), 255);
    SDL_RenderFillRect(renderer, &bar);
  };
  if (framebuffer && source_ && picture.w > 0) {
    const Factors factors = UpscaleFactors(sourceSize_.w, sourceSize_.h, picture, maxTexture_);
    SDL_Texture* target = targetsSupported_ ? Target(factors) : nullptr;
    // The upscaled frame is kept, so a cursor blink costs only the smooth fit.
    if (target && !targetCurrent_ && SDL_SetRenderTarget(renderer, target) == 0) {
      SDL_RenderCopy(renderer, source_.get(), nullptr, nullptr);
      SDL_SetRenderTarget(renderer, nullptr);
      targetCurrent_ = true;
    }
    if (target && targetCurrent_) {
      SDL_RenderCopy(renderer, target, nullptr, &destination);
    } else {
      // Without target textures: one nearest-neighbour fit, rows a little uneven.
      SDL_RenderCopy(renderer, source_.get(), nullptr, &destination);
    }
    drawCursor(double(picture.w) / sourceSize_.w, double(picture.h) / sourceSize_.h, picture.x, picture.y);
  }

  bool saved = true;
  if (pngPath) {
    std::vector<std::uint8_t> rgb(std::size_t(picture.w) * std::size_t(picture.h) * 3);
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
