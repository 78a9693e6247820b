// Recording 100,000 small triangle lists (quads of two triangles: four
// vertices with normals, texture coordinates and colours, six indices) and
// flushing them: the CPU render buffer against Mesa compiling the same
// triangles into a display list (glNewList / glEndList, GL_COMPILE) in a
// compatibility context of llvmpipe made surfaceless through EGL. Mesa
// gets the quads twice: vertex by vertex between glBegin and glEnd, and as
// glDrawElements over the same client arrays.
#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"

namespace {

using namespace ZorvikGL;

constexpr unsigned kLists = 100000;

struct Quads {
  std::vector<S3DVertexPosition> positions, normals;
  std::vector<S2DVector> uv;
  std::vector<S3DVertexColorPair> colors;
  std::vector<uint8_t> rgba;  // the multipliers as GL reads colours
  const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
};

const Quads& TheQuads() {
  static const Quads quads = [] {
    Quads q;
    for (unsigned i = 0; i < kLists; ++i) {
      const float x = float(i % 400), y = float(i / 400);
      const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (const auto& c : corners) {
        q.positions.push_back({x + c[0], y + c[1], float(i % 7), 1});
        q.normals.push_back({0, 0, 1, 0});
        q.uv.push_back({c[0], c[1]});
        const uint32_t argb = 0xFF000000u | (i * 2654435761u & 0xFFFFFF);
        q.colors.push_back({argb, 0});
        q.rgba.insert(q.rgba.end(), {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), 0xFF});
      }
    }
    return q;
  }();
  return quads;
}

void BM_Engine_RecordAndFlush(benchmark::State& state) {
  SSystem::Initialize();
  {
    const Quads& q = TheQuads();
    S3DRenderBuffer buffer;
    auto record = [&] {
      buffer.ClearBuffer();
      for (unsigned i = 0; i < kLists; ++i) {
        const size_t v = size_t{i} * 4;
        buffer.AddIndexedTriangleList(nullptr, 0, 2, 4, &q.positions[v], &q.normals[v], &q.uv[v], &q.colors[v],
                                      q.indices);
      }
      buffer.Flush();
    };
    // A frame recorded before, as a render context's buffer has.
    record();
    for (auto _ : state) {
      record();
      benchmark::DoNotOptimize(buffer.GetMeshCount());
    }
  }
  SSystem::Finalize();
}
BENCHMARK(BM_Engine_RecordAndFlush)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first frame of a new buffer: every list's record and arrays made.
void BM_Engine_RecordAndFlushIntoNewBuffer(benchmark::State& state) {
  SSystem::Initialize();
  const Quads& q = TheQuads();
  for (auto _ : state) {
    auto buffer = std::make_unique<S3DRenderBuffer>();
    for (unsigned i = 0; i < kLists; ++i) {
      const size_t v = size_t{i} * 4;
      buffer->AddIndexedTriangleList(nullptr, 0, 2, 4, &q.positions[v], &q.normals[v], &q.uv[v], &q.colors[v],
                                     q.indices);
    }
    buffer->Flush();
    state.PauseTiming();
    buffer.reset();
    state.ResumeTiming();
  }
  SSystem::Finalize();
}
BENCHMARK(BM_Engine_RecordAndFlushIntoNewBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

// A compatibility context of llvmpipe, current on the benchmark thread.
class MesaContext {
 public:
  MesaContext() {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
      return;
    }
    m_display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API)) {
      return;
    }
    // Surfaceless displays offer no configs; the context takes none.
    const EGLint config[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig chosen = EGL_NO_CONFIG_KHR;
    EGLint count = 0;
    if (!eglChooseConfig(m_display, config, &chosen, 1, &count) || count == 0) {
      chosen = EGL_NO_CONFIG_KHR;
    }
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    m_context = eglCreateContext(m_display, chosen, EGL_NO_CONTEXT, attributes);
    m_current = m_context != EGL_NO_CONTEXT && eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
  }
  ~MesaContext() {
    if (m_display != EGL_NO_DISPLAY) {
      eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      if (m_context != EGL_NO_CONTEXT) {
        eglDestroyContext(m_display, m_context);
      }
      eglTerminate(m_display);
    }
  }
  bool IsCurrent() const { return m_current; }

 private:
  EGLDisplay m_display = EGL_NO_DISPLAY;
  EGLContext m_context = EGL_NO_CONTEXT;
  bool m_current = false;
};

MesaContext* Mesa(benchmark::State& state) {
  static MesaContext context;
  if (!context.IsCurrent()) {
    state.SkipWithError("no surfaceless llvmpipe context");
    return nullptr;
  }
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  state.SetLabel(renderer != nullptr ? renderer : "?");
  return &context;
}

void CompileBeginEnd(const Quads& q, GLuint list) {
  glNewList(list, GL_COMPILE);
  for (unsigned i = 0; i < kLists; ++i) {
    const size_t v = size_t{i} * 4;
    glBegin(GL_TRIANGLES);
    for (uint32_t k : q.indices) {
      glNormal3fv(&q.normals[v + k].x);
      glTexCoord2fv(&q.uv[v + k].x);
      glColor4ubv(&q.rgba[(v + k) * 4]);
      glVertex3fv(&q.positions[v + k].x);
    }
    glEnd();
  }
  glEndList();
  glFinish();
}

void CompileDrawElements(const Quads& q, GLuint list) {
  glNewList(list, GL_COMPILE);
  for (unsigned i = 0; i < kLists; ++i) {
    const size_t v = size_t{i} * 4;
    glVertexPointer(3, GL_FLOAT, sizeof(S3DVertexPosition), &q.positions[v]);
    glNormalPointer(GL_FLOAT, sizeof(S3DVertexPosition), &q.normals[v]);
    glTexCoordPointer(2, GL_FLOAT, 0, &q.uv[v]);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, &q.rgba[v * 4]);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, q.indices);
  }
  glEndList();
  glFinish();
}

// With warm, the list compiled once before timing (as the buffer's frame
// was recorded once before); else a new list each time.
void MesaCompile(benchmark::State& state, void (*compile)(const Quads&, GLuint), bool arrays, bool warm) {
  if (Mesa(state) == nullptr) {
    return;
  }
  if (arrays) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
  }
  const Quads& q = TheQuads();
  GLuint list = glGenLists(1);
  if (warm) {
    compile(q, list);
  }
  for (auto _ : state) {
    if (!warm) {
      glDeleteLists(list, 1);
      list = glGenLists(1);
    }
    compile(q, list);
  }
  glDeleteLists(list, 1);
}

void BM_Mesa_DisplayListBeginEnd(benchmark::State& state) { MesaCompile(state, CompileBeginEnd, false, true); }
BENCHMARK(BM_Mesa_DisplayListBeginEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mesa_DisplayListDrawElements(benchmark::State& state) { MesaCompile(state, CompileDrawElements, true, true); }
BENCHMARK(BM_Mesa_DisplayListDrawElements)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mesa_NewDisplayListBeginEnd(benchmark::State& state) { MesaCompile(state, CompileBeginEnd, false, false); }
BENCHMARK(BM_Mesa_NewDisplayListBeginEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
