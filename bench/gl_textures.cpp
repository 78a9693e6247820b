// Texture uploads and a textured-quad draw loop through the OpenGL device
// against raw GL doing the same calls on the same kind of context (Mesa's
// software renderer, EGL surfaceless): a 1024 × 1024 BGRA image uploaded
// whole and in bands of 64 rows, and a 256 × 256 quad drawn into a frame
// buffer with a sampler uniform and its texture bound each draw.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "gl_bench_support.h"
#include "opengl/zorvikgl/s3d_shader_description.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_frame_buffer.h"
#include "opengl/zorvikgl/zgl_opengl_shader_program.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"
#include "opengl/zorvikgl/gl_test_support.h"

namespace {

using ZorvikGL::g_gl;

// Side of the square source image. Pitches, band heights and byte counts all derive from it: at 4
// bytes a texel a row is 4096 bytes and the whole image 4,194,304.
constexpr int32_t kSide = 1024;
// Counted in texels, not bytes: the raw upload divides it by kSide to get its rows.
constexpr uint32_t kBandBudget = 65536;  // 64 rows of 1024 texels
constexpr int32_t kQuadSide = 256;

// Takes clip-space corners straight from gl_Vertex, which the compatibility profile provides, and
// derives the texture coordinate from them: x = -1 gives 0, x = 1 gives 1.
const char* const kQuadVertex =
    "#version 330 compatibility\n"
    "out vec2 v_uv;\n"
    "void main() { v_uv = gl_Vertex.xy * 0.5 + 0.5; gl_Position = gl_Vertex; }\n";
// Both uniforms contribute to the colour; a uniform that has no effect may be dropped by the
// linker and then has no location to set.
const char* const kQuadFragment =
    "#version 330 compatibility\n"
    "uniform sampler2D u_samplerImage;\n"
    "uniform float u_fAlpha;\n"
    "in vec2 v_uv;\n"
    "out vec4 color;\n"
    "void main() { color = texture(u_samplerImage, v_uv) * u_fAlpha; }\n";

// The matrix and screen setters are empty because the quad's vertex shader reads no such uniforms;
// they exist only to satisfy the base class.
class BenchProgram : public ZorvikGL::ZGLOpenGLShaderProgram {
 public:
  using ZGLOpenGLShaderProgram::ZGLOpenGLShaderProgram;
  // Runs before the base destructor, while the object is still a complete BenchProgram.
  ~BenchProgram() override { DeleteProgram(); }
  void SetPerspectiveMatrix(const ZorvikGL::S4DMatrix&) override {}
  void SetScreenParameters(float, float, float) override {}
  void SetModelViewMatrix(const ZorvikGL::S4DMatrix&, uint32_t) override {}
};

// One context for the whole run, the engine's device over it, in the GL
// state the context was made with.
struct GLBench : ZorvikBench::GLBenchFixture {
  GLBench() : GLBenchFixture(true) {
    // Without a context the pixels and the image description stay unfilled, so benchmarks must go
    // through Ready and stop on null.
    if (context == nullptr) {
      return;
    }
    pixels.resize(size_t(kSide) * kSide * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
      // A row is 4096 bytes, so i >> 12 is the row number. It is what makes rows differ: 7 * 4096
      // is a multiple of 256, so i * 7 alone would repeat the same bytes in every row. Byte 0 is
      // 0, byte 4096 is 1.
      pixels[i] = uint8_t(i * 7 + (i >> 12));
    }
    image.format = ZorvikGL::formatARGB;
    image.depth = 32;
    image.width = image.height = kSide;
    image.pitchPixel = 4;
    image.pitchLine = kSide * 4;
    // Points into the vector's storage, so pixels must not be resized while image is in use.
    image.pPixels = pixels.data();
  }
  // The run's context, or null (the benchmark skipped) without one.
  static GLBench* Ready(benchmark::State& state) {
    return ZorvikBench::GLBenchReady<GLBench>(state, "no EGL surfaceless context");
  }

  std::vector<uint8_t> pixels;
  ZorvikGL::ZGLImageBuffer image;
};

// Allocates kSide² of storage without filling it and leaves the texture bound to the active unit.
// The caller deletes it.
GLuint RawTexture() {
  GLuint texture = 0;
  g_gl.glGenTextures(1, &texture);
  g_gl.glBindTexture(GL_TEXTURE_2D, texture);
  g_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  // The default minifying filter expects mipmaps; with level 0 alone the texture would be
  // incomplete and could not be sampled.
  g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  g_gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return texture;
}

void SetUploadCounters(benchmark::State& state) {
  // Multiplied in 64 bits, since 512 iterations already come to 2^31 bytes.
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}

// Budget 0: the whole image in one commit; else bands under the budget.
void BM_Upload_Engine(benchmark::State& state) {
  GLBench* ready = GLBench::Ready(state);
  if (ready == nullptr) {
    return;
  }
  GLBench& bench = *ready;
  const auto budget = uint32_t(state.range(0));
  ZorvikGL::ZGLOpenGLTextureBuffer texture;
  // A first full commit before the loop keeps one-time work on the texture out of the timing.
  texture.CommitBuffer(bench.context.get(), &bench.image, 0);
  for (auto _ : state) {
    texture.InvalidateRect(&bench.image, nullptr);
    // Commits again for as long as the result is 6, so one iteration may take several calls under
    // a budget. Any other result ends the round.
    while (texture.CommitBuffer(bench.context.get(), &bench.image, budget) == 6) {
    }
    // Waits for GL to complete the work; otherwise the iteration could end with uploads merely
    // queued.
    g_gl.glFinish();
  }
  SetUploadCounters(state);
}

// The same bands: as many rows as the budget covers while more than twice
// that remain, then the rest.
void BM_Upload_RawGL(benchmark::State& state) {
  GLBench* ready = GLBench::Ready(state);
  if (ready == nullptr) {
    return;
  }
  GLBench& bench = *ready;
  // Argument 0 gives one band of 1024 rows, 65536 gives 64. The argument must be 0 or at least
  // kSide, because a band of 0 rows would never advance y.
  const int32_t band = state.range(0) == 0 ? kSide : int32_t(state.range(0) / kSide);
  GLuint texture = RawTexture();
  for (auto _ : state) {
    for (int32_t y = 0; y < kSide;) {
      // With a band of 64, fourteen bands bring y to 896; the 128 rows left are not more than 2 *
      // 64, so they go in one last upload, fifteen in all. With a band of 1024 the first upload
      // takes everything.
      const int32_t rows = kSide - y > 2 * band ? band : kSide - y;
      g_gl.glActiveTexture(GL_TEXTURE0);
      g_gl.glBindTexture(GL_TEXTURE_2D, texture);
      // The source offset is in bytes: y = 64 starts at 262,144. Rows are tightly packed, which
      // matches GL's default unpack state.
      g_gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, kSide, rows, GL_BGRA, GL_UNSIGNED_BYTE,
                           bench.pixels.data() + size_t(y) * kSide * 4);
      g_gl.glBindTexture(GL_TEXTURE_2D, 0);
      y += rows;
    }
    g_gl.glFinish();
  }
  g_gl.glDeleteTextures(1, &texture);
  SetUploadCounters(state);
}

// A target of kQuadSide² for the draws.
struct QuadTarget {
  QuadTarget() {
    target.format = ZorvikGL::formatARGB;
    target.depth = 32;
    target.width = target.height = kQuadSide;
    target.pitchPixel = 4;
    target.pitchLine = kQuadSide * 4;
    // pPixels is not set here: the record describes only a size and a format for a texture to draw
    // into.
    target.recordFlags = ZorvikGL::recordFlagNoPixelMemory;
  }
  ZorvikGL::ZGLImageBuffer target;
};

// Four x, y, z, w corners in strip order: bottom left, bottom right, top left, top right. The two
// triangles cover all of clip space, hence every pixel of the viewport.
constexpr float kQuad[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};

// The quad's corners in a buffer, fed to attribute 0 (gl_Vertex).
GLuint QuadVertices() {
  GLuint buffer = 0;
  g_gl.glGenBuffers(1, &buffer);
  g_gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
  g_gl.glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
  g_gl.glEnableVertexAttribArray(0);
  // The null pointer means offset 0 in the buffer bound to GL_ARRAY_BUFFER, so the bind above must
  // come first.
  g_gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
  return buffer;
}

// Disables the array before its buffer goes, since the context is shared with the benchmarks that
// run later.
void ReleaseQuadVertices(GLuint buffer) {
  g_gl.glDisableVertexAttribArray(0);
  g_gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
  g_gl.glDeleteBuffers(1, &buffer);
}

void BM_DrawQuad_Engine(benchmark::State& state) {
  GLBench* ready = GLBench::Ready(state);
  if (ready == nullptr) {
    return;
  }
  GLBench& bench = *ready;
  ZorvikGL::ZGLImage image;
  image.CreateBuffer(kSide, kSide, ZorvikGL::formatARGB, 32);
  QuadTarget quad;
  ZorvikGL::ZGLOpenGLTextureBuffer target;
  // The target's texture is committed before the frame buffer takes it as its attachment.
  target.CommitBuffer(bench.context.get(), &quad.target, 0);
  ZorvikGL::ZGLOpenGLFrameBuffer frame;
  frame.BindTarget(&target, nullptr);
  BenchProgram program(bench.context.get());
  const ZorvikGL::ShaderSourcePiece vertex[] = {{kQuadVertex, nullptr, 0}};
  const ZorvikGL::ShaderSourcePiece fragment[] = {{kQuadFragment, nullptr, 0}};
  if (program.CompileProgram(vertex, 1, nullptr, 0, fragment, 1, nullptr) != 0) {
    state.SkipWithError("the quad program did not build");
    return;
  }
  // Uniforms are registered by name first; FindUniform below turns the names into indices once,
  // outside the timing.
  program.AddUniform(u"u_samplerImage", ZorvikGL::uniformSampler, 1);
  program.AddUniform(u"u_fAlpha", ZorvikGL::uniformFloat, 1);
  bench.context->UseProgram(&program);
  g_gl.glViewport(0, 0, kQuadSide, kQuadSide);
  const GLuint vertices = QuadVertices();
  const int sampler = program.FindUniform(u"u_samplerImage");
  const int alphaIndex = program.FindUniform(u"u_fAlpha");
  // The sampler's value is the image's address, and SetUniform takes a pointer to the value, so
  // the address needs a variable of its own.
  const void* imageAddress = &image;
  float alpha = 1.0f;
  for (auto _ : state) {
    // Alternates 0.25, 1.0, 0.25 and so on, so each draw sets a value that differs from the last.
    alpha = alpha > 0.5f ? 0.25f : 1.0f;
    program.SetUniform(sampler, ZorvikGL::uniformSampler, &imageAddress, 1);
    program.SetUniform(alphaIndex, ZorvikGL::uniformFloat, &alpha, 1);
    g_gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    g_gl.glFinish();
  }
  ReleaseQuadVertices(vertices);
  // The program is a local and the context outlives it, so the context lets go of it before it is
  // destroyed.
  bench.context->UseProgram(nullptr);
  frame.Unbind();
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_DrawQuad_RawGL(benchmark::State& state) {
  if (GLBench::Ready(state) == nullptr) {
    return;
  }
  GLuint texture = RawTexture();
  GLuint colour = 0, frame = 0;
  g_gl.glGenTextures(1, &colour);
  g_gl.glBindTexture(GL_TEXTURE_2D, colour);
  g_gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kQuadSide, kQuadSide, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  g_gl.glGenFramebuffers(1, &frame);
  g_gl.glBindFramebuffer(GL_FRAMEBUFFER, frame);
  g_gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  // Links the same two sources as the engine's case, so both draw with identical shaders.
  const GLuint program = ZorvikTest::LinkRawProgram(kQuadVertex, kQuadFragment);
  const GLint sampler = g_gl.glGetUniformLocation(program, "u_samplerImage");
  const GLint alphaLocation = g_gl.glGetUniformLocation(program, "u_fAlpha");
  g_gl.glUseProgram(program);
  g_gl.glViewport(0, 0, kQuadSide, kQuadSide);
  const GLuint vertices = QuadVertices();
  float alpha = 1.0f;
  for (auto _ : state) {
    alpha = alpha > 0.5f ? 0.25f : 1.0f;
    g_gl.glActiveTexture(GL_TEXTURE0);
    g_gl.glBindTexture(GL_TEXTURE_2D, texture);
    // A sampler uniform holds the texture unit's number, here 0 for GL_TEXTURE0, not the texture's
    // name.
    g_gl.glUniform1i(sampler, 0);
    g_gl.glUniform1f(alphaLocation, alpha);
    g_gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    g_gl.glFinish();
  }
  ReleaseQuadVertices(vertices);
  // Program and frame buffer are released from the context before deletion; a program still in use
  // would only be marked for deletion.
  g_gl.glUseProgram(0);
  g_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  g_gl.glDeleteProgram(program);
  g_gl.glDeleteFramebuffers(1, &frame);
  g_gl.glDeleteTextures(1, &colour);
  g_gl.glDeleteTextures(1, &texture);
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// Timed by the wall clock, since a software renderer may work on threads whose processor time the
// calling thread does not show.
BENCHMARK(BM_Upload_Engine)->Arg(0)->Arg(kBandBudget)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Upload_RawGL)->Arg(0)->Arg(kBandBudget)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawQuad_Engine)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DrawQuad_RawGL)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
