// Beams of a bullet item written by two "beam_renderer" controllers (a band
// with its colour levels and a capped tube) into a "mesh_buffer" item of a
// document written here, then that buffer drawn on Mesa (EGL surfaceless)
// through the OpenGL buffered renderer and by the software buffered
// renderer (each mesh of the buffer handed over as the triangle list it
// holds): the pictures agree within 4 per channel away from the beams'
// outlines, and both show the beams where they lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/box_scene.h"
#include "common/zorvikgl/scene/particles/bullet_test_support.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/zgl_image.h"
#include "device_fixture.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

namespace s3d_beam_renderer_picture_test {

using namespace ZorvikGL;
using namespace BulletTest;

constexpr int kWidth = 160, kHeight = 120;

// Hands every mesh of a vertex buffer to the renderer as the triangle
// list it holds, with a material of its own.
class BufferItem : public S3DScene::Item {
 public:
  BufferItem(S3DVertexBufferInterface* buffer, S3DMaterial* material) : m_material(material) {
    m_nRenderClass = S3DScene::classDynamicItem1;
    for (unsigned m = 0; m < buffer->GetMeshCount(); ++m) {
      S3DVertexBufferInterface::MeshInfo info{};
      EXPECT_EQ(buffer->GetMeshInfoAt(info, m, 0, 0, 0), 0);
      Mesh mesh;
      mesh.positions.resize(info.countVertex);
      mesh.normals.resize(info.countVertex);
      mesh.colours.resize(info.countVertex);
      mesh.indices.resize(size_t(info.countPrimitive) * 3);
      info.pvVertex = mesh.positions.data();
      info.pvNormal = mesh.normals.data();
      info.pColor = mesh.colours.data();
      info.pIndexedList = mesh.indices.data();
      EXPECT_EQ(buffer->GetMeshInfoAt(info, m, info.countVertex, 0, 0), 0);
      m_meshes.push_back(std::move(mesh));
    }
  }
  int Render(S3DScene*, S3DRenderContextInterface* context, int, int) override {
    for (const Mesh& m : m_meshes) {
      EXPECT_EQ(context->AddIndexedTriangleList(m_material, 0, unsigned(m.indices.size() / 3),
                                                unsigned(m.positions.size()), m.positions.data(), m.normals.data(),
                                                nullptr, m.colours.data(), m.indices.data()),
                0);
    }
    return 0;
  }

 private:
  struct Mesh {
    std::vector<S3DVertexPosition> positions, normals;
    std::vector<S3DVertexColorPair> colours;
    std::vector<uint32_t> indices;
  };
  std::vector<Mesh> m_meshes;
  S3DMaterial* m_material;
};

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) {
      return false;
    }
  }
  return true;
}

class BeamPictureTest : public ZorvikTest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    g_openGLDeviceHooks.pfnCreateBufferedRenderer = S3DOpenGLBufferedRenderer::Create;
    for (int index = 0; index < 3; ++index) {
      ASSERT_TRUE(m_context->BuildDefaultShader(index));
    }
    m_context->BuildDefaultShader(S3DOpenGLDirectlyRenderer::kProgramGouraud);
  }
  void ReleaseBeforeFinalize() override {
    m_composition.reset();
    m_document.reset();
  }

  // The buffer the two renderers wrote: a band across the upper half of
  // the view and a tube with caps across the lower half.
  S3DVertexBufferInterface* BuildBeams() {
    m_document = std::make_unique<BulletComposer>();
    m_composition.reset(m_document->Instantiate(ComposerTest::CompositionWith(
        "<mesh_buffer id='m'><dynamic_mesh value='dynamic'/></mesh_buffer>"
        "<bullet id='band'><max_track_count value='16'/><controllers><beam_renderer id='r'>"
        "<render_target value='m'/><end_index value='13'/><tail_index value='8'/><tail_alpha value='0.5'/>"
        "</beam_renderer></controllers></bullet>"
        "<bullet id='tube'><max_track_count value='16'/><controllers><beam_renderer id='r'>"
        "<render_target value='m'/><shape_type value='tube'/><h_division value='12'/><end_index value='13'/>"
        "<base_color_mul value='255 160 40'/><base_color_add value='60 120 200'/>"
        "</beam_renderer></controllers></bullet>")));
    EXPECT_NE(m_composition, nullptr);
    if (m_composition == nullptr) {
      return nullptr;
    }
    auto* buffer = vkl_cast<S3DMeshBufferItemSerializer>(m_composition->FindItem(u"m"));
    for (const char16_t* id : {u"band", u"tube"}) {
      auto* item = vkl_cast<S3DBulletItemSerializer>(m_composition->FindItem(id));
      EXPECT_NE(item, nullptr);
      if (item == nullptr) {
        return nullptr;
      }
      const double y = id[0] == u'b' ? 3.0 : -3.0;
      Bullet* b = item->GetPool().SpawnBullet({7, y, 14}, {-1, 0, 0}, 2.5f, nullptr);
      b->trailCount = 12;
      for (uint32_t k = 0; k <= 12; ++k) {
        b->Trail()[k] = {7.0 - 1.2 * k, y + 0.1 * k, 14.0 + 0.2 * k};
      }
      item->GetPool().DrawBullets(nullptr);
    }
    return buffer != nullptr ? buffer->GetSlotBuffer(0) : nullptr;
  }

  // One frame of a scene with a camera at the origin looking along +z and
  // the beams; shift moves the screen's centre up and left (pixels).
  std::vector<uint32_t> Picture(S3DRenderContextInterface* renderer, S3DVertexBufferInterface* beams, float shift) {
    ZGLImage target;
    EXPECT_EQ(target.CreateBuffer(kWidth, kHeight, formatARGB, 32), 0);
    {
      S3DScene scene;
      ZorvikTest::SetUpSmallScene(scene, renderer, 0, &target);
      S3DScene::ScreenParameter screen;
      screen.fpCenterX = kWidth / 2 - shift;
      screen.fpCenterY = kHeight / 2 - shift;
      screen.fpScreenZ = 80;
      screen.fpNear = 1;
      screen.fpFar = 1000;
      scene.SetScreenParameter(&screen);
      S3DScene::Camera camera;
      S3DMaterial paint;
      BufferItem item(beams, &paint);
      scene.GetRootSpace().AddItem(&camera);
      scene.GetRootSpace().AddItem(&item);
      ZorvikTest::DrawOneFrame(scene);
      scene.GetRootSpace().DetachAllItems();
    }
    return ZorvikTest::ReadImageTexels(m_context.get(), &target);
  }

  std::unique_ptr<BulletComposer> m_document;
  std::unique_ptr<S3DSceneComposer::Composition> m_composition;
};

TEST_F(BeamPictureTest, TheBuffersBeamsDrawOnOpenGLAsTheSoftwareRendererDrawsThem) {
  S3DVertexBufferInterface* beams = BuildBeams();
  ASSERT_NE(beams, nullptr);
  ASSERT_EQ(beams->GetMeshCount(), 2u) << "a band and a tube";

  // The software rasteriser samples a pixel at its corner, GL at its
  // centre: the software picture is drawn half a pixel over, so that both
  // sample the beams at the same points.
  std::vector<uint32_t> want;
  {
    S3DSoftwareBufferedRenderer software;
    want = Picture(&software, beams, 0.5f);
  }
  std::vector<uint32_t> got;
  {
    S3DOpenGLBufferedRenderer renderer(m_context.get());
    got = Picture(&renderer, beams, 0.0f);
    renderer.DetachTargetImage();
  }
  ASSERT_EQ(got.size(), size_t(kWidth * kHeight));
  ASSERT_EQ(want.size(), got.size());

  // Both show the band below the middle (y grows downward on the screen)
  // and the tube above it, nothing at the corners.
  auto lit = [](const std::vector<uint32_t>& picture, int x, int y) {
    return (picture[size_t(y * kWidth + x)] & 0xFFFFFF) != 0;
  };
  for (const std::vector<uint32_t>* picture : {&want, &got}) {
    EXPECT_TRUE(lit(*picture, kWidth / 2, kHeight / 2 + 17)) << "the band";
    EXPECT_TRUE(lit(*picture, kWidth / 2, kHeight / 2 - 17)) << "the tube";
    EXPECT_FALSE(lit(*picture, 2, 2));
    EXPECT_FALSE(lit(*picture, kWidth - 3, kHeight - 3));
  }

  // Pixels apart by more than 4, inside a uniform 3 × 3 block of the
  // software picture (failures) or at an outline, where the rasterisers
  // may still put an edge one pixel apart (the band's pointed head).
  int inside = 0, edge = 0, lit_pixels = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const size_t at = size_t(y * kWidth + x);
      lit_pixels += (want[at] & 0xFFFFFF) != 0 ? 1 : 0;
      if (Near(got[at], want[at], 4)) {
        continue;
      }
      bool uniform = true;
      for (int dy = -1; dy <= 1 && uniform; ++dy) {
        for (int dx = -1; dx <= 1 && uniform; ++dx) {
          const int nx = std::clamp(x + dx, 0, kWidth - 1), ny = std::clamp(y + dy, 0, kHeight - 1);
          uniform = Near(want[size_t(ny * kWidth + nx)], want[at], 4);
        }
      }
      ++(uniform ? inside : edge);
      if (uniform && inside <= 4) {
        ADD_FAILURE() << "inside at " << x << ", " << y << ": " << std::hex << got[at] << " for " << want[at];
      }
    }
  }
  EXPECT_GT(lit_pixels, kWidth * kHeight / 20) << "the beams cover a good part of the picture";
  EXPECT_EQ(inside, 0);
  EXPECT_LE(edge, lit_pixels / 40) << "only a few outline pixels may differ";
}

}  // namespace s3d_beam_renderer_picture_test
