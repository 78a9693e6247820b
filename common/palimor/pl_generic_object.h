// Palimor::PLGenericObject: a script object with named members in a sorted
// table that changes only through its own operations: class instances,
// exceptions, namespaces, classes and native objects.
//
// Not locked: one script thread changes an object at a time (or scripts
// synchronise through its monitor).
#pragma once

#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_script_owner.h"

namespace Palimor {

class ZORVIK_API PLGenericObject : public PLObject, public PLScriptOwner {
  VKL_DECLARE_RUNTIME_CLASS(PLGenericObject, PLObject, PLScriptOwner)

 public:
  using PLObject::operator new;
  using PLObject::operator delete;

  PLGenericObject(PLClass* owner, int32_t typeCode, uint32_t modifiers = 0)
      : PLObject(owner, typeCode, modifiers) {}

  const char* GetClassName() const override;
  // The brace form {name:value,...}; Strings quoted and escaped.
  bool ToString(SSystem::SString& text) override;
  void Dump(SSystem::SOutputStream& out, int depth, const SSystem::SString& indent) override;
  void Reset(PLContext* context) override;
  PLObject* CloneDeep(PLContext* context) override;
  PLObject* Clone(PLContext* context) override;
  PLObject* GetElement(PLContext* context, int32_t index) override;
  const char16_t* GetMemberName(int32_t index) override;
  int32_t GetElementCount() override;
  int32_t GetMemberCount() override;
  PLObject* GetMember(PLContext* context, const char16_t* name) override;
  // Assigns to an existing member through the member's own Assign; a missing
  // member raises name + " は未定義のメンバです".
  PLObject* SetMember(PLContext* context, const char16_t* name, PLObject* value) override;
  // A new member; an existing name raises name + " は二重定義です".
  PLObject* CreateMember(PLContext* context, const char16_t* name, PLObject* value) override;
  // Removes the member and hands its value (the table's reference) over.
  PLObject* DeleteMember(PLContext* context, const char16_t* name) override;
  PLObject* Duplicate(PLContext* context) override;
  int AssignFrom(PLContext* context, PLObject* source) override;
  // Records: the member table, for instances (type code 14) of classes with
  // the record forms; -1 for anything else (classes, namespaces, natives,
  // exceptions). Reading fills a fresh object.
  int WriteBinary(PLContext* context, SSystem::SFileInterface* file) override;
  int WriteXml(PLContext* context, SSystem::SXMLDocument* element) override;
  int ReadBinary(PLContext* context, SSystem::SFileInterface* file) override;
  int ReadXml(PLContext* context, SSystem::SXMLDocument* element) override;

  PLMemberTable& GetMembers() { return m_members; }

  // Constants and static fields of class objects (pl_native_setters.cpp):
  // a new member (an Integer of int64 type, a real, or a Pointer cell
  // declared String holding the text) with the modifier flags (0x400 for
  // constants). 0, or 1 with nothing pending when the name exists.
  int DefineIntegerMember(PLContext* context, const char16_t* name, int64_t value, uint32_t flags);
  int DefineRealMember(PLContext* context, const char16_t* name, uint32_t flags, double value);
  int DefineStringMember(PLContext* context, const char16_t* name, const char16_t* text, uint32_t flags);

  // Registers a native function as a function-valued member (a class's
  // static functions); errors go to listener and answer null.
  PLFunctionPrototype* DefineNativeFunction(PLContext* context, SSystem::SParserErrorInterface* listener,
                                            const char16_t* name, const char16_t* returnType,
                                            const char16_t* arguments, PLParenthesis* code,
                                            PLFunctionPrototype::NativeCallback callback, uintptr_t userData,
                                            PLDescription* description);

 protected:
  // A CreateMember of a name that exists: raises name + " は二重定義です",
  // releases value and answers null.
  static PLObject* RefuseDuplicate(PLContext* context, const char16_t* name, PLObject* value);
  // The copy for CloneDeep and Clone: a new object of the same class with
  // type code 14 (subclasses make their own kind).
  virtual PLGenericObject* NewEmptyCopy(PLContext* context);
  // Whether this object's contents have the record forms.
  bool HasRecordForm(PLContext* context);
  PLObject* CopyObject(PLContext* context, bool deep);

  PLMemberTable m_members;
};

// value's text: a String quoted, with C escapes; nothing without a text.
void AppendValueText(SSystem::SString& text, PLObject* value);
// The brace form of a member table; nested objects met again on the text
// path, or too deep, are written "...". locked reads through the table's
// locked operations.
void FormatMembers(SSystem::SString& text, PLMemberTable& members, bool locked, const void* object);

}  // namespace Palimor
