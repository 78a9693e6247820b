// A composition track on Mesa (EGL surfaceless): a composition of two
// billboards, played on a canvas by a "comp_track", renders into the
// track's picture what the same composition gives rendered directly in a
// scene of its own through the OpenGL buffered renderer (within ±8).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/box_scene.h"
#include "common/zorvikgl/scene/composer/composer_test_support.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/render/zglx3d_canvas_composition_track_controller.h"
#include "common/zorvikglx/render/zglx3d_canvas_serializer.h"
#include "device_fixture.h"
#include "gl_test_support.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

namespace s3d_canvas_composition_track_picture_test {

using namespace ZorvikGL;

// The direct picture is drawn at this size, and it has to equal the canvas size and the
// sub-composition's screen size written in kDocument. The pictures are compared texel by texel, so
// a change here alone makes the size checks fail.
constexpr int kWidth = 160, kHeight = 120;


// Bases are constructed in the order they are listed, before any member. Keeping the manager in a
// first base means it exists when S3DSceneComposer is given its address, and it is destroyed after
// the composer. As a plain member of TrackDocument it would be constructed too late.
struct ManagerHolder {
  S3DCompositionManager manager;
};

class TrackDocument : private ManagerHolder, public S3DSceneComposer {
 public:
  TrackDocument() : S3DSceneComposer(&manager) {}
};

// Composition "main" holds only the canvas, whose track names "sub" as its media source; "sub"
// holds the two billboards. Both billboards use the image id "pic", which no element here defines,
// so SetUp has to add it. The back colour 102030 is repeated as a number in the test.
const char* const kDocument =
    "<scene><compositions>"
    "<composition id='main' frames_per_sec='60' frame_scale='1' total_frames='600'><space><children>"
    "<canvas id='c'><canvas_width value='160'/><canvas_height value='120'/><controllers>"
    "<comp_track id='t'><media_source value='sub'/></comp_track></controllers></canvas>"
    "</children></space></composition>"
    "<composition id='sub' frames_per_sec='60' frame_scale='1' total_frames='120' screen_width='160' "
    "screen_height='120' pars_center_x='80' pars_center_y='60' screen_z='80' back_color='102030'>"
    "<space><children>"
    "<billboard id='turned'><position value='-10 0 50'/><image value='pic'/><billboard_zoom_x value='15'/>"
    "<billboard_zoom_y value='15'/><billboard_angle value='30'/></billboard>"
    "<billboard id='corner'><position value='15 -5 60'/><image value='pic'/><billboard_center_x value='0'/>"
    "<billboard_center_y value='0'/><billboard_zoom_x value='10'/><billboard_zoom_y value='20'/></billboard>"
    "</children></space></composition></compositions></scene>";

class CompositionTrackPictureTest : public ZorvikTest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    // A skip in the base SetUp returns from that function only, so without this check the lines
    // below would go on to use m_context.
    if (IsSkipped()) {
      return;
    }
    // The test never hands the track a renderer, whereas DirectPicture constructs its own. The
    // hook is global and is set before any composition exists.
    g_openGLDeviceHooks.pfnCreateBufferedRenderer = S3DOpenGLBufferedRenderer::Create;
    for (int index = 0; index < 3; ++index) {
      ASSERT_TRUE(m_context->BuildDefaultShader(index));
    }
    m_context->BuildDefaultShader(S3DOpenGLDirectlyRenderer::kProgramGouraud);
    m_document = std::make_unique<TrackDocument>();
    std::unique_ptr<SSystem::SXMLDocument> xml = ComposerTest::ParseXML(kDocument);
    ASSERT_EQ(m_document->ReadDocument(*ComposerTest::FirstElement(*xml), u"."), 0);
    // The image is added after the document is read and before either composition is created, so
    // "pic" is known by the time references are resolved.
    ASSERT_EQ(m_document->AddAssetObject(u"pic", static_cast<ZGLImageObject*>(ZorvikTest::NewQuadrantImage()), u"image", u"", u"",
                                         nullptr),
              0);
  }
  // Both compositions were created by the document, so they go before it. Resetting an empty
  // pointer does nothing, which keeps this valid when SetUp stopped early or a test never made
  // them.
  void ReleaseBeforeFinalize() override {
    m_main.reset();
    m_direct.reset();
    m_document.reset();
  }

  // The sub-composition rendered directly in a scene of its own.
  std::vector<uint32_t> DirectPicture() {
    // EXPECT is used because the fatal ASSERT macros return without a value and cannot be used in
    // a function that returns a vector.
    S3DSceneComposer::CompositionInfo* info = m_document->FindComposition(u"sub", false);
    EXPECT_NE(info, nullptr);
    m_direct.reset(m_document->CreateComposition(info, nullptr, true));
    m_direct->ResolveAllReferences(m_direct.get());
    ZGLImage target;
    EXPECT_EQ(target.CreateBuffer(kWidth, kHeight, formatABGR, 32), 0);
    std::vector<uint32_t> picture;
    {
      // The target is declared outside this block and so outlives the renderer and scene that draw
      // into it.
      S3DOpenGLBufferedRenderer renderer(m_context.get());
      S3DScene scene;
      ZorvikTest::SetUpSmallScene(scene, &renderer, 0, &target);
      const int32_t size[2] = {kWidth, kHeight};
      // This follows SetUpSmallScene so that the composition's own screen settings are applied on
      // top of the general ones.
      info->ApplyToScene(&scene, size);
      S3DScene::Camera camera;
      scene.GetRootSpace().AddItem(&camera);
      scene.SetCurrentCamera(&camera);
      EXPECT_EQ(scene.GetRootSpace().AddChildSpace(m_direct.get()), 0);
      m_direct->Seek(0, 3);
      ZorvikTest::DrawOneFrame(scene);
      // The scene refers to a composition owned by the fixture and to a camera on the stack, and
      // the camera is destroyed before the scene. All are taken out by hand first, so the scene is
      // not left pointing at them.
      scene.GetRootSpace().RemoveChildSpace(m_direct.get());
      scene.SetCurrentCamera(nullptr);
      scene.GetRootSpace().DetachAllItems();
      renderer.DetachTargetImage();
      picture = ZorvikTest::ReadImageTexels(m_context.get(), &target);
    }
    return picture;
  }

  std::unique_ptr<TrackDocument> m_document;
  std::unique_ptr<S3DSceneComposer::Composition> m_main;
  std::unique_ptr<S3DSceneComposer::Composition> m_direct;
};

TEST_F(CompositionTrackPictureTest, TheTracksPictureIsTheCompositionRenderedDirectly) {
  m_main.reset(m_document->CreateComposition(m_document->FindComposition(u"main", false), nullptr, false));
  ASSERT_NE(m_main, nullptr);
  m_main->ResolveAllReferences(m_main.get());
  auto* canvas = vkl_cast<S3DCanvasSerializer>(m_main->FindItem(u"c"));
  ASSERT_NE(canvas, nullptr);
  auto* track = dynamic_cast<S3DCanvasCompositionTrackController*>(canvas->GetControllerByID(u"t"));
  ASSERT_NE(track, nullptr);
  // The instance is what the track plays. It is checked after ResolveAllReferences, since the
  // track knows its source only by the id "sub".
  ASSERT_NE(track->GetInstance(), nullptr);
  m_main->Seek(0, 0);
  ZGLDrawImageParamList list;
  // The seek comes first, then the track is asked for its drawing. One entry is expected in the
  // list, but the texels are read from the track's own picture.
  track->AppendDrawing(&list);
  ASSERT_EQ(list.GetCount(), 1u);
  const std::vector<uint32_t> drawn = ZorvikTest::ReadImageTexels(m_context.get(), track->GetPicture());
  const std::vector<uint32_t> direct = DirectPicture();
  ASSERT_EQ(drawn.size(), direct.size());
  ASSERT_EQ(drawn.size(), size_t(kWidth * kHeight));
  size_t apart = 0, lit = 0;
  for (size_t i = 0; i < drawn.size(); ++i) {
    lit += (direct[i] & 0xFFFFFF) != 0x102030 ? 1 : 0;
    for (int shift : {0, 8, 16}) {
      // The break counts a pixel once however many channels differ, and alpha is not compared. A
      // channel of 0x10 against 0x18 is 8 apart and passes; against 0x19 it is 9 apart and counts.
      if (std::abs(int((drawn[i] >> shift) & 0xFF) - int((direct[i] >> shift) & 0xFF)) > 8) {
        ++apart;
        break;
      }
    }
  }
  EXPECT_EQ(apart, 0u);
  // Two empty pictures would also agree, so more than 19200 / 25 = 768 pixels of the direct
  // picture must differ from the back colour.
  EXPECT_GT(lit, size_t(kWidth * kHeight / 25)) << "the billboards cover part of the picture";
  EXPECT_EQ(drawn[0] & 0xFFFFFF, 0x102030u) << std::hex << drawn[0] << " the back colour";
}

}  // namespace s3d_canvas_composition_track_picture_test
