// The window and what it shows: the framebuffer placed as the options say (4:3 or square pixels;
// sharp, whole-pixel or smooth scaling; PlacePicture), the cursor bar drawn over the shown frame,
// and a PNG of the frame as shown. On a GPU each frame is one upload of the rows that changed,
// upscaled by whole factors as they are converted, and one scaled copy; without one, the picture is
// made in the conversion itself and written into the window's own image, only the rows that changed.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/picture/frame_convert.h"
#include "platform/framebuffer.h"
#include "platform/picture/picture_geometry.h"
#include "platform/picture/text_cursor.h"

namespace guess::sdl {

// SDL could not give a window (no display, no renderer); the message says what failed.
class WindowUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SdlScreen {
 public:
  struct Options {
    std::string title;
    bool fullscreen = false;
    // The window opens at scale x 640 x 480; 0: the largest step of 320 x 240 that fits 85% of
    // the desktop.
    int scale = 0;
    Scaling scaling = Scaling::Sharp;
    Aspect aspect = Aspect::FourByThree;
  };
  explicit SdlScreen(const Options& options);
  SdlScreen(const SdlScreen&) = delete;
  SdlScreen& operator=(const SdlScreen&) = delete;

  // The rows of the framebuffer given to Present that changed since it was last shown.
  void MarkChanged(const RowSet& rows) { changed_ |= rows; }
  // Draws the framebuffer (and the cursor bar) and shows it; without one, a black window. With
  // `pngPath`, also saves the picture as shown; returns false and fills `error` when that fails.
  bool Present(const Framebuffer* framebuffer, const std::optional<CursorBar>& cursor,
               const std::string* pngPath = nullptr, std::string* error = nullptr);
  void ToggleFullscreen();
  // After the renderer lost its textures.
  void DropTextures();
  double refreshHz() const;
  SDL_Window* window() const { return window_.get(); }

 private:
  struct WindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
  };
  struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
  };
  struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
  };
  using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

  void CreateRenderer();
  // Whether the window's own image takes our pixels as they are (32 bits, 0xRRGGBB).
  bool SurfaceTakesArgb();
  bool PresentDirect(const Framebuffer* framebuffer, const std::optional<CursorBar>& cursor,
                     const std::string* pngPath, std::string* error);
  // Holds the window within what the renderer can draw; false while it is being brought back.
  bool WithinLimits();
  // The streaming texture for `placement`, made ready before it is needed.
  bool Prepare(Size source, const Placement& placement);
  void Upload(const Framebuffer& framebuffer);

  const Scaling scaling_;
  const Aspect aspect_;
  // Destroyed in reverse order: the texture, then the renderer, then the window.
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
  TexturePtr texture_;
  int limit_ = 0;  // the most pixels a side the renderer can draw
  Size textureSize_;
  Factors textureFactors_;
  bool textureSmooth_ = true;
  RowSet changed_ = AllRows();  // rows the texture (or the window's image) does not hold yet

  // Drawing straight into the window's image.
  bool direct_ = false;
  PictureScaler scaler_;
  Size surfaceSize_;
  std::optional<SDL_Rect> drawnBar_;
  bool drawnOnce_ = false;
};

}  // namespace guess::sdl
