// The window's start on X11 before SDL is loaded: the window made and mapped with Xlib alone, the
// game's first picture drawn into it, and SDL then takes the window over (SDL_CreateWindowFrom).
// SDL's libraries and its own start take several times as long as that, so the player sees the
// game's first picture first. Only where SDL would draw in software into the window's own image
// anyway (no GPU within reach), and not in full screen: elsewhere the window opens as SDL's.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/framebuffer.h"
#include "platform/picture/picture_geometry.h"
#include "platform/picture/text_cursor.h"

namespace guess::sdl {

class EarlyWindow {
 public:
  struct Options {
    std::string title;
    int scale = 0;  // as SdlScreen::Options
    Scaling scaling = Scaling::Sharp;
    Aspect aspect = Aspect::FourByThree;
    int maxTexture = 0;
  };
  // The mapped window, ready to draw, or nullptr where this start does not apply or the server
  // refused (SDL then opens the window as always).
  static std::unique_ptr<EarlyWindow> Open(const Options& options);
  ~EarlyWindow();
  EarlyWindow(const EarlyWindow&) = delete;
  EarlyWindow& operator=(const EarlyWindow&) = delete;

  // Draws the whole picture, as SDL's screen would draw it, and waits until the server has it.
  void Show(const Framebuffer& frame, const std::optional<CursorBar>& cursor);
  // The connection the window was made on: the window manager's close requests come to it.
  void* display() const { return display_; }
  unsigned long window() const { return window_; }
  // The Xlib atom of WM_DELETE_WINDOW.
  unsigned long deleteAtom() const { return deleteAtom_; }

 private:
  EarlyWindow() = default;

  Options options_;
  void* display_ = nullptr;  // Display*, closed last (which destroys the window)
  unsigned long window_ = 0;
  unsigned long deleteAtom_ = 0;
  Size size_;
  bool exposed_ = false;
};

// Whether SDL's screen would look for a GPU renderer (SdlScreen::CreateRenderer): a render node, an
// X server with direct rendering, Mesa not told to render in software, or SDL_RENDER_DRIVER set.
bool GpuWithinReach(void* display);

}  // namespace guess::sdl
