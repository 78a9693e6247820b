// The class "SmartBufferFile".
#include "common/palimor/classes/pl_smart_buffer_file_class.h"

#include <iterator>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_smart_buffer.h"

namespace Palimor {

// Defines a script class that adds just a template and a constructor making an empty engine
// buffer; its file operations are inherited. Initialize finds the base class by name, so
// "RandomAccessFile" must already be known to the context when it runs.
VKL_IMPLEMENT_RUNTIME_CLASS(PLSmartBufferFileClass, "Palimor::PLSmartBufferFileClass", PLClass)

namespace SmartBufferFileNatives {

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (PLNativeObject* native = CheckNativeConstructorThis(context, self, u"SmartBufferFile")) {
    // The cast selects the SObject base as the pointer that is attached, and the script object
    // then holds the new buffer.
    native->AttachNativeObject(static_cast<SSystem::SObject*>(new SSystem::SSmartBuffer));
  }
  return nullptr;
}

constexpr PLNativeConstructor kConstructors[] = {{nullptr, &Construct}};

}  // namespace SmartBufferFileNatives

void PLSmartBufferFileClass::Initialize(PLContext* context) {
  InitializeWithBase(context, context->FindClass(u"RandomAccessFile"));
}

void PLSmartBufferFileClass::DefineMembers(PLContext* context) {
  SetTemplate(new PLNativeObject(this));
  DefineNativeConstructors(context, this, SmartBufferFileNatives::kConstructors,
                           std::size(SmartBufferFileNatives::kConstructors), true);
}

bool PLSmartBufferFileClass::AcceptsEngineObject(VKLObject* object) {
  // Null is turned away before the cast, so an absent engine object does not count as a buffer.
  return object != nullptr && vkl_cast<SSystem::SSmartBuffer>(object) != nullptr;
}

PLClass* MakeSmartBufferFileClass(PLClass* classClass, const char16_t* name) {
  return new PLSmartBufferFileClass(classClass, name);
}

}  // namespace Palimor
