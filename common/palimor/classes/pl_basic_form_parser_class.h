// Palimor::PLBasicFormParserClass: the script class "BasicFormParser", a
// native object that owns an engine basic-form parser with at most one open
// package (an archive consulted first for the documents loadForm names) and
// builds formed sprites from the forms it read. Documents are outside input:
// a path opens only when the machine's policy lets scripts read it, the
// files a document names open only through its own folder or its package,
// and a damaged document reads as false with the parser's tables as before.
#pragma once

#include <memory>

#include "common/palimor/classes/pl_generic_native_object_class.h"
#include "common/zorvikglx/sprite/zglx_basic_form_parser.h"

namespace OXMIR {
class ZGLArchiveFile;
}

namespace Palimor {

class ZORVIK_API PLBasicFormParserClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLBasicFormParserClass, RGenericNativeObjectClass)

 public:
  PLBasicFormParserClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // "<init>", then the methods.
  void DefineMembers(PLContext* context) override;
  // Engine basic-form parsers (and derived kinds) may stand for one.
  bool AcceptsEngineObject(VKLObject* object) override;

  // The parser a script object owns, with its package.
  class ZORVIK_API Parser : public ZorvikGL::ZGLBasicFormParser {
    VKL_DECLARE_RUNTIME_CLASS(Parser, ZorvikGL::ZGLBasicFormParser)

   public:
    Parser();
    ~Parser() override;

    // Closes the open package, then opens file (taken over) as the new one;
    // 0, or 1 with no package open.
    int OpenPackage(SSystem::SFileInterface* file);
    void ClosePackage();
    OXMIR::ZGLArchiveFile* GetPackage() const { return m_pPackage.get(); }
    // Reads a document from file (taken over), resolving the files it names
    // through opener (taken over). The result of ReadFile.
    int ReadDocumentFile(SSystem::SFileInterface* file, SSystem::SFileOpener* opener);

   private:
    std::unique_ptr<OXMIR::ZGLArchiveFile> m_pPackage;
  };
};

PLClass* MakeBasicFormParserClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
