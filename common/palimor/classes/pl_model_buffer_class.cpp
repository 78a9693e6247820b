// The class "ModelBuffer".
#include "common/palimor/classes/pl_model_buffer_class.h"

#include <iterator>

#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/classes/pl_image_class.h"
#include "common/palimor/classes/pl_input_stream_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"

namespace Palimor {

// Lets scripts create 3D models, load and save them, and reach their libraries. Path calls and
// file object calls are two function templates, each with a flag that chooses between reading and
// writing, and both turn the engine's status into the script's result. Loading changes the model
// held by the script object, while saving and the library getters are declared as const methods.
// The library getters hand out objects that point into a model, so they depend on that model
// staying alive.
VKL_IMPLEMENT_RUNTIME_CLASS(PLModelBufferClass, "Palimor::PLModelBufferClass", RGenericNativeObjectClass)

namespace ModelBufferNatives {

using ZorvikGL::S3DModelBuffer;
using Kind = PLNativeMethodKind;

#define MODEL_NATIVE(name) \
  PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

// Null when self fails the check; the natives then return null before they look at their
// arguments.
S3DModelBuffer* ThisModel(PLContext* context, PLObject* self) {
  return CheckNativeThis<S3DModelBuffer>(context, self, u"ModelBuffer");
}

MODEL_NATIVE(Construct) {
  (void)args;
  (void)count;
  if (PLNativeObject* native = CheckNativeConstructorThis(context, self, u"ModelBuffer")) {
    // The cast settles through which base class the new model is converted to the pointer type
    // that AttachNativeObject takes.
    native->AttachNativeObject(static_cast<ZorvikGL::S3DRenderBufferInterface*>(new S3DModelBuffer));
  }
  return nullptr;
}

// A text argument that may be absent: null then.
struct OptionalText {
  // Has to be declared before the flag. Members are initialized in declaration order, and the
  // flag's initializer fills this string through GetText; with the order reversed, GetText would
  // write into a string that is not yet constructed.
  SSystem::SString text;
  bool given;
  OptionalText(const PLArguments& arguments, int index) : given(arguments.GetText(index, text)) {}
  // The pointer refers to the string in this object, so the object must outlive the engine call
  // that uses it. Null tells an omitted argument apart from a text that was given.
  const char16_t* Get() const { return given ? text.GetString() : nullptr; }
};

// Serves loadModel with false and saveModel with true. The flag also goes to the path check, so a
// script may be allowed to read a path and still be refused when saving to it.
template <bool Save>
MODEL_NATIVE(ByPath) {
  S3DModelBuffer* model = ThisModel(context, self);
  if (model == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  const SSystem::SString path = arguments.GetString(0);
  const char* operation = Save ? "ModelBuffer.saveModel" : "ModelBuffer.loadModel";
  // An empty or refused path answers false before the engine is called, so the model keeps its
  // contents and no file is opened here.
  if (path.GetLength() == 0 || !IsNativePathAllowed(context, path.GetString(), Save, operation)) {
    return context->NewBoolean(false);
  }
  const OptionalText mime(arguments, 1);
  if (!Save) {
    return NewStatusResult(context, model->LoadModel(path.GetString(), mime.Get()));
  }
  // Read only when saving: the third parameter exists in saveModel's signature but not in
  // loadModel's.
  const OptionalText imageMime(arguments, 2);
  return NewStatusResult(context, model->SaveModel(path.GetString(), mime.Get(), imageMime.Get()));
}

// Does for file objects what ByPath does for paths, but without the path check, since the script
// already holds an opened object. One function serves streams, random access files and native
// objects, because GetFileInterface reduces them to the same interface.
template <bool Write>
MODEL_NATIVE(ByFile) {
  S3DModelBuffer* model = ThisModel(context, self);
  if (model == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  SSystem::SFileInterface* file = PLInputStreamClass::GetFileInterface(arguments.Get(0));
  // An argument that yields no file interface answers false and leaves the model alone.
  if (file == nullptr) {
    return context->NewBoolean(false);
  }
  const OptionalText mime(arguments, 1);
  if (!Write) {
    return NewStatusResult(context, model->ReadModel(file, mime.Get()));
  }
  const OptionalText imageMime(arguments, 2);
  return NewStatusResult(context, model->WriteModel(file, mime.Get(), imageMime.Get()));
}

enum class Library { texture, material, pose };

template <Library Which>
MODEL_NATIVE(GetLibrary) {
  (void)args;
  (void)count;
  S3DModelBuffer* model = ThisModel(context, self);
  if (model == nullptr) {
    return nullptr;
  }
  // The libraries are taken from the root model, so an instance returns those of the model it was
  // made from and not its own members.
  S3DModelBuffer* source = model->GetRootModel();
  switch (Which) {
    case Library::texture:
      // The script object borrows the address of a member inside the model. It must not delete it,
      // as the library goes away with the model.
      return Class3D::NewBorrowedObject(context, u"TextureLibrary", &source->m_libTexture);
    case Library::material:
      return Class3D::NewBorrowedObject(context, u"MaterialLibrary", &source->m_libMaterial);
    case Library::pose:
      return Class3D::NewBorrowedObject(context, u"ModelPoseLibrary", &source->m_libPose);
  }
  // Reached by none of the three enumerators; it gives the function a result on every path.
  return nullptr;
}

const PLNativeMethod kLoadMethods[] = {
    {u"loadModel", u"boolean", u"String file, String mime = null", &ByPath<false>, Kind::method, nullptr},
};
// Pairs each signature with the script class of its first parameter. Both rows run the same
// function.
const PLStreamMethod kStreamMethods[] = {
    {u"InputStream",
     {u"readModel", u"boolean", u"InputStream is, String mime = null", &ByFile<false>, Kind::method, nullptr}},
    {u"RandomAccessFile",
     {u"readModel", u"boolean", u"RandomAccessFile file, String mime = null", &ByFile<false>, Kind::method, nullptr}},
};
const PLNativeMethod kNativeReadMethods[] = {
    {u"readModel", u"boolean", u"NativeObject file, String mime = null", &ByFile<false>, Kind::method, nullptr},
};
const PLNativeMethod kSaveMethods[] = {
    {u"saveModel", u"boolean", u"String file, String mime = null, String mimeImage = null", &ByPath<true>,
     Kind::constMethod, nullptr},
};
// Only random access files are listed, as an input stream cannot be written to.
const PLStreamMethod kWriteMethods[] = {
    {u"RandomAccessFile",
     {u"writeModel", u"boolean",
      u"RandomAccessFile file, String mime = null, "
      u"String mimeImage = null",
      &ByFile<true>, Kind::constMethod, nullptr}},
};
const PLNativeMethod kNativeWriteMethods[] = {
    {u"writeModel", u"boolean", u"NativeObject file, String mime = null, String mimeImage = null", &ByFile<true>,
     Kind::constMethod, nullptr},
};
const PLNativeMethod kLibraryMethods[] = {
    {u"getTextureLibrary", u"TextureLibrary", u"", &GetLibrary<Library::texture>, Kind::constMethod, nullptr},
    {u"getMaterialLibrary", u"MaterialLibrary", u"", &GetLibrary<Library::material>, Kind::constMethod, nullptr},
    {u"getPoseLibrary", u"ModelPoseLibrary", u"", &GetLibrary<Library::pose>, Kind::constMethod, nullptr},
};

}  // namespace ModelBufferNatives

// "VertexBuffer" is looked up by name here, so it has to be registered before this class is
// initialized.
void PLModelBufferClass::Initialize(PLContext* context) {
  InitializeWithBase(context, context->FindClass(u"VertexBuffer"));
}

void PLModelBufferClass::DefineMembers(PLContext* context) {
  using namespace ModelBufferNatives;
  // The template carries no model; Construct attaches one to each new instance.
  SetTemplate(new PLNativeObject(this));
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kLoadMethods, std::size(kLoadMethods));
  DefineStreamMethods(context, this, kStreamMethods, std::size(kStreamMethods), kNativeReadMethods,
                      std::size(kNativeReadMethods));
  DefineNativeMethods(context, this, kSaveMethods, std::size(kSaveMethods));
  DefineStreamMethods(context, this, kWriteMethods, std::size(kWriteMethods), kNativeWriteMethods,
                      std::size(kNativeWriteMethods));
  DefineNativeMethods(context, this, kLibraryMethods, std::size(kLibraryMethods));
}

bool PLModelBufferClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && vkl_cast<ZorvikGL::S3DModelBuffer>(object) != nullptr;
}

PLClass* MakeModelBufferClass(PLClass* classClass, const char16_t* name) {
  return new PLModelBufferClass(classClass, name);
}

}  // namespace Palimor
