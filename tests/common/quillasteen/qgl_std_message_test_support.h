// What the standard window and selector tests share: a kernel with the
// standard message processor made by class name, and the seven window parts
// as sprites the test owns (a message sprite and a text sprite in DejaVu
// Sans), entered in the default window configuration.
#pragma once

#include <memory>

#include "common/quillasteen/qgl_std_message_processor.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"
#include "common/zorvikglx/sprite/zglx_sprite_text.h"
#include "qgl_test_support.h"

namespace QuillasteenTest {

class StdMessageFixture : public KernelTest {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

 public:
  QuillasteenGL::QGLStdMessageProcessor* processor = nullptr;
  // The configuration entered as the default one.
  QuillasteenGL::QGLStdMessageProcessor::StdMessageConfig config;
  std::unique_ptr<ZorvikGL::ZGLSprite> frame;
  std::unique_ptr<ZorvikGL::ZGLSpriteMessage> text;
  std::unique_ptr<ZorvikGL::ZGLSpriteText> name;
  std::unique_ptr<ZorvikGL::ZGLSprite> marks[4];  // the name frame and the three wait marks
  ZorvikGL::ZGLSprite* parts[QuillasteenGL::QGLStdMessageProcessor::partCount] = {};
};

}  // namespace QuillasteenTest
