// The window and what it shows: the framebuffer through a PictureView (4:3 or square pixels; sharp,
// whole-pixel or smooth scaling) with the cursor bar over it. On a GPU each frame is one upload of
// the frame rows that changed, upscaled by whole factors as they are converted, and one scaled copy;
// without one, the view makes the output rows that changed into the window's own image.
#pragma once

#include "platform/sdl/sdl_library.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/framebuffer.h"
#include "platform/picture/frame_convert.h"
#include "platform/picture/picture_geometry.h"
#include "platform/picture/picture_view.h"
#include "platform/picture/text_cursor.h"

namespace guess::sdl {

// Where screenshots go unless a folder is given: guess-game/ in the user's pictures folder
// (xdg-user-dir PICTURES, else ~/Pictures), made if it is not there.
std::filesystem::path PicturesFolder();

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
    // Screenshots of the emulated PC's own screen (its size, its palette), not the picture shown.
    bool rawScreenshots = false;
    // An X window made already (EarlyWindow's) that SDL takes over, rather than one of its own.
    unsigned long foreignWindow = 0;
  };
  // SDL's software renderer reports no texture limit; its surfaces count their bytes in an int, and
  // X windows stop at 32767, so this many pixels a side stays well inside both.
  static constexpr int kSoftwareLimit = 16384;
  explicit SdlScreen(const Options& options);
  SdlScreen(const SdlScreen&) = delete;
  SdlScreen& operator=(const SdlScreen&) = delete;

  // Draws the framebuffer (and the cursor bar) and shows it; without one, a black window. What
  // changed since the last call is read from the framebuffer's row versions.
  void Present(const Framebuffer* framebuffer, const std::optional<CursorBar>& cursor);
  // Saves a PNG of `frame` as the player sees it: the 4:3 picture (or square pixels) made the sharp
  // way at the whole multiple of the frame's width nearest above the picture shown, in its colour
  // numbers where the scaling keeps them; or the screen itself, with rawScreenshots.
  bool SaveScreenshot(const std::string& path, const Framebuffer& frame, std::string* error) const;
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
  void TakeWindowEvents();
  // Whether the window's own image takes our pixels as they are (32 bits, 0xRRGGBB).
  bool SurfaceTakesArgb();
  void PresentDirect(const Framebuffer* framebuffer, const std::optional<CursorBar>& cursor);
  // Holds the window within what the renderer can draw; false while it is being brought back.
  bool WithinLimits();
  // The streaming texture for `placement`, made ready before it is needed.
  bool Prepare(Size source, const Placement& placement);
  void Upload(const Framebuffer& framebuffer);

  // Destroyed in reverse order: the texture, then the renderer, then the window.
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
  TexturePtr texture_;
  const Aspect aspect_;
  const bool rawScreenshots_;
  int limit_ = 0;  // the most pixels a side the renderer can draw
  Size textureSize_;
  Factors textureFactors_;
  bool textureSmooth_ = true;
  RowSet changed_ = AllRows();  // frame rows the texture does not hold yet
  PictureView view_;

  // Drawing straight into the window's image.
  bool direct_ = false;
  bool drawnOnce_ = false;
};

}  // namespace guess::sdl
