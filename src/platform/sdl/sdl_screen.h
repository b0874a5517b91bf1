// The window and what it shows: the framebuffer as a 4:3 picture, letterboxed, with sharp scaling
// (a whole-number nearest-neighbour upscale into a texture, then a smooth fit), a cursor bar drawn
// over the shown frame, and a PNG of the frame as shown.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/framebuffer.h"
#include "platform/picture_geometry.h"
#include "platform/text_cursor.h"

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

  void Upload(const Framebuffer& framebuffer);
  SDL_Texture* Target(Factors factors);

  // Destroyed in reverse order: the textures, then the renderer, then the window.
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
  TexturePtr source_;
  TexturePtr target_;
  Size sourceSize_;
  Size targetSize_;
  int maxTexture_ = 0;
  bool targetsSupported_ = false;
  bool targetCurrent_ = false;  // the target holds the uploaded frame
  const Framebuffer* uploaded_ = nullptr;
  std::uint64_t uploadedVersion_ = 0;
  std::vector<std::uint32_t> argb_;
};

}  // namespace guess::sdl
