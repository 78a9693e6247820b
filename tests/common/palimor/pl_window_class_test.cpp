// The class "Window": the window look-up of script values and
// "getRenderDevice", whose RenderDevice refers to the window weakly.
#include <gtest/gtest.h>

#include <memory>

#include "common/palimor/classes/pl_window_class.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "pl_script_support.h"
#include "support/bare_window.h"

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

}  // namespace WindowClassTest
