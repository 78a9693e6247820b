// The window producer's render context on its own: what it refuses before
// it records (sizes GL cannot take, devices that are not OpenGL).
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "opengl/zorvikgl/zgl_opengl_window_renderer.h"

namespace {

using namespace ZorvikGL;

constexpr int32_t kWindowRendererSide = 8;

void MakeWindowRendererImage(ZGLImage& image, int32_t side) {
  ZGLImageInfo info{};
  info.format = formatABGR;
  info.depth = 32;
  info.width = info.height = side;
  ASSERT_EQ(image.CreateBuffer(&info, 0, 1, 0), 0);
}

// A device that is no OpenGL context.
class PlainRenderDevice : public S3DRenderDevice {
 public:
  bool IsOnRenderThread() override { return false; }
  int PostProcedure(SSystem::SProcedure*, int) override { return 1; }
  int WaitUntilAsyncAllProcedures(int64_t) override { return 0; }
  S3DOpenGLBufferedRenderer* CreateBufferedRenderer() override { return nullptr; }
  int CommitDeviceImage(ZGLImageObject*, int64_t) override { return 1; }
  int CommitDeviceVertexBuffer(S3DVertexBufferInterface*, int64_t) override { return 1; }
  int ReleaseDeviceImage(ZGLImageObject*) override { return 1; }
  int ReleaseDeviceVertexBuffer(S3DVertexBufferInterface*) override { return 1; }
  int GetDeviceCapability(DeviceCapability*) override { return 1; }
  void BeginFrameLog() override {}
  void EndFrameLog() override {}
  void FlushFrameLog(ZGLFrameStatistics*) override {}
};

// Without a context every call is recorded: what is refused records
// nothing.
class WindowRendererRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SSystem::Initialize();
    MakeWindowRendererImage(m_target, kWindowRendererSide);
    MakeWindowRendererImage(m_source, 4);
    m_renderer = std::make_unique<ZGLOpenGLWindowRenderer>(nullptr);
    ASSERT_EQ(m_renderer->AttachTargetImage(&m_target, nullptr, nullptr), 0);
  }
  void TearDown() override {
    m_renderer.reset();
    SSystem::Finalize();
  }

  ZGLImage m_target;
  ZGLImage m_source;
  std::unique_ptr<ZGLOpenGLWindowRenderer> m_renderer;
};

TEST_F(WindowRendererRecordingTest, SourceClipsReachingPastTheInt32RangeAreCutToTheImage) {
  struct Case {
    const char* name;
    ZGLImageRect clip;
    unsigned recorded;
  };
  const Case cases[] = {
      {"from (1, 1) to the end of the range", {1, 1, INT32_MAX, INT32_MAX}, 1},
      {"from the image's left edge", {0, 0, INT32_MAX, 2}, 1},
      {"starting past the image", {INT32_MAX - 1, 0, 10, 4}, 0},
      {"ending before the image", {-4, INT32_MIN, 4, INT32_MIN}, 0},
  };
  ZGLPaintParam param{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_renderer->Finish();
    EXPECT_EQ(m_renderer->DrawImage(&param, &m_source, &c.clip), 0);
    EXPECT_EQ(m_renderer->GetRecordedCount(), c.recorded);
  }
}

TEST_F(WindowRendererRecordingTest, MeshesAndShapesWhoseCountsOverflow32BitsAreRefused) {
  struct Case {
    const char* name;
    unsigned width;
    unsigned height;
    int result;
  };
  // The mesh arrays hold a 2 × 2 mesh: the refused sizes never read them.
  const Case cases[] = {
      {"2 x 2", 2, 2, 0},
      {"65536 x 65536 points wrap the point count", 65536, 65536, 3},
      {"the widest row wraps the stride", UINT_MAX, 1, 3},
      {"30000 x 30000 cells wrap the index count", 30000, 30000, 3},
  };
  std::vector<S2DVector> mesh(9);
  for (unsigned i = 0; i < mesh.size(); ++i) {
    mesh[i] = {float(i % 3) * 2, float(i / 3) * 2};
  }
  ZGLPaintParam param{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_renderer->Finish();
    EXPECT_EQ(m_renderer->DrawMesh(mesh.data(), nullptr, c.width, c.height, &param, &m_source, nullptr), c.result);
    EXPECT_EQ(m_renderer->GetRecordedCount(), c.result == 0 ? 1u : 0u);
  }
  m_renderer->Finish();
  param.nFlags = paintPolygonShaped;
  param.pVertices = mesh.data();
  param.countVertex = UINT_MAX;
  EXPECT_EQ(m_renderer->DrawImage(&param, &m_source, nullptr), 3);
  EXPECT_EQ(m_renderer->FillPolygon(mesh.data(), UINT_MAX, 0xFFFFFFFF, 0, 0), 3);
  const uint32_t indices[3] = {0, 1, 2};
  const S3DVertexPosition positions[3] = {};
  EXPECT_EQ(m_renderer->AddIndexedTriangleList(nullptr, 0, UINT_MAX, 3, positions, nullptr, nullptr, nullptr,
                                               indices),
            3);
  EXPECT_EQ(m_renderer->GetRecordedCount(), 0u);
}

TEST_F(WindowRendererRecordingTest, ADeviceThatIsNoOpenGLContextIsRefusedAndTheBindingKept) {
  PlainRenderDevice device;
  m_renderer->FillClearTarget(0xFF102030, 0);
  EXPECT_EQ(m_renderer->SetRenderDevice(&device, 0, 0), 3);
  EXPECT_EQ(m_renderer->SetRenderDevice(nullptr, 0, 0), 3);
  EXPECT_EQ(m_renderer->GetRenderDevice(0, 0), nullptr);
  EXPECT_EQ(m_renderer->GetRecordedCount(), 1u);
}

}  // namespace
