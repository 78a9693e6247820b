// ZorvikGL::S3DLibraryLinks: what texture and material libraries share: the
// own map of ids, the parent library, the linked libraries and the name by
// which others reach this one with "name#id".
//
// The own map keeps its entries sorted by id (ordinal comparison); each
// entry owns a synchronised reference to an SSystem::SSmartObject that owns
// the stored object, so the object goes with its last reference. Equal ids
// may repeat: a new entry stands in front of the one the search meets.
//
// Parents and links are weak and never owned. They never form a cycle:
// AddLibrary and SetParentLibrary refuse a library that would close one
// (or whose own chain is deeper than kMaxLibraryChainDepth), and every
// chained lookup stops at that depth and answers "not found", so a lookup
// always ends.
//
// The libraries take no lock; they are filled while a model or an asset is
// loaded and read afterwards.
#pragma once

#include <string>

#include "common/system/s_limits.h"
#include "common/system/s_smart_object.h"
#include "common/system/s_lockable_object_array.h"
#include "common/system/s_reference.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"

namespace ZorvikGL {

using S3DLibraryMap = SSystem::SStrSortObjectArray<SSystem::SSyncReference>;

// Library derives from S3DLibraryLinks<Library> and from SSystem::SObject.
template <class Library>
class S3DLibraryLinks {
 public:
  // The position of library among the links: its former one when it is
  // already linked, else a new one at the end. -1 (nothing linked) for
  // null or for a library that reaches this one through its own parents
  // and links.
  int AddLibrary(Library* library);
  // Takes link index out of the list; the library itself stays (a library
  // that a holder owned passes to the caller). Null past the end.
  Library* DetachLibraryAt(unsigned index) { return m_arrayLinks.template DetachAt<Library>(index); }
  int IndexOfLibrary(const Library* library) const { return m_arrayLinks.IndexOf(library); }
  unsigned GetLibraryCount() const { return m_arrayLinks.GetLength(); }
  Library* GetLibraryAt(unsigned index) const { return m_arrayLinks.template GetAs<Library>(index); }

  // 0; -1 (the parent unchanged) when parent reaches this library through
  // its own parents and links. Null clears the parent.
  int SetParentLibrary(Library* parent);
  Library* GetParentLibrary() const { return m_refParent.Get(); }

  // The own entry the search for id meets (the newest of equal ids), or -1.
  int FindOwnIndex(const char16_t* id) const { return id != nullptr ? m_mapEntries.Find(id) : -1; }

  void SetLibraryName(const char16_t* name) { m_strName = name; }
  const SSystem::SString& GetLibraryName() const { return m_strName; }

  // Leaves id as it is when the own map lacks it; else appends the first
  // of the numbers 1, 2, 3 ... that makes an id the own map lacks (65535
  // after as many tries). Returns id.
  SSystem::SString& MakeUniqueID(SSystem::SString& id) const;

  // Moves own entry index under id, its holder and object kept (what the
  // entry owned it still owns); the entry's new index, or -1 past the end.
  int RenameEntryAt(unsigned index, const char16_t* id) {
    if (index >= m_mapEntries.GetLength()) {
      return -1;
    }
    SSystem::SSyncReference*& slot = m_mapEntries.GetValueAt(index);
    SSystem::SSyncReference* entry = slot;
    slot = nullptr;
    m_mapEntries.RemoveAt(index);
    return static_cast<int>(m_mapEntries.Insert(id != nullptr ? id : u"", entry));
  }

 protected:
  // Stores object under id through a new holder; the library owns it. In
  // front of an equal id, or behind every one (readers: entries added in
  // the order a file stores them keep it).
  void AddEntry(const char16_t* id, VKLObject* object, bool behind = false);
  // Stores a weak reference to object under id: the library never deletes
  // it, and the entry reads as empty once the object dies elsewhere.
  void AddBorrowedEntry(const char16_t* id, SSystem::SObject* object) {
    m_mapEntries.Insert(id != nullptr ? id : u"", new SSystem::SSyncReference(object));
  }
  // The object of the own entry that the search for id meets, as a Value.
  template <class Value>
  Value* FindOwn(const char16_t* id) const;
  // The lookup by id: own map, parent, the links named like the text
  // before the first "#" (asked for the text after it; with no prefix every
  // link is asked for the whole id), then every link for the whole id.
  template <class Value>
  Value* FindChained(const char16_t* id, unsigned depth) const;
  // The object an own entry holds, null for an empty one.
  VKLObject* GetEntryObject(unsigned index) const;

  // Whether target is this library or reachable from it; true also when
  // the chain is too deep to tell. visited holds the libraries already
  // walked (a library reached twice is walked once).
  bool Reaches(const Library* target, unsigned depth, SSystem::SPointerArray<const S3DLibraryLinks>& visited) const;

  S3DLibraryMap m_mapEntries;
  SSystem::SSmartReference<Library> m_refParent;
  SSystem::SLockableObjectArray m_arrayLinks;
  SSystem::SString m_strName;

 private:
  const S3DLibraryLinks* Self() const { return this; }
  static const S3DLibraryLinks* Links(const Library* library) { return library; }
};

template <class Library>
int S3DLibraryLinks<Library>::AddLibrary(Library* library) {
  if (library == nullptr) {
    return -1;
  }
  const int known = m_arrayLinks.IndexOf(library);
  if (known >= 0) {
    return known;
  }
  SSystem::SPointerArray<const S3DLibraryLinks> visited;
  if (Links(library)->Reaches(static_cast<const Library*>(this), 0, visited)) {
    return -1;
  }
  return static_cast<int>(m_arrayLinks.Add(library));
}

template <class Library>
int S3DLibraryLinks<Library>::SetParentLibrary(Library* parent) {
  if (parent != nullptr) {
    SSystem::SPointerArray<const S3DLibraryLinks> visited;
    if (Links(parent)->Reaches(static_cast<const Library*>(this), 0, visited)) {
      return -1;
    }
  }
  m_refParent = parent;
  return 0;
}

template <class Library>
bool S3DLibraryLinks<Library>::Reaches(const Library* target, unsigned depth,
                                       SSystem::SPointerArray<const S3DLibraryLinks>& visited) const {
  if (this == Links(target) || depth >= SSystem::kMaxLibraryChainDepth) {
    return true;
  }
  for (const S3DLibraryLinks* walked : visited) {
    if (walked == this) {
      return false;
    }
  }
  visited.Add(this);
  const Library* parent = GetParentLibrary();
  if (parent != nullptr && Links(parent)->Reaches(target, depth + 1, visited)) {
    return true;
  }
  for (unsigned i = 0; i < GetLibraryCount(); ++i) {
    const Library* link = GetLibraryAt(i);
    if (link != nullptr && Links(link)->Reaches(target, depth + 1, visited)) {
      return true;
    }
  }
  return false;
}

template <class Library>
SSystem::SString& S3DLibraryLinks<Library>::MakeUniqueID(SSystem::SString& id) const {
  if (m_mapEntries.Find(id.GetString()) < 0) {
    return id;
  }
  SSystem::SString candidate;
  SSystem::SString number;
  for (int n = 1; n <= 65535; ++n) {
    candidate = id;
    candidate += number.FromInteger(n);
    if (m_mapEntries.Find(candidate.GetString()) < 0) {
      break;
    }
  }
  id = candidate;
  return id;
}

template <class Library>
void S3DLibraryLinks<Library>::AddEntry(const char16_t* id, VKLObject* object, bool behind) {
  auto* entry = new SSystem::SSyncReference(new SSystem::SSmartObject(object));
  if (behind) {
    m_mapEntries.InsertBehind(id != nullptr ? id : u"", entry);
  } else {
    m_mapEntries.Insert(id != nullptr ? id : u"", entry);
  }
}

template <class Library>
VKLObject* S3DLibraryLinks<Library>::GetEntryObject(unsigned index) const {
  const SSystem::SSyncReference* entry = m_mapEntries.GetValueAt(index);
  SSystem::SObject* holder = entry != nullptr ? entry->GetTarget() : nullptr;
  if (holder == nullptr) {
    return nullptr;
  }
  auto* smart = static_cast<SSystem::SSmartObject*>(holder->DynamicCast(&SSystem::SSmartObject::m_RuntimeClass));
  return smart != nullptr ? smart->GetObject() : holder;
}

template <class Library>
template <class Value>
Value* S3DLibraryLinks<Library>::FindOwn(const char16_t* id) const {
  const int index = m_mapEntries.Find(id);
  return index < 0 ? nullptr : vkl_cast<Value>(GetEntryObject(static_cast<unsigned>(index)));
}

// When the id has no prefix the links were all asked for the whole id
// already; asking them again could only repeat the answers.
template <class Library>
template <class Value>
Value* S3DLibraryLinks<Library>::FindChained(const char16_t* id, unsigned depth) const {
  if (id == nullptr || depth >= SSystem::kMaxLibraryChainDepth) {
    return nullptr;
  }
  if (Value* own = FindOwn<Value>(id)) {
    return own;
  }
  const Library* parent = GetParentLibrary();
  if (parent != nullptr) {
    if (Value* found = Links(parent)->template FindChained<Value>(id, depth + 1)) {
      return found;
    }
  }
  const char16_t* hash = id;
  while (*hash != 0 && *hash != u'#') {
    ++hash;
  }
  const unsigned prefix = *hash == u'#' ? static_cast<unsigned>(hash - id) : 0;
  const char16_t* rest = prefix != 0 ? hash + 1 : id;
  for (unsigned i = 0; i < GetLibraryCount(); ++i) {
    const Library* link = GetLibraryAt(i);
    if (link == nullptr) {
      continue;
    }
    const SSystem::SString& name = Links(link)->GetLibraryName();
    if (prefix != 0 && (name.GetLength() != prefix ||
                        std::char_traits<char16_t>::compare(name.GetString(), id, prefix) != 0)) {
      continue;
    }
    if (Value* found = Links(link)->template FindChained<Value>(rest, depth + 1)) {
      return found;
    }
  }
  for (unsigned i = 0; prefix != 0 && i < GetLibraryCount(); ++i) {
    const Library* link = GetLibraryAt(i);
    Value* found = link != nullptr ? Links(link)->template FindChained<Value>(id, depth + 1) : nullptr;
    if (found != nullptr) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace ZorvikGL
