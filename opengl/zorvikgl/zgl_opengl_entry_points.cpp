// The GL function table and its loader.
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"

#include "common/zorvikgl/render3d/zgl_opengl_settings.h"

namespace ZorvikGL {

// Zero-initialised, so each pointer is null until the first load.
ZGLOpenGLEntryPoints g_gl{};
uint8_t g_glEntryGroups[int(ZGLOpenGLEntryGroup::Count)] = {};

namespace {

// Turns each table row into "+1": three rows would give 0 +1 +1 +1 = 3.
#define ZGL_COUNT_GL_ENTRY(group, name, type) +1
constexpr int kGLEntryPointCount = 0 ZGL_OPENGL_ENTRY_POINTS(ZGL_COUNT_GL_ENTRY);
#undef ZGL_COUNT_GL_ENTRY
// Adding or removing a row stops the build until this number is changed too.
static_assert(kGLEntryPointCount == 228, "the loader fetches 228 functions");

// Collects whether every function of each group was found; the
// ungrouped and base functions have no flag.
struct GLEntryGroupTally {
  bool complete[int(ZGLOpenGLEntryGroup::Count)];
  // Only ever clears a flag, so a single null function settles its group, whatever follows.
  void Note(ZGLOpenGLEntryGroup group, const void* function) {
    if (function == nullptr) {
      complete[int(group)] = false;
    }
  }
  // Overload resolution sends rows tagged Base or Ungrouped here, where a null pointer has no
  // effect.
  template <class Other>
  void Note(Other, const void*) {}
};

enum class GLEntryNoGroup { Base, Ungrouped };

}  // namespace

int zglCountGLEntryPoints() { return kGLEntryPointCount; }

void zglLoadGLEntryPointsFrom(void* (*resolve)(const char* name)) {
  GLEntryGroupTally tally;
  for (bool& flag : tally.complete) {
    flag = true;
  }
  using Group = ZGLOpenGLEntryGroup;
  // The tables name groups as bare words; these local constants give those words a meaning in the
  // macro below.
  constexpr GLEntryNoGroup Base = GLEntryNoGroup::Base;
  constexpr GLEntryNoGroup Ungrouped = GLEntryNoGroup::Ungrouped;
  constexpr Group Multitexture = Group::Multitexture, BufferObject = Group::BufferObject,
                  FrameBufferObject = Group::FrameBufferObject, ShaderObject = Group::ShaderObject,
                  ProgramBinary = Group::ProgramBinary, VertexArrayObject = Group::VertexArrayObject,
                  Instancing = Group::Instancing, ComputeShader = Group::ComputeShader;
// #name makes the lookup string from the member's name, so the two can't drift apart.
#define ZGL_LOAD_GL_ENTRY(group, name, type)                     \
  g_gl.name = reinterpret_cast<type>(resolve(#name));            \
  tally.Note(group, reinterpret_cast<const void*>(g_gl.name));
  ZGL_OPENGL_BASE_FUNCTIONS(ZGL_LOAD_GL_ENTRY)
  ZGL_OPENGL_ENTRY_POINTS(ZGL_LOAD_GL_ENTRY)
#undef ZGL_LOAD_GL_ENTRY
  (void)Base;
  (void)Ungrouped;
  // Clears the flag only; the fetched pointers stay in g_gl.
  tally.complete[int(Group::ShaderObject)] &= !GetOpenGLSettings().disableGL2_0;
  for (int i = 0; i < int(Group::Count); ++i) {
    g_glEntryGroups[i] = tally.complete[i] ? 1 : 0;
  }
}

}  // namespace ZorvikGL
