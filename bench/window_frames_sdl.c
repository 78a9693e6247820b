/* The benchmark peer of the window's frame loop: a plain SDL2 loop that
 * pumps its events, draws nothing and sleeps with SDL_Delay to the next
 * 60 Hz deadline. Prints the mean and the standard deviation (ms) of the
 * intervals between frame starts over 600 frames, after 60 to settle. */
#include <SDL.h>
#include <math.h>
#include <stdio.h>

enum { kSettle = 60, kFrames = 600 };

static double NowMs(void) { return SDL_GetPerformanceCounter() * 1000.0 / SDL_GetPerformanceFrequency(); }

int main(void) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("frames", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
  if (window == NULL) {
    fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
    return 1;
  }
  const double period = 1000.0 / 60.0;
  static double starts[kSettle + kFrames + 1];
  double due = NowMs();
  for (int i = 0; i <= kSettle + kFrames; ++i) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    starts[i] = NowMs();
    due += period;
    const double wait = due - NowMs();
    if (wait > 0) {
      SDL_Delay((Uint32)wait);
    }
  }
  double sum = 0, squares = 0;
  for (int i = kSettle + 1; i <= kSettle + kFrames; ++i) {
    sum += starts[i] - starts[i - 1];
  }
  const double mean = sum / kFrames;
  for (int i = kSettle + 1; i <= kSettle + kFrames; ++i) {
    const double d = starts[i] - starts[i - 1] - mean;
    squares += d * d;
  }
  printf("%.3f %.3f\n", mean, sqrt(squares / kFrames));
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
