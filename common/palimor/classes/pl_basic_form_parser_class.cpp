// The class "BasicFormParser" and the parser it owns.
#include "common/palimor/classes/pl_basic_form_parser_class.h"

#include <iterator>

#include "common/codec/oxmir_archive_file.h"
#include "common/palimor/classes/pl_skin_manager_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_standard_file_opener.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikglx/sprite/zglx_basic_form.h"
#include "common/zorvikglx/sprite/zglx_sprite_formed.h"

namespace Palimor {

// Lets scripts load form documents and turn the forms in them into sprites, through an engine
// parser held by the script's native object. The script methods get that parser from GetParser,
// take their arguments through PLArguments and hand the work on. A document is looked for in the
// open package first and in the file system second, and the opener installed with it decides where
// the files it names are found. That opener can point at the package without owning it, so the
// opener is always dropped before the package goes. Images and sprites are looked up by id in what
// has been loaded, so loadForm has to come before them.
VKL_IMPLEMENT_RUNTIME_CLASS(PLBasicFormParserClass, "Palimor::PLBasicFormParserClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLBasicFormParserClass::Parser, "Palimor::PLBasicFormParserClass::Parser",
                            ZorvikGL::ZGLBasicFormParser)

PLBasicFormParserClass::Parser::Parser() = default;
PLBasicFormParserClass::Parser::~Parser() {
  // The opener of the last document may point into the package.
  SetFileOpener(nullptr);
}

// Closing comes first, so a null file or a failed open leaves the parser with no package rather
// than the former one. The new archive stays in a local pointer until Open reports 0, which keeps
// an archive that did not open out of m_pPackage.
int PLBasicFormParserClass::Parser::OpenPackage(SSystem::SFileInterface* file) {
  ClosePackage();
  if (file == nullptr) {
    return 1;
  }
  auto package = std::make_unique<OXMIR::ZGLArchiveFile>();
  if (package->Open(file, true, SSystem::modeRead, nullptr) != 0) {
    return 1;
  }
  m_pPackage = std::move(package);
  return 0;
}

// The reset comes last because the installed opener may still refer to the package. With no
// package open nothing happens at all, so the opener of a document read from a folder stays in
// place.
void PLBasicFormParserClass::Parser::ClosePackage() {
  if (m_pPackage != nullptr) {
    SetFileOpener(nullptr);
    m_pPackage.reset();
  }
}

// The file is freed on return whether or not the read works. The opener stays installed after the
// read, until the next document, the closing of an open package or the parser's end replaces it.
int PLBasicFormParserClass::Parser::ReadDocumentFile(SSystem::SFileInterface* file, SSystem::SFileOpener* opener) {
  std::unique_ptr<SSystem::SFileInterface> owned(file);
  SetFileOpener(opener);
  return ReadFile(file);
}

namespace BasicFormParserNatives {

using Parser = PLBasicFormParserClass::Parser;

constexpr unsigned kReadFlags = SSystem::modeRead | SSystem::shareRead;
constexpr uint32_t kFormatARGB = 0x4000001;

// The signature that the entries of the method table share. The unnamed integer is not used by the
// functions here.
#define FORM_NATIVE(name) PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

// The check of `this`: its parser, or null after raising the null-pointer
// text, whatever the reason.
Parser* GetParser(PLContext* context, PLObject* self) {
  auto* parser = vkl_cast<Parser>(GetNativeEngineObject(self));
  if (parser == nullptr) {
    RaiseNative(context, u"this ポインタが null です", u"NullPointerException");
  }
  return parser;
}

// The folder part of a path ("" for a bare name).
SSystem::SString FolderOf(const SSystem::SString& path) {
  const char16_t* text = path.GetString();
  int last = -1;
  for (int i = 0; text[i] != 0; ++i) {
    if (text[i] == u'/') {
      last = i;
    }
  }
  // "forms/menu.xml" has its last slash at 5 and gives "forms". "/menu.xml" has it at 0, where the
  // length of 1 keeps the root slash instead of giving an empty folder. "menu.xml" has none and
  // gives ".".
  return last < 0 ? SSystem::SString(u".") : SSystem::SString(text, last > 0 ? last : 1);
}

FORM_NATIVE(Construct) {
  PLNativeObject* native = CheckNativeConstructorThis(context, self, u"BasicFormParser");
  if (native != nullptr) {
    native->AttachNativeObject(static_cast<SSystem::SObject*>(new Parser));
  }
  return nullptr;
}

// A path the policy refuses opens nothing.
SSystem::SFileInterface* OpenPermittedPath(PLContext* context, const SSystem::SString& path, const char* operation) {
  // Callers get the same null for an empty path, a refused one and a file that does not open: the
  // parser's OpenPackage turns it into status 1, LoadForm into false.
  if (path.IsEmpty() || !IsNativePathAllowed(context, path.GetString(), false, operation)) {
    return nullptr;
  }
  return SSystem::SFileInterface::OpenDefaultFile(path.GetString(), kReadFlags);
}

FORM_NATIVE(OpenPackage) {
  Parser* parser = GetParser(context, self);
  if (parser == nullptr) {
    return nullptr;
  }
  const SSystem::SString path = PLArguments(args, count).GetString(0);
  // The parser's OpenPackage closes the old package too, but only after its argument has opened
  // the new file. Closing here first means the same archive can be reopened without being held
  // twice.
  parser->ClosePackage();
  return NewStatusResult(context, parser->OpenPackage(OpenPermittedPath(context, path, "BasicFormParser.openPackage")));
}

FORM_NATIVE(ClosePackage) {
  if (Parser* parser = GetParser(context, self)) {
    parser->ClosePackage();
  }
  return nullptr;
}

// The package's entry first; then the path as the policy allows. The files
// the document names open through the same place: the package, or the
// document's own folder.
FORM_NATIVE(LoadForm) {
  Parser* parser = GetParser(context, self);
  if (parser == nullptr) {
    return nullptr;
  }
  const SSystem::SString path = PLArguments(args, count).GetString(0);
  if (path.IsEmpty()) {
    return context->NewBoolean(false);
  }
  // A name the package lacks falls through to the file system below. The opener receives the
  // package with false for ownership, since m_pPackage goes on owning it.
  if (OXMIR::ZGLArchiveFile* package = parser->GetPackage()) {
    if (SSystem::SFileInterface* entry = package->OpenFile(path.GetString(), kReadFlags)) {
      return NewStatusResult(context, parser->ReadDocumentFile(entry, new SSystem::SOffsetFileOpener(
                                                                         u"", u'/', package, false)));
    }
  }
  SSystem::SFileInterface* file = OpenPermittedPath(context, path, "BasicFormParser.loadForm");
  if (file == nullptr) {
    return context->NewBoolean(false);
  }
  // Here the ownership flag is true, because nothing else holds the new standard opener. For
  // "forms/menu.xml" the files the document names are resolved from "forms".
  auto* opener = new SSystem::SOffsetFileOpener(FolderOf(path).GetString(), u'/', new SSystem::SStandardFileOpener,
                                                true);
  return NewStatusResult(context, parser->ReadDocumentFile(file, opener));
}

FORM_NATIVE(GetImageAs) {
  Parser* parser = GetParser(context, self);
  if (parser == nullptr) {
    return nullptr;
  }
  const SSystem::SString id = PLArguments(args, count).GetString(0);
  return PLSkinManagerClass::NewReferencedImage(context, parser->GetImage(id.GetString(), nullptr));
}

FORM_NATIVE(BuildImageAtlas) {
  Parser* parser = GetParser(context, self);
  if (parser == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  const int32_t size = arguments.GetInt(0, 2048);
  const int32_t batch = arguments.GetInt(1, 3);
  // A negative batch count is raised to 0 before the cast; without that, -2 would reach the packer
  // as 4294967294.
  const int built = parser->PackImageAtlases(size, static_cast<unsigned>(batch < 0 ? 0 : batch));
  return context->NewInteger(static_cast<uint32_t>(built), integerInt64);
}

FORM_NATIVE(CreateFormedSprite) {
  Parser* parser = GetParser(context, self);
  if (parser == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  const SSystem::SString id = arguments.GetString(0);
  SSystem::SXMLDocument* element = parser->FindFormElement(id.GetString());
  if (element == nullptr) {
    return nullptr;
  }
  // The form is held by a unique_ptr so that a failed read frees it. Only a form that was read
  // completely is released to the sprite, and its rectangle is copied before that.
  auto form = std::make_unique<ZorvikGL::ZGLBasicForm>();
  if (parser->ReadFormElement(form.get(), element, nullptr) != 0) {
    return nullptr;
  }
  const ZorvikGL::ZGLBasicForm::Rect rect = form->GetRect();
  auto* formed = new ZorvikGL::ZGLSpriteFormed;
  formed->SetFormParser(parser);
  formed->AttachForm(form.release());
  formed->SetPosition(rect.x, rect.y);
  // The buffer is optional: it is made at the form's own size, and only when the script passed a
  // second argument that is true. The third argument matters only in that case.
  if (arguments.GetCount() >= 2 && arguments.GetTruth(1)) {
    formed->CreateBuffer(rect.width, rect.height, kFormatARGB, 32, static_cast<uint64_t>(arguments.GetLong(2)), false,
                         false, 1);
  }
  return PLSkinManagerClass::NewOwnedSprite(context, formed);
}

constexpr PLNativeMethodKind kMethod = PLNativeMethodKind::method;
constexpr PLNativeMethodKind kConst = PLNativeMethodKind::constMethod;

// Each entry gives the script name, the result type (null for none), the parameter text, the
// function and the kind. Default values in the parameter text, such as 2048 and 3, are repeated in
// the functions and have to be changed in both places.
const PLNativeMethod kMethods[] = {
    {u"openPackage", u"boolean", u"String file", &OpenPackage, kMethod, nullptr},
    {u"closePackage", nullptr, u"", &ClosePackage, kMethod, nullptr},
    {u"loadForm", u"boolean", u"String file", &LoadForm, kMethod, nullptr},
    {u"getImageAs", u"Image", u"String id", &GetImageAs, kConst, nullptr},
    {u"buildImageAtlas", u"int", u"int nMaxAtlasSize = 2048, int nReqBatchCount = 3", &BuildImageAtlas, kMethod,
     nullptr},
    {u"createFormedSprite", u"Sprite", u"String id, boolean fBuffered = false, long nBufFlags = 0",
     &CreateFormedSprite, kConst, nullptr},
};

}  // namespace BasicFormParserNatives

void PLBasicFormParserClass::DefineMembers(PLContext* context) {
  using namespace BasicFormParserNatives;
  SetTemplate(new PLNativeObject(this));
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

bool PLBasicFormParserClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && object->DynamicCast(&ZorvikGL::ZGLBasicFormParser::m_RuntimeClass) != nullptr;
}

PLClass* MakeBasicFormParserClass(PLClass* classClass, const char16_t* name) {
  return new PLBasicFormParserClass(classClass, name);
}

}  // namespace Palimor
