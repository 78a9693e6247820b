// What the message-processor tests share: a kernel with the processors
// "core", "variables" and the recording message processor
// (support/qgl_recording_window.h) on a hand-moved clock.
#pragma once

#include <memory>
#include <string>

#include "common/quillasteen/qgl_message_processor.h"
#include "common/quillasteen/qgl_variables_processor.h"
#include "qgl_test_support.h"
#include "support/qgl_recording_window.h"

namespace QuillasteenTest {

// A kernel with "core", "variables" (over shared flags the test owns) and
// the recording message processor, initialised, on a clock the test moves.
class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A new kernel over the same machine and shared flags.
  void StartKernel();
  void Configure(const std::string& xml);
  // Starts the commands as module name in a new thread. Modules stay cached
  // by name: without a name each call gets a new one ("m1", "m2", ...).
  QuillasteenGL::QGLThread* Start(const std::string& commands, const char* name = nullptr);
  // One frame: a turn of every thread, then every processor's OnFrame.
  void Frame();
  // Frames until the thread count is zero (at most limit frames); false
  // when threads remain.
  bool RunToEnd(int limit = 50);
  RecordingWindow& Window(const std::string& id = "") { return message->Window(id); }
  std::string Traces();
  // The local-storage element names of the first thread, space separated.
  std::string LocalStorage();

 public:
  ManualClock clock;
  MemoryModuleManager manager;
  Listener listener;
  Palimor::PLVirtualMachine* machine = nullptr;
  Palimor::PLContext* context = nullptr;
  Palimor::PLObject* shared = nullptr;
  std::unique_ptr<QuillasteenGL::QGLKernel> kernel;
  QuillasteenGL::QGLVariablesProcessor* variables = nullptr;
  RecordingMessageProcessor* message = nullptr;
  int modules = 0;
};

}  // namespace QuillasteenTest
