/* The benchmark peer of a script's first window frame: an SDL2 program that
 * opens a 320 x 240 OpenGL window, clears it and presents that frame. Prints
 * the milliseconds from before SDL_Init to the end of the first swap (after
 * glFinish), as the engine's figure runs from the script's createWindow to
 * the end of its first render pass. */
#include <SDL.h>
#include <SDL_opengl.h>
#include <stdio.h>

int main(void) {
  const Uint64 start = SDL_GetPerformanceCounter();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("first frame", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320, 240,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  SDL_GLContext context = window != NULL ? SDL_GL_CreateContext(window) : NULL;
  if (context == NULL) {
    fprintf(stderr, "SDL window: %s\n", SDL_GetError());
    return 1;
  }
  glClearColor(0.125f, 0.19f, 0.25f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  SDL_GL_SwapWindow(window);
  glFinish();
  const double ms = (double)(SDL_GetPerformanceCounter() - start) * 1000.0 / (double)SDL_GetPerformanceFrequency();
  printf("%.2f\n", ms);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
