// A document's shader drawn on Mesa (EGL surfaceless) through the OpenGL
// buffered renderer: a user shader controller whose "color" uniform is
// animated by a sequencer makes a quad that colour frame by frame, read
// back from the picture; one device builds the program once; a shader that
// does not compile is reported once with its log and the quad keeps the
// renderer's own program. The water controller on a box of a scene draws it
// with the device's water program, unlike the box drawn without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "common/zorvikgl/scene/box_scene.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_simple_water_shader_controller.h"
#include "common/zorvikgl/scene/composer/s3d_user_shader_controller.h"
#include "common/zorvikgl/scene/composer/shader_controller_support.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "device_fixture.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

namespace s3d_user_shader_picture_test {

using namespace ZorvikGL;
using ComposerTest::DocumentItem;
using ComposerTest::ReportingComposer;

constexpr int kSide = 16;

// The uniform's name in the XML has to match the one in the GLSL text, since that is how the value
// finds its variable. ZGL_FRAG_COLOR is not declared here, so the text depends on what is put
// around it before it is compiled.
constexpr const char* kColorShader =
    "<shader><feature base_shader='nothing'/>"
    "<uniforms><uniform type='vec3' name='color' sub_type='color'/></uniforms>"
    "<fragment_shader><![CDATA[uniform vec3 color;\n"
    "void main() { ZGL_FRAG_COLOR = vec4(color, 1.0); }]]></fragment_shader></shader>";

// Compares the three low bytes one by one and leaves alpha out. A difference of 2 is allowed
// because a halfway colour of 127.5 may be rounded to 0x7F or 0x80. The casts to int keep the
// subtraction from wrapping.
bool Near(uint32_t pixel, uint32_t rgb) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((pixel >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > 2) {
      return false;
    }
  }
  return true;
}

class UserShaderPictureTest : public ZorvikTest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    m_renderer.reset(m_context->CreateBufferedRenderer());
    ASSERT_NE(m_renderer, nullptr);
    ZGLImageInfo info{};
    info.format = formatABGR;
    info.depth = 32;
    info.width = kSide;
    info.height = kSide;
    ASSERT_EQ(m_target.CreateBuffer(&info, 0, 1, 0), 0);
  }
  // Released from user to used: the controller points at its item, the item was made from the
  // document, and the renderer needs the GL context, which the base class still holds.
  void ReleaseBeforeFinalize() override {
    m_controller.reset();
    m_item.reset();
    m_document.reset();
    m_renderer.reset();
  }
  // Sets up the chain a draw goes through: the shader is registered under "s", and the controller,
  // owned by the item, names that id in its shader row. The returned pointer is for inspection;
  // the fixture keeps the document behind it.
  S3DSceneComposer::UserShader* Attach(const char* descriptor) {
    S3DSceneComposer::UserShader* shader = m_document->AddShader(u"s", descriptor);
    m_item = std::make_unique<DocumentItem>(m_document.get(), nullptr);
    m_controller = std::make_unique<S3DUserShaderController>();
    m_controller->SetOwner(m_item.get());
    m_controller->SetCommandParameter(S3DUserShaderController::rowShaderId, u"s");
    return shader;
  }
  // The quad over the whole target drawn after controller applied itself;
  // its centre pixel.
  uint32_t DrawQuad(S3DSceneComposer::Controller* controller) {
    EXPECT_EQ(m_renderer->AttachTargetImage(&m_target, nullptr, nullptr), 0);
    m_renderer->FillClearTarget(0xFF000000, 0);
    // The controller gets its chance to attach its program just before the fill, as it would for
    // an item of a scene. The null device target and the zero arguments stand for nothing the test
    // checks.
    controller->OnBeforeDraw(nullptr, S3DScene::classStaticItem1, m_item.get(), m_renderer.get(), 0, 0);
    // The fill is white, so a pixel of 0xFFFFFF means the renderer's own program drew it, and
    // another colour has to come from the user shader.
    m_renderer->FillRectangle(0, 0, kSide, kSide, 0xFFFFFFFF, 0, 0);
    // Detaching the program makes the next call start from the renderer's own one, so a result
    // cannot be left over from an earlier draw.
    m_renderer->AttachCustomShader(nullptr);
    EXPECT_EQ(m_renderer->Finish(), 0);
    const std::vector<uint32_t> pixels = ZorvikTest::ReadImageTexels(m_context.get(), &m_target);
    // The centre is row 8, column 8, index 8 * 16 + 8 = 136, well away from the edges of the quad.
    // Alpha is masked off.
    return pixels[size_t(kSide / 2 * kSide + kSide / 2)] & 0xFFFFFF;
  }

  std::unique_ptr<S3DRenderContextInterface> m_renderer;
  ZGLImage m_target;
  S3DCompositionManager m_manager;
  // The document is constructed with the manager's address, so it must stay declared after
  // m_manager: members are built in this order and destroyed in reverse.
  std::unique_ptr<ReportingComposer> m_document = std::make_unique<ReportingComposer>(&m_manager);
  std::unique_ptr<DocumentItem> m_item;
  std::unique_ptr<S3DUserShaderController> m_controller;
};

TEST_F(UserShaderPictureTest, TheSequencedColourUniformComesBackInThePixels) {
  S3DSceneComposer::UserShader* shader = Attach(kColorShader);
  // The controller offers the shader's uniform as a parameter row under its name with the prefix
  // "ufid_". The row exists because Attach has set the shader id before.
  const auto row = static_cast<uint32_t>(m_controller->FindParameterID(u"ufid_color"));
  S3DSceneComposer::Sequencer* track = m_controller->CreateParameterSequencer(row);
  ASSERT_NE(track, nullptr);
  // The keys lie at times 0 and 2, so frame 1 falls halfway between red and blue: (127.5, 0,
  // 127.5), close to 0x800080. The components run from 0 to 255, while the shader works from 0 to
  // 1.
  track->InsertKeyFrame(0, ComposerTest::Key(0));
  track->InsertKeyFrame(1, ComposerTest::Key(2));
  track->SetVectorParameter(0, S3DVector{255, 0, 0});
  track->SetVectorParameter(1, S3DVector{0, 0, 255});
  const uint32_t expected[] = {0xFF0000, 0x800080, 0x0000FF};
  for (int frame = 0; frame < 3; ++frame) {
    m_controller->ApplySequencers(frame, 0);
    // The second DrawQuad in the message runs only if the check fails, so a passing test draws
    // once a frame.
    EXPECT_TRUE(Near(DrawQuad(m_controller.get()), expected[frame]))
        << "frame " << frame << ": " << std::hex << DrawQuad(m_controller.get());
  }
  EXPECT_EQ(shader->GetDeviceEntryCount(), 1u) << "one build for every draw of the device";
  EXPECT_TRUE(m_document->errors.empty());
}

TEST_F(UserShaderPictureTest, AShaderThatDoesNotCompileIsReportedOnceAndDrawsWithTheOwnProgram) {
  Attach("<shader><feature base_shader='nothing'/>"
         "<uniforms><uniform type='vec3' name='color' sub_type='color'/></uniforms>"
         "<fragment_shader><![CDATA[void main() { this is not GLSL; }]]></fragment_shader></shader>");
  // Three draws are made so that a report repeated on each draw would show in the counts below.
  for (int draw = 0; draw < 3; ++draw) {
    EXPECT_EQ(DrawQuad(m_controller.get()), 0xFFFFFFu) << "the renderer's own program";
  }
  ASSERT_EQ(m_document->errors, std::vector<std::string>{"failed to compile shader 's'"});
  ASSERT_EQ(m_document->traces.size(), 1u);
  EXPECT_NE(m_document->traces[0].find("--------error--------\n"), std::string::npos);
  // The trace has to quote the broken line as well as the error heading, so that the author of a
  // document can find the mistake.
  EXPECT_NE(m_document->traces[0].find("this is not GLSL"), std::string::npos) << m_document->traces[0];
}

class WaterPictureTest : public ZorvikTest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    // The hook is set and the default programs are built before the first draw, so both pictures
    // of a comparison start from the same device state.
    g_openGLDeviceHooks.pfnCreateBufferedRenderer = S3DOpenGLBufferedRenderer::Create;
    for (int index = 0; index < 3; ++index) {
      ASSERT_TRUE(m_context->BuildDefaultShader(index));
    }
    m_context->BuildDefaultShader(S3DOpenGLDirectlyRenderer::kProgramGouraud);
  }
  // The box scene drawn once, the green box heard by listener (or none).
  std::vector<uint32_t> Draw(S3DScene::ItemEventListener* listener) {
    ZGLImage target;
    EXPECT_EQ(target.CreateBuffer(ZorvikTest::kBoxSceneWidth, ZorvikTest::kBoxSceneHeight, formatABGR, 32), 0);
    std::vector<uint32_t> picture;
    {
      S3DOpenGLBufferedRenderer renderer(m_context.get());
      ZorvikTest::BoxScene boxes(&renderer, 0, &target);
      // The box tells its listener about its drawing, which is how the controllers of an item
      // outside the scene reach it. The pointer is cleared again before the box and the renderer
      // are torn down.
      boxes.green.m_pListener = listener;
      boxes.Draw();
      boxes.green.m_pListener = nullptr;
      renderer.DetachTargetImage();
      picture = ZorvikTest::ReadImageTexels(m_context.get(), &target);
    }
    return picture;
  }
};

TEST_F(WaterPictureTest, TheWaterProgramDrawsTheItemOtherwise) {
  S3DCompositionManager manager;
  ReportingComposer document(&manager);
  DocumentItem item(&document, nullptr);
  auto* water = new S3DSimpleWaterShaderController;
  // Fixed seed, amplitude and time make the waves the same on each run.
  water->SetIntegerParameter(S3DSimpleWaterShaderController::rowSeed, 57);
  water->SetScalarParameter(S3DSimpleWaterShaderController::rowAmplitudeScale, 3.0);
  water->SetScalarParameter(S3DSimpleWaterShaderController::rowTime, 0.4);
  item.AddController(water);
  // The parameters are set before this update, and the update comes before the drawing, so the
  // controller draws with these values.
  item.UpdateControllers(nullptr, 0);
  const std::vector<uint32_t> plain = Draw(nullptr);
  const std::vector<uint32_t> waved = Draw(&item);
  ASSERT_EQ(plain.size(), waved.size());
  int differing = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    // Alpha is masked off, so a pixel counts when its visible colour has changed.
    differing += (plain[i] & 0xFFFFFF) != (waved[i] & 0xFFFFFF) ? 1 : 0;
  }
  EXPECT_GT(differing, 0) << "pixels that the water program changed";
  // A third draw without the listener must match the first exactly, which shows that the water
  // program and its uniforms do not stay behind on the shared device.
  EXPECT_EQ(Draw(nullptr), plain) << "the box alone draws as before";
}

}  // namespace s3d_user_shader_picture_test
