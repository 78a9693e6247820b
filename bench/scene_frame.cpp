// One frame of a scene of 10,000 small boxes, 640 × 480, on Mesa's software
// renderer (EGL surfaceless). The boxes (half size 1.2, 12 lit triangles,
// eight colours) stand in a 125 × 80 grid 250 units ahead of the camera,
// under a root space with 8 band spaces of 10 row spaces of 125 boxes; a
// directional light shines down and away from the camera; every box moves
// a little each frame. The boxes share their mesh and one material, their
// colour being their vertices' (one colour array a colour), as the peer's
// share eight geodes.
// Ours: the boxes moved, then UpdateScene, PrepareFrame and Render through
// the OpenGL buffered renderer (recorded on a client thread, replayed on the
// GL thread, which sleeps until a post wakes it) into an image with depth,
// and the GL work finished; once with the scene's default shading (every
// pixel lit) and once lit per vertex.
// The peer: OpenSceneGraph 3.6's viewer on its own context of the same EGL
// display, embedded (it draws on whatever context is current), its camera
// drawing into a frame buffer object of the same size with depth: the same
// tree of MatrixTransform groups, each box a MatrixTransform over one of
// eight shared box geodes (one per colour), the same camera and a
// directional sky light; the same moves, then update, cull and draw of one
// frame, and the GL work finished.
#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <malloc.h>
#include <sched.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Light>
#include <osg/Texture2D>
#include <osg/MatrixTransform>
#include <osgViewer/Viewer>

#include <cmath>
#include <memory>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/scene/s3d_scene_light.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/zgl_image.h"
#include "gl_bench_support.h"
#include "linux/platform/pf_gl.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

namespace {

using namespace ZorvikGL;

constexpr int kWidth = 640, kHeight = 480;
constexpr int kBands = 8, kRowsPerBand = 10, kColumns = 125;
constexpr int kBoxes = kBands * kRowsPerBand * kColumns;
constexpr float kHalf = 1.2f, kSpacing = 3.6f, kDistance = 250.0f;
// The screen at 320 pixels from the eye: a horizontal view of 90 degrees.
constexpr float kScreenZ = 320.0f;
// The light's direction: down (+y) and away from the camera (+z).
constexpr float kLightY = 0.6f, kLightZ = 0.8f;
constexpr uint32_t kColours[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFFFF, 0xFF8000};

// Where a box stands in its row, where a row stands in its band and a band
// in the root; and how far a box has moved at a frame.
float ColumnX(int column) { return (column - (kColumns - 1) * 0.5f) * kSpacing; }
float RowY(int row) { return row * kSpacing; }
float BandY(int band) { return (band * kRowsPerBand - (kBands * kRowsPerBand - 1) * 0.5f) * kSpacing; }
float Sway(int box, unsigned frame) { return 0.3f * std::sin(0.05f * float(frame) + 0.7f * float(box)); }

// The 24 corners (four a face, with the face's normal) and 36 indices of a
// cube of half size kHalf, shared by every box on both sides.
struct BoxMesh {
  std::vector<S3DVertexPosition> positions, normals;
  std::vector<uint32_t> indices;

  BoxMesh() {
    for (int axis = 0; axis < 3; ++axis) {
      for (float sign : {-1.0f, 1.0f}) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        const uint32_t first = uint32_t(positions.size());
        for (int corner = 0; corner < 4; ++corner) {
          float p[3], n[3] = {0, 0, 0};
          p[axis] = sign * kHalf;
          p[u] = ((corner & 1) != 0 ? 1.0f : -1.0f) * kHalf;
          p[v] = ((corner & 2) != 0 ? 1.0f : -1.0f) * kHalf * sign;
          n[axis] = sign;
          positions.push_back({p[0], p[1], p[2], 1});
          normals.push_back({n[0], n[1], n[2], 0});
        }
        for (uint32_t index : {0u, 1u, 3u, 0u, 3u, 2u}) {
          indices.push_back(first + index);
        }
      }
    }
  }
};

const BoxMesh& SharedBox() {
  static const BoxMesh mesh;
  return mesh;
}

// What the boxes share, as the peer's boxes share their eight geodes: one
// material (the colour is the vertices') and one colour array a colour.
struct BoxLook {
  S3DMaterial material;
  std::vector<S3DVertexColorPair> colors[8];

  BoxLook() {
    material.front.flagsShading = shadingMethodGouraud;
    material.front.nDiffusion = 256;
    material.front.nAmbient = 26;
    for (int k = 0; k < 8; ++k) {
      // Untextured: the additive colour over a black filter (opaque).
      colors[k].assign(SharedBox().positions.size(), S3DVertexColorPair{0xFF000000u, kColours[k]});
    }
  }
};

class BoxItem : public S3DScene::Item {
 public:
  BoxItem(BoxLook& look, int colour) : m_look(look), m_colors(look.colors[colour].data()) {
    m_nRenderClass = S3DScene::classStaticItem1;
  }
  int Render(S3DScene*, S3DRenderContextInterface* context, int, int) override {
    const BoxMesh& box = SharedBox();
    return context->AddIndexedTriangleList(&m_look.material, 0, unsigned(box.indices.size() / 3),
                                           unsigned(box.positions.size()), box.positions.data(), box.normals.data(),
                                           nullptr, m_colors, box.indices.data());
  }

 private:
  BoxLook& m_look;
  const S3DVertexColorPair* m_colors;
};

// What both sides' pictures (0xRRGGBB a pixel) are compared by: the pixels
// that are not black (the boxes seen) and their mean channel level (the
// light on them).
void CountPicture(benchmark::State& state, const std::vector<uint32_t>& pixels) {
  double lit = 0, level = 0;
  for (uint32_t pixel : pixels) {
    if ((pixel & 0xFFFFFF) != 0) {
      ++lit;
      level += double((pixel >> 16) & 0xFF) + double((pixel >> 8) & 0xFF) + double(pixel & 0xFF);
    }
  }
  state.counters["lit_pixels"] = lit;
  state.counters["mean_level"] = lit > 0 ? level / (3 * lit) : 0;
}

void MakeImage(ZGLImage& image, uint32_t format) {
  ZGLImageInfo info{};
  info.format = format;
  info.depth = 32;
  info.width = kWidth;
  info.height = kHeight;
  image.CreateBuffer(&info, 0, 1, 0);
}

struct EngineScene {
  // The scene lets go of its target images as it goes: they are made first.
  ZGLImage target, depth;
  S3DScene scene;
  S3DScene::Camera camera;
  S3DScene::Light sun;
  BoxLook look;
  std::vector<std::unique_ptr<S3DScene::Space>> spaces;
  std::vector<std::unique_ptr<BoxItem>> boxes;
  unsigned frame = 0;

  EngineScene(S3DRenderContextInterface* renderer) {
    MakeImage(target, formatABGR);
    MakeImage(depth, formatDepth);
    scene.SetWorkerLimit(0);
    scene.SetRenderContexts(renderer, nullptr, nullptr);
    scene.SetRenderTarget(&target, &depth, nullptr, nullptr, nullptr);
    S3DScene::ScreenParameter screen;
    screen.fpCenterX = kWidth / 2;
    screen.fpCenterY = kHeight / 2;
    screen.fpScreenZ = kScreenZ;
    screen.fpNear = 1;
    screen.fpFar = 10000;
    scene.SetScreenParameter(&screen);
    scene.m_flagClearWithBackground = true;
    scene.m_rgbBackground = 0xFF000000;
    sun.SetKind(lightTypeVector);
    sun.m_entry.rgbColor = 0xFFFFFF;
    sun.m_entry.fpBrightness = 1.0f;
    sun.m_entry.vecDirection[1] = kLightY;
    sun.m_entry.vecDirection[2] = kLightZ;
    scene.GetRootSpace().AddItem(&camera);
    scene.GetRootSpace().AddItem(&sun);
    Grow();
  }
  // The spaces and boxes go before the scene: they leave its tree first.
  ~EngineScene() {
    for (auto& space : spaces) {
      space->DetachAllItems();
      space->DetachAllChildSpaces();
    }
    scene.GetRootSpace().DetachAllItems();
    scene.GetRootSpace().DetachAllChildSpaces();
  }

  void Grow() {
    for (int band = 0; band < kBands; ++band) {
      auto bandSpace = std::make_unique<S3DScene::Space>();
      bandSpace->m_transform.vPosition = {0, BandY(band), kDistance};
      scene.GetRootSpace().AddChildSpace(bandSpace.get());
      for (int row = 0; row < kRowsPerBand; ++row) {
        auto rowSpace = std::make_unique<S3DScene::Space>();
        rowSpace->m_transform.vPosition = {0, RowY(row), 0};
        bandSpace->AddChildSpace(rowSpace.get());
        for (int column = 0; column < kColumns; ++column) {
          auto box = std::make_unique<BoxItem>(look, int(boxes.size() % 8));
          box->m_transform.vPosition = {ColumnX(column), 0, 0};
          rowSpace->AddItem(box.get());
          boxes.push_back(std::move(box));
        }
        spaces.push_back(std::move(rowSpace));
      }
      spaces.push_back(std::move(bandSpace));
    }
  }

  // The moves and the frame, as the client thread makes them.
  void Frame(S3DRenderContext& facade) {
    ++frame;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const int column = int(i % kColumns);
      boxes[i]->m_transform.vPosition = {ColumnX(column) + Sway(int(i), frame), 0, Sway(int(i) + 1, frame)};
    }
    scene.UpdateScene(16);
    if (scene.PrepareFrame(nullptr, 0, nullptr) == 0) {
      scene.Render(nullptr, -1);
      scene.EndFrame();
    }
    facade.Flush();
  }
};

struct SceneFrameBench : ZorvikBench::GLBenchFixture {
  SceneFrameBench() {
    if (context == nullptr) {
      return;
    }
    // Mesa's frame-sized allocations would be given back and faulted in
    // again every frame (see bench/gl_mesh_frame.h).
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    g_openGLDeviceHooks.pfnCreateBufferedRenderer = S3DOpenGLBufferedRenderer::Create;
    context->BuildDefaultShader(S3DOpenGLDirectlyRenderer::kProgramGouraud);
    context->BuildDefaultShader(S3DOpenGLDirectlyRenderer::kProgramPhong);
    facade = std::make_unique<S3DRenderContext>(S3DRenderContext::CreateRenderer(s3dRendererOpenGL), true);
    scene = std::make_unique<EngineScene>(facade.get());
  }
  ~SceneFrameBench() override {
    scene.reset();
    facade.reset();
  }
  static SceneFrameBench* Ready(benchmark::State& state) {
    return ZorvikBench::GLBenchReady<SceneFrameBench>(state, "no EGL surfaceless context");
  }

  // One frame recorded on a client thread while this thread, the GL
  // thread, replays what it posts; then the GL work finished.
  void Frame() {
    context->RunAsClient([this] { scene->Frame(*facade); });
    g_gl.glFinish();
  }

  std::unique_ptr<S3DRenderContext> facade;
  std::unique_ptr<EngineScene> scene;
};

template <class Side>
void BM_SceneFrame(benchmark::State& state);

struct Engine {};
struct Osg {};

// The argument is the scene's default shading: 4 lights every pixel (the
// scene's own default), 2 every vertex, as the peer's fixed pipeline does.
template <>
void BM_SceneFrame<Engine>(benchmark::State& state) {
  SceneFrameBench* bench = SceneFrameBench::Ready(state);
  if (bench == nullptr) {
    return;
  }
  bench->scene->scene.m_nDefaultShading = int32_t(state.range(0));
  bench->Frame();
  // The GL draws one frame makes (the small lists batched), untimed.
  const uint32_t drawsBefore = bench->context->FrameCounters().drawCalls;
  bench->Frame();
  state.counters["draws"] = double(bench->context->FrameCounters().drawCalls - drawsBefore);
  for (auto _ : state) {
    bench->Frame();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBoxes);
  CountPicture(state, ZorvikTest::ReadImageTexels(bench->context.get(), &bench->scene->target));
}

// The peer's context: a second one of the same surfaceless display, current
// while the peer draws; the engine's is made current again after.
class PeerContext {
 public:
  // Keeps what is current on this thread, for Restore.
  struct Saved {
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
    EGLSurface read = eglGetCurrentSurface(EGL_READ);
    EGLContext context = eglGetCurrentContext();
    void Restore() const { eglMakeCurrent(display, draw, read, context); }
  };

  PeerContext() {
    m_pDisplay = ZPlatform::OpenGLOffscreenDisplay();
    m_pDrawable = ZPlatform::CreateGLSurfacelessDrawable(m_pDisplay, 0);
    m_pContext = ZPlatform::CreateGLContext(m_pDrawable, nullptr);
  }
  ~PeerContext() {
    ZPlatform::DestroyGLContext(m_pContext);
    ZPlatform::DestroyGLDrawable(m_pDrawable);
    ZPlatform::ReleaseGLDisplay(m_pDisplay);
  }
  PeerContext(const PeerContext&) = delete;
  PeerContext& operator=(const PeerContext&) = delete;
  bool MakeCurrent() { return m_pContext != nullptr && ZPlatform::MakeGLCurrent(m_pDrawable, m_pContext); }

 private:
  ZPlatform::GLDisplay* m_pDisplay = nullptr;
  ZPlatform::GLDrawable* m_pDrawable = nullptr;
  ZPlatform::GLContext* m_pContext = nullptr;
};

osg::ref_ptr<osg::Geode> OsgBox(uint32_t rgb) {
  const BoxMesh& box = SharedBox();
  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
  osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
  for (size_t i = 0; i < box.positions.size(); ++i) {
    vertices->push_back({box.positions[i].x, box.positions[i].y, box.positions[i].z});
    normals->push_back({box.normals[i].x, box.normals[i].y, box.normals[i].z});
  }
  osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
  colours->push_back({float((rgb >> 16) & 0xFF) / 255, float((rgb >> 8) & 0xFF) / 255, float(rgb & 0xFF) / 255, 1});
  osg::ref_ptr<osg::DrawElementsUInt> triangles = new osg::DrawElementsUInt(GL_TRIANGLES);
  triangles->assign(box.indices.begin(), box.indices.end());
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  geometry->setVertexArray(vertices);
  geometry->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
  geometry->setColorArray(colours, osg::Array::BIND_OVERALL);
  geometry->addPrimitiveSet(triangles);
  geometry->setUseDisplayList(false);
  geometry->setUseVertexBufferObjects(true);
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(geometry);
  return geode;
}

struct OsgScene {
  osg::ref_ptr<osg::Group> root = new osg::Group;
  std::vector<osg::ref_ptr<osg::MatrixTransform>> boxes;
  osgViewer::Viewer viewer;
  osg::ref_ptr<osg::Texture2D> picture = new osg::Texture2D;
  unsigned frame = 0;

  OsgScene() {
    std::vector<osg::ref_ptr<osg::Geode>> geodes;
    for (uint32_t rgb : kColours) {
      geodes.push_back(OsgBox(rgb));
    }
    for (int band = 0; band < kBands; ++band) {
      osg::ref_ptr<osg::MatrixTransform> bandNode = new osg::MatrixTransform;
      bandNode->setMatrix(osg::Matrixd::translate(0, BandY(band), kDistance));
      root->addChild(bandNode);
      for (int row = 0; row < kRowsPerBand; ++row) {
        osg::ref_ptr<osg::MatrixTransform> rowNode = new osg::MatrixTransform;
        rowNode->setMatrix(osg::Matrixd::translate(0, RowY(row), 0));
        bandNode->addChild(rowNode);
        for (int column = 0; column < kColumns; ++column) {
          osg::ref_ptr<osg::MatrixTransform> box = new osg::MatrixTransform;
          box->setMatrix(osg::Matrixd::translate(ColumnX(column), 0, 0));
          box->addChild(geodes[boxes.size() % 8]);
          rowNode->addChild(box);
          boxes.push_back(box);
        }
      }
    }
    viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
    viewer.setUpViewerAsEmbeddedInWindow(0, 0, kWidth, kHeight);
    viewer.setSceneData(root);
    viewer.setLightingMode(osg::View::SKY_LIGHT);
    // Towards the light: it shines as the engine's does.
    viewer.getLight()->setPosition({0, -kLightY, -kLightZ, 0});
    osg::Camera* camera = viewer.getCamera();
    camera->setClearColor({0, 0, 0, 1});
    camera->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const double fovy = 2.0 * std::atan((kHeight / 2.0) / kScreenZ) * 180.0 / M_PI;
    camera->setProjectionMatrixAsPerspective(fovy, double(kWidth) / kHeight, 1.0, 10000.0);
    camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    camera->setViewMatrixAsLookAt({0, 0, 0}, {0, 0, 1}, {0, -1, 0});
    camera->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER_OBJECT);
    picture->setTextureSize(kWidth, kHeight);
    picture->setInternalFormat(GL_RGBA8);
    picture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::NEAREST);
    picture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::NEAREST);
    camera->attach(osg::Camera::COLOR_BUFFER, picture.get());
    camera->attach(osg::Camera::DEPTH_BUFFER, GL_DEPTH_COMPONENT24);
    // Realising a single-threaded viewer ties the calling thread to the
    // first processor: the thread (the engine's GL thread too) goes back to
    // the processors the run was given.
    cpu_set_t given;
    const bool kept = sched_getaffinity(0, sizeof given, &given) == 0;
    viewer.realize();
    if (kept) {
      sched_setaffinity(0, sizeof given, &given);
    }
  }

  void Frame() {
    ++frame;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const int column = int(i % kColumns);
      boxes[i]->setMatrix(osg::Matrixd::translate(ColumnX(column) + Sway(int(i), frame), 0, Sway(int(i) + 1, frame)));
    }
    viewer.frame();
    g_gl.glFinish();
  }

  // The colour texture the frame buffer object drew into, as 0xRRGGBB.
  std::vector<uint32_t> Pixels() {
    const osg::Texture::TextureObject* object = picture->getTextureObject(0);
    if (object == nullptr) {
      return {};
    }
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    g_gl.glBindTexture(GL_TEXTURE_2D, object->id());
    g_gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    g_gl.glBindTexture(GL_TEXTURE_2D, 0);
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
    }
    return pixels;
  }
};

template <>
void BM_SceneFrame<Osg>(benchmark::State& state) {
  SceneFrameBench* bench = SceneFrameBench::Ready(state);
  if (bench == nullptr) {
    return;
  }
  static PeerContext peer;
  const PeerContext::Saved engine;
  if (!peer.MakeCurrent()) {
    engine.Restore();
    state.SkipWithError("no second EGL surfaceless context");
    return;
  }
  {
    static OsgScene scene;
    scene.Frame();
    for (auto _ : state) {
      scene.Frame();
    }
    CountPicture(state, scene.Pixels());
  }
  engine.Restore();
  state.SetItemsProcessed(int64_t(state.iterations()) * kBoxes);
}

BENCHMARK_TEMPLATE(BM_SceneFrame, Engine)
    ->ArgName("shading")
    ->Arg(int64_t(shadingMethodPhong))
    ->Arg(int64_t(shadingMethodGouraud))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_SceneFrame, Osg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
