// Palimor::PLClass: interfaces, native registration from prototype texts and
// the initial-value texts of members.
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_source_parser.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_parser_error.h"

namespace Palimor {

namespace {

// Forwards reports and counts them.
class CountingListener : public SSystem::SParserErrorInterface {
 public:
  explicit CountingListener(SSystem::SParserErrorInterface* next) : m_pNext(next) {}
  void OnError(SSystem::SStringParser* parser, const char16_t* message) override {
    ++errors;
    if (m_pNext != nullptr) {
      m_pNext->OnError(parser, message);
    }
  }
  int errors = 0;

 private:
  SSystem::SParserErrorInterface* m_pNext;
};

}  // namespace

PLClass* PLContext::ReadTypeText(const char16_t* text, SSystem::SParserErrorInterface* listener, bool* failed) {
  PLScript script;
  PLSourceParser parser(text);
  CountingListener counter(listener);
  if (m_pMachine != nullptr) {
    SSystem::SCriticalSection::Scope lock(m_pMachine->GetMachineLock());
    script.TokenizeInto(&script, m_pMachine->GetPreprocessorContext(), 0, parser, &counter);
  } else {
    script.TokenizeInto(&script, this, 0, parser, &counter);
  }
  PLCodeStream code(&script);
  PLClass* type = counter.errors == 0 ? ParseDeclarationType(code) : nullptr;
  bool raised = HasException();
  if (raised) {
    ReportException(listener);
  }
  if (failed != nullptr) {
    *failed = counter.errors != 0 || raised;
  }
  return raised ? nullptr : type;
}

void PLClass::AddInterface(PLContext* context, PLClass* interface) {
  if (interface == nullptr || interface->IsDerivedFrom(this) || IsDerivedFrom(interface)) {
    Raise(context, u"実装インターフェースが循環しています");
    return;
  }
  if (!interface->IsDefined()) {
    Raise(context, u"派生元クラスが未定義です");
    return;
  }
  m_interfaces.Add(static_cast<PLClass*>(Retain(interface)));
  PLVirtualMachine::NoteClassChange();
  PLObject* instanceTemplate = interface->GetTemplate();
  if (instanceTemplate != nullptr && instanceTemplate->GetElementCount() > 0) {
    Raise(context, u"実装インターフェースにメンバ変数が含まれています");
    return;
  }
  SSystem::SObjectArray<SSystem::SString> names;
  SSystem::SPointerArray<PLObject> values;
  interface->ListFunctions(names, values);
  for (unsigned i = 0; i < values.GetLength(); ++i) {
    PLObject* value = values[i];
    if (value == nullptr || value->GetTypeCode() != typeFunction) {
      continue;
    }
    auto* function = static_cast<PLFunctionObject*>(value);
    const int32_t count = function->GetPrototypeCount();
    for (int32_t k = 0; k < count; ++k) {
      AddFunction(context, names[i]->GetString(), new PLFunctionPrototype(*function->GetPrototype(k)), false);
    }
  }
}

namespace {

// A native's prototype: its return type read from text (a known class name
// first when byName), its parameters parsed; null after a reported error.
PLFunctionPrototype* NewNativePrototype(PLContext* context, SSystem::SParserErrorInterface* listener,
                                        const char16_t* returnType, const char16_t* arguments, bool byName,
                                        PLFunctionPrototype::NativeCallback callback) {
  PLClass* returnClass = nullptr;
  if (returnType != nullptr) {
    returnClass = byName ? context->FindClass(returnType) : nullptr;
    if (returnClass == nullptr) {
      bool failed = false;
      returnClass = context->ReadTypeText(returnType, listener, &failed);
      if (failed) {
        return nullptr;
      }
    }
  }
  auto* prototype = new PLFunctionPrototype;
  if (prototype->ParseArguments(context, arguments, listener) != 0) {
    delete prototype;
    return nullptr;
  }
  prototype->m_pReturnClass = returnClass;
  prototype->m_pfnNative = callback;
  return prototype;
}

}  // namespace

PLFunctionPrototype* PLClass::DefineNativeMethod(PLContext* context, SSystem::SParserErrorInterface* listener,
                                                 const char16_t* name, const char16_t* returnType,
                                                 const char16_t* arguments, PLParenthesis* code,
                                                 PLFunctionPrototype::NativeCallback callback, uintptr_t userData,
                                                 uint32_t flags, const char16_t* description) {
  PLFunctionPrototype* prototype = NewNativePrototype(context, listener, returnType, arguments, true, callback);
  if (prototype == nullptr) {
    return nullptr;
  }
  prototype->m_nFlags |= flags;
  prototype->m_pThisClass = this;
  prototype->m_pCode = code;
  prototype->m_nUserData = userData;
  if (description != nullptr) {
    prototype->m_pDescription = AddDescription(new PLDescription(SSystem::SString(description)));
  }
  AddFunction(context, name, prototype, true);
  return prototype;
}

PLFunctionPrototype* PLGenericObject::DefineNativeFunction(PLContext* context, SSystem::SParserErrorInterface* listener,
                                                           const char16_t* name, const char16_t* returnType,
                                                           const char16_t* arguments, PLParenthesis*,
                                                           PLFunctionPrototype::NativeCallback callback, uintptr_t,
                                                           PLDescription* description) {
  PLFunctionPrototype* prototype = NewNativePrototype(context, listener, returnType, arguments, false, callback);
  if (prototype == nullptr) {
    return nullptr;
  }
  prototype->m_pDescription = description;
  PLObject* member = GetMember(context, name);
  if (member == nullptr || member->GetTypeCode() != typeFunction) {
    context->ReleaseObject(member);
    auto* function = new PLFunctionObject(context->GetBuiltins().pFunction);
    function->SetName(name);
    member = CreateMember(context, name, function);
    if (member == nullptr) {
      delete prototype;
      return nullptr;
    }
  }
  static_cast<PLFunctionObject*>(member)->AddPrototype(prototype, true);
  context->ReleaseObject(member);
  return prototype;
}

namespace {

SSystem::SString Quoted(const SSystem::SString& text) {
  SSystem::SString escaped;
  escaped.EncodeCLangString(text.GetString(), static_cast<int>(text.GetLength()));
  SSystem::SString quoted(u"\"");
  quoted += escaped;
  quoted += u'"';
  return quoted;
}

// The hexadecimal comment after an Integer's value.
const char16_t* IntegerCommentFormat(const PLInteger* integer) {
  int64_t value = integer->GetValue();
  int32_t type = integer->GetIntegerType();
  uint64_t width = type >= 0 && type < kIntegerTypeCount ? g_integerTypeTable[type][2] : 64;
  if (value < -16) {
    return width > 32 ? u" /* 0x%lx */" : u" /* 0x%8lx */";
  }
  if (value > 16) {
    return value > 0x7FFFFFFF ? u" /* 0x%lx */" : value >= 0x10000 ? u" /* 0x%08lx */" : u" /* 0x%04lx */";
  }
  return nullptr;
}

}  // namespace

SSystem::SString PLClass::FormatInitializer(PLObject* value) {
  SSystem::SString text;
  if (value == nullptr) {
    return text;
  }
  if (value->GetTypeCode() == typePointer) {
    auto* pointer = static_cast<PLPointer*>(value);
    PLObject* target = pointer->GetTarget();
    if (target == nullptr) {
      return SSystem::SString(u"null");
    }
    if (pointer->GetDeclaredClass() == nullptr) {
      return FormatInitializer(target);
    }
    if (target->GetTypeCode() == typeString) {
      target->ToString(text);
      return Quoted(text);
    }
    if (PLClass* type = target->GetClass()) {
      text = u"new ";
      text += type->GetQualifiedName();
      if (target->GetTypeCode() != typeArray) {
        text += u"()";
      }
    }
    return text;
  }
  if (value->GetClass() == nullptr || !value->ToString(text)) {
    return SSystem::SString();
  }
  if (value->GetTypeCode() == typeString) {
    return Quoted(text);
  }
  if (value->GetTypeCode() == typeInteger) {
    auto* integer = static_cast<PLInteger*>(value);
    if (const char16_t* format = IntegerCommentFormat(integer)) {
      SSystem::SString comment;
      comment.Format(format, integer->GetValue());
      text += comment;
    }
  }
  return text;
}

}  // namespace Palimor
