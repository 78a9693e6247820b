// One frame of a lit, textured surface of about 100,000 triangles at
// 1920 × 1080 with a z-buffer: the software renderer (clear, one indexed
// list, Finish) against Mesa's software GL drawing the same mesh through
// fixed-function lighting and texturing into a frame buffer object
// (EGL surfaceless; clear, one indexed draw, glFinish). Run on the same
// processors (see docs/benchmarks.md for the side-by-side command). The
// goal is the wall time; the processor time of every thread of the process
// is reported beside it, since on a loaded machine the wall time says more
// about the other programs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_software_renderer.h"
#include "gl_bench_support.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"

namespace {

using namespace ZorvikGL;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kSide = 224;  // 2 × 223² = 99,458 triangles
constexpr int kTexture = 256;
constexpr float kFocal = 1000.0f;

struct Mesh {
  std::vector<S3DVertexPosition> positions, normals;
  std::vector<S2DVector> texels;  // in texels (software renderer)
  std::vector<float> uv;          // normalised (GL)
  std::vector<uint32_t> indices;
  std::vector<uint32_t> image;

  Mesh() {
    for (int i = 0; i < kSide; ++i) {
      for (int j = 0; j < kSide; ++j) {
        const float x = -17.0f + 34.0f * j / (kSide - 1), y = -10.0f + 20.0f * i / (kSide - 1);
        const float z = 10.0f + 0.6f * std::sin(x * 0.7f) * std::cos(y * 0.9f);
        positions.push_back({x, y, z, 1});
        const float dzdx = 0.42f * std::cos(x * 0.7f) * std::cos(y * 0.9f);
        const float dzdy = -0.54f * std::sin(x * 0.7f) * std::sin(y * 0.9f);
        const float length = std::sqrt(dzdx * dzdx + dzdy * dzdy + 1.0f);
        normals.push_back({dzdx / length, dzdy / length, -1.0f / length, 0});
        const float u = float(j) / (kSide - 1), v = float(i) / (kSide - 1);
        texels.push_back({u * (kTexture - 1), v * (kTexture - 1)});
        uv.push_back(u);
        uv.push_back(v);
      }
    }
    for (int i = 0; i + 1 < kSide; ++i) {
      for (int j = 0; j + 1 < kSide; ++j) {
        const uint32_t t = uint32_t(i * kSide + j);
        indices.insert(indices.end(), {t, t + kSide, t + kSide + 1, t, t + kSide + 1, t + 1});
      }
    }
    for (int y = 0; y < kTexture; ++y) {
      for (int x = 0; x < kTexture; ++x) {
        image.push_back(0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t(((x ^ y) & 16) ? 0xC0 : 0x40));
      }
    }
  }
};

// A 32-bit image filled with pixels (row by row), or null.
std::unique_ptr<ZGLMultiImage> MakeImage(int width, int height, const uint32_t* pixels) {
  auto image = std::make_unique<ZGLMultiImage>();
  if (image->CreateBuffer(width, height, formatARGB, 32) != 0) {
    return nullptr;
  }
  ZGLImageInfo info{};
  uint8_t* rows = image->LockBuffer(&info, lockReadWrite, nullptr);
  if (rows == nullptr) {
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(rows + ptrdiff_t(y) * info.pitchLine);
    for (int x = 0; x < width; ++x) row[x] = pixels != nullptr ? pixels[size_t(y) * width + x] : 0;
  }
  image->UnlockBuffer(lockReadWrite);
  return image;
}

const Mesh& TheMesh() {
  static const Mesh mesh;
  return mesh;
}

void BM_SoftwareRenderer(benchmark::State& state) {
  SSystem::Initialize();
  const Mesh& mesh = TheMesh();
  auto target = MakeImage(kWidth, kHeight, nullptr);
  auto zBuffer = MakeImage(kWidth, kHeight, nullptr);
  auto texture = MakeImage(kTexture, kTexture, mesh.image.data());
  S3DSoftwareRenderer renderer;
  if (target == nullptr || zBuffer == nullptr || texture == nullptr ||
      renderer.AttachTargetImage(target.get(), zBuffer.get(), nullptr) != 0) {
    state.SkipWithError("no target");
    return;
  }
  const float screen[3] = {kWidth / 2.0f, kHeight / 2.0f, kFocal};
  renderer.SetProjectionScreen(screen, 1.0, 1.0);
  const S3DLightEntry lights[2] = {{lightTypeAmbient, 0x303030, 1, 0, {}, {}, 0, 0, {}},
                                   {lightTypeVector, 0xFFFFFF, 1, 0, {}, {0.3f, 0.4f, 1.0f, 0}, 0, 0, {}}};
  renderer.SetLightEntries(lights, 2);
  renderer.Begin3DRenderer(0);
  S3DMaterial material;
  material.front.flagsShading = shadingMethodGouraud | shadingTextureMapping;
  material.front.colorBase = {0xFFFFFF, 0};
  material.front.nDiffusion = 256;
  material.frontTextures[0].pImage = texture.get();
  for (auto _ : state) {
    renderer.FillClearTarget(0xFF000000, 0);
    renderer.AddIndexedTriangleList(&material, 0, unsigned(mesh.indices.size() / 3), unsigned(mesh.positions.size()),
                                    mesh.positions.data(), mesh.normals.data(), mesh.texels.data(), nullptr,
                                    mesh.indices.data());
    renderer.Finish();
  }
  renderer.End3DRenderer(0);
  renderer.DetachTargetImage();
  state.counters["triangles"] = double(mesh.indices.size() / 3);
}
BENCHMARK(BM_SoftwareRenderer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

constexpr unsigned kGLColorBuffer = 0x4000, kGLDepthBuffer = 0x100;

struct LlvmpipeScene : ZorvikBench::GLBenchFixture {
  LlvmpipeScene() {
    if (context == nullptr) {
      return;
    }
    unsigned framebuffer = 0, buffers[2] = {};
    g_gl.glGenFramebuffers(1, &framebuffer);
    g_gl.glGenRenderbuffers(2, buffers);
    g_gl.glBindFramebuffer(0x8D40, framebuffer);  // GL_FRAMEBUFFER
    g_gl.glBindRenderbuffer(0x8D41, buffers[0]);  // GL_RENDERBUFFER
    g_gl.glRenderbufferStorage(0x8D41, 0x8058, kWidth, kHeight);  // GL_RGBA8
    g_gl.glFramebufferRenderbuffer(0x8D40, 0x8CE0, 0x8D41, buffers[0]);  // colour attachment 0
    g_gl.glBindRenderbuffer(0x8D41, buffers[1]);
    g_gl.glRenderbufferStorage(0x8D41, 0x81A6, kWidth, kHeight);  // GL_DEPTH_COMPONENT24
    g_gl.glFramebufferRenderbuffer(0x8D40, 0x8D00, 0x8D41, buffers[1]);  // depth attachment
    g_gl.glViewport(0, 0, kWidth, kHeight);
    g_gl.glEnable(0x0B71);  // GL_DEPTH_TEST
    g_gl.glDepthFunc(0x0203);  // GL_LEQUAL
    g_gl.glMatrixMode(0x1701);  // GL_PROJECTION
    // The frustum of the software renderer's screen: focal length kFocal
    // pixels, depth 1 to 100 (column-major).
    const float n = 1.0f, f = 100.0f;
    const float projection[16] = {2 * kFocal / kWidth, 0, 0, 0, 0, 2 * kFocal / kHeight, 0, 0,
                                  0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0};
    g_gl.glLoadMatrixf(projection);
    g_gl.glMatrixMode(0x1700);  // GL_MODELVIEW
    const float flip[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    g_gl.glLoadMatrixf(flip);
    const float ambient[4] = {0.19f, 0.19f, 0.19f, 1}, white[4] = {1, 1, 1, 1};
    const float direction[4] = {-0.3f, -0.4f, -1.0f, 0};  // toward the light, in the mesh's frame
    g_gl.glEnable(0x0B50);  // GL_LIGHTING
    g_gl.glEnable(0x4000);  // GL_LIGHT0
    g_gl.glLightfv(0x4000, 0x1200, ambient);  // GL_AMBIENT
    g_gl.glLightfv(0x4000, 0x1201, white);    // GL_DIFFUSE
    g_gl.glLightfv(0x4000, 0x1203, direction);  // GL_POSITION
    g_gl.glMaterialfv(0x0408, 0x1201, white);   // front and back, diffuse
    const Mesh& mesh = TheMesh();
    unsigned name = 0;
    g_gl.glGenTextures(1, &name);
    g_gl.glBindTexture(0x0DE1, name);  // GL_TEXTURE_2D
    g_gl.glTexParameteri(0x0DE1, 0x2801, 0x2600);  // min filter nearest
    g_gl.glTexParameteri(0x0DE1, 0x2800, 0x2600);  // mag filter nearest
    g_gl.glTexImage2D(0x0DE1, 0, 0x8058, kTexture, kTexture, 0, 0x80E1, 0x1401, mesh.image.data());  // BGRA bytes
    g_gl.glEnable(0x0DE1);
    g_gl.glEnableClientState(0x8074);  // GL_VERTEX_ARRAY
    g_gl.glEnableClientState(0x8075);  // GL_NORMAL_ARRAY
    g_gl.glEnableClientState(0x8078);  // GL_TEXTURE_COORD_ARRAY
    g_gl.glVertexPointer(3, 0x1406, sizeof(S3DVertexPosition), mesh.positions.data());  // GL_FLOAT
    g_gl.glNormalPointer(0x1406, sizeof(S3DVertexPosition), mesh.normals.data());
    g_gl.glTexCoordPointer(2, 0x1406, 0, mesh.uv.data());
    g_gl.glClearColor(0, 0, 0, 1);
  }
};

void BM_Llvmpipe(benchmark::State& state) {
  LlvmpipeScene* scene = ZorvikBench::GLBenchReady<LlvmpipeScene>(state, "no OpenGL context");
  if (scene == nullptr) {
    return;
  }
  const Mesh& mesh = TheMesh();
  for (auto _ : state) {
    g_gl.glClear(kGLColorBuffer | kGLDepthBuffer);
    g_gl.glDrawElements(0x0004, int(mesh.indices.size()), 0x1405, mesh.indices.data());  // triangles, uint
    g_gl.glFinish();
  }
  state.counters["triangles"] = double(mesh.indices.size() / 3);
}
BENCHMARK(BM_Llvmpipe)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
