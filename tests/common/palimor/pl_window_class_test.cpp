// The class "Window": the window look-up of script values and
// "getRenderDevice", whose RenderDevice refers to the window weakly.
#include <gtest/gtest.h>

#include <memory>

#include "common/palimor/classes/pl_window_class.h"
#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "linux/platform/pf_ui.h"
#include "linux/platform/pf_window.h"
#include "opengl/zorvikgl/s3d_render_device.h"
#include "opengl/zorvikgl/zgl_opengl_window.h"
#include "opengl/zorvikgl/zgl_opengl_window_producer.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "pl_script_support.h"
#include "support/bare_window.h"
#include "support/gl_drivers.h"

namespace WindowClassTest {

class PLWindowClassTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x2));
    context = new Palimor::PLContext(machine);
  }
  // getRenderDevice called on value, as a script would.
  Palimor::PLObject* CallGetRenderDevice(Palimor::PLObject* value) {
    Palimor::PLClass* type = machine->FindClass(u"Window");
    auto* function = static_cast<Palimor::PLFunctionObject*>(type->FindFunction(u"getRenderDevice"));
    return function != nullptr ? context->CallFunctionWithArray(function, value, nullptr, false, nullptr) : nullptr;
  }
};

TEST_F(PLWindowClassTest, RenderDeviceRefersToTheWindowWeakly) {
  Palimor::PLClass* windowClass = machine->FindClass(u"Window");
  ASSERT_NE(nullptr, windowClass);
  auto window = std::make_unique<ZorvikTest::BareWindow>();
  auto* object = new Palimor::PLNativeObject(windowClass, window.get());
  EXPECT_EQ(window.get(), Palimor::PLWindowClass::LookUpWindow(object));

  Palimor::PLObject* device = CallGetRenderDevice(object);
  ASSERT_NE(nullptr, device);
  EXPECT_EQ("RenderDevice", ZorvikTest::Utf8(device->GetClass()->GetNameString()));
  EXPECT_EQ(window.get(), Palimor::GetNativeEngineObject(device));

  window.reset();
  EXPECT_EQ(nullptr, Palimor::GetNativeEngineObject(device));
  EXPECT_EQ(nullptr, Palimor::PLWindowClass::LookUpWindow(object));
  EXPECT_EQ(nullptr, CallGetRenderDevice(object));
  EXPECT_FALSE(context->HasException());
  context->ReleaseObject(device);
  context->ReleaseObject(object);
}

TEST_F(PLWindowClassTest, ValuesWithoutAWindowGiveNull) {
  Palimor::PLObject* text = context->NewString(u"window");
  EXPECT_EQ(nullptr, Palimor::PLWindowClass::LookUpWindow(text));
  EXPECT_EQ(nullptr, Palimor::PLWindowClass::LookUpWindow(nullptr));
  EXPECT_EQ(nullptr, CallGetRenderDevice(text));
  EXPECT_FALSE(context->HasException());
  context->ReleaseObject(text);
  EXPECT_EQ("true", Run("result = (Window != null) && (RenderDevice != null);"));
}

// A window of the test desktop: its script object reaches the window's
// OpenGL device and owns the boxes shown over it. Windows take the focus:
// OwnDesktop tests run in a desktop of their own.
class OwnDesktopWindowClassTest : public PLWindowClassTest {
 protected:
  void SetUp() override {
    if (!ZPlatform::IsWindowSystemAvailable()) {
      GTEST_SKIP() << "needs the test desktop (scripts/desktop-session.sh)";
    }
    SSystem::Initialize();
    m_bStarted = true;
    m_savedFormat = ZorvikGL::g_defaultImageFormat;
    m_savedDepth = ZorvikGL::g_defaultImageDepth;
    m_savedRenderer = ZorvikGL::g_typeDefaultRenderer;
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x1 | 0x2 | 0x4));
    context = new Palimor::PLContext(machine);
  }
  void TearDown() override {
    if (m_bStarted) {
      PLWindowClassTest::TearDown();
      SSystem::Finalize();
      // An OpenGL window makes its formats and renderer the engine's defaults;
      // the tests after this one expect the engine's own.
      ZorvikGL::g_defaultImageFormat = m_savedFormat;
      ZorvikGL::g_defaultImageDepth = m_savedDepth;
      ZorvikGL::g_typeDefaultRenderer = m_savedRenderer;
    }
  }
  bool m_bStarted = false;
  uint32_t m_savedFormat = 0;
  uint32_t m_savedDepth = 0;
  int32_t m_savedRenderer = 0;
};

// Answers every box with OK and notes its owner.
class OwnerRecorder : public ZPlatform::UserInterfaceSink {
 public:
  int MessageBox(const char*, const char*, int, void* owner) override {
    owners.push_back(owner);
    return ZPlatform::kAnswerOK;
  }
  std::vector<void*> owners;
};

TEST_F(OwnDesktopWindowClassTest, LiveWindowGivesItsOpenGLDeviceAndOwnsBoxes) {
  auto window = std::make_unique<ZorvikGL::ZGLWindow>();
  ASSERT_EQ(window->CreateWindow(u"Script window", 160, 120, 0, nullptr), 0);
  ASSERT_NE(window->GetWindowHandle(), nullptr);
  // A script class implementing Window, whose object stands for the window.
  Run("class Host extends Window { }");
  auto* object = new Palimor::PLNativeObject(machine->FindClass(u"Host"), window.get());
  context->ReleaseObject(machine->CreateMember(context, u"host", Palimor::PLObject::Retain(object)));

  EXPECT_EQ(Run("result = host.getRenderDevice().getClass().getName();", false), "RenderDevice");
  Palimor::PLObject* device = CallGetRenderDevice(object);
  ASSERT_NE(device, nullptr);
  SSystem::SObject* engine = Palimor::GetNativeEngineObject(device);
  EXPECT_EQ(engine, window.get());
  // The device is reached through the window's run-time cast.
  EXPECT_NE(vkl_cast<ZorvikGL::ZGLOpenGLWindowProducer>(engine), nullptr);
  EXPECT_NE(vkl_cast<ZorvikGL::S3DRenderDevice>(engine), nullptr);

  // A box shown with the window as wndParent belongs to it.
  OwnerRecorder boxes;
  ZPlatform::UserInterfaceSink* previous = ZPlatform::SetUserInterfaceSink(&boxes);
  EXPECT_EQ(Run("result = Dialog.messageBox('Over the window', 'Owned', Dialog.msgboxStyleOk, host);", false), "0");
  EXPECT_EQ(Run("result = Dialog.messageBox('Over nothing', 'Owned');", false),
            "0");
  ZPlatform::SetUserInterfaceSink(previous);
  ASSERT_EQ(boxes.owners.size(), 2u);
  EXPECT_EQ(boxes.owners[0], window->GetWindowHandle());
  // Without wndParent the engine's main window, the only one here, owns it.
  EXPECT_EQ(boxes.owners[1], window->GetWindowHandle());

  // Closed and deleted: the device reads null, the look-up and the method
  // give null without an exception.
  // The window's display has loaded the GL driver: it stays for the leak
  // check at exit.
  ZorvikTest::KeepGLDriversLoaded();
  window->CloseWindow();
  window.reset();
  EXPECT_EQ(Palimor::GetNativeEngineObject(device), nullptr);
  EXPECT_EQ(Run("result = (host.getRenderDevice() == null);", false), "true");
  context->ReleaseObject(device);
  context->ReleaseObject(object);
}

}  // namespace WindowClassTest
