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

class ZORVIK_API ZGLObject : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLObject, SSystem::SObject)

 public:
  // Class name -> creation function, sorted by the ordinal order of the
  // names. Filled by the static registrations before the program's entry,
  // only read afterwards; the last graphics finalisation deletes it.
  using NewObjectMap = SSystem::SStrSortArray<NewObjectFunc, false, SSystem::SHookedEntryMemory>;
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

  // Registers a creation function under its class name (UTF-8) and returns
  // the same function; a second registration of a name replaces the
  // function. The first registration brings up the engine heap. Called by
  // static initialisers on the thread that runs them: no lock guards the map.
  static NewObjectFunc RegisterNewObjectFunc(const char* className, NewObjectFunc create);
  // The creation function of a class name (exact case): the built-in table
  // first, then the map; null for an unknown name or a null function.
  static NewObjectFunc FindNewObjectFunc(const SSystem::SString& className);
  // Deletes the map and its entries; the built-in table still answers.
  static void DeleteNewObjectMap();

  // An object stream record: the class name (u32 count of UTF-16 units,
  // then the units), the u32 size of the object's data, the data. A null
  // object is a count of 0. 0 on success, 1 when the header could not be
  // written, else the object's own WriteObject result.
  static int WriteObjectToStream(ZGLObject* object, SSystem::SFileInterface* file);
  // A new object read from a record, owned by the caller, or null. A
  // seekable reader ends exactly behind the record whatever the object read.
  static ZGLObject* ReadObjectFromStream(SSystem::SFileInterface* file);
  // The same for readers of lists of records, which must tell a record of
  // no object from one they cannot read: 0 with *object the new object, or
  // null for a null record; 1 (and null) for a short record, a class that
  // cannot be created (the reader cannot go past it) or an object whose own
  // read failed.
  static int ReadObjectRecord(SSystem::SFileInterface* file, ZGLObject** object);
};

}  // namespace ZorvikGL

// Defines the record of a class that can be created by name, its creation
// function CreateFunc (a function of the enclosing namespace, which the
// built-in class table can name), and registers it before the program's
// entry.
#define ZGL_IMPLEMENT_DYNCREATE(Self, Name, Base, CreateFunc)                           \
  VKLObject* CreateFunc() { return new Self; }                                          \
  VKL_IMPLEMENT_RUNTIME_CLASS_EX(Self, Name, &Base::m_RuntimeClass,                     \
                                 ::ZorvikGL::ZGLObject::RegisterNewObjectFunc(Name, &CreateFunc))
