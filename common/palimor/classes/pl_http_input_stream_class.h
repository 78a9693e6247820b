// Palimor::PLHttpInputStreamClass: the script class "HttpInputStream", an
// HTTP request made by a script (URL and method, data to send, header
// lines), sent, queried for its status and content headers and read as an
// "InputStream" (its base). Its objects own an SSystem::SHttpFile. Nothing
// reaches the network unless the machine's policy allows the network.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLHttpInputStreamClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLHttpInputStreamClass, PLClass)

 public:
  PLHttpInputStreamClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // "InputStream" as base class, then the members.
  void Initialize(PLContext* context) override;
  // An empty native object as the template, then the members.
  void DefineMembers(PLContext* context) override;
  // True for an SSystem::SHttpFileInterface.
  bool AcceptsEngineObject(VKLObject* object) override;
};

PLClass* MakeHttpInputStreamClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
