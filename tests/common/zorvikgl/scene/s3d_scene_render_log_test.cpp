// What a render hands its render buffer, read from the buffer's own call
// log: the primitives of the classes 6 to 20 in class order, each class
// closed by a flush; and the six faces of a cube capture, each drawn with
// its own camera into its own frame of the cube image.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffered_context.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/zgl_image.h"
#include "scene_test_support.h"

namespace s3d_scene_render_log_test {

using namespace ZorvikGL;

// A render buffer that logs every triangle list (by the tag the drawing
// item put into its first vertex), every flush and the camera and frame of
// the target each list went to.
class CallLogContext : public ZorvikTest::RecordingContext {
 public:
  struct Call {
    std::string what;
    int tag = -1;
    int frame = -1;
    S3DMatrix camera{};
    S3DVector eye{};
  };

  int AddIndexedTriangleList(S3DMaterial*, uint32_t, unsigned, unsigned vertexCount, const S3DVertexPosition* positions,
                             const S3DVertexPosition*, const S2DVector*, const S3DVertexColorPair*,
                             const uint32_t*) override {
    Call call{"triangles", vertexCount > 0 ? int(positions[0].w) : -1, -1, m_matCamera, m_vCamera};
    if (m_pTargetImage != nullptr) {
      call.frame = m_pTargetImage->GetSelectedFrame(nullptr);
    }
    calls.push_back(call);
    return 0;
  }
  int Flush() override {
    calls.push_back({"flush"});
    return 0;
  }
  int Finish() override {
    calls.push_back({"finish"});
    return 0;
  }
  int Begin3DRenderer(uint64_t flags) override {
    calls.push_back({"begin"});
    return S3DRenderParameterContext::Begin3DRenderer(flags);
  }
  int64_t End3DRenderer(uint64_t flags) override {
    calls.push_back({"end"});
    return S3DRenderParameterContext::End3DRenderer(flags);
  }
  int SetProjectionScreen(const float screen[3], double zScale, double pixelAspect) override {
    screens.push_back({screen[0], screen[1], screen[2], float(zScale), float(pixelAspect)});
    return S3DRenderParameterContext::SetProjectionScreen(screen, zScale, pixelAspect);
  }

  int SetZClipRange(double zMin, double zMax) override {
    zClip = {zMin, zMax};
    return S3DRenderParameterContext::SetZClipRange(zMin, zMax);
  }

  // The tags of the triangle lists, with -1 for each flush, -2 for the
  // start of the 3D frame, -3 for its end and -4 for a finish.
  std::vector<int> Tags() const {
    std::vector<int> tags;
    for (const Call& call : calls) {
      tags.push_back(call.what == "flush"    ? -1
                     : call.what == "begin"  ? -2
                     : call.what == "end"    ? -3
                     : call.what == "finish" ? -4
                                             : call.tag);
    }
    return tags;
  }

  std::vector<Call> calls;
  std::vector<std::vector<float>> screens;
  std::pair<double, double> zClip{0, 0};
};

// Draws one triangle tagged with its render class and notes the pass kind
// it was drawn in.
class TaggedItem : public S3DScene::Item {
 public:
  explicit TaggedItem(int renderClass) { m_nRenderClass = renderClass; }
  int Render(S3DScene* scene, S3DRenderContextInterface* context, int, int) override {
    passes.push_back(scene->GetPassKind());
    const float tag = float(m_nRenderClass);
    const S3DVertexPosition corners[3] = {{0, 0, 0, tag}, {1, 0, 0, tag}, {0, 1, 0, tag}};
    static const uint32_t kIndices[3] = {0, 1, 2};
    return context->AddIndexedTriangleList(m_pMaterial, 0, 1, 3, corners, nullptr, nullptr, nullptr, kIndices);
  }
  // Draws with other's material from now on.
  void UseMaterialOf(TaggedItem& other) { m_pMaterial = other.m_pMaterial; }

  std::vector<int32_t> passes;

 private:
  S3DMaterial m_material;
  S3DMaterial* m_pMaterial = &m_material;
};

struct RenderLog : ::testing::Test {
  ZorvikTest::SceneMapper mapper;
  S3DScene scene;
  CallLogContext context;
  S3DScene::Camera camera;
  std::vector<std::unique_ptr<TaggedItem>> items;

  RenderLog() { scene.SetRenderContexts(&context, nullptr, nullptr); }
  ~RenderLog() override { scene.GetRootSpace().DetachAllItems(); }

  void AddClasses(std::initializer_list<int> classes) {
    for (int renderClass : classes) {
      items.push_back(std::make_unique<TaggedItem>(renderClass));
      scene.GetRootSpace().AddItem(items.back().get());
    }
  }
};

TEST_F(RenderLog, TheBufferGetsTheClassesInOrderEachClosedByAFlush) {
  AddClasses({20, 6, 14, 9, 18, 11, 19, 7, 8, 13, 10, 12, 9});
  scene.GetRootSpace().AddItem(&camera);
  ASSERT_EQ(scene.PrepareFrame(nullptr, 0, nullptr), 0);
  context.calls.clear();
  ASSERT_EQ(scene.Render(&context, -1), 0);
  // Classes without items are not drawn and not flushed; both items of
  // class 9 go in one class pass, in the order they were added. The frame
  // ends flushed, not finished: the context's owner reads it back.
  const std::vector<int> want = {-2, 6,  -1, 7,  -1, 8,  -1, 9,  9,  -1, 10, -1, 11, -1,
                                 12, -1, 13, -1, 14, -1, 18, -1, 19, -1, 20, -1, -3, -1, -1};
  EXPECT_EQ(context.Tags(), want);
  for (const auto& item : items) {
    EXPECT_EQ(item->passes, std::vector<int32_t>{S3DScene::passNormal}) << item->m_nRenderClass;
  }
}

TEST_F(RenderLog, AHiddenSpaceDrawsNothingAndItsClassesAreNotFlushed) {
  AddClasses({8});
  S3DScene::Space hidden;
  hidden.m_flags |= S3DScene::Space::flagHidden;
  ASSERT_EQ(scene.GetRootSpace().AddChildSpace(&hidden), 0);
  TaggedItem inside(12);
  hidden.AddItem(&inside);
  scene.GetRootSpace().AddItem(&camera);
  ASSERT_EQ(scene.PrepareFrame(nullptr, 0, nullptr), 0);
  context.calls.clear();
  ASSERT_EQ(scene.Render(&context, -1), 0);
  EXPECT_EQ(context.Tags(), (std::vector<int>{-2, 8, -1, -3, -1, -1}));
  EXPECT_TRUE(inside.passes.empty());
  hidden.DetachAllItems();
  scene.GetRootSpace().RemoveChildSpace(&hidden);
}

// A captured face looks along its direction with its up vector: the
// camera turns the direction onto +z and the up vector into the y axis.
void ExpectFace(const CallLogContext::Call& call, const double (&direction)[3], const double (&up)[3],
                const S3DVector& position) {
  S3DVector d{direction[0], direction[1], direction[2]}, u{up[0], up[1], up[2]}, seenD, seenU;
  call.camera.TransformVector(seenD, d);
  call.camera.TransformVector(seenU, u);
  EXPECT_NEAR(seenD.x, 0.0, 1e-9);
  EXPECT_NEAR(seenD.y, 0.0, 1e-9);
  EXPECT_NEAR(seenD.z, 1.0, 1e-9);
  EXPECT_NEAR(seenU.x, 0.0, 1e-9);
  EXPECT_NEAR(std::fabs(seenU.y), 1.0, 1e-9);
  EXPECT_NEAR(seenU.z, 0.0, 1e-9);
  // The eye the camera sees from is the capture position.
  S3DVector eye;
  call.camera.TransformVector(eye, position);
  EXPECT_NEAR(eye.x, call.eye.x, 1e-9);
  EXPECT_NEAR(eye.y, call.eye.y, 1e-9);
  EXPECT_NEAR(eye.z, call.eye.z, 1e-9);
}

TEST_F(RenderLog, CaptureEnvironmentDrawsSixFacesWithTheirCamerasIntoTheirFrames) {
  AddClasses({6, 8, 10, 11, 18});
  ZGLImage cube;
  ASSERT_EQ(cube.CreateBuffer(32, 32, formatARGB, 32, 0, 6), 0);
  ASSERT_EQ(cube.SelectFrame(4, 0), 0);
  ZGLImage depth;
  ASSERT_EQ(depth.CreateBuffer(32, 32, formatDepth, 32), 0);
  S3DScene::ScreenParameter screen;
  screen.fpNear = 2;
  screen.fpFar = 500;
  scene.SetScreenParameter(&screen);
  scene.m_flagClearWithBackground = true;
  scene.GetRootSpace().AddItem(&camera);
  const unsigned itemsBefore = scene.GetRootSpace().GetItemCount();
  // The frame captures the cube, with the scene's default classes (6 to
  // 10), once it was asked for.
  const S3DVector position{5, -3, 7};
  scene.m_flagCubeCapture = true;
  scene.m_flagCaptureOnRequest = true;
  scene.m_pCubeImage = &cube;
  scene.m_pCubeDepth = &depth;
  scene.m_vCapturePosition = position;
  ASSERT_EQ(scene.PrepareFrame(nullptr, 0, nullptr), 0);
  EXPECT_TRUE(context.calls.empty()) << "not asked for";
  scene.m_flagCaptureRequested = true;
  ASSERT_EQ(scene.PrepareFrame(nullptr, 0, nullptr), 0);
  EXPECT_FALSE(scene.m_flagCaptureRequested);

  static constexpr double kDirections[6][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
  static constexpr double kUps[6][3] = {{0, -1, 0}, {0, 0, 1}, {0, -1, 0}, {0, -1, 0}, {0, 0, -1}, {0, -1, 0}};
  std::vector<CallLogContext::Call> triangles;
  for (const auto& call : context.calls) {
    if (call.what == "triangles") {
      triangles.push_back(call);
    }
  }
  ASSERT_EQ(triangles.size(), 6u * 3u) << "classes 6, 8 and 10 on each face";
  for (unsigned face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    for (unsigned k = 0; k < 3; ++k) {
      const CallLogContext::Call& call = triangles[face * 3 + k];
      EXPECT_EQ(call.tag, int(6 + 2 * k));
      EXPECT_EQ(call.frame, int(face));
      ExpectFace(call, kDirections[face], kUps[face], position);
    }
  }
  // The up vectors of the faces all land on the same side of the y axis.
  S3DVector up0, up;
  triangles[0].camera.TransformVector(up0, {kUps[0][0], kUps[0][1], kUps[0][2]});
  for (unsigned face = 1; face < 6; ++face) {
    triangles[face * 3].camera.TransformVector(up, {kUps[face][0], kUps[face][1], kUps[face][2]});
    EXPECT_EQ(up.y > 0, up0.y > 0) << face;
  }
  for (const auto& item : items) {
    const bool captured = item->m_nRenderClass <= S3DScene::classStaticItem2;
    EXPECT_EQ(item->passes, captured ? std::vector<int32_t>(6, S3DScene::passCubeCapture) : std::vector<int32_t>{})
        << item->m_nRenderClass;
  }
  // The screen is the cube's: centre (W/2, H/2), screen z W/2, zoom and
  // aspect 1.
  ASSERT_FALSE(context.screens.empty());
  EXPECT_EQ(context.screens.front(), (std::vector<float>{16, 16, 16, 1, 1}));
  EXPECT_EQ(context.zClip, (std::pair<double, double>{2.0, 500.0}));
  // The temporary camera is gone and the cube shows the frame it showed.
  EXPECT_EQ(scene.GetRootSpace().GetItemCount(), itemsBefore);
  EXPECT_EQ(cube.GetSelectedFrame(nullptr), 4);
  EXPECT_EQ(context.GetTargetImage(), nullptr) << "each face detaches its target";
}

TEST_F(RenderLog, CaptureEnvironmentWithoutACubeOrAContextDrawsNothing) {
  AddClasses({6});
  ZGLImage cube;
  ASSERT_EQ(cube.CreateBuffer(8, 8, formatARGB, 32, 0, 6), 0);
  scene.CaptureEnvironment(nullptr, nullptr, {0, 0, 0}, 0, 0, 0x7C0, 0);
  S3DScene bare;
  TaggedItem item(6);
  bare.GetRootSpace().AddItem(&item);
  bare.CaptureEnvironment(&cube, nullptr, {0, 0, 0}, 0, 0, 0x7C0, 0);
  bare.GetRootSpace().DetachAllItems();
  EXPECT_TRUE(context.calls.empty());
  EXPECT_TRUE(items.front()->passes.empty());
  EXPECT_TRUE(item.passes.empty());
}

// Small items drawn through a buffered context: items of one material, in
// spaces of their own, reach its buffer as one list (each item setting its
// order priority does not break the batch); items of a material each stay
// a list each.
TEST(SceneBatch, ItemsOfOneMaterialReachTheBufferAsOneList) {
  ZorvikTest::SceneMapper mapper;
  struct Case {
    const char* name;
    bool shared;
    unsigned lists;
  };
  for (const Case& c : {Case{"one material", true, 1}, Case{"a material each", false, 10}}) {
    SCOPED_TRACE(c.name);
    S3DRenderBufferedContext context;
    S3DScene scene;
    scene.SetRenderContexts(&context, nullptr, nullptr);
    S3DScene::Camera camera;
    scene.GetRootSpace().AddItem(&camera);
    S3DScene::Space rows[2];
    std::vector<std::unique_ptr<TaggedItem>> items;
    for (S3DScene::Space& row : rows) {
      ASSERT_EQ(scene.GetRootSpace().AddChildSpace(&row), 0);
      for (int k = 0; k < 5; ++k) {
        items.push_back(std::make_unique<TaggedItem>(S3DScene::classStaticItem1));
        if (c.shared) {
          items.back()->UseMaterialOf(*items.front());
        }
        row.AddItem(items.back().get());
      }
    }
    ASSERT_EQ(scene.PrepareFrame(nullptr, 0, nullptr), 0);
    ASSERT_EQ(scene.Render(&context, -1), 0);
    S3DRenderBuffer* buffer = context.GetCurrentBuffer();
    ASSERT_NE(buffer, nullptr);
    unsigned indices = 0;
    for (unsigned i = 0; i < buffer->GetMeshCount(); ++i) {
      indices += buffer->GetMesh(i)->indexCount;
    }
    EXPECT_EQ(buffer->GetMeshCount(), c.lists);
    EXPECT_EQ(indices, 30u) << "every item's triangle is drawn";
    for (S3DScene::Space& row : rows) {
      row.DetachAllItems();
    }
    scene.GetRootSpace().DetachAllItems();
    scene.GetRootSpace().DetachAllChildSpaces();
  }
}

}  // namespace s3d_scene_render_log_test
