// ZorvikGL::ZGLObject: the base of engine objects that can be created from
// their class name and that store themselves inside other files, with the
// class factory that maps class names to creation functions.
#pragma once

#include "common/system/s_object.h"

namespace SSystem {
class SFileInterface;
class SString;
struct SHookedEntryMemory;
template <class T, bool kOwned, class EntryMemory>
class SStrSortArray;
}  // namespace SSystem

namespace ZorvikGL {

// A creation function: a new object owned by the caller, or null.
using NewObjectFunc = VKLObject* (*)();
// The record of the class that a creation function makes.
using ObjectClassFunc = const VKLRuntimeClass* (*)();

// What the class factory knows of a registered class name.
struct NEW_OBJECT_ENTRY {
  NewObjectFunc create;
  const VKLRuntimeClass* record;  // null when the registration gave none
};

class ZORVIK_API ZGLObject : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLObject, SSystem::SObject)

 public:
  // Class name -> creation function, sorted by the ordinal order of the
  // names. Filled by the static registrations before the program's entry,
  // only read afterwards, and kept for the life of the program: the
  // registrations run once, so a graphics start after the last finalisation
  // must find every class the first one found.
  using NewObjectMap = SSystem::SStrSortArray<NEW_OBJECT_ENTRY, false, SSystem::SHookedEntryMemory>;
  static NewObjectMap* m_mapNewObjectFunc;

  // A new copy owned by the caller; null here.
  virtual ZGLObject* Duplicate();
  // Writes the object's own data at the file's position; 0 on success.
  // Nothing is written here.
  virtual int WriteObject(SSystem::SFileInterface* file);
  // Reads what WriteObject wrote; 0 on success. Nothing is read here.
  virtual int ReadObject(SSystem::SFileInterface* file);
  // Re-attaches what an object refers to after it was read back; composite
  // objects (the sprite family) pass it on to every object they own
  // (filters, timers, actions, children). 0 here.
  virtual int Relink();

  // Registers a creation function and the record of the class it makes
  // under its class name (UTF-8) and returns the same function; a second
  // registration of a name replaces both. The first registration brings up
  // the engine heap. Called by static initialisers on the thread that runs
  // them: no lock guards the map.
  static NewObjectFunc RegisterNewObjectFunc(const char* className, NewObjectFunc create,
                                             const VKLRuntimeClass* record = nullptr);
  // The creation function of a class name (exact case): the built-in table
  // first, then the map; null for an unknown name or a null function.
  static NewObjectFunc FindNewObjectFunc(const SSystem::SString& className);
  // The record of the class a name creates, found the same way, without
  // creating anything; null when no registration gave one.
  static const VKLRuntimeClass* FindObjectClass(const SSystem::SString& className);
  // Whether record is base or derives from it through the first bases of
  // the records.
  static bool IsClassDerivedFrom(const VKLRuntimeClass* record, const VKLRuntimeClass* base);

  // An object stream record: the class name (u32 count of UTF-16 units,
  // then the units), the u32 size of the object's data, the data. A null
  // object is a count of 0. 0 on success; 1 when the header could not be
  // written; else the object's own WriteObject result, and 1 where that is
  // 0 although a write of its data or of the records nested in it fell
  // short.
  static int WriteObjectToStream(ZGLObject* object, SSystem::SFileInterface* file);
  // A new object read from a record, owned by the caller, or null. A
  // seekable reader ends exactly behind the record whatever the object read.
  static ZGLObject* ReadObjectFromStream(SSystem::SFileInterface* file);
  // The same for readers of lists of records, which must tell a record of
  // no object from one they cannot read: 0 with *object the new object, or
  // null for a null record; 1 (and null) for a short record, a class that
  // cannot be created (the reader cannot go past it) or an object whose own
  // read failed. With expected, a record of a class not derived from it is
  // refused by its name (1), before any object is created: the names in a
  // record are outside input and must not reach constructors of unrelated
  // classes.
  static int ReadObjectRecord(SSystem::SFileInterface* file, ZGLObject** object,
                              const VKLRuntimeClass* expected = nullptr);
  // Called on the object a record made, before it reads its data.
  using PrepareFunc = void (*)(ZGLObject* object, const void* context);
  // The same, with prepare(object, context) between creation and reading:
  // a reader tells the object a limit of its place (what one sprite may
  // allocate, say) before the object's data can ask for more.
  static int ReadObjectRecord(SSystem::SFileInterface* file, ZGLObject** object, const VKLRuntimeClass* expected,
                              PrepareFunc prepare, const void* context);
};

}  // namespace ZorvikGL

// Defines CreateFunc##Class, the function through which the built-in class
// table names the record of the class that CreateFunc makes (unused for a
// class the table does not name, such as one of an anonymous namespace).
#define ZGL_IMPLEMENT_CLASS_OF(Self, CreateFunc) \
  [[maybe_unused]] const VKLRuntimeClass* CreateFunc##Class() { return &Self::m_RuntimeClass; }

// Defines the record of a class that can be created by name, its creation
// function CreateFunc (a function of the enclosing namespace, which the
// built-in class table can name) with CreateFunc##Class, and registers both
// before the program's entry.
#define ZGL_IMPLEMENT_DYNCREATE(Self, Name, Base, CreateFunc)                                   \
  VKLObject* CreateFunc() { return new Self; }                                                  \
  ZGL_IMPLEMENT_CLASS_OF(Self, CreateFunc)                                                      \
  VKL_IMPLEMENT_RUNTIME_CLASS_EX(Self, Name, &Base::m_RuntimeClass,                             \
                                 ::ZorvikGL::ZGLObject::RegisterNewObjectFunc(Name, &CreateFunc, \
                                                                              &Self::m_RuntimeClass))
