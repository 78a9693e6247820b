// Palimor::PLVirtualMachine: the global namespace, the class registry and
// the built-in class library.
#include "common/palimor/pl_virtual_machine.h"

#include "common/palimor/classes/pl_exception_class.h"
#include "common/palimor/pl_abstract_pointer_class.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_global_lock.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_running_thread.h"
#include "common/palimor/pl_script.h"
#include "common/system/s_parser_error.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLVirtualMachine, "Palimor::PLVirtualMachine", PLNamespace)

namespace {

// The core classes in the order they are made, with what the registration
// sets on them.
struct CoreClass {
  const char16_t* name;
  PLClass* PLBuiltinClasses::*field;
  int primitive;    // index into the primitive classes, or -1
  int typedPointer;  // element type of a typed pointer class, or -1
};

constexpr CoreClass kCoreClasses[] = {
    {u"Class", &PLBuiltinClasses::pClass, -1, -1},
    {u"var", &PLBuiltinClasses::pVar, -1, -1},
    {u"boolean", &PLBuiltinClasses::pBoolean, PLBuiltinClasses::primitiveBoolean, -1},
    {u"Integer", &PLBuiltinClasses::pInteger, -1, -1},
    {u"Number", &PLBuiltinClasses::pNumber, -1, -1},
    {u"String", &PLBuiltinClasses::pString, -1, -1},
    {u"Array", &PLBuiltinClasses::pArray, -1, -1},
    {u"ArrayBuffer", &PLBuiltinClasses::pArrayBuffer, -1, -1},
    {u"Exception", &PLBuiltinClasses::pException, -1, -1},
    {u"Object", &PLBuiltinClasses::pObject, -1, -1},
    {u"NativeObject", &PLBuiltinClasses::pNativeObject, -1, -1},
    {u"HashMap", &PLBuiltinClasses::pHashMap, -1, -1},
    {u"Structure", &PLBuiltinClasses::pStructure, -1, -1},
    {u"byte", nullptr, PLBuiltinClasses::primitiveByte, -1},
    {u"short", nullptr, PLBuiltinClasses::primitiveShort, -1},
    {u"char", nullptr, PLBuiltinClasses::primitiveChar, -1},
    {u"int", nullptr, PLBuiltinClasses::primitiveInt, -1},
    {u"long", nullptr, PLBuiltinClasses::primitiveLong, -1},
    {u"float", nullptr, PLBuiltinClasses::primitiveFloat, -1},
    {u"double", nullptr, PLBuiltinClasses::primitiveDouble, -1},
    {u"Uint8Pointer", nullptr, -1, 0},
    {u"Int8Pointer", nullptr, -1, 1},
    {u"Uint16Pointer", nullptr, -1, 2},
    {u"Int16Pointer", nullptr, -1, 3},
    {u"Uint32Pointer", nullptr, -1, 4},
    {u"Int32Pointer", nullptr, -1, 5},
    {u"Int64Pointer", nullptr, -1, 6},
    {u"Float32Pointer", nullptr, -1, 7},
    {u"Float64Pointer", nullptr, -1, 8},
    {u"Function", &PLBuiltinClasses::pFunction, -1, -1},
};

constexpr const char16_t* kStandardExceptions[] = {
    u"ArrayIndexOutOfBoundsException", u"IndexOutOfBoundsException", u"NullPointerException",
    u"FileNotFoundException",          u"IOException",               u"IllegalArgumentException",
    u"IllegalMonitorStateException",
};

// The library's class groups in registration order (each a set of library
// bits that must all be given).
constexpr uint32_t kLibraryGroups[] = {0x2, 0x1, 0x4, 0x10, 0x10 | 0x40, 0x8, 0x10 | 0x20, 0x80};

PLClass* AsClass(PLObject* object) {
  return object != nullptr && object->GetTypeCode() == typeClass ? static_cast<PLClass*>(object) : nullptr;
}

void InitializeClass(PLContext* context, PLClass* type, bool complete) {
  type->Initialize(context);
  if (complete) {
    type->CompleteDefinition(context);
  }
}

}  // namespace

uint64_t PLVirtualMachine::s_nClassStamp = 1;

PLVirtualMachine::PLVirtualMachine() : PLNamespace(nullptr) { m_nTypeCode = typeOther; }

PLVirtualMachine::~PLVirtualMachine() {
  Shutdown();
  m_registry.Clear();
  PLGlobalLock lock;
  ChangeClassStamp();
  // Prototypes and classes that outlive the machine no longer tell it of
  // their end.
  while (m_pCapturedScopes != nullptr) {
    UnlistCapturedScope(m_pCapturedScopes);
  }
  while (m_pDeclaredClasses != nullptr) {
    UnlinkListed(m_pDeclaredClasses, m_pDeclaredClasses);
  }
}

void PLVirtualMachine::NoteCapturedScope(PLFunctionPrototype* prototype) {
  PLGlobalLock lock;
  LinkListed(m_pCapturedScopes, prototype, this);
}

void PLVirtualMachine::NoteCapturedScope(const PLFunctionPrototype& original, PLFunctionPrototype* copy) {
  PLGlobalLock lock;
  if (original.m_listing.pMachine != nullptr) {
    original.m_listing.pMachine->NoteCapturedScope(copy);
  }
}

void PLVirtualMachine::UnlistCapturedScope(PLFunctionPrototype* prototype) {
  UnlinkListed(m_pCapturedScopes, prototype);
}

PLObject* PLVirtualMachine::TakeCapturedScope(PLFunctionPrototype* prototype) {
  PLGlobalLock lock;
  if (prototype->m_listing.pMachine != nullptr) {
    prototype->m_listing.pMachine->UnlistCapturedScope(prototype);
  }
  PLObject* scope = prototype->m_pCapturedScope;
  prototype->m_pCapturedScope = nullptr;
  return scope;
}

void PLVirtualMachine::NoteDeclaredClass(PLClass* type) {
  PLGlobalLock lock;
  LinkListed(m_pDeclaredClasses, type, this);
}

void PLVirtualMachine::UnlistDeclaredClass(PLClass* type) {
  PLGlobalLock lock;
  if (PLVirtualMachine* machine = type->m_listing.pMachine) {
    UnlinkListed(machine->m_pDeclaredClasses, type);
  }
}

// An object a class keeps in its own members (a static variable holding an
// instance) holds that class: the class lets go of its members first.
void PLVirtualMachine::ReleaseDeclaredClasses() {
  for (;;) {
    PLClass* type = nullptr;
    {
      PLGlobalLock lock;
      if (m_pDeclaredClasses == nullptr) {
        return;
      }
      type = m_pDeclaredClasses;
      UnlinkListed(m_pDeclaredClasses, type);
      type->AddRef();
    }
    type->ReleaseDeclaration();
    PLObject::Release(type);
  }
}

// A closure kept only by the scope it captured, through a container (an
// array of function literals in a local) or a class declared there, holds
// that scope while the scope holds it, and the chain of a captured scope
// reaches the machine's own namespace: only the closures letting go of
// their scopes frees them all.
void PLVirtualMachine::ReleaseCapturedScopes() {
  for (;;) {
    PLObject* scope = nullptr;
    {
      PLGlobalLock lock;
      if (m_pCapturedScopes == nullptr) {
        return;
      }
      scope = TakeCapturedScope(m_pCapturedScopes);
    }
    // Ending the scope may end prototypes listed after this one: each takes
    // itself out of the list.
    PLObject::Release(scope);
  }
}

bool PLVirtualMachine::OnException(QYSZorvik2::StandardVM*, QYSZorvik2Processor::Context*, const char16_t*) {
  return true;
}

PLObject* PLVirtualMachine::GetMember(PLContext*, const char16_t* name) {
  PLGlobalLock lock;
  return Retain(m_members.FindValue(name));
}

PLObject* PLVirtualMachine::GetMemberKeyed(PLContext*, const char16_t* name, unsigned length, uint32_t hash) {
  PLGlobalLock lock;
  PLMemberTable::Entry* entry = m_members.FindEntry(name, length, hash);
  return entry != nullptr ? Retain(entry->m_pValue) : nullptr;
}

PLObject* PLVirtualMachine::SetMember(PLContext* context, const char16_t* name, PLObject* value) {
  PLObject* old = nullptr;
  {
    PLGlobalLock lock;
    if (PLMemberTable::Entry* entry = m_members.FindEntry(name)) {
      old = entry->m_pValue;
      entry->m_pValue = value;
      m_members.NoteChange();
    } else {
      m_members.Insert(name, value);
    }
    ChangeClassStamp();
  }
  ReleaseValue(context, old);
  return Retain(value);
}

PLObject* PLVirtualMachine::CreateMember(PLContext* context, const char16_t* name, PLObject* value) {
  {
    PLGlobalLock lock;
    if (m_members.FindEntry(name) == nullptr) {
      m_members.Insert(name, value);
      ChangeClassStamp();
      return Retain(value);
    }
  }
  return RefuseDuplicate(context, name, value);
}

PLObject* PLVirtualMachine::DeleteMember(PLContext*, const char16_t* name) {
  PLGlobalLock lock;
  PLObject* removed = m_members.RemoveAt(m_members.Find(name));
  ChangeClassStamp();
  return removed;
}

PLClass* PLVirtualMachine::FindClass(const char16_t* name) {
  PLGlobalLock lock;
  if (PLClass* global = AsClass(m_members.FindValue(name))) {
    return global;
  }
  return AsClass(m_registry.FindValue(name));
}

PLClass* PLVirtualMachine::FindSymbolClass(const PLCodeSymbol* symbol) {
  // The stamp is read before the look-up: a change made meanwhile moves it
  // on, so an answer stored under it can only be too old to be used.
  uint64_t stamp = GetClassStamp();
  PLClass* type = nullptr;
  if (symbol->GetCachedClass(this, stamp, &type)) {
    return type;
  }
  type = FindClass(symbol->m_strName.GetString());
  symbol->SetCachedClass(this, stamp, type);
  return type;
}

void PLVirtualMachine::RegisterClass(PLClass* type, bool ready) {
  PLObject* replaced = nullptr;
  {
    PLGlobalLock lock;
    if (PLMemberTable::Entry* entry = m_registry.FindEntry(type->GetName())) {
      replaced = entry->m_pValue;
      entry->m_pValue = type;
    } else {
      m_registry.Insert(type->GetName(), type);
    }
    ChangeClassStamp();
    if (!ready) {
      m_pending.Add(type);
    }
  }
  if (replaced != nullptr) {
    PLContext temporary(this);
    temporary.ReleaseObject(replaced);
  }
}

void PLVirtualMachine::InitializePendingClasses() {
  SSystem::SPointerArray<PLClass> pending;
  {
    PLGlobalLock lock;
    pending.Swap(m_pending);
  }
  // A definition a class refuses (a member of the structure's own type, a
  // duplicate name) is traced, and the next class starts without it.
  SSystem::SParserErrorTracer tracer;
  PLContext temporary(this);
  for (PLClass* type : pending) {
    InitializeClass(&temporary, type, true);
    temporary.ReportException(&tracer);
  }
}

PLClass* PLVirtualMachine::DefineExceptionClass(const char16_t* name) {
  PLClass* created;
  {
    PLGlobalLock lock;
    if (PLClass* existing = AsClass(m_registry.FindValue(name))) {
      return existing;
    }
    created = new PLExceptionClass(m_builtins.pClass, name);
    PLObject::Release(m_registry.Set(nullptr, name, created));
    ChangeClassStamp();
  }
  PLContext temporary(this);
  if (m_builtins.pException != nullptr) {
    created->SetBaseClass(&temporary, m_builtins.pException);
  }
  created->Initialize(&temporary);
  temporary.ClearException();
  return created;
}

void PLVirtualMachine::CreateCoreClasses() {
  PLClass* classClass = nullptr;
  for (const CoreClass& core : kCoreClasses) {
    PLClass* type = core.field == &PLBuiltinClasses::pVar ? new PLAbstractPointerClass(classClass, core.name)
                                                          : MakeCoreClass(classClass, core.name);
    if (classClass == nullptr) {
      classClass = type;
    }
    {
      PLGlobalLock lock;
      PLObject::Release(m_registry.Set(nullptr, core.name, type));
      ChangeClassStamp();
    }
    if (core.field != nullptr) {
      m_builtins.*core.field = type;
    }
    if (core.primitive >= 0) {
      m_builtins.primitives[core.primitive] = type;
    }
    if (core.typedPointer >= 0) {
      m_builtins.typedPointers[core.typedPointer] = type;
    }
  }
}

void PLVirtualMachine::InitializeCoreClasses() {
  PLContext* context = m_pMainContext;
  PLClass* object = m_builtins.pObject;
  PLClass* classClass = m_builtins.pClass;
  PLClass* function = m_builtins.pFunction;
  PLClass* firstPointer = m_builtins.typedPointers[0];
  InitializeClass(context, object, true);
  classClass->SetBaseClass(context, object);
  InitializeClass(context, classClass, true);
  InitializeClass(context, firstPointer, false);
  for (int32_t i = 0; i < m_registry.GetCount(); ++i) {
    PLClass* type = AsClass(m_registry.GetAt(i)->m_pValue);
    if (type != nullptr && type != object && type != classClass && type != function && type != firstPointer) {
      InitializeClass(context, type, true);
    }
  }
  InitializeClass(context, function, true);
}

int PLVirtualMachine::RegisterBuiltinClasses(uint32_t libraryBits) {
  m_bShuttingDown = 0;
  m_callbackContexts.Open();
  CreateCoreClasses();
  m_pMainContext = new PLContext(this);
  m_pPreprocessorContext = new PLContext(this);
  // The preprocessor's macros live in a namespace of their own, and name
  // look-up in that context sees nothing else.
  m_pPreprocessorContext->PushFrame(nullptr, m_pPreprocessorContext->NewNamespace(), 0, true, nullptr);
  InitializeCoreClasses();
  for (uint32_t group : kLibraryGroups) {
    if ((libraryBits & group) == group) {
      RegisterLibraryGroup(this, group);
    }
  }
  for (const char16_t* name : kStandardExceptions) {
    DefineExceptionClass(name);
  }
  AttachClassDescriptions();
  LoadNativeEntries();
  StartMainThread();
  return 0;
}

void PLVirtualMachine::StartMainThread() {
  {
    PLGlobalLock lock;
    m_nRunningThreads = 0;
  }
  PLClass* threadClass = FindClass(u"Thread");
  PLObject* thread = threadClass != nullptr ? m_pMainContext->NewInstance(threadClass) : nullptr;
  m_pMainContext->ClearException();
  ReleaseValue(m_pMainContext, m_pMainThread);
  m_pMainThread = thread;
  m_pMainContext->SetThreadObject(thread);
  m_pPreprocessorContext->SetThreadObject(thread);
}

void PLVirtualMachine::LinkRunningThread(PLRunningThread* thread) {
  PLGlobalLock lock;
  thread->m_pNextRunning = m_pRunningThreads;
  m_pRunningThreads = thread;
  ++m_nRunningThreads;
}

bool PLVirtualMachine::LinkRunningThreadWithin(PLRunningThread* thread, int32_t limit) {
  PLGlobalLock lock;
  if (m_nRunningThreads >= limit) {
    return false;
  }
  LinkRunningThread(thread);
  return true;
}

void PLVirtualMachine::UnlinkRunningThread(PLRunningThread* thread) {
  PLGlobalLock lock;
  for (PLRunningThread** link = &m_pRunningThreads; *link != nullptr; link = &(*link)->m_pNextRunning) {
    if (*link == thread) {
      *link = thread->m_pNextRunning;
      thread->m_pNextRunning = nullptr;
      --m_nRunningThreads;
      return;
    }
  }
}

int32_t PLVirtualMachine::GetRunningThreadCount() {
  PLGlobalLock lock;
  return m_nRunningThreads;
}

void PLVirtualMachine::StopAllThreads() {
  for (;;) {
    SSystem::SPointerArray<PLRunningThread> snapshot;
    {
      PLGlobalLock lock;
      for (PLRunningThread* thread = m_pRunningThreads; thread != nullptr; thread = thread->m_pNextRunning) {
        PLObject::Retain(thread->GetThreadObject());
        snapshot.Add(thread);
      }
    }
    if (snapshot.GetLength() == 0) {
      return;
    }
    for (PLRunningThread* thread : snapshot) {
      // The reference taken above keeps the object alive while it stops.
      PLObject* object = thread->GetThreadObject();
      thread->Stop();
      PLObject::Release(object);
    }
  }
}

// A closure a script kept in a machine variable may hold the scope of the
// call that made it, which holds it back (a function returned from a call
// that keeps it in a local too): resetting the variables alone would leave
// the two holding each other.
void PLVirtualMachine::ReleaseVariableClosures() {
  for (int32_t i = 0; i < m_members.GetCount(); ++i) {
    PLObject* value = m_members.GetAt(i)->m_pValue;
    PLObject* target = value != nullptr ? value->Dereference() : nullptr;
    if (target != nullptr && target->GetTypeCode() == typeFunction) {
      static_cast<PLFunctionObject*>(target)->ReleaseCapturedScopes();
    }
  }
}

void PLVirtualMachine::ReleaseAllClasses() {
  SSystem::SPointerArray<PLClass> collected;
  {
    PLGlobalLock lock;
    for (PLMemberTable* table : {&m_members, &m_registry}) {
      if (table == &m_registry && m_bShuttingDown) {
        continue;
      }
      for (int32_t i = 0; i < table->GetCount(); ++i) {
        if (PLClass* type = AsClass(table->GetAt(i)->m_pValue)) {
          collected.Add(static_cast<PLClass*>(Retain(type)));
        }
      }
    }
  }
  PLContext* context = m_pMainContext;
  ReleaseVariableClosures();
  m_members.ResetValues(context, true);
  ReleaseLinks(context);
  if (m_bShuttingDown) {
    m_registry.Clear();
  } else {
    m_registry.ResetValues(context, true);
  }
  {
    PLGlobalLock lock;
    ChangeClassStamp();
  }
  delete m_pPreprocessorContext;
  m_pPreprocessorContext = nullptr;
  delete m_pMainContext;
  m_pMainContext = nullptr;
  for (PLClass* type : collected) {
    type->ReleaseMembers();
    PLObject::Release(type);
  }
  ReleaseCapturedScopes();
  ReleaseDeclaredClasses();
  m_builtins = PLBuiltinClasses();
  PLObject::Release(m_pMainThread);
  m_pMainThread = nullptr;
  PLGlobalLock lock;
  m_nRunningThreads = 0;
}

void PLVirtualMachine::Shutdown() {
  StopAllThreads();
  // Their pooled values go before the classes do.
  m_callbackContexts.Close();
  if (m_pMainContext != nullptr) {
    ReleaseAllClasses();
  }
  DetachCompiledCode();
  DeleteOwnCompiledMachine();
}

void PLVirtualMachine::AttachCompiledMachine(QYSZorvik2::StandardVM* vm) {
  m_pCompiledMachine = vm;
  vm->exception_handler = this;
}

void PLVirtualMachine::AddCompiledModule(QYSZorvik2::ExecutableModule* module) { m_compiledModules.Add(module); }

void PLVirtualMachine::AdoptCompiledModule(QYSZorvik2::ExecutableModule* module) {
  m_ownedCompiledModules.Add(module);
}

void PLVirtualMachine::DetachCompiledCode() {
  if (m_pCompiledMachine == nullptr) {
    return;
  }
  if (m_pCompiledMachine->exception_handler == this) {
    m_pCompiledMachine->exception_handler = nullptr;
  }
  for (QYSZorvik2::ExecutableModule* module : m_compiledModules) {
    m_pCompiledMachine->DetachModule(module);
  }
  m_compiledModules.RemoveAll();
  for (QYSZorvik2::ExecutableModule* module : m_ownedCompiledModules) {
    m_pCompiledMachine->DetachModule(module);
    delete module;
  }
  m_ownedCompiledModules.RemoveAll();
  m_pCompiledMachine = nullptr;
}

void PLVirtualMachine::AddError(const char16_t* message, const char16_t* sourceName, const char16_t* lineText,
                                int32_t line, int32_t column) {
  auto* record = new ErrorRecord;
  record->m_strMessage = message != nullptr ? message : u"";
  record->m_strSourceName = sourceName != nullptr ? sourceName : u"";
  record->m_strLineText = lineText != nullptr ? lineText : u"";
  record->m_nLine = line;
  record->m_nColumn = column;
  PLGlobalLock lock;
  m_errors.Add(record);
}

}  // namespace Palimor
