// A plain GLFW loop that only clears and swaps, for bench/gl_window_frames.sh:
// frames per second of a 640 x 480 window over 3 s (after 1 s to settle),
// without vertical sync. "egl" (default) or "glx" chooses how GLFW makes
// its context. Prints the frames per second.
#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <stdio.h>
#include <string.h>

static unsigned long run_frames(GLFWwindow* window, double seconds) {
  unsigned long frames = 0;
  const double end = glfwGetTime() + seconds;
  while (glfwGetTime() < end) {
    glClearColor((frames & 1) ? 1.0f : 0.0f, 0.5f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(window);
    glfwPollEvents();
    ++frames;
  }
  return frames;
}

int main(int argc, char** argv) {
  const int glx = argc > 1 && strcmp(argv[1], "glx") == 0;
  if (!glfwInit()) {
    fprintf(stderr, "glfw: no display\n");
    return 1;
  }
  glfwWindowHint(GLFW_CONTEXT_CREATION_API, glx ? GLFW_NATIVE_CONTEXT_API : GLFW_EGL_CONTEXT_API);
  GLFWwindow* window = glfwCreateWindow(640, 480, "glfw clear and swap", NULL, NULL);
  if (window == NULL) {
    fprintf(stderr, "glfw: no window\n");
    glfwTerminate();
    return 1;
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(0);
  run_frames(window, 1.0);
  const double start = glfwGetTime();
  const unsigned long frames = run_frames(window, 3.0);
  printf("%.1f\n", (double)frames / (glfwGetTime() - start));
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
