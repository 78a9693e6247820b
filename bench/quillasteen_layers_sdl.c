/* The benchmark peer of the message-script layers: an SDL2 program whose
 * 640 x 480 window draws 200 textured 64 x 64 quads of the same check
 * pattern at the same places, each moving to and fro over 40 pixels in the
 * same times, through SDL's OpenGL renderer. Prints the frames per second
 * without pacing (3 s after 1 s to settle), the processor time of all its
 * threads a frame meanwhile (ms), and the frames per second paced to 60 a
 * second with SDL_Delay (3 s). */
#include <SDL.h>
#include <stdio.h>
#include <time.h>

enum { kLayers = 200, kSide = 64 };

static double ProcessSeconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static double NowSeconds(void) { return (double)SDL_GetPerformanceCounter() / SDL_GetPerformanceFrequency(); }

static SDL_Texture* CheckTexture(SDL_Renderer* renderer) {
  static Uint32 pixels[kSide * kSide];
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      pixels[y * kSide + x] = ((x / 8 + y / 8) & 1) != 0 ? 0xFFE04020 : 0xFF2040E0;
    }
  }
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSide, kSide);
  if (texture != NULL) {
    SDL_UpdateTexture(texture, NULL, pixels, kSide * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  }
  return texture;
}

/* The quad's offset at a time: a turn (forward, then back) over its period. */
static double Offset(int i, double seconds) {
  const double period = (1000 + (i % 7) * 100) / 1000.0;
  double phase = seconds / period;
  phase -= (long long)(phase / 2) * 2;
  return 40 * (phase < 1 ? phase : 2 - phase);
}

static void DrawFrame(SDL_Renderer* renderer, SDL_Texture* texture, double seconds) {
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  for (int i = 0; i < kLayers; ++i) {
    SDL_FRect place = {(float)(16 + (i % 20) * 28 + Offset(i, seconds)), (float)(16 + (i / 20) * 44), kSide, kSide};
    SDL_RenderCopyF(renderer, texture, NULL, &place);
  }
  SDL_RenderPresent(renderer);
}

static double FramesFor(SDL_Renderer* renderer, SDL_Texture* texture, double start, double seconds, int paced) {
  const double begin = NowSeconds();
  double due = begin;
  long frames = 0;
  double now = begin;
  while (now - begin < seconds) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    DrawFrame(renderer, texture, now - start);
    ++frames;
    if (paced) {
      due += 1.0 / 60;
      const double wait = due - NowSeconds();
      if (wait > 0) {
        SDL_Delay((Uint32)(wait * 1000));
      }
    }
    now = NowSeconds();
  }
  return frames / (now - begin);
}

int main(void) {
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("SDL2 moving quads", 0, 0, 640, 480, SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
  SDL_Renderer* renderer = window != NULL ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : NULL;
  SDL_Texture* texture = renderer != NULL ? CheckTexture(renderer) : NULL;
  if (texture == NULL) {
    fprintf(stderr, "SDL2: %s\n", SDL_GetError());
    return 1;
  }
  const double start = NowSeconds();
  FramesFor(renderer, texture, start, 1.0, 0);
  const double processorStart = ProcessSeconds();
  const double wallStart = NowSeconds();
  const double fps = FramesFor(renderer, texture, start, 3.0, 0);
  const double cpuMs = (ProcessSeconds() - processorStart) * 1000 / (fps * (NowSeconds() - wallStart));
  const double paced = FramesFor(renderer, texture, start, 3.0, 1);
  printf("%.1f %.2f %.1f\n", fps, cpuMs, paced);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
