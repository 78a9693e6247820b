// A plain OpenGL loop for bench/window_sprite_frames.sh: 1,000 textured
// 64 x 64 quads, each turned a little more every frame, in a 640 x 480
// window whose context GLFW makes through EGL, without vertical sync; one
// quad drawn per sprite (its own translation and rotation). Prints the
// frames per second over 3 s after 1 s to settle.
#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <stdio.h>

enum { kSprites = 1000, kSide = 64 };

static void draw_frame(double angle) {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  for (int i = 0; i < kSprites; ++i) {
    glPushMatrix();
    // Centres form 40 columns by 25 rows: sprite 999 is in column 39, row 24, at 617, 440. Steps
    // of 15 and 17 make the 64-pixel quads overlap.
    glTranslatef((float)(32 + (i % 40) * 15), (float)(32 + (i / 40) * 17), 0.0f);
    glRotatef((float)(angle + i), 0.0f, 0.0f, 1.0f);
    // The transform written last acts first: the quad's centre moves to the origin, then it turns,
    // then it goes to its place. Without this shift it would turn about its corner.
    glTranslatef(-kSide / 2.0f, -kSide / 2.0f, 0.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(kSide, 0);
    glTexCoord2f(1, 1);
    glVertex2f(kSide, kSide);
    glTexCoord2f(0, 1);
    glVertex2f(0, kSide);
    glEnd();
    glPopMatrix();
  }
}

// The angle goes on through the pointer, so the measured run resumes where settling stopped.
static unsigned long run_frames(GLFWwindow* window, double seconds, double* angle) {
  unsigned long frames = 0;
  const double end = glfwGetTime() + seconds;
  while (glfwGetTime() < end) {
    *angle += 1.0;
    draw_frame(*angle);
    glfwSwapBuffers(window);
    glfwPollEvents();
    ++frames;
  }
  return frames;
}

int main(void) {
  if (!glfwInit()) {
    fprintf(stderr, "glfw: no display\n");
    return 1;
  }
  glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
  GLFWwindow* window = glfwCreateWindow(640, 480, "plain turning quads", NULL, NULL);
  if (window == NULL) {
    fprintf(stderr, "glfw: no window\n");
    glfwTerminate();
    return 1;
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(0);
  static unsigned pixels[kSide * kSide];
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Read as bytes on a little-endian machine, 0xFF2040E0 is red E0, green 40, blue 20, alpha
      // FF.
      pixels[y * kSide + x] = ((x / 8 + y / 8) & 1) ? 0xFF2040E0u : 0xFFE04020u;
    }
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Only level 0 is uploaded; the default minifying filter expects mipmaps and would leave the
  // texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Bottom 480 and top 0 make y grow downwards, one unit to a pixel.
  glOrtho(0, 640, 480, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  double angle = 0;
  run_frames(window, 1.0, &angle);
  const double start = glfwGetTime();
  const unsigned long frames = run_frames(window, 3.0, &angle);
  // The last frame can end past the 3 s, so the real span divides: 3000 frames in 3.01 s give
  // 996.7.
  printf("%.1f\n", (double)frames / (glfwGetTime() - start));
  glDeleteTextures(1, &texture);
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
