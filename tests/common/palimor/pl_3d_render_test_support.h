// What the tests of the 3D script classes (materials, poses, render
// buffers, vertex and model buffers, render contexts, the render device)
// share: a machine with the 3D classes, new render contexts and vertex
// buffers of the software renderer, and the engine objects behind script
// globals.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "pl_script_support.h"

namespace PalimorTest {

// Core, streams and threads, 2D, images, the 3D classes and the window
// group (RenderDevice).
constexpr uint32_t kRender3DGroups = 0x3F;

class Render3DScriptTest : public ScriptTest {
 protected:
  void SetUp() override {
    m_savedRenderer = ZorvikGL::g_typeDefaultRenderer;
    ZorvikGL::g_typeDefaultRenderer = ZorvikGL::s3dRendererSoftware;
    SetUpMachine(Groups());
  }
  void TearDown() override {
    ScriptTest::TearDown();
    ZorvikGL::g_typeDefaultRenderer = m_savedRenderer;
  }
  // The library groups of the machine.
  virtual uint32_t Groups() const { return kRender3DGroups; }
  // A fresh machine (the renderer kind stays).
  void Restart() {
    ScriptTest::TearDown();
    SetUpMachine(Groups());
  }
  void RunRows(const Row* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      Restart();
      EXPECT_EQ(Run(rows[i].source), rows[i].expected) << rows[i].source;
    }
  }
  // The engine object of a script global as T (borrowed), or null.
  template <class T>
  T* EngineOf(const char16_t* global) {
    Palimor::PLObject* value = machine->GetMember(context, global);
    SSystem::SObject* engine = Palimor::GetNativeEngineObject(value);
    context->ReleaseObject(value);
    return engine != nullptr ? vkl_cast<T>(engine) : nullptr;
  }
  // A script global of className referring to object (borrowed).
  void SetBorrowedGlobal(const char16_t* global, const char16_t* className, SSystem::SObject* object) {
    auto* native = new Palimor::PLNativeObject(machine->FindClass(className), object);
    context->ReleaseObject(machine->CreateMember(context, global, native));
  }
  // The exception class a failed run left (cleared with it), empty when none.
  std::string RunForExceptionClass(const std::string& source) {
    std::string text = source;
    std::replace(text.begin(), text.end(), '\'', '"');
    SSystem::SString code = ZorvikTest::Utf16(text);
    machine->RunScriptText(context, code.GetString(), u"case.txt");
    Palimor::PLObject* exception = context->TakeException();
    context->ClearException();
    std::string name = exception != nullptr && exception->GetClass() != nullptr
                           ? ZorvikTest::Utf8(exception->GetClass()->GetNameString())
                           : "";
    context->ReleaseObject(exception);
    return name;
  }

 private:
  int32_t m_savedRenderer = 0;
};

}  // namespace PalimorTest
