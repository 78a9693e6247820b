// Palimor::PLClass: a namespace that is also a type: a name, at most one base
// class, interfaces, an instance template, a table of functions, a
// constructor and a finalizer. It answers the type questions of the language
// (instance test, cast, instance creation). Native classes of the standard
// library are subclasses that register their methods in DefineMembers.
//
// Classes are built by one thread (registration or a `class` statement) and
// then read by every script thread. The function table may still change
// while calls run (a host redefining methods, a class declared ahead and
// defined on another thread): it is read and changed under the class's own
// short lock, and a function it held, replaced or removed since, stays until
// the class ends, so a function found (and a call site's kept choice) is
// never freed under its reader.
#pragma once

#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_machine_listing.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_namespace.h"
#include "common/palimor/pl_short_lock.h"
#include "common/system/s_array.h"
#include "common/system/s_string.h"

namespace Palimor {

class ZORVIK_API PLClass : public PLNamespace {
  VKL_DECLARE_RUNTIME_CLASS(PLClass, PLNamespace)

 public:
  // classOfClasses: the class "Class" (null for "Class" itself).
  PLClass(PLClass* classOfClasses, const char16_t* name, uint32_t flags = 0);
  ~PLClass() override;

  const char16_t* GetName() const { return m_strName.GetString(); }
  const SSystem::SString& GetNameString() const { return m_strName; }
  // The outer class's qualified name, "." and the name.
  SSystem::SString GetQualifiedName() const;
  bool IsDefined() const { return m_bDefined != 0; }
  PLClass* GetOuterClass() const { return m_pOuterClass; }
  void SetOuterClass(PLClass* outer) { m_pOuterClass = outer; }
  PLClass* GetBaseClass() const { return m_pBaseClass; }
  int32_t GetInterfaceCount() const { return static_cast<int32_t>(m_interfaces.GetLength()); }
  PLClass* GetInterface(int32_t index) const { return m_interfaces[index]; }
  PLObject* GetTemplate() const { return m_pTemplate; }
  // Takes over template's reference, releasing the old template. The
  // template names this class without holding it.
  void SetTemplate(PLObject* instanceTemplate);
  // For a class a script declares, which may end before the objects made
  // of it: each of them holds it, and machine lists it until it ends.
  void SetHeldByObjects(PLVirtualMachine* machine);
  // The function table's entry of name, or null: borrowed, valid while the
  // class lives.
  PLObject* FindFunction(const char16_t* name) const {
    PLShortLock::Scope lock(m_functionsLock);
    return m_functions.FindValue(name);
  }
  // The function table at one moment in name order: names copied, values
  // borrowed as FindFunction's.
  void ListFunctions(SSystem::SObjectArray<SSystem::SString>& names, SSystem::SPointerArray<PLObject>& values);
  PLFunctionObject* GetConstructor() const { return __atomic_load_n(&m_pConstructor, __ATOMIC_ACQUIRE); }
  PLFunctionObject* GetFinalizer() const { return __atomic_load_n(&m_pFinalizer, __ATOMIC_ACQUIRE); }
  // The cached array and hash-map classes of this element class (borrowed);
  // Set... takes over a reference.
  PLClass* GetArrayClassCache() const { return m_pArrayClass; }
  void SetArrayClassCache(PLClass* arrayClass);
  PLClass* GetHashMapClassCache() const { return m_pHashMapClass; }
  void SetHashMapClassCache(PLClass* hashMapClass);
  // Keeps a description record (owned from here on).
  PLDescription* AddDescription(PLDescription* description);

  // Sets the base class (errors raised through context, nothing changed):
  // the instance template becomes a clone of the base's with the base's
  // private fields hidden, and the function table a copy of the base's.
  void SetBaseClass(PLContext* context, PLClass* base);

  // Adds prototype (taken over) as an overload of the function name, making
  // the function object when the table has none; "<init>" and "finalize"
  // also become the constructor and finalizer. Returns the overload's index.
  int32_t AddFunction(PLContext* context, const char16_t* name, PLFunctionPrototype* prototype, bool replace);
  // Stores function (reference taken over) under name, owned by this class.
  void SetFunction(PLContext* context, const char16_t* name, PLFunctionObject* function);
  // Drops the function table's entry of name, when there is one.
  void RemoveFunction(PLContext* context, const char16_t* name);

  // Adds an implemented interface and copies its functions (an existing
  // signature stays); errors raised through context.
  void AddInterface(PLContext* context, PLClass* interface);
  // Registers a native method from its texts (return type, parameter list);
  // errors go to listener and leave the method undefined (null).
  PLFunctionPrototype* DefineNativeMethod(PLContext* context, SSystem::SParserErrorInterface* listener,
                                          const char16_t* name, const char16_t* returnType,
                                          const char16_t* arguments, PLParenthesis* code,
                                          PLFunctionPrototype::NativeCallback callback, uintptr_t userData,
                                          uint32_t flags, const char16_t* description);
  // The initial-value text of a member value: "null", "new Class()", a quoted
  // String, a number's text (integers outside -16..16 with a hexadecimal
  // comment), or empty.
  static SSystem::SString FormatInitializer(PLObject* value);

  // True for this class, or when the base or an interface derives from it.
  bool IsDerivedFrom(const PLClass* other) const;
  bool IsDerivedFromName(const char16_t* name) const;

  // --- object operations
  // The class's own name.
  const char16_t* GetTypeName() override;
  PLObject* IsInstanceOfName(const char16_t* name) override;
  void Reset(PLContext* context) override;
  // The namespace look-up, then the base class's, then the interfaces'.
  PLObject* GetMember(PLContext* context, const char16_t* name) override;
  // The same with the name's length and PLMemberTable::HashName known.
  PLObject* GetMemberKeyed(PLContext* context, const char16_t* name, unsigned length, uint32_t hash);
  // FindFunction with the name's length and hash known.
  PLObject* FindFunctionKeyed(const char16_t* name, unsigned length, uint32_t hash) const {
    PLShortLock::Scope lock(m_functionsLock);
    PLMemberTable::Entry* entry = m_functions.FindEntry(name, length, hash);
    return entry != nullptr ? entry->m_pValue : nullptr;
  }
  PLObject* CreateMember(PLContext* context, const char16_t* name, PLObject* value) override;

  // --- class operations, in slot order
  // Base "Object" when none is set (except for "Object"), DefineMembers,
  // defined.
  virtual void Initialize(PLContext* context);
  virtual void DefineMembers(PLContext* context);
  virtual void CompleteDefinition(PLContext* context);
  virtual bool AcceptsEngineObject(VKLObject* object);
  // A new instance: the template's clone (or a dynamic object) given to the
  // constructor with the arguments (an array, may be null).
  virtual PLObject* NewInstance(PLContext* context, PLObject* arguments);
  // A typed null: a Pointer without target declared with this class.
  virtual PLObject* NewDefaultInstance(PLContext* context);
  // explicitTest is 1 for the instance tests of explicit conversions.
  virtual bool IsInstance(PLObject* object, int explicitTest = 0);
  // flag 1: explicit conversion. Null when the object does not convert.
  virtual PLObject* CastObject(PLContext* context, PLObject* object, int flag);
  // The class's declaration in the language's own syntax, appended to text
  // (lines end with CR LF): the header with base and interfaces, then one
  // line per static member, instance field and function; nested classes
  // whole, one tab further in.
  virtual void WriteDeclaration(PLContext* context, SSystem::SString& text);
  virtual void WriteStaticMembers(PLContext* context, SSystem::SString& text);
  virtual void WriteInstanceFields(PLContext* context, SSystem::SString& text);
  virtual void WriteFunctions(PLContext* context, SSystem::SString& text);
  // Breaks the reference cycles of classes, members and functions at
  // machine shut-down.
  virtual void ReleaseMembers();
  // ReleaseMembers, and the static members let go of too: for a class a
  // script declared.
  void ReleaseDeclaration();

  // --- pieces of declaration texts
  // One member: a class whole, a function's overloads one after another,
  // else modifiers, type, name and initializer.
  static void FormatMemberDeclaration(PLContext* context, SSystem::SString& text, const char16_t* name,
                                      PLObject* value, uint32_t extraFlags);
  static void FormatFunctionDeclaration(SSystem::SString& text, const char16_t* name,
                                        const PLFunctionPrototype* prototype, uint32_t flags);
  // "public"/"protected"/"private", then " static", " abstract", " const",
  // " native", " synchronized" for the bits set.
  static SSystem::SString FormatModifiers(uint32_t flags);
  // block with a tab before each of its lines (the last one too, even empty).
  static void AppendIndented(SSystem::SString& text, const SSystem::SString& block);

 protected:
  // Releases every held class, function and the template.
  void ReleaseHeld(PLContext* context);
  // Initialize with base (when given, not this class, and no base is set
  // yet) as the base class.
  void InitializeWithBase(PLContext* context, PLClass* base);

  uint8_t m_bDefined = 0;
  SSystem::SString m_strName;
  PLClass* m_pOuterClass = nullptr;  // borrowed
  PLClass* m_pBaseClass = nullptr;   // one reference
  SSystem::SPointerArray<PLClass> m_interfaces;  // one reference each
  PLObject* m_pTemplate = nullptr;               // one reference
  // Read and changed under m_functionsLock only.
  PLMemberTable m_functions;
  PLFunctionObject* m_pConstructor = nullptr;  // one reference
  PLFunctionObject* m_pFinalizer = nullptr;    // one reference
  PLClass* m_pArrayClass = nullptr;            // one reference
  PLClass* m_pHashMapClass = nullptr;          // one reference
  SSystem::SObjectArray<PLDescription> m_descriptions;

 private:
  // Stores function (its reference moves in) under name, keeping the value
  // it replaces.
  void StoreFunction(const char16_t* name, PLObject* function);
  // Keeps what table held (its entries deleted) until the class ends.
  void KeepReplaced(PLMemberTable& table);
  // Lets go of the function table and what it kept: its values reset
  // (ResetValues), or their captured scopes released first.
  void ReleaseFunctions(PLContext* context, bool reset);

  mutable PLShortLock m_functionsLock;
  // What the function table held and no longer holds: one reference each.
  SSystem::SPointerArray<PLObject> m_replacedFunctions;

  friend class PLVirtualMachine;
  template <class T>
  friend void LinkListed(T*& head, T* node, PLVirtualMachine* machine);
  template <class T>
  friend void UnlinkListed(T*& head, T* node);
  // Where a class a script declared is listed by its machine.
  PLMachineListing<PLClass> m_listing;
};

}  // namespace Palimor
