// The software renderer and its rasteriser: reference pictures painted by
// raster_reference.py (an independent rasteriser of the same rules), the
// same scene with 0, 1 and 3 workers, a dense surface with any number of
// workers and cut into lists anywhere, ordering against 2D painting, and
// the renderer's small promises (arena pages, capacity, strips, caps), the
// orthographic screen of depth passes and the copies of shadow maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_software_renderer.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/paint_test_support.h"
#include "common/zorvikgl/zgl_image.h"
#include "support/one_processor.h"
#include "support/python_script.h"

namespace s3d_software_renderer_test {

using namespace ZorvikGL;
using paint_test::MakePaintImage;
using paint_test::ReadPaintPixels;
using paint_test::ScopedPaintWorkers;
using paint_test::WritePaintPixels;

struct Prim {
  uint64_t flags = 0;
  std::vector<S3DVertexPosition> positions;
  std::vector<S2DVector> uv;
  std::vector<S3DVertexColorPair> colors;
};

struct Scene {
  std::string name;
  int width = 0, height = 0;
  bool zBuffer = false;
  uint32_t clear = 0;
  unsigned transparency = 0;
  float nearZ = 0, f = 0, cx = 0, cy = 0;
  int texWidth = 0, texHeight = 0;
  uint32_t texFormat = 0;
  std::vector<uint32_t> texels;
  std::vector<Prim> prims;
  std::vector<uint32_t> expected;
};

float F(const std::string& word) { return float(std::strtod(word.c_str(), nullptr)); }
uint32_t U(const std::string& word) { return uint32_t(std::strtoull(word.c_str(), nullptr, 10)); }

void ParseLine(const std::string& line, std::vector<Scene>& scenes) {
  std::istringstream in(line);
  std::string tag, w;
  in >> tag;
  if (tag == "SCENE") {
    Scene s;
    std::string z, clear, t, n, f, cx, cy, width, height;
    in >> s.name >> width >> height >> z >> clear >> t >> n >> f >> cx >> cy;
    s.width = int(U(width)), s.height = int(U(height)), s.zBuffer = z == "1", s.clear = U(clear);
    s.transparency = U(t), s.nearZ = F(n), s.f = F(f), s.cx = F(cx), s.cy = F(cy);
    scenes.push_back(std::move(s));
    return;
  }
  Scene& s = scenes.back();
  if (tag == "TEXTURE") {
    std::string tw, th, format, flags;
    in >> tw >> th >> format >> flags;
    s.texWidth = int(U(tw)), s.texHeight = int(U(th)), s.texFormat = U(format);
    while (in >> w) s.texels.push_back(U(w));
  } else if (tag == "TRIANGLES") {
    Prim p;
    std::string flags, count;
    in >> flags >> count;
    p.flags = U(flags);
    for (uint32_t i = 0; i < 3 * U(count); ++i) {
      std::string x, y, z, u, v, mul, add;
      in >> x >> y >> z >> u >> v >> mul >> add;
      p.positions.push_back({F(x), F(y), F(z), 1});
      p.uv.push_back({F(u), F(v)});
      p.colors.push_back({U(mul), U(add)});
    }
    s.prims.push_back(std::move(p));
  } else if (tag == "PIXELS") {
    while (in >> w) s.expected.push_back(U(w));
  }
}

const std::vector<Scene>& ReferenceScenes() {
  static const std::vector<Scene> scenes = [] {
    std::string output;
    const int status = ZorvikTest::RunPythonScript(
        ZorvikTest::TestSourceFile("common/zorvikgl/render3d/raster_reference.py"), {}, output);
    EXPECT_EQ(status, 0) << output.substr(0, 2000);
    std::vector<Scene> list;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      ParseLine(line, list);
    }
    return list;
  }();
  return scenes;
}

// A renderer attached to a fresh target (and z-buffer) of the scene's size,
// cleared, with the scene's projection and transparency.
struct Stage {
  std::unique_ptr<ZGLMultiImage> target, zBuffer, texture;
  S3DSoftwareRenderer renderer;

  explicit Stage(const Scene& s) {
    target = MakePaintImage(s.width, s.height, 0);
    zBuffer = s.zBuffer ? MakePaintImage(s.width, s.height, 0) : nullptr;
    EXPECT_EQ(renderer.AttachTargetImage(target.get(), zBuffer.get(), nullptr), 0);
    renderer.FillClearTarget(s.clear, 0);
    const float screen[3] = {s.cx, s.cy, s.f};
    renderer.SetProjectionScreen(screen, 1.0, 1.0);
    renderer.SetZClipRange(s.nearZ, 1000.0);
    S3DMatrix identity;
    identity.SetIdentity();
    renderer.SetMatrixTransformation(identity, {0, 0, 0}, nullptr, s.transparency);
    if (s.texWidth != 0) {
      texture = MakePaintImage(s.texWidth, s.texHeight, 0, s.texFormat);
      WritePaintPixels(*texture, s.texels);
    }
  }

  void Draw(const Scene& s) {
    for (const Prim& p : s.prims) {
      S3DMaterial material;
      material.front.flagsShading = p.flags;
      material.frontTextures[0].pImage = texture.get();
      std::vector<uint32_t> indices(p.positions.size());
      for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint32_t(i);
      // 0 once drawn: callers take anything else for a list that failed.
      EXPECT_EQ(renderer.AddIndexedTriangleList(&material, 0, unsigned(indices.size() / 3),
                                                unsigned(indices.size()), p.positions.data(), nullptr,
                                                p.uv.data(), p.colors.data(), indices.data()),
                0);
      renderer.Flush();  // the material goes with this scope
    }
  }

  std::vector<uint32_t> Picture() {
    renderer.Finish();
    renderer.DetachTargetImage();
    return ReadPaintPixels(*target);
  }
};

// Reports the first few differing pixels of a picture.
::testing::AssertionResult SamePicture(const Scene& s, const std::vector<uint32_t>& got) {
  if (got.size() != s.expected.size()) {
    return ::testing::AssertionFailure() << s.name << ": " << got.size() << " pixels";
  }
  std::ostringstream diff;
  int count = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != s.expected[i] && count++ < 6) {
      diff << std::hex << " (" << std::dec << i % size_t(s.width) << "," << i / size_t(s.width) << std::hex
           << ") 0x" << got[i] << " want 0x" << s.expected[i];
    }
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << s.name << ": " << count << " pixels differ:" << diff.str();
}

TEST(S3DSoftwareRendererTest, PicturesMatchTheIndependentReference) {
  const std::vector<Scene>& scenes = ReferenceScenes();
  ASSERT_GE(scenes.size(), 15u);
  for (const Scene& s : scenes) {
    Stage stage(s);
    stage.Draw(s);
    EXPECT_TRUE(SamePicture(s, stage.Picture()));
  }
}

// Overlapping, blended, depth-tested triangles: the order between
// triangles decides the picture wherever they overlap.
Scene BusyScene() {
  Scene s;
  s.name = "busy";
  s.width = 160, s.height = 120, s.zBuffer = true, s.clear = 0xFF000000;
  s.nearZ = 1, s.f = 100, s.cx = 80, s.cy = 60;
  Prim p;
  uint32_t seed = 12345;
  auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, float((seed >> 8) & 0xFFFF) / 65536.0f; };
  for (int t = 0; t < 400; ++t) {
    const float x = next() * 16 - 8, y = next() * 12 - 6, z = 5 + next() * 10;
    const uint32_t colour = seed & 0xFFFFFF, filter = (seed >> 7) & 0x7F7F7F;
    for (int k = 0; k < 3; ++k) {
      p.positions.push_back({x + next() * 6 - 3, y + next() * 6 - 3, z + next() * 2, 1});
      p.uv.push_back({0, 0});
      p.colors.push_back({filter, colour});
    }
  }
  s.prims.push_back(p);
  return s;
}

TEST(S3DSoftwareRendererTest, WorkerCountNeverChangesThePicture) {
  const Scene scene = BusyScene();
  std::vector<uint32_t> reference;
  {
    ScopedPaintWorkers workers(1);
    Stage stage(scene);
    stage.Draw(scene);
    EXPECT_EQ(stage.renderer.GetWorkerStartCount(), 0u);
    reference = stage.Picture();
  }
  size_t drawn = 0;
  for (uint32_t p : reference) drawn += p != 0xFF000000;
  ASSERT_GT(drawn, reference.size() / 3) << "the scene must cover much of the target";
  for (unsigned workerCount : {0u, 1u, 3u}) {
    ScopedPaintWorkers workers(workerCount + 1);
    for (int run = 0; run < 20; ++run) {
      Stage stage(scene);
      stage.Draw(scene);
      const std::vector<uint32_t> picture = stage.Picture();
      ASSERT_EQ(picture, reference) << workerCount << " workers, run " << run;
      if (workerCount == 0) {
        EXPECT_EQ(stage.renderer.GetWorkerStartCount(), 0u);
      }
    }
  }
}

TEST(S3DSoftwareRendererTest, WorkersStartAndEndWithTheRenderer) {
  const Scene scene = BusyScene();
  ScopedPaintWorkers workers(4);
  for (int run = 0; run < 5; ++run) {
    auto stage = std::make_unique<Stage>(scene);
    stage->Draw(scene);
    // As many threads as the process may use, at most the four counted.
    const unsigned threads = std::min(4u, std::max(1u, SSystem::GetLogicalProcessorCount()));
    // Pool threads count as running until they have parked again, so on a
    // loaded machine the workers of the renderer before may still hold the
    // pool's limit for a draw or two, which then runs on this thread alone.
    for (int draw = 0; draw < 100 && threads > 1 && stage->renderer.GetWorkerStartCount() == 0; ++draw) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      stage->Draw(scene);
    }
    EXPECT_EQ(stage->renderer.GetWorkerStartCount() > 0, threads > 1);
    EXPECT_EQ(stage->renderer.GetThreadContextCount(), threads);
    stage.reset();  // no worker may outlive it (the sanitizers watch)
  }
}

// One renderer draws under the engine-wide lock (which comes before every
// object's own) and then without it: the renderer's lock and the stock
// pool's start (which takes the engine-wide lock) keep one order, so
// ThreadSanitizer sees no cycle, and the picture is that of two plain draws.
TEST(S3DSoftwareRendererTest, DrawingUnderTheEngineLockKeepsTheLockOrder) {
  const Scene scene = BusyScene();
  ScopedPaintWorkers workers(4);
  Stage plain(scene);
  plain.Draw(scene);
  plain.Draw(scene);
  Stage stage(scene);
  {
    SSystem::SCriticalSection::Scope engine(*SSystem::g_csmutexGlobal);
    stage.Draw(scene);
    stage.renderer.Finish();
  }
  stage.Draw(scene);
  EXPECT_EQ(stage.Picture(), plain.Picture());
}

// The count of processors taken at start-up may be more than the process
// may use by the time it draws (narrowed since): a renderer attached on one
// processor draws on the calling thread alone, and the same picture.
TEST(S3DSoftwareRendererTest, ARendererAttachedOnOneProcessorStartsNoWorker) {
  const Scene scene = BusyScene();
  ScopedPaintWorkers workers(8);
  std::vector<uint32_t> reference;
  {
    Stage stage(scene);
    stage.Draw(scene);
    reference = stage.Picture();
  }
  ZorvikTest::OneProcessor one;
  ASSERT_TRUE(one.IsSet());
  Stage stage(scene);
  stage.Draw(scene);
  EXPECT_EQ(stage.renderer.GetWorkerStartCount(), 0u);
  EXPECT_EQ(stage.renderer.GetThreadContextCount(), 1u);
  EXPECT_EQ(stage.Picture(), reference);
}

// A dense lit and textured surface, of more triangles than the rasteriser
// sets up in one stretch and most of them a few rows tall, under large
// translucent triangles that reach every band of rows and blend in the
// order they come: drawn as one list or cut into lists of a given size.
struct SurfaceFrame {
  static constexpr int kWidth = 480, kHeight = 270, kSide = 96, kTexture = 64;
  static constexpr unsigned kStretch = 16384;  // the surface takes more than one
  std::vector<S3DVertexPosition> positions, normals;
  std::vector<S2DVector> uv;
  std::vector<uint32_t> indices;
  std::vector<S3DVertexPosition> veil;
  std::vector<S3DVertexColorPair> veilColours;
  std::vector<uint32_t> texels;

  SurfaceFrame() {
    for (int i = 0; i < kSide; ++i) {
      for (int j = 0; j < kSide; ++j) {
        const float x = -9.5f + 19.0f * j / (kSide - 1), y = -6.0f + 12.0f * i / (kSide - 1);
        positions.push_back({x, y, 10.0f + 0.5f * std::sin(x) * std::cos(y * 1.3f), 1});
        const float dzdx = 0.5f * std::cos(x) * std::cos(y * 1.3f), dzdy = -0.65f * std::sin(x) * std::sin(y * 1.3f);
        const float length = std::sqrt(dzdx * dzdx + dzdy * dzdy + 1.0f);
        normals.push_back({dzdx / length, dzdy / length, -1.0f / length, 0});
        uv.push_back({float(j) * (kTexture - 1) / (kSide - 1), float(i) * (kTexture - 1) / (kSide - 1)});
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
        texels.push_back(0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | (((x ^ y) & 8) ? 0xE0u : 0x20u));
      }
    }
    // More veil triangles than one chunk sets up, each a third of the view.
    uint32_t seed = 2024;
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, float((seed >> 8) & 0xFFFF) / 65536.0f; };
    for (int t = 0; t < 600; ++t) {
      const float x = next() * 14 - 7, y = next() * 9 - 4.5f, z = 8 + next() * 1.5f;
      const uint32_t colour = seed & 0x7F7F7F, filter = (seed >> 5) & 0x7F7F7F;
      for (int k = 0; k < 3; ++k) {
        veil.push_back({x + next() * 6 - 3, y + next() * 4 - 2, z, 1});
        veilColours.push_back({filter, colour + 0x101010u * uint32_t(k)});
      }
    }
  }

  unsigned TriangleCount() const { return unsigned(indices.size() / 3); }

  // The picture after the surface and the veil, each in lists of at most
  // the given number of triangles, set up in stretches of the given size.
  std::vector<uint32_t> Draw(unsigned surfaceList, unsigned veilList, unsigned* workerStarts = nullptr,
                             unsigned stretch = kStretch) const {
    auto target = MakePaintImage(kWidth, kHeight, 0);
    auto zBuffer = MakePaintImage(kWidth, kHeight, 0);
    auto texture = MakePaintImage(kTexture, kTexture, 0);
    WritePaintPixels(*texture, texels);
    S3DSoftwareRenderer renderer;
    renderer.SetStretchTriangles(stretch);
    EXPECT_EQ(renderer.AttachTargetImage(target.get(), zBuffer.get(), nullptr), 0);
    renderer.FillClearTarget(0xFF000000, 0);
    const float screen[3] = {kWidth / 2.0f, kHeight / 2.0f, 400};
    renderer.SetProjectionScreen(screen, 1.0, 1.0);
    renderer.SetZClipRange(1, 1000);
    const S3DLightEntry lights[2] = {{lightTypeAmbient, 0x303030, 1, 0, {}, {}, 0, 0, {}},
                                     {lightTypeVector, 0xFFFFFF, 1, 0, {}, {0.3f, 0.4f, 1.0f, 0}, 0, 0, {}}};
    renderer.SetLightEntries(lights, 2);
    renderer.Begin3DRenderer(0);
    S3DMaterial surface;
    surface.front.flagsShading = shadingMethodGouraud | shadingTextureMapping;
    surface.front.colorBase = {0xFFFFFF, 0};
    surface.front.nDiffusion = 256;
    surface.frontTextures[0].pImage = texture.get();
    for (unsigned first = 0; first < TriangleCount(); first += surfaceList) {
      const unsigned count = std::min(surfaceList, TriangleCount() - first);
      renderer.AddIndexedTriangleList(&surface, 0, count, unsigned(positions.size()), positions.data(),
                                      normals.data(), uv.data(), nullptr, &indices[size_t(first) * 3]);
    }
    renderer.End3DRenderer(0);
    S3DMatrix identity;
    identity.SetIdentity();
    renderer.SetMatrixTransformation(identity, {0, 0, 0}, nullptr, 100);
    S3DMaterial veilMaterial;
    veilMaterial.front.flagsShading = shadingZBufferNoWrite;
    const unsigned veilTriangles = unsigned(veil.size() / 3);
    std::vector<uint32_t> veilIndices(size_t(veilList) * 3);
    for (size_t i = 0; i < veilIndices.size(); ++i) veilIndices[i] = uint32_t(i);
    for (unsigned first = 0; first < veilTriangles; first += veilList) {
      const unsigned count = std::min(veilList, veilTriangles - first);
      renderer.AddIndexedTriangleList(&veilMaterial, 0, count, 3 * count, &veil[size_t(first) * 3], nullptr,
                                      nullptr, &veilColours[size_t(first) * 3], veilIndices.data());
    }
    renderer.Finish();
    if (workerStarts != nullptr) {
      *workerStarts = renderer.GetWorkerStartCount();
    }
    renderer.DetachTargetImage();
    return ReadPaintPixels(*target);
  }
};

TEST(S3DSoftwareRendererTest, ADenseSurfaceIsTheSameWithOneTwoOrManyWorkers) {
  const SurfaceFrame frame;
  ASSERT_GT(frame.TriangleCount(), SurfaceFrame::kStretch) << "more than one stretch";
  std::vector<uint32_t> reference;
  {
    ScopedPaintWorkers workers(1);
    reference = frame.Draw(frame.TriangleCount(), 600);
  }
  size_t drawn = 0;
  for (uint32_t p : reference) drawn += p != 0xFF000000;
  ASSERT_GT(drawn, reference.size() * 9 / 10) << "the surface must cover the target";
  for (unsigned processors : {1u, 2u, 8u}) {
    ScopedPaintWorkers workers(processors);
    for (int run = 0; run < 20; ++run) {
      unsigned starts = 0;
      ASSERT_EQ(frame.Draw(frame.TriangleCount(), 600, &starts), reference) << processors << " processors, run " << run;
      if (processors == 1) {
        EXPECT_EQ(starts, 0u);
      } else {
        EXPECT_GT(starts, 0u) << "workers took part";
      }
    }
  }
}

// Lists cut at other places, and stretches of other sizes, set up other
// chunks and stretches; the rows still see every triangle, in order: the
// same picture as a veil drawn one triangle at a time.
TEST(S3DSoftwareRendererTest, CuttingTheSurfaceIntoListsNeverChangesThePicture) {
  const SurfaceFrame frame;
  ScopedPaintWorkers workers(4);
  const std::vector<uint32_t> whole = frame.Draw(frame.TriangleCount(), 600);
  const struct {
    unsigned surface, veil, stretch;
  } cuts[] = {{255, 1, SurfaceFrame::kStretch},
              {257, 7, SurfaceFrame::kStretch},
              {4099, 255, SurfaceFrame::kStretch},
              {16385, 257, SurfaceFrame::kStretch},
              {frame.TriangleCount(), 600, 256},
              {frame.TriangleCount(), 600, S3DSoftwareRenderer::kStretchTriangles}};
  for (const auto& cut : cuts) {
    EXPECT_EQ(frame.Draw(cut.surface, cut.veil, nullptr, cut.stretch), whole)
        << "lists of " << cut.surface << " and " << cut.veil << ", stretches of " << cut.stretch;
  }
}

TEST(S3DSoftwareRendererTest, A2DFillAfter3DIsDrawnOverIt) {
  const Scene scene = BusyScene();
  ScopedPaintWorkers workers(4);
  Stage stage(scene);
  stage.Draw(scene);
  stage.renderer.FillRectangle(40, 30, 80, 60, 0xFF00FF00, 0, 0);
  const std::vector<uint32_t> picture = stage.Picture();
  for (int y = 30; y < 90; ++y) {
    for (int x = 40; x < 120; ++x) {
      ASSERT_EQ(picture[size_t(y * 160 + x)], 0xFF00FF00u) << x << "," << y;
    }
  }
}

// A clear is written by the next 3D, band by band, or by the next wait for
// the rasteriser: either way every pixel outside the drawing gets it, in
// the buffers it names, and 2D drawn after it is not overwritten.
TEST(S3DSoftwareRendererTest, AClearReachesEveryPixelWhateverComesAfterIt) {
  enum Next { kNothing, kTriangle, k2DFill, kTriangleThen2D };
  const struct Case {
    const char* name;
    uint64_t flags;
    Next next;
  } cases[] = {{"clear, Finish", 0, kNothing},
               {"clear, 3D", 0, kTriangle},
               {"clear colour only, 3D", clearTargetColor, kTriangle},
               {"clear depth only, 3D", clearTargetZBuffer, kTriangle},
               {"clear, 2D fill", 0, k2DFill},
               {"clear, 3D, 2D fill", 0, kTriangleThen2D}};
  constexpr int kWidth = 70, kHeight = 50;  // several bands of rows
  constexpr uint32_t kOld = 0x12345678, kOldDepth = 0x3F800000, kClear = 0xFF000040, kFarthest = 0x7F000000;
  ScopedPaintWorkers workers(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = MakePaintImage(kWidth, kHeight, kOld);
    auto zBuffer = MakePaintImage(kWidth, kHeight, kOldDepth);
    S3DSoftwareRenderer renderer;
    ASSERT_EQ(renderer.AttachTargetImage(target.get(), zBuffer.get(), nullptr), 0);
    const float screen[3] = {kWidth / 2.0f, kHeight / 2.0f, 10};
    renderer.SetProjectionScreen(screen, 1.0, 1.0);
    renderer.FillClearTarget(kClear, c.flags);
    if (c.next == kTriangle || c.next == kTriangleThen2D) {
      // Near the top left corner, in front of both depths.
      S3DMaterial material;
      const S3DVertexPosition p[3] = {{-2.72f, -1.92f, 0.8f, 1}, {-1.92f, -1.92f, 0.8f, 1}, {-2.72f, -1.12f, 0.8f, 1}};
      const S3DVertexColorPair colours[3] = {{0, 0xFF0000}, {0, 0xFF0000}, {0, 0xFF0000}};
      const uint32_t indices[3] = {0, 1, 2};
      renderer.SetZClipRange(0.1, 100);
      renderer.AddIndexedTriangleList(&material, 0, 1, 3, p, nullptr, nullptr, colours, indices);
    }
    if (c.next == k2DFill || c.next == kTriangleThen2D) {
      renderer.FillRectangle(40, 30, 10, 10, 0xFF00FF00, 0, 0);
    }
    renderer.Finish();
    renderer.DetachTargetImage();
    const std::vector<uint32_t> pixels = ReadPaintPixels(*target), depths = ReadPaintPixels(*zBuffer);
    const bool colour = c.flags == 0 || (c.flags & clearTargetColor) != 0;
    const bool depth = c.flags == 0 || (c.flags & clearTargetZBuffer) != 0;
    size_t drawn = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const size_t i = size_t(y * kWidth + x);
        if (pixels[i] == 0xFFFF0000u) {
          ++drawn;
          EXPECT_LT(x, 20) << y;
          continue;
        }
        if (x >= 40 && x < 50 && y >= 30 && y < 40 && c.next >= k2DFill) {
          ASSERT_EQ(pixels[i], 0xFF00FF00u) << x << "," << y;
          continue;
        }
        ASSERT_EQ(pixels[i], colour ? kClear : kOld) << x << "," << y;
        ASSERT_EQ(depths[i], depth ? kFarthest : kOldDepth) << x << "," << y;
      }
    }
    EXPECT_EQ(drawn > 0, c.next == kTriangle || c.next == kTriangleThen2D);
  }
}

TEST(S3DSoftwareRendererTest, StripAlternatesWindingSoEveryTriangleFacesAlike) {
  auto target = MakePaintImage(40, 20, 0);
  S3DSoftwareRenderer renderer;
  ASSERT_EQ(renderer.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  const float screen[3] = {20, 10, 10};
  renderer.SetProjectionScreen(screen, 1.0, 1.0);
  S3DMaterial material;
  material.front.flagsShading = shadingSingleSidePlane;
  // A strip of 3 triangles along x: (0,1,2), (1,3,2), (2,3,4).
  const S3DVertexPosition p[5] = {{-15, -8, 10, 1}, {-15, 8, 10, 1}, {0, -8, 10, 1}, {0, 8, 10, 1}, {15, -8, 10, 1}};
  const S3DVertexColorPair c[5] = {{0, 0xFF0000}, {0, 0xFF0000}, {0, 0xFF0000}, {0, 0xFF0000}, {0, 0xFF0000}};
  renderer.AddTriangleStrip(&material, 0, 3, p, nullptr, nullptr, c);
  renderer.Finish();
  renderer.DetachTargetImage();
  const std::vector<uint32_t> pixels = ReadPaintPixels(*target);
  // Each triangle covers its own part of the middle row.
  EXPECT_EQ(pixels[10 * 40 + 8], 0xFFFF0000u);
  EXPECT_EQ(pixels[10 * 40 + 20], 0xFFFF0000u);
  EXPECT_EQ(pixels[6 * 40 + 30], 0xFFFF0000u);
}

TEST(S3DSoftwareRendererTest, TrianglesWithoutNormalsAreLitWithComputedOnes) {
  auto target = MakePaintImage(20, 20, 0);
  S3DSoftwareRenderer renderer;
  ASSERT_EQ(renderer.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  const float screen[3] = {10, 10, 10};
  renderer.SetProjectionScreen(screen, 1.0, 1.0);
  const S3DLightEntry sun{lightTypeVector, 0xFFFFFF, 1.0f, 0, {}, {0, 0, 1, 0}, 0, 0, {}};
  renderer.SetLightEntries(&sun, 1);
  renderer.Begin3DRenderer(0);
  S3DMaterial material;
  material.front.flagsShading = shadingMethodGouraud;
  material.front.colorBase = {0xFFFFFF, 0x808080};
  material.front.nDiffusion = 256;
  // Facing the eye (the computed normal is (0, 0, -1) for this winding).
  const S3DVertexPosition p[3] = {{-8, -8, 10, 1}, {8, -8, 10, 1}, {-8, 8, 10, 1}};
  const uint32_t indices[3] = {0, 2, 1};
  renderer.AddIndexedTriangleList(&material, 0, 1, 3, p, nullptr, nullptr, nullptr, indices);
  renderer.End3DRenderer(0);
  renderer.Finish();
  renderer.DetachTargetImage();
  // additive 0x80 × 255 >> 8 = 0x7F, filter 255 × 255 >> 8 = 0xFE: the
  // pixel is 0x7F over a black background kept at almost nothing.
  const uint32_t pixel = ReadPaintPixels(*target)[5 * 20 + 5];
  EXPECT_EQ(pixel & 0xFFFFFF, 0x7F7F7Fu);
}

// A vertex buffer (whose own RenderBufferTo sends references to itself)
// is drawn from its lists, as the same triangle added directly is.
TEST(S3DSoftwareRendererTest, AVertexBufferIsDrawnFromItsLists) {
  auto target = MakePaintImage(20, 20, 0);
  S3DSoftwareRenderer renderer;
  ASSERT_EQ(renderer.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  const float screen[3] = {10, 10, 10};
  renderer.SetProjectionScreen(screen, 1.0, 1.0);
  const S3DLightEntry sun{lightTypeVector, 0xFFFFFF, 1.0f, 0, {}, {0, 0, 1, 0}, 0, 0, {}};
  renderer.SetLightEntries(&sun, 1);
  renderer.Begin3DRenderer(0);
  S3DMaterial material;
  material.front.flagsShading = shadingMethodGouraud;
  material.front.colorBase = {0xFFFFFF, 0x808080};
  material.front.nDiffusion = 256;
  const S3DVertexPosition p[3] = {{-8, -8, 10, 1}, {8, -8, 10, 1}, {-8, 8, 10, 1}};
  const uint32_t indices[3] = {0, 2, 1};
  S3DVertexBuffer buffer;
  ASSERT_EQ(buffer.AddIndexedTriangleList(&material, 0, 1, 3, p, nullptr, nullptr, nullptr, indices), 0);
  renderer.AddVertexBuffer(nullptr, 0, &buffer, 0, -1, 0, nullptr, nullptr);
  renderer.End3DRenderer(0);
  renderer.Finish();
  renderer.DetachTargetImage();
  EXPECT_EQ(ReadPaintPixels(*target)[5 * 20 + 5] & 0xFFFFFF, 0x7F7F7Fu);
}

TEST(S3DSoftwareRendererTest, SmallPromises) {
  S3DSoftwareRenderer renderer;
  EXPECT_EQ(renderer.SetRenderingBufferSize(1), 0);
  EXPECT_EQ(renderer.GetArenaPageSize(), 256u);
  renderer.SetRenderingBufferSize(10);
  EXPECT_EQ(renderer.GetArenaPageSize(), 560u);
  renderer.SetRenderingBufferSize(0xFFFFFFFFu);
  EXPECT_EQ(renderer.GetArenaPageSize() % 16, 0u);

  S3DRenderContextInterface::RenderingCapacity capacity;
  ASSERT_EQ(renderer.GetRenderingCapacity(&capacity), 0);
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&capacity);
  const uint32_t expected[10] = {0, 0, 259, 0, 1, 0x10000, 256, 256, 256, 15};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(words[i], expected[i]) << i;
  for (int i = 10; i < 32; ++i) EXPECT_EQ(words[i], 0u) << i;

  S3DMaterial material;
  const S3DVertexPosition p[3] = {};
  const uint32_t outOfRange[3] = {0, 1, 3};
  EXPECT_EQ(renderer.AddIndexedTriangleList(&material, 0, 1, 3, p, nullptr, nullptr, nullptr, outOfRange), 1);
  EXPECT_EQ(renderer.AddIndexedPrimitiveList(&material, 0, primitiveLine, 2, 3, p, nullptr, nullptr, nullptr,
                                             nullptr),
            1);
}

// An image that says it is wider than any image may be.
class HugeImage : public ZGLMultiImage {
 public:
  int GetImageInfo(ZGLImageInfo* info) override {
    *info = ZGLImageInfo{formatARGB, 32, SSystem::kMaxImageSide + 1, 4, {0, 0}, 0, 4, 4 * 4, 0};
    return 0;
  }
};

TEST(S3DSoftwareRendererTest, TargetsPastTheImageCapsAreRefused) {
  HugeImage huge;
  S3DSoftwareRenderer renderer;
  EXPECT_EQ(renderer.AttachTargetImage(&huge, nullptr, nullptr), 3);
  EXPECT_EQ(renderer.GetTargetImage(), nullptr);
}

TEST(S3DSoftwareRendererTest, GrowingTargetsGrowTheTables) {
  S3DSoftwareRenderer renderer;
  auto small = MakePaintImage(8, 4, 0);
  auto large = MakePaintImage(64, 48, 0);
  ASSERT_EQ(renderer.AttachTargetImage(small.get(), nullptr, nullptr), 0);
  ASSERT_EQ(renderer.AttachTargetImage(large.get(), nullptr, nullptr), 0);
  renderer.FillClearTarget(0xFF000000, 0);
  const float screen[3] = {32, 24, 10};
  renderer.SetProjectionScreen(screen, 1.0, 1.0);
  S3DMaterial material;
  const S3DVertexPosition p[3] = {{-40, -30, 10, 1}, {40, -30, 10, 1}, {-40, 40, 10, 1}};
  const S3DVertexColorPair c[3] = {{0, 0xFFFFFF}, {0, 0xFFFFFF}, {0, 0xFFFFFF}};
  const uint32_t indices[3] = {0, 1, 2};
  renderer.AddIndexedTriangleList(&material, 0, 1, 3, p, nullptr, nullptr, c, indices);
  renderer.Finish();
  renderer.DetachTargetImage();
  EXPECT_EQ(ReadPaintPixels(*large)[47 * 64 + 0], 0xFFFFFFFFu) << "the last row of the taller target is drawn";
  EXPECT_EQ(ReadPaintPixels(*large)[0 * 64 + 60], 0xFFFFFFFFu) << "the far column of the wider target is drawn";
}

// The depth at pixel (x, y) of a float z-buffer.
float DepthAt(ZGLImage& depth, int x, int y) {
  ZGLImageInfo info{};
  const uint8_t* p = depth.LockBuffer(&info, lockRead, nullptr);
  float z = 0;
  if (p != nullptr) {
    std::memcpy(&z, p + int64_t(y) * info.pitchLine + int64_t(x) * 4, sizeof(z));
    depth.UnlockBuffer(lockRead);
  }
  return z;
}

// A screen at distance 0 is orthographic: x and y are scaled by the zoom
// about the centre, and the depth of each pixel is the plane's.
TEST(S3DSoftwareRendererTest, AnOrthographicScreenDrawsThePlanesDepth) {
  auto target = MakePaintImage(16, 16, 0);
  ZGLImage depth;
  ASSERT_EQ(depth.CreateBuffer(16, 16, formatDepth, 32), 0);
  S3DSoftwareRenderer renderer;
  ASSERT_EQ(renderer.AttachTargetImage(target.get(), &depth, nullptr), 0);
  renderer.FillClearTarget(0xFF000000, 0);
  const float screen[3] = {8, 8, 0};
  renderer.SetProjectionScreen(screen, 0.5, 1.0);
  S3DMaterial material;
  material.front.flagsShading = shadingSingleSidePlane;
  // z = 40 + X / 4 + Y / 2, over the whole view (X and Y within ±16).
  auto z = [](float x, float y) { return 40 + x / 4 + y / 2; };
  const S3DVertexPosition plane[3] = {{-20, -20, z(-20, -20), 1}, {60, -20, z(60, -20), 1}, {-20, 60, z(-20, 60), 1}};
  const S3DVertexColorPair colours[3] = {{0, 0xFF00FF}, {0, 0xFF00FF}, {0, 0xFF00FF}};
  const uint32_t facing[3] = {0, 2, 1}, away[3] = {0, 1, 2};
  // Seen from its back it is culled; nothing of it is drawn.
  renderer.AddIndexedTriangleList(&material, 0, 1, 3, plane, nullptr, nullptr, colours, away);
  renderer.Finish();
  EXPECT_EQ(ReadPaintPixels(*target)[8 * 16 + 8], 0xFF000000u);
  renderer.AddIndexedTriangleList(&material, 0, 1, 3, plane, nullptr, nullptr, colours, facing);
  // Edge-on (the plane x = 0 seen along z) it covers no pixel.
  const S3DVertexPosition edge[3] = {{0, -10, 20, 1}, {0, 10, 20, 1}, {0, 0, 30, 1}};
  const S3DVertexColorPair white[3] = {{0, 0xFFFFFF}, {0, 0xFFFFFF}, {0, 0xFFFFFF}};
  material.front.flagsShading = 0;
  renderer.AddIndexedTriangleList(&material, 0, 1, 3, edge, nullptr, nullptr, white, away);
  renderer.Finish();
  renderer.DetachTargetImage();
  const std::vector<uint32_t> pixels = ReadPaintPixels(*target);
  for (int y = 0; y < 16; y += 5) {
    for (int x = 0; x < 16; x += 5) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      EXPECT_EQ(pixels[size_t(y * 16 + x)], 0xFFFF00FFu);
      EXPECT_NEAR(DepthAt(depth, x, y), z((x - 8) / 0.5f, (y - 8) / 0.5f), 1e-4);
    }
  }
}

// Each depth image handed over as a shadow map is copied (frame k for the
// k-th map of a light in one image); a colour image is not; a map removed,
// or new light entries, let the copies go.
TEST(S3DSoftwareRendererTest, ShadowMapsAreCopiedWhenTheyArrive) {
  ZGLImage depth;
  ASSERT_EQ(depth.CreateBuffer(8, 8, formatDepth, 32, 0, 2), 0);
  ZGLImage colour;
  ASSERT_EQ(colour.CreateBuffer(8, 8, formatARGB, 32), 0);
  S3DSoftwareRenderer renderer;
  S3DShadowMapInfo info{};
  struct Step {
    int32_t id;
    ZGLImageObject* image;
    unsigned copies;
  } steps[] = {{0, &depth, 1}, {0, &depth, 2}, {1, &colour, 2}, {1, &depth, 3}, {0, nullptr, 1}};
  for (const Step& step : steps) {
    renderer.SetShadowMap(step.id, step.image, step.image != nullptr ? &info : nullptr, nullptr);
    EXPECT_EQ(renderer.GetShadowCopyCount(), step.copies) << step.id;
  }
  EXPECT_EQ(depth.GetSelectedFrame(nullptr), 0) << "the frame shown before";
  renderer.SetLightEntries(nullptr, 0);
  EXPECT_EQ(renderer.GetShadowCopyCount(), 0u);
}

}  // namespace s3d_software_renderer_test
