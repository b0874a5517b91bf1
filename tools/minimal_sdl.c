/* The yardstick for the window's costs: about the least an SDL2 program that shows a 640 x 480
 * picture and plays sound does. Video and audio started, one window, one renderer (SDL's own
 * choice), one streaming 640 x 480 texture redrawn RATE times a second, and an audio stream
 * playing silence. Ends on SIGTERM or when the window closes. With `flip` last, the picture is one
 * colour that flips to the other on each key press, drawn at once (tools/key_photon.sh). With
 * `beep` last, each key press starts a 900 Hz beep of 0.3 s in the next audio callback, as soon as
 * SDL lets a program play (tools/key_sound.sh); MINIMAL_SDL_AUDIO_SAMPLES sets the callback's
 * block (default 960).
 * Usage: minimal_sdl RATE [WIDTH HEIGHT] [flip|beep]   (window size default 640 x 480) */
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void Draw(SDL_Renderer* renderer, SDL_Texture* texture, unsigned frame, int flip, int flipped) {
  void* pixels = NULL;
  int pitch = 0;
  if (SDL_LockTexture(texture, NULL, &pixels, &pitch) == 0) {
    /* Bands of colour that move a row a frame (or the one colour of flip): every pixel written, as a game's frame is. */
    for (int y = 0; y < 480; ++y) {
      Uint32* row = (Uint32*)((Uint8*)pixels + (size_t)y * (size_t)pitch);
      const int band = flip ? flipped : (int)(((unsigned)y + frame) / 16 % 2);
      const Uint32 colour = 0xFF000000u | (band ? 0x00AA55u : 0x5500AAu);
      for (int x = 0; x < 640; ++x) row[x] = colour;
    }
    SDL_UnlockTexture(texture);
  }
  SDL_RenderCopy(renderer, texture, NULL, NULL);
  SDL_RenderPresent(renderer);
}

static void Silence(void* userdata, Uint8* stream, int length) {
  (void)userdata;
  SDL_memset(stream, 0, (size_t)length);
}

/* Samples of beep still to play, set on a key under the device's lock; the square wave's phase. */
static int beepLeft = 0;
static int beepPhase = 0;

static void Beep(void* userdata, Uint8* stream, int length) {
  (void)userdata;
  Sint16* out = (Sint16*)stream;
  const int count = length / (int)sizeof(Sint16);
  for (int i = 0; i < count; ++i) {
    if (beepLeft > 0) {
      out[i] = (Sint16)(beepPhase < 24000 ? 9000 : -9000);
      beepPhase = (beepPhase + 900 * 2) % 48000;
      --beepLeft;
    } else {
      out[i] = 0;
    }
  }
}

int main(int argc, char** argv) {
  const int flip = argc > 1 && strcmp(argv[argc - 1], "flip") == 0;
  if (flip) --argc;
  const int beep = !flip && argc > 1 && strcmp(argv[argc - 1], "beep") == 0;
  if (beep) --argc;
  const double rate = argc > 1 ? atof(argv[1]) : 60.0;
  const int width = argc > 3 ? atoi(argv[2]) : 640;
  const int height = argc > 3 ? atoi(argv[3]) : 480;
  if (rate <= 0 || width <= 0 || height <= 0) {
    fprintf(stderr, "usage: minimal_sdl RATE [WIDTH HEIGHT] [flip|beep]\n");
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) {
    fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("minimal_sdl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : NULL;
  SDL_Texture* texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 640, 480) : NULL;
  if (!texture) {
    fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 960;
  want.callback = Silence;
  if (beep) {
    const char* samples = getenv("MINIMAL_SDL_AUDIO_SAMPLES");
    if (samples && atoi(samples) > 0) want.samples = (Uint16)atoi(samples);
    want.callback = Beep;
  }
  const SDL_AudioDeviceID audio = SDL_OpenAudioDevice(NULL, 0, &want, NULL, 0);
  if (audio != 0) SDL_PauseAudioDevice(audio, 0);

  const Uint64 frequency = SDL_GetPerformanceFrequency();
  const Uint64 interval = (Uint64)((double)frequency / rate);
  Uint64 next = SDL_GetPerformanceCounter();
  unsigned frame = 0;
  int flipped = 0;
  for (;;) {
    const Uint64 now = SDL_GetPerformanceCounter();
    if (now >= next) {
      Draw(renderer, texture, frame, flip, flipped);
      ++frame;
      next += interval;
      if (next < now) next = now + interval;
    }
    const Uint64 later = SDL_GetPerformanceCounter();
    const Uint64 wait = next > later ? next - later : 0;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, (int)(wait * 1000 / frequency)) == 1) {
      do {
        if (event.type == SDL_QUIT) {
          if (audio != 0) SDL_CloseAudioDevice(audio);
          SDL_Quit();
          return 0;
        }
        if (beep && audio != 0 && event.type == SDL_KEYDOWN && !event.key.repeat) {
          SDL_LockAudioDevice(audio);
          beepLeft = 48000 * 3 / 10;
          beepPhase = 0;
          SDL_UnlockAudioDevice(audio);
        }
        if (flip && event.type == SDL_KEYDOWN && !event.key.repeat) {
          flipped = !flipped;
          Draw(renderer, texture, frame, flip, flipped);
        }
      } while (SDL_PollEvent(&event) == 1);
    }
  }
}
