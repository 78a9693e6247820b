/*
 * Gives each test a kernel on a fresh virtual machine, feeds it command strings as in-memory
 * modules and steps it by hand. Start stores the module text in the manager and opens a thread on
 * it; Frame and RunToEnd then drive the threads, and Traces and LocalStorage read back what they
 * did. The machine, context and shared map outlive the kernel, so StartKernel can be called again
 * within a test to build a second kernel over the same shared flags.
 */
#include "qgl_message_test_support.h"

#include "common/palimor/pl_context.h"

namespace QuillasteenTest {

// --- fixture

void MessageTest::SetUp() {
  machine = new Palimor::PLVirtualMachine;
  ASSERT_EQ(0, machine->RegisterBuiltinClasses(0));
  context = new Palimor::PLContext(machine);
  shared = context->NewInstanceByName(u"HashMap");
  ASSERT_NE(nullptr, shared);
  StartKernel();
}

void MessageTest::TearDown() {
  // The kernel goes first because its processors still use the machine and the shared map; the
  // context has to outlast the release of that map.
  kernel.reset();
  context->ReleaseObject(shared);
  delete context;
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
}

void MessageTest::StartKernel() {
  // Destroys the old kernel before the new one is built; the assignment below alone would have
  // both alive for a moment.
  kernel.reset();
  kernel = std::make_unique<QuillasteenGL::QGLKernel>();
  kernel->Attach(machine, nullptr, &manager);
  ASSERT_NE(nullptr, kernel->AddProcessor(u"QuillasteenGL::QGLEpicCoreProcessor"));
  variables =
      static_cast<QuillasteenGL::QGLVariablesProcessor*>(kernel->AddProcessor(u"QuillasteenGL::QGLVariablesProcessor"));
  ASSERT_NE(nullptr, variables);
  message = static_cast<RecordingMessageProcessor*>(kernel->AddProcessor(u"QuillasteenTest::RecordingMessageProcessor"));
  ASSERT_NE(nullptr, message);
  kernel->SetErrorListener(&listener);
  variables->SetContext(new Palimor::PLContext(machine));
  // The extra reference is for this kernel's processor, so the fixture keeps its own until
  // TearDown, however many kernels were started.
  variables->SetSharedFlags(Palimor::PLObject::Retain(shared));
  variables->BindSharedRead();
  variables->BindSharedDeed();
  kernel->InitializeProcessors();
}

void MessageTest::Configure(const std::string& xml) {
  SSystem::SXMLDocument config;
  ASSERT_EQ(0, config.ReadDocument(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr));
  int index = config.FindChild(SSystem::SXMLDocument::nodeElement, u"config");
  ASSERT_GE(index, 0);
  kernel->Configure(config.m_arrayChildren[static_cast<unsigned>(index)]);
}

QuillasteenGL::QGLThread* MessageTest::Start(const std::string& commands, const char* name) {
  std::string file = name != nullptr ? name : "m" + std::to_string(++modules);
  manager.files[file] = Module(commands);
  SSystem::SString module = ZorvikTest::Utf16(file);
  QuillasteenGL::QGLThread* thread = kernel->CreateThread(module.GetString(), nullptr, nullptr, module.GetString());
  EXPECT_NE(nullptr, thread);
  return thread;
}

void MessageTest::Frame() {
  kernel->ExecuteThreads();
  kernel->OnFrame();
}

bool MessageTest::RunToEnd(int limit) {
  for (int frame = 0; frame < limit && kernel->GetThreadCount() > 0; ++frame) {
    Frame();
  }
  // Counts again after the loop, so threads that end in the last allowed frame still give true.
  return kernel->GetThreadCount() == 0;
}

std::string MessageTest::Traces() {
  std::string text;
  for (const std::string& line : listener.warnings) {
    text += (text.empty() ? "" : " ") + line;
  }
  // Clearing makes the next call return just what was traced since this one.
  listener.warnings.clear();
  return text;
}

std::string MessageTest::LocalStorage() {
  if (kernel->GetThreadCount() == 0) {
    return "<no thread>";
  }
  SSystem::SXMLDocument element;
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  // The names are read from a state saved into a scratch element; a thread without a local_storage
  // element gives an empty string.
  kernel->GetThreadAt(0)->SaveState(&element, kernel.get());
  int index = element.FindChild(SSystem::SXMLDocument::nodeElement, u"local_storage");
  std::string names;
  if (index < 0) {
    return names;
  }
  for (SSystem::SXMLDocument* child : element.m_arrayChildren[static_cast<unsigned>(index)]->m_arrayChildren) {
    if (child != nullptr && child->m_nKind == SSystem::SXMLDocument::nodeElement) {
      names += (names.empty() ? "" : " ") + ZorvikTest::Utf8(child->m_strTag.GetString());
    }
  }
  return names;
}

}  // namespace QuillasteenTest
