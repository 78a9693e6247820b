// The VR controller model item fed by the recorded test producer: when the
// controller shows, which model it draws (its own, or the producer's render
// model at the model scale) and the pointer ray's triangle and material,
// drawn into a context that records them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_model_serializer.h"
#include "common/zorvikgl/scene/s3d_vr_controller_model_serializer.h"
#include "composer/composer_test_support.h"
#include "scene_item_fakes.h"
#include "support/null_render_context.h"
#include "support/recorded_vr_producer.h"

namespace {

using ZorvikGL::S3DFloatMatrix;
using ZorvikGL::S3DMaterial;
using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DRenderContextInterface;
using ZorvikGL::S3DScene;
using ZorvikGL::S3DVector;
using ZorvikGL::S3DVertexPosition;
using ZorvikGL::S3DVRControllerModelSerializer;
using ZorvikGL::S3DVRPose;
using ZorvikGL::ZGLVRViewProducer;
using ZorvikTest::RecordedVRProducer;
using Components = ZGLVRViewProducer::DEVICE_COMPONENTS;
using State = ZGLVRViewProducer::DeviceState;

// Keeps every triangle list (with the material's front surface at the
// time), every transformation added and the stack depth.
class RayContext : public ZorvikTest::NullRenderContext {
 public:
  struct Triangle {
    S3DVertexPosition positions[3];
    S3DVertexPosition normals[3];
    uint64_t surfaceFlags;
    uint32_t multiplier, adder;
  };
  int AddIndexedTriangleList(S3DMaterial* material, uint32_t, unsigned triangles, unsigned vertices,
                             const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                             const ZorvikGL::S2DVector*, const ZorvikGL::S3DVertexColorPair*,
                             const uint32_t* indices) override {
    EXPECT_EQ(triangles, 1u);
    EXPECT_EQ(vertices, 3u);
    Triangle t{};
    for (int i = 0; i < 3; ++i) {
      t.positions[i] = positions[indices[i]];
      t.normals[i] = normals[indices[i]];
    }
    t.surfaceFlags = material->front.flagsShading;
    t.multiplier = material->front.colorBase.rgbMul;
    t.adder = material->front.colorBase.rgbAdd;
    triangleLists.push_back(t);
    return 0;
  }
  int AddMatrixTransformation(const S3DMatrix& matrix, const S3DVector&, const ZorvikGL::ZGLColorEffect*,
                              unsigned) override {
    scales.push_back(matrix.m11);
    return 0;
  }
  void Clear() {
    triangleLists.clear();
    scales.clear();
    depth = 0;
  }
  int PushTransformation() override { return ++depth, 0; }
  int PopTransformation() override { return --depth, 0; }

  std::vector<Triangle> triangleLists;
  std::vector<double> scales;
  int depth = 0;
};

class FakeRenderModel : public ZGLVRViewProducer::RenderModel {
 public:
  bool IsReady(S3DRenderContextInterface*, double wait, double timeout) override {
    EXPECT_EQ(wait, 0.5);
    EXPECT_EQ(timeout, 1.0);
    return ready;
  }
  void Render(S3DRenderContextInterface* context, uint32_t low, uint32_t high, int32_t a, int32_t b, int32_t c,
              int32_t d, int32_t e) override {
    renders.push_back({low, high});
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c | d | e, 0);
    depthAtRender = static_cast<RayContext*>(context)->depth;
  }
  bool ready = true;
  std::vector<std::pair<uint32_t, uint32_t>> renders;
  int depthAtRender = 0;
};

S3DVRPose Tracked(uint32_t flags) {
  S3DVRPose pose;
  pose.Reset();
  pose.flagsStatus = flags;
  return pose;
}

class VRControllerModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    item = std::make_unique<S3DVRControllerModelSerializer>();
    item->SetProducer(&producer);
    item->SetDeviceIndex(1);
    item->SetRoleSlot(2);
    item->SetDrawRay(true);
    producer.SetModelScale(2.0);
  }
  // One frame of the device: its pose flags, its slot's state and
  // components (none when components is null).
  void Frame(uint32_t poseFlags, uint32_t stateFlags, const Components* components) {
    RecordedVRProducer::Frame frame;
    frame.devices.push_back({1, Tracked(poseFlags)});
    frame.states.push_back({2, State{stateFlags, 0, 0, 0}});
    if (components != nullptr) {
      frame.components.push_back({2, *components});
    }
    producer.Record(frame);
    ASSERT_TRUE(producer.NextFrame());
  }
  Components WithModel(uint32_t modelFlags) {
    Components c;
    c.Reset();
    c.modelAvailable = 1;
    c.modelFlags = modelFlags;
    c.renderModel = &model;
    return c;
  }
  void UpdateAndDraw() {
    item->Update(nullptr, 16);
    item->Render(nullptr, &context, 0x10, 0x20);
  }

  ComposerTest::EngineScope engine;
  RecordedVRProducer producer;
  FakeRenderModel model;
  RayContext context;
  std::unique_ptr<S3DVRControllerModelSerializer> item;
};

TEST_F(VRControllerModelTest, ItemKind) {
  EXPECT_EQ(item->m_nRenderClass, S3DScene::classEffect2);
  EXPECT_EQ(item->m_nRenderPriority, 12);
  EXPECT_NE(item->m_flags & S3DScene::Item::flagUpdate, 0u);
  EXPECT_FALSE(item->IsShown());
  EXPECT_EQ(item->GetRayLength(), 5.0f);
  EXPECT_EQ(item->GetRay().color, 0x8000A0A0u);
}

// When the controller shows and what is drawn, one frame per case.
TEST_F(VRControllerModelTest, ShownStateAndWhatIsDrawn) {
  struct Case {
    const char* name;
    uint32_t poseFlags, stateFlags;
    bool components;
    uint32_t modelFlags;
    bool ready;
    int32_t deviceIndex, roleSlot;
    bool shown;
    size_t modelDraws, rays;
  };
  const Case cases[] = {
      {"tracked and shown: the render model, then the ray", 3, 1, true, 1, true, 1, 2, true, 1, 1},
      {"only the rotation flag: not shown, no ray", 1, 1, true, 1, true, 1, 2, false, 0, 0},
      {"only the position flag", 2, 1, true, 1, true, 1, 2, false, 0, 0},
      {"the slot not connected", 3, 0, true, 1, true, 1, 2, false, 0, 0},
      {"a render model without its show flag hides the controller", 3, 1, true, 0, true, 1, 2, false, 0, 0},
      {"a render model not ready: the ray alone", 3, 1, true, 1, false, 1, 2, true, 0, 1},
      {"a device index outside the devices", 3, 1, true, 1, true, 7, 2, false, 0, 0},
      {"a negative device index", 3, 1, true, 1, true, -1, 2, false, 0, 0},
      {"a negative role slot reads as not connected", 3, 1, true, 1, true, 1, -3, false, 0, 0},
      {"a role slot past the table", 3, 1, true, 1, true, 1, 9, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    model = FakeRenderModel();
    model.ready = c.ready;
    context.Clear();
    const Components components = WithModel(c.modelFlags);
    Frame(c.poseFlags, c.stateFlags, c.components ? &components : nullptr);
    item->SetDeviceIndex(c.deviceIndex);
    item->SetRoleSlot(c.roleSlot);
    UpdateAndDraw();
    EXPECT_EQ(item->IsShown(), c.shown);
    EXPECT_EQ(model.renders.size(), c.modelDraws);
    EXPECT_EQ(context.triangleLists.size(), c.rays);
    EXPECT_EQ(context.depth, 0) << "every push popped";
    if (c.modelDraws != 0) {
      EXPECT_EQ(model.renders[0], (std::pair<uint32_t, uint32_t>{0x10, 0x20}));
      ASSERT_EQ(context.scales.size(), 1u);
      EXPECT_EQ(context.scales[0], 2.0) << "the producer's model scale";
      EXPECT_EQ(model.depthAtRender, 2) << "the model item's state and the scale, each saved";
    }
  }
  // Without a producer nothing shows.
  SetUp();
  item->SetProducer(nullptr);
  context.Clear();
  UpdateAndDraw();
  EXPECT_FALSE(item->IsShown());
  EXPECT_TRUE(context.triangleLists.empty());
}

// A frame whose components the producer cannot give keeps the controller
// shown with the render model and tip of the frame before.
TEST_F(VRControllerModelTest, MissingComponentsKeepTheLastOnes) {
  Components components = WithModel(1);
  components.tipPose.flagsStatus = S3DVRPose::positionValid;
  components.tipPose.position[2] = 0.25f;
  Frame(3, 1, &components);
  UpdateAndDraw();
  ASSERT_EQ(item->GetRenderModel(), &model);
  item->SetRoleSlot(3);  // a slot with a state but no components
  producer.SetDeviceState(3, State{1, 0, 0, 0});
  UpdateAndDraw();
  EXPECT_TRUE(item->IsShown());
  EXPECT_EQ(item->GetRenderModel(), &model);
  EXPECT_EQ(item->GetTipPosition()[2], 0.25f);
  EXPECT_EQ(model.renders.size(), 2u);
}

// The item's own model replaces the render model; the ray is still drawn.
TEST_F(VRControllerModelTest, OwnModelReplacesTheRenderModel) {
  ZorvikTest::LoggingMeshes meshes;
  meshes.meshes.push_back(nullptr);
  item->SetModel(&meshes);
  const Components components = WithModel(1);
  Frame(3, 1, &components);
  UpdateAndDraw();
  EXPECT_TRUE(item->IsShown());
  EXPECT_EQ(meshes.draws.size(), 1u);
  EXPECT_TRUE(model.renders.empty());
  EXPECT_EQ(context.triangleLists.size(), 1u);
  EXPECT_EQ(context.depth, 0);
}

// The ray from a tip turned a quarter about y (its +z onto +x) at
// (0.1, 0, 0): a length below the minimum draws the minimum beyond the
// start offset; the triangle's point lies at the end, its base across the
// start, its normal direction × width axis; the material is the ray's.
TEST_F(VRControllerModelTest, RayTriangleAndMaterial) {
  Components components = WithModel(1);
  components.tipPose.flagsStatus = S3DVRPose::rotationValid | S3DVRPose::positionValid;
  components.tipPose.SetRotation(S3DFloatMatrix{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0});
  components.tipPose.position[0] = 0.1f;
  Frame(3, 1, &components);
  struct Case {
    float length;
    float end;  // x of the point
  };
  const Case cases[] = {{0.02f, 0.1f + 0.05f + 0.05f}, {0.05f, 0.2f}, {3.0f, 0.1f + 3.0f}, {5.0f, 5.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    context.Clear();
    item->SetRayLength(c.length);
    UpdateAndDraw();
    ASSERT_EQ(context.triangleLists.size(), 1u);
    const RayContext::Triangle& t = context.triangleLists[0];
    EXPECT_NEAR(t.positions[0].x, c.end, 1e-6);
    EXPECT_NEAR(t.positions[0].y, 0.0, 1e-7);
    EXPECT_NEAR(t.positions[0].z, 0.0, 1e-7);
    // The base: the start 0.05 ahead of the tip, ±0.015 along the turned
    // width axis (+x onto −z).
    for (int i = 1; i < 3; ++i) {
      EXPECT_NEAR(t.positions[i].x, 0.15, 1e-7);
      EXPECT_NEAR(t.positions[i].z, i == 1 ? -0.015 : 0.015, 1e-7);
    }
    for (const S3DVertexPosition& n : t.normals) {
      EXPECT_NEAR(n.x, 0.0, 1e-7);
      EXPECT_NEAR(n.y, 1.0, 1e-7) << "(1, 0, 0) × (0, 0, −1)";
      EXPECT_NEAR(n.z, 0.0, 1e-7);
    }
    EXPECT_EQ(t.surfaceFlags, 0x240000u);
    EXPECT_EQ(t.multiplier, 0x7F7F7Fu) << "255 − the colour's alpha";
    EXPECT_EQ(t.adder, 0x8000A0A0u);
  }
  // Unnormalised direction and width axis are normalised first; the ray
  // switch off draws none.
  S3DVRControllerModelSerializer::POINTER_RAY ray = item->GetRay();
  ray.direction[2] = 4.0f;
  ray.sideAxis[0] = 0.5f;
  ray.color = 0xFF102030;
  item->SetRay(ray);
  item->SetRayLength(1.0f);
  context.Clear();
  UpdateAndDraw();
  ASSERT_EQ(context.triangleLists.size(), 1u);
  EXPECT_NEAR(context.triangleLists[0].positions[0].x, 1.1, 1e-6);
  EXPECT_NEAR(context.triangleLists[0].positions[1].z, -0.015, 1e-7);
  EXPECT_EQ(context.triangleLists[0].multiplier, 0u);
  item->SetDrawRay(false);
  context.Clear();
  UpdateAndDraw();
  EXPECT_TRUE(context.triangleLists.empty());
}

}  // namespace
