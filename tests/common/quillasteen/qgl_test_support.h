// What the message-script tests share: modules served from memory, a kernel
// on a Palimor machine with the core processor and a processor that asks for
// skips, a clock the test moves by hand, and the kernel's trace lines.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/quillasteen/qgl_epic_core_processor.h"
#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_module_manager.h"
#include "common/quillasteen/qgl_thread.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_stopwatch.h"
#include "support/string_conversions.h"

namespace QuillasteenTest {

// A module file's text around the commands of its "code" element.
inline std::string Module(const std::string& commands) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qglx_script><code>" + commands + "</code></qglx_script>\n";
}

// Modules by name in memory; every name asked for is noted.
class MemoryModuleManager : public QuillasteenGL::QGLModuleManager {
 public:
  SSystem::SFileInterface* OpenModuleFile(const char16_t* path) override {
    std::string name = ZorvikTest::Utf8(path);
    opened.push_back(name);
    auto found = files.find(name);
    if (found == files.end()) {
      return nullptr;
    }
    auto* file = new SSystem::SSmartBuffer;
    file->Write(found->second.data(), static_cast<unsigned>(found->second.size()));
    file->Seek(0, SSystem::SFileInterface::SeekBegin);
    return file;
  }
  std::map<std::string, std::string> files;
  std::vector<std::string> opened;
};

// The clock of every stopwatch while a test runs: milliseconds set by hand.
class ManualClock {
 public:
  ManualClock() {
    s_now = 1000000;
    m_frequency = SSystem::g_pfnStopwatchFrequency;
    m_counter = SSystem::g_pfnStopwatchCounter;
    SSystem::g_pfnStopwatchFrequency = [] { return int64_t{1000}; };
    SSystem::g_pfnStopwatchCounter = [] {
      s_now += s_step;
      return s_now;
    };
  }
  ~ManualClock() {
    UseRealTime();
    s_step = 0;
  }
  void Advance(int64_t ms) { s_now += ms; }
  // Gives every stopwatch the real clock again, for a test whose parts on
  // other threads (a window's frame loop) need time to pass.
  void UseRealTime() {
    SSystem::g_pfnStopwatchFrequency = m_frequency;
    SSystem::g_pfnStopwatchCounter = m_counter;
  }
  // Every reading also moves the clock this far.
  void SetStepPerReading(int64_t ms) { s_step = ms; }

 private:
  static inline int64_t s_now = 0;
  static inline int64_t s_step = 0;
  int64_t (*m_frequency)();
  int64_t (*m_counter)();
};

// Kernel messages (warnings) and script exceptions (errors), as UTF-8.
class Listener : public SSystem::SParserErrorInterface {
 public:
  void OnError(SSystem::SStringParser*, const char16_t* message) override { errors.push_back(ZorvikTest::Utf8(message)); }
  void OnWarning(SSystem::SStringParser*, const char16_t* message) override {
    warnings.push_back(ZorvikTest::Utf8(message));
  }
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

// The commands of the test processor: "label" (a jump target that does
// nothing here).
extern QuillasteenGL::EPIC_FUNC_ENTRY* g_pSkipperFuncs;

// Answers skip requests of the kinds in the mask, counts the skips heard
// and runs "label".
class SkipProcessor : public QuillasteenGL::QGLEpicFuncProcessor {
  VKL_DECLARE_RUNTIME_CLASS(SkipProcessor, QuillasteenGL::QGLEpicFuncProcessor)

 public:
  SkipProcessor() : QGLEpicFuncProcessor(g_pSkipperFuncs, u"skipper") {}
  bool IsSkipRequested(int kind) override { return (requested >> kind & 1) != 0; }
  void NotifySkipped(int kind) override { ++skipped[kind & 3]; }
  int SaveState(SSystem::SXMLDocument* element, QuillasteenGL::QGLKernel*) override {
    element->SetAttrInteger(u"requested", requested);
    return 0;
  }
  int LoadState(SSystem::SXMLDocument* element, QuillasteenGL::QGLKernel*) override {
    requested = static_cast<int>(element->GetAttrInteger(u"requested", 0));
    return 0;
  }
  int ApplyState(QuillasteenGL::QGLKernel*) override { return 0; }

  int requested = 0;
  int skipped[4] = {};
};

// A machine, a module manager in memory and a kernel with the processors
// "core" and "skipper".
class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0));
    kernel = std::make_unique<QuillasteenGL::QGLKernel>();
    kernel->Attach(machine, nullptr, &manager);
    ASSERT_NE(nullptr, kernel->AddProcessor(u"QuillasteenGL::QGLEpicCoreProcessor"));
    skipper = static_cast<SkipProcessor*>(kernel->AddProcessor(u"QuillasteenTest::SkipProcessor"));
    ASSERT_NE(nullptr, skipper);
    kernel->SetErrorListener(&listener);
  }
  void TearDown() override {
    kernel.reset();
    machine->Shutdown();
    Palimor::PLObject::Release(machine);
  }

  // Runs commands as a module of their own ("g1", "g2", ...) until its
  // thread ends, in 20 turns at most.
  void Run(const std::string& commands);
  // Configures the kernel with the root element of the document xml.
  void Configure(const std::string& xml);

  // The text of each "trace" line since the last call, as "turn:text".
  std::string Traces() {
    std::string text;
    for (const std::string& line : listener.warnings) {
      text += (text.empty() ? "" : " ") + line;
    }
    listener.warnings.clear();
    return text;
  }

 public:
  ManualClock clock;
  MemoryModuleManager manager;
  Palimor::PLVirtualMachine* machine = nullptr;
  std::unique_ptr<QuillasteenGL::QGLKernel> kernel;
  SkipProcessor* skipper = nullptr;
  Listener listener;
  // The modules Run made.
  int modules = 0;
};

}  // namespace QuillasteenTest
