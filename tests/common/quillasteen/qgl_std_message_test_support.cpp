/*
 * Builds and takes down the processor and window parts that the window and selector tests work on.
 * SetUp makes the kernel, then the processor, then the sprites, and enters them in the default
 * configuration last, because windows are made from it. TearDown ends the kernel while the sprites
 * still exist, then detaches and deletes them, and finalises the library at the very end.
 */
#include "qgl_std_message_test_support.h"

#include "common/system/s_initialize.h"
#include "common/zorvikgl/font_test_support.h"
#include "common/zorvikglx/sprite/sprite_test_support.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"

namespace QuillasteenTest {

namespace {

ZorvikGL::ZGLSpriteText::TextStyle WindowTextStyle() {
  ZorvikGL::ZGLSpriteText::TextStyle style;
  style.font = {0, 16, u"DejaVu Sans"};
  style.context.rectWritable = {0, 0, 399, 99};
  style.context.pitchLine = 20;
  return style;
}

}  // namespace

void StdMessageFixture::SetUpTestSuite() {
  font_test::UsePrivateFontConfig();
  sprite_test::WarmFontConfig();
}

void StdMessageFixture::SetUp() {
  using Processor = QuillasteenGL::QGLStdMessageProcessor;
  SSystem::Initialize();
  ZorvikGL::ZGLImageDecoderManager::RegisterDefaultDecoders();
  ZorvikGL::ZGLImageEncoderManager::RegisterDefaultEncoders();
  KernelTest::SetUp();
  processor = static_cast<Processor*>(kernel->AddProcessor(u"QuillasteenGL::QGLStdMessageProcessor"));
  ASSERT_NE(nullptr, processor);
  frame = std::make_unique<ZorvikGL::ZGLSprite>();
  text = std::make_unique<ZorvikGL::ZGLSpriteMessage>();
  text->SetTextStyle(WindowTextStyle());
  name = std::make_unique<ZorvikGL::ZGLSpriteText>();
  name->SetTextStyle(WindowTextStyle());
  parts[Processor::partFrame] = frame.get();
  parts[Processor::partText] = text.get();
  parts[Processor::partName] = name.get();
  // The name frame and the three wait marks must stay four consecutive part numbers from
  // partNameFrame on, since i is added to it.
  for (int i = 0; i < 4; ++i) {
    marks[i] = std::make_unique<ZorvikGL::ZGLSprite>();
    marks[i]->SetVisible(false);
    parts[Processor::partNameFrame + i] = marks[i].get();
  }
  for (int i = 0; i < Processor::partCount; ++i) {
    config.parts[i].Attach(parts[i]);
  }
  config.faceX = 16;
  config.faceY = 24;
  config.facePriority = 50;
  processor->SetMessageConfig(u"", config);
}

void StdMessageFixture::TearDown() {
  KernelTest::TearDown();
  // config outlives this call as a member, so it lets go of the sprites before they are deleted.
  for (auto& part : config.parts) {
    part.Detach();
  }
  frame.reset();
  text.reset();
  name.reset();
  for (auto& mark : marks) {
    mark.reset();
  }
  SSystem::Finalize();
}

}  // namespace QuillasteenTest
