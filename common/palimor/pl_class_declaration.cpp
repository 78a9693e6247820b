// Palimor::PLClass: the declaration text a class writes of itself.
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_reference.h"

namespace Palimor {

namespace {

// One line per member of object's table, each released after use.
void WriteMembers(PLContext* context, SSystem::SString& text, PLObject* object, uint32_t extraFlags) {
  int32_t count = object->GetElementCount();
  for (int32_t i = 0; i < count; ++i) {
    const char16_t* name = object->GetMemberName(i);
    PLObject* value = object->GetElement(context, i);
    if (name != nullptr && value != nullptr) {
      SSystem::SString line;
      PLClass::FormatMemberDeclaration(context, line, name, value, extraFlags);
      PLClass::AppendIndented(text, line);
      text += u" ;\r\n";
    }
    ReleaseValue(context, value);
  }
}

}  // namespace

void PLClass::WriteDeclaration(PLContext* context, SSystem::SString& text) {
  text += u"class ";
  text += m_strName;
  if (m_pBaseClass != nullptr) {
    text += u"\textends ";
    text += m_pBaseClass->GetQualifiedName();
  }
  for (unsigned i = 0; i < m_interfaces.GetLength(); ++i) {
    text += i == 0 ? u"\timplements " : u", ";
    text += m_interfaces[i]->GetQualifiedName();
  }
  text += u"\r\n{\r\n";
  WriteStaticMembers(context, text);
  WriteInstanceFields(context, text);
  WriteFunctions(context, text);
  text += u"\r\n}";
}

void PLClass::WriteStaticMembers(PLContext* context, SSystem::SString& text) {
  WriteMembers(context, text, this, modifierStatic);
}

void PLClass::WriteInstanceFields(PLContext* context, SSystem::SString& text) {
  if (m_pTemplate != nullptr) {
    WriteMembers(context, text, m_pTemplate, 0);
  }
}

void PLClass::WriteFunctions(PLContext* context, SSystem::SString& text) {
  SSystem::SObjectArray<SSystem::SString> names;
  SSystem::SPointerArray<PLObject> values;
  ListFunctions(names, values);
  for (unsigned i = 0; i < values.GetLength(); ++i) {
    if (values[i] != nullptr) {
      SSystem::SString line;
      FormatMemberDeclaration(context, line, names[i]->GetString(), values[i], 0);
      AppendIndented(text, line);
      text += u" ;\r\n";
    }
  }
}

void PLClass::FormatMemberDeclaration(PLContext* context, SSystem::SString& text, const char16_t* name,
                                      PLObject* value, uint32_t extraFlags) {
  if (value->GetTypeCode() == typeClass) {
    static_cast<PLClass*>(value)->WriteDeclaration(context, text);
    return;
  }
  if (value->GetTypeCode() == typeFunction) {
    auto* function = static_cast<PLFunctionObject*>(value);
    uint32_t flags = extraFlags | function->GetModifiers();
    for (int32_t i = 0; i < function->GetPrototypeCount(); ++i) {
      FormatFunctionDeclaration(text, name, function->GetPrototype(i), flags);
    }
    return;
  }
  SSystem::SString modifiers = FormatModifiers(extraFlags | value->GetModifiers());
  text += modifiers;
  if (!modifiers.IsEmpty()) {
    text += u' ';
  }
  PLClass* type = value->GetClass();
  if (value->GetTypeCode() == typePointer) {
    if (PLClass* declared = static_cast<PLPointer*>(value)->GetDeclaredClass()) {
      type = declared;
    }
  }
  if (type == nullptr) {
    return;
  }
  text += type->GetQualifiedName();
  text += u' ';
  text += name;
  SSystem::SString initializer = FormatInitializer(value);
  if (!initializer.IsEmpty()) {
    text += u" = ";
    text += initializer;
  }
}

void PLClass::FormatFunctionDeclaration(SSystem::SString& text, const char16_t* name,
                                        const PLFunctionPrototype* prototype, uint32_t flags) {
  uint32_t word = flags & ~(modifierAccessMask | modifierConst);
  uint32_t own = prototype->m_nFlags;
  if ((own & PLFunctionPrototype::flagSynchronized) != 0) {
    word |= modifierSynchronized;
  }
  if ((own & PLFunctionPrototype::flagConst) != 0) {
    word |= modifierConst;
  }
  if ((own & PLFunctionPrototype::flagAbstract) != 0) {
    word |= modifierAbstract;
  }
  uint32_t access = own & PLFunctionPrototype::flagAccessMask;
  word |= access == PLFunctionPrototype::flagProtected ? accessProtected
          : access == PLFunctionPrototype::flagPrivate ? accessPrivate
                                                       : accessPublic;
  text += FormatModifiers(word);
  text += u' ';
  text += prototype->m_pReturnClass != nullptr ? prototype->m_pReturnClass->GetQualifiedName()
                                               : SSystem::SString(u"void");
  text += u' ';
  text += name;
  text += u"( ";
  text += prototype->FormatParameterList();
  text += u" )";
}

SSystem::SString PLClass::FormatModifiers(uint32_t flags) {
  static constexpr const char16_t* kAccess[] = {u"public", u"protected", u"private", u"public"};
  static constexpr struct {
    uint32_t bit;
    const char16_t* text;
  } kWords[] = {{modifierStatic, u" static"},
                {modifierAbstract, u" abstract"},
                {modifierConst, u" const"},
                {modifierNative, u" native"},
                {modifierSynchronized, u" synchronized"}};
  SSystem::SString text(kAccess[flags & modifierAccessMask]);
  for (const auto& word : kWords) {
    if ((flags & word.bit) != 0) {
      text += word.text;
    }
  }
  return text;
}

void PLClass::AppendIndented(SSystem::SString& text, const SSystem::SString& block) {
  const char16_t* units = block.GetString();
  unsigned length = block.GetLength();
  unsigned start = 0;
  for (unsigned i = 0; i < length; ++i) {
    if (units[i] == u'\n') {
      text += u'\t';
      text.Append(units + start, i + 1 - start);
      start = i + 1;
    }
  }
  text += u'\t';
  text.Append(units + start, length - start);
}

}  // namespace Palimor
