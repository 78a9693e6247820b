// A frame of one render buffer of 100,000 triangles drawn 100 times
// through ZGLOpenGLDefaultShader::DrawRenderBuffer, against raw GL driving
// the same linked program over the same buffer objects and layout, on
// Mesa's software renderer (EGL surfaceless): per draw a model-view matrix
// and one indexed draw of the whole mesh.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "gl_bench_support.h"
#include "opengl/zorvikgl/default_shader_drawing.h"
#include "opengl/zorvikgl/gl_test_support.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"
#include "opengl/zorvikgl/zgl_opengl_vertex_buffer.h"

namespace {

using ZorvikGL::g_gl;
using ZorvikGL::S4DMatrix;
using A = ZorvikGL::ZGLDefaultShaderAttribute;
using U = ZorvikGL::ZGLDefaultShaderUniform;

constexpr int kDraws = 100;
// The side counts vertices, so a row has 223 cells of two triangles each, and the 224² = 50,176
// vertices are shared between neighbouring cells.
constexpr int kGridSide = 224;  // 2 × 223² ≈ 99,458 triangles
constexpr int kTargetSide = 128;
// Stored row by row, with translation in the fourth column. Depth becomes -0.2 · z - 1, so the
// mesh's z of -5 lands at 0, the middle of the clip range, and w stays 1.
constexpr S4DMatrix kBufferOrtho{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.2f, -1, 0, 0, 0, 1};

struct RenderBufferBench : ZorvikBench::GLBenchFixture {
  RenderBufferBench() {
    if (context == nullptr) {
      return;
    }
    shader = std::make_unique<ZorvikTest::OwnedShaderProgram<ZorvikGL::ZGLOpenGLDefaultShader>>(context.get());
    if (shader->CreateProgram(ZorvikGL::ZGLDefaultShaderVariant::shadingNone, nullptr) != 0) {
      Fail();
      return;
    }
    std::vector<ZorvikGL::S3DVertexPosition> positions;
    std::vector<ZorvikGL::S3DVertexColorPair> colors;
    std::vector<uint32_t> indices;
    for (int y = 0; y < kGridSide; ++y) {
      for (int x = 0; x < kGridSide; ++x) {
        positions.push_back({float(x) / kGridSide * 0.5f, float(y) / kGridSide * 0.5f, -5, 1});
        // The column number is repeated in all three colour bytes: x = 223 gives 0xFFDFDFDF. A
        // side above 256 would carry from one byte into the next.
        colors.push_back({0xFF000000u | uint32_t(x * 0x10101), 0});
      }
    }
    for (int y = 0; y + 1 < kGridSide; ++y) {
      for (int x = 0; x + 1 < kGridSide; ++x) {
        // Corners of one cell, wound the same way in both triangles. For x = y = 0 they are a = 0,
        // b = 1, c = 224, d = 225, giving (0, 1, 225) and (0, 225, 224).
        const uint32_t a = uint32_t(y * kGridSide + x), b = a + 1, c = a + kGridSide, d = c + 1;
        indices.insert(indices.end(), {a, b, d, a, d, c});
      }
    }
    triangles = int(indices.size() / 3);
    ZorvikGL::S3DRenderBuffer::MeshSource source;
    source.material = &material;
    source.vertexCount = uint32_t(positions.size());
    source.positions = positions.data();
    source.colors = colors.data();
    source.indexCount = uint32_t(indices.size());
    source.indices = indices.data();
    buffer.AddMesh(source);
    // Places the draws on a 10 × 10 grid: i = 37 is column 7, row 3, so x = 0.45 and y = -0.95.
    // The step of 0.35 is less than the mesh's width of about 0.5, so neighbours overlap. After
    // kBufferOrtho halves x and y, every copy is still inside the clip range.
    for (int i = 0; i < kDraws; ++i) {
      const float x = float(i % 10) * 0.35f - 2.0f, y = float(i / 10) * 0.35f - 2.0f;
      matrices.push_back(S4DMatrix{1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, 0, 0, 0, 0, 1});
      std::vector<double> m(16);
      for (int k = 0; k < 16; ++k) {
        // Walks all sixteen floats from m11, which relies on the matrix members lying contiguously
        // in row order. The engine run reads these doubles and the raw run the floats, with equal
        // values since widening is exact.
        m[k] = (&matrices.back().m11)[k];
      }
      doubles.push_back(m);
    }
    target = std::make_unique<ZorvikTest::ShaderTestTarget>(kTargetSide, 0, 0, 0, 0);
  }
  ~RenderBufferBench() override {
    // Runs before the base class is destroyed, so the context it holds still exists while the GL
    // objects are released.
    target.reset();
    buffer.ReleaseDeviceBuffers();
  }
  static RenderBufferBench* Ready(benchmark::State& state) {
    return ZorvikBench::GLBenchReady<RenderBufferBench>(state, "no EGL surfaceless context or no default shader");
  }

  std::unique_ptr<ZorvikTest::OwnedShaderProgram<ZorvikGL::ZGLOpenGLDefaultShader>> shader;
  // The mesh source points at this material. Declared ahead of the buffer, it is destroyed after
  // it.
  ZorvikGL::S3DMaterial material;
  ZorvikGL::S3DRenderBuffer buffer;
  std::vector<S4DMatrix> matrices;
  std::vector<std::vector<double>> doubles;
  std::unique_ptr<ZorvikTest::ShaderTestTarget> target;
  int triangles = 0;
};

void BM_RenderBuffer_Engine(benchmark::State& state) {
  RenderBufferBench* bench = RenderBufferBench::Ready(state);
  if (bench == nullptr) {
    return;
  }
  ZorvikGL::ZGLOpenGLDefaultShader& shader = *bench->shader;
  for (auto _ : state) {
    g_gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    shader.BeginRendering();
    shader.SetPerspectiveMatrix(kBufferOrtho);
    for (const std::vector<double>& matrix : bench->doubles) {
      shader.DrawRenderBuffer(matrix.data(), nullptr, 0, &bench->buffer, 0, -1, 0, nullptr, nullptr, nullptr);
    }
    // Waits for the rendering itself, so an iteration measures finished frames and not just queued
    // commands.
    g_gl.glFinish();
  }
  // Counts triangles, 9,945,800 a frame. The cast comes first because the product would pass the
  // 32-bit range after 216 frames.
  state.SetItemsProcessed(int64_t(state.iterations()) * kDraws * bench->triangles);
}
BENCHMARK(BM_RenderBuffer_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same program, buffer objects and layout driven by hand: the
// attribute pointers once a frame, then per draw the model-view matrix,
// its rotation and the draw.
void BM_RenderBuffer_RawGL(benchmark::State& state) {
  RenderBufferBench* bench = RenderBufferBench::Ready(state);
  if (bench == nullptr) {
    return;
  }
  ZorvikGL::ZGLOpenGLDefaultShader& shader = *bench->shader;
  // The engine's first frame commits the buffer and leaves the uniforms set.
  shader.BeginRendering();
  shader.SetPerspectiveMatrix(kBufferOrtho);
  shader.DrawRenderBuffer(bench->doubles[0].data(), nullptr, 0, &bench->buffer, 0, -1, 0, nullptr, nullptr, nullptr);
  shader.BeginUse();
  // The lookups below follow the draw above, which commits the buffer. They stay outside the timed
  // loop, and the layout is held by reference, so the mesh must not change while the loop runs.
  ZorvikGL::ZGLOpenGLVertexBuffer* device = ZorvikGL::ZGLOpenGLVertexBuffer::GetDeviceBuffer(&bench->buffer);
  ZorvikGL::ZGLOpenGLVertexBuffer::GLResource* record = device->FindResource(bench->context.get());
  const ZorvikGL::ZGLOpenGLVertexBuffer::MeshLayout& layout = device->GetLayout(0);
  const int32_t* a = shader.m_attributeLocations;
  const int32_t* u = shader.m_uniformLocations;
  const GLuint program = shader.GetProgram();
  // The model-view matrices only translate, so their rotation part is the identity for each draw.
  const float identity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float instance[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  const GLsizei count = GLsizei(layout.mesh->indexCount);
  // Bytes per interleaved vertex: position 12, normal 12, texture coordinate 8 and two colours of
  // 4 each.
  const int stride = 40;
  const uintptr_t v = layout.mesh->vertexCount;
  const uintptr_t o = layout.vertexOffset;
  for (auto _ : state) {
    g_gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g_gl.glUseProgram(program);
    g_gl.glUniformMatrix4fv(u[U::u_mat4PerspectiveView], 1, GL_TRUE, &kBufferOrtho.m11);
    g_gl.glBindBuffer(GL_ARRAY_BUFFER, record->vertexBuffer);
    g_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, record->indexBuffer);
    // The five streams of the engine's layout: interleaved, or one after another.
    struct Stream {
      int attribute;
      // A component count, or GL_BGRA for four normalised bytes stored blue first, as a 0xAARRGGBB
      // value lies in little-endian memory.
      GLint size;
      GLenum type;
      GLboolean normalised;
      // Byte offsets from the mesh's start. With 50,176 vertices the separate normals begin at 16
      // · v = 802,816 and the colour pairs at 32 · v = 1,605,632.
      uintptr_t interleaved, separate;
      int separateStride;
    };
    const Stream streams[] = {{A::a_vVertexPosition, 3, GL_FLOAT, GL_FALSE, 0, 0, 16},
                              {A::a_vVertexNormal, 3, GL_FLOAT, GL_FALSE, 12, 16 * v, 16},
                              {A::a_vTextureCoord, 2, GL_FLOAT, GL_FALSE, 24, 0, 16},
                              {A::a_vVertexMulColor, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 32, 32 * v, 8},
                              {A::a_vVertexAddColor, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 36, 32 * v + 4, 8}};
    for (const Stream& st : streams) {
      // A negative location means the linked program has no such attribute; cast to unsigned it
      // would be an invalid index.
      if (a[st.attribute] < 0) {
        continue;
      }
      // With a vertex buffer bound the pointer argument is a byte offset into it, and the call
      // records that binding, so the buffer has to be bound first.
      const uintptr_t at = o + (record->interleaved ? st.interleaved : st.separate);
      g_gl.glVertexAttribPointer(GLuint(a[st.attribute]), st.size, st.type, st.normalised,
                                 record->interleaved ? stride : st.separateStride, reinterpret_cast<void*>(at));
      g_gl.glEnableVertexAttribArray(GLuint(a[st.attribute]));
    }
    // These attributes get no array here, so one constant value serves every vertex: the rows of
    // an identity transform.
    for (int row = 0; row < 3; ++row) {
      const int attribute = a[A::a_matInstancingModelView0 + row];
      if (attribute >= 0) {
        g_gl.glVertexAttrib4fv(GLuint(attribute), instance[row]);
      }
    }
    for (const S4DMatrix& matrix : bench->matrices) {
      // GL_TRUE transposes the row-ordered matrix; without it the translation would end up in the
      // wrong place.
      g_gl.glUniformMatrix4fv(u[U::u_mat4ModelView], 1, GL_TRUE, &matrix.m11);
      g_gl.glUniformMatrix3fv(u[U::u_mat3ModelViewForNormal], 1, GL_FALSE, identity3);
      g_gl.glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, reinterpret_cast<void*>(uintptr_t(layout.indexOffset)));
    }
    // Enabled arrays are context state that outlives the frame, so they are switched off again,
    // within the timed part.
    for (const Stream& st : streams) {
      if (a[st.attribute] >= 0) {
        g_gl.glDisableVertexAttribArray(GLuint(a[st.attribute]));
      }
    }
    g_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    g_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    g_gl.glFinish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kDraws * bench->triangles);
}
BENCHMARK(BM_RenderBuffer_RawGL)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
