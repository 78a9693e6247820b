// The class "ModelPoseLibrary".
#include "common/palimor/classes/pl_model_pose_library_class.h"

#include <iterator>
#include <memory>

#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/classes/pl_image_class.h"
#include "common/palimor/classes/pl_input_stream_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_file_opener.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"

namespace Palimor {

// Gives scripts a library of model poses that is filled from a file or a stream and searched by
// id. Each callback gets the engine library out of `this` through one helper, which raises when
// there is none, and then works on that library directly. Loading by path first asks the machine's
// policy and owns the file it opens, while loading from a stream borrows the stream's file. Both
// loaders answer true or false, so a null result there means that an exception was raised. The
// tables name the callbacks, and DefineMembers registers them.
VKL_IMPLEMENT_RUNTIME_CLASS(PLModelPoseLibraryClass, "Palimor::PLModelPoseLibraryClass", RGenericNativeObjectClass)

namespace ModelPoseLibraryNatives {

using ZorvikGL::S3DModelPoseLibrary;
using Kind = PLNativeMethodKind;

constexpr const char16_t* kClassName = u"ModelPoseLibrary";

// `this`'s library, or null after raising the member's null text
// ("NullPointerException").
S3DModelPoseLibrary* ThisLibrary(PLContext* context, PLObject* self, const char16_t* method) {
  // Two cases end in the same exception: a script object that holds no engine object, and one
  // whose engine object is of another class. Callers must return at once on null, as the exception
  // is already raised.
  SSystem::SObject* engine = GetNativeEngineObject(self);
  auto* library = engine != nullptr ? vkl_cast<S3DModelPoseLibrary>(engine) : nullptr;
  if (library == nullptr) {
    RaiseNativeText(context, PLNativeText::thisIsNull, kClassName, method, u"NullPointerException");
  }
  return library;
}

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName)) {
    // The new library starts without anything loaded by this code; the script object holds it from
    // here on.
    native->AttachNativeObject(new S3DModelPoseLibrary);
  }
  return nullptr;
}

struct FileCloser {
  void operator()(SSystem::SFileInterface* file) const { delete file; }
};

PLObject* LoadLibrary(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DModelPoseLibrary* library = ThisLibrary(context, self, u"loadLibrary");
  if (library == nullptr) {
    return nullptr;
  }
  const SSystem::SString path = PLArguments(args, count).GetString(0);
  // An empty path is refused before the policy is asked, and both refusals answer false without
  // raising.
  if (path.GetLength() == 0 || !IsNativePathAllowed(context, path.GetString(), false, "ModelPoseLibrary.loadLibrary")) {
    return context->NewBoolean(false);
  }
  // The file belongs to this call alone and is deleted on return, after LoadBinaryFile is done
  // with it. A failed open leaves the pointer null, for which unique_ptr runs no deleter.
  const std::unique_ptr<SSystem::SFileInterface, FileCloser> file(
      SSystem::SFileInterface::OpenDefaultFile(path.GetString(), SSystem::modeRead | SSystem::shareRead));
  return context->NewBoolean(file != nullptr && library->LoadBinaryFile(file.get()) == 0);
}

PLObject* ReadLibrary(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DModelPoseLibrary* library = ThisLibrary(context, self, u"readLibrary");
  if (library == nullptr) {
    return nullptr;
  }
  // The file stays the property of the stream object, so it must not be deleted here as in
  // LoadLibrary. An argument that yields no file answers false.
  SSystem::SFileInterface* file = PLInputStreamClass::GetFileInterface(PLArguments(args, count).Get(0));
  return context->NewBoolean(file != nullptr && library->LoadBinaryFile(file) == 0);
}

PLObject* GetPoseAs(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  S3DModelPoseLibrary* library = ThisLibrary(context, self, u"getPoseAs");
  if (library == nullptr) {
    return nullptr;
  }
  const SSystem::SString id = PLArguments(args, count).GetString(0);
  // The pose remains the library's own: the script object only borrows it and must not free it.
  return Class3D::NewBorrowedObject(context, u"ModelPose", library->FindPose(id.GetString(), false));
}

const PLNativeMethod kMethods[] = {
    {u"loadLibrary", u"boolean", u"String file", &LoadLibrary, Kind::method, nullptr},
};
const PLStreamMethod kStreamMethods[] = {
    {u"InputStream", {u"readLibrary", u"boolean", u"InputStream is", &ReadLibrary, Kind::method, nullptr}},
};
// Both stream tables lead to ReadLibrary, which takes the file out of whichever kind of object
// arrives.
const PLNativeMethod kNativeStreamMethods[] = {
    {u"readLibrary", u"boolean", u"NativeObject is", &ReadLibrary, Kind::method, nullptr},
};
const PLNativeMethod kLookUpMethods[] = {
    {u"getPoseAs", u"ModelPose", u"String id", &GetPoseAs, Kind::constMethod, nullptr},
};

}  // namespace ModelPoseLibraryNatives

void PLModelPoseLibraryClass::DefineMembers(PLContext* context) {
  using namespace ModelPoseLibraryNatives;
  SetTemplate(new PLNativeObject(this));
  // The table is static, so pointers into it stay valid after this call, like those into the
  // namespace-level tables.
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
  DefineStreamMethods(context, this, kStreamMethods, std::size(kStreamMethods), kNativeStreamMethods,
                      std::size(kNativeStreamMethods));
  DefineNativeMethods(context, this, kLookUpMethods, std::size(kLookUpMethods));
}

bool PLModelPoseLibraryClass::AcceptsEngineObject(VKLObject* object) {
  // The cast tests the runtime class, so null and engine objects of unrelated classes are refused.
  return object != nullptr && vkl_cast<ZorvikGL::S3DModelPoseLibrary>(object) != nullptr;
}

PLClass* MakeModelPoseLibraryClass(PLClass* classClass, const char16_t* name) {
  return new PLModelPoseLibraryClass(classClass, name);
}

}  // namespace Palimor
