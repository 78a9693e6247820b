// SSystem::SLockableObjectArray: an ordered list of synchronised references,
// each to an object directly (a weak entry) or to an SSmartObject that holds
// it (an owned entry), with walkers that survive changes to the list.
//
// An Enumerator registers on the list. Inserting an entry at i moves every
// registered position at or after i up by one; removing entries moves the
// positions behind them down and invalidates the walker's current entry when
// it was among them, so a walk that adds or removes entries neither skips nor
// repeats the others. Entries whose target died read as null.
//
// The list has no lock of its own: its owner serialises changes and walks
// (the sprites use their sprite lock).
#pragma once

#include "common/system/s_array.h"
#include "common/system/s_reference.h"

namespace SSystem {

class ZORVIK_API SLockableObjectArray {
 public:
  class ZORVIK_API Enumerator {
   public:
    // A walk over array (null: over nothing) from its first entry to its
    // last (forward) or the other way. Registers on the array.
    Enumerator(SLockableObjectArray* array, bool forward);
    Enumerator(const Enumerator&) = delete;
    Enumerator& operator=(const Enumerator&) = delete;
    ~Enumerator() { Detach(); }

    // Steps to the next entry in the walk's direction; false at the end.
    bool MoveNext();
    // The current entry's index, -1 once the entry was removed (or before
    // the first step).
    int GetIndex() const { return m_nIndex; }
    bool IsCurrentValid() const { return m_nIndex >= 0; }
    // The index the next step would reach, -1 at the end.
    int PeekNextIndex() const;
    // The current entry's object (see GetObjectAt), null once removed.
    VKLObject* GetObject() const;
    // Unregisters; the walk ends.
    void Detach();

   private:
    friend class SLockableObjectArray;
    void AdjustForInsert(unsigned index);
    void AdjustForRemove(unsigned index, unsigned count);

    SLockableObjectArray* m_pArray;
    Enumerator* m_pNextEnum = nullptr;
    int m_nIndex = -1;
    int m_nNext;
    bool m_bForward;
  };

  SLockableObjectArray() = default;
  SLockableObjectArray(const SLockableObjectArray&) = delete;
  SLockableObjectArray& operator=(const SLockableObjectArray&) = delete;
  // Detaches every enumerator, then deletes the entries (owned objects go).
  ~SLockableObjectArray();

  unsigned GetLength() const { return m_array.GetLength(); }
  SSyncReference* GetAt(unsigned index) const { return m_array[index]; }
  // What the entry refers to: the object or its holder; null when dead.
  SObject* GetTargetAt(unsigned index) const { return m_array[index]->GetTarget(); }
  // The object of an entry: the target, or the object its holder keeps;
  // null when the target died or the holder was made to forget it.
  VKLObject* GetObjectAt(unsigned index) const;
  // The entry's object as a T, null when it is none.
  template <class T>
  T* GetAs(unsigned index) const {
    return vkl_cast<T>(GetObjectAt(index));
  }
  // True when the entry holds its object through an SSmartObject.
  bool IsOwnedAt(unsigned index) const;
  // The first index whose object is object, or -1.
  int Find(const VKLObject* object) const;

  // A weak entry for target at index (clamped to the length); the index used.
  unsigned InsertAt(unsigned index, SObject* target);
  // An owned entry: a new SSmartObject holding object. The index used.
  unsigned InsertOwnedAt(unsigned index, VKLObject* object);
  unsigned Add(SObject* target) { return InsertAt(GetLength(), target); }
  unsigned AddOwned(VKLObject* object) { return InsertOwnedAt(GetLength(), object); }
  // Points entry index at target, growing the list with empty entries as
  // needed (the enumerators are not moved: nothing is inserted before them).
  void SetAt(unsigned index, SObject* target);

  // Removes count entries from index on (clamped) and deletes them once the
  // list is consistent again, so an owned object that goes may use it.
  void RemoveAt(unsigned index, unsigned count = 1);
  void RemoveAll() { RemoveAt(0, GetLength()); }
  // Removes the entries that read as null (dead or forgotten).
  void RemoveDeadEntries();
  // Takes entry index out of the list; the caller deletes it.
  SSyncReference* TakeAt(unsigned index);
  // Exchanges two entries (the enumerators keep their positions).
  void Swap(unsigned first, unsigned second);
  // Makes the holder of an owned entry forget its object, which survives
  // and is returned (ownership passes to the caller); null for a weak
  // entry. The entry stays and reads as null.
  VKLObject* ReleaseOwnedAt(unsigned index);

  // Moves the registered walkers as if the entries index ... index + count
  // - 1 were gone; called before they are taken out.
  void AdjustEnumerators(unsigned index, unsigned count);

  // Takes entry index out of the list and returns its object as a T: an
  // owned object leaves its holder and passes to the caller (one that is no
  // T is deleted), a weak entry's target stays where it lives. Null past
  // the end, for an empty entry (which is removed all the same) and for a
  // target that is no T.
  template <class T>
  T* DetachAt(unsigned index) {
    if (index >= GetLength()) {
      return nullptr;
    }
    const bool owned = IsOwnedAt(index);
    VKLObject* object = owned ? ReleaseOwnedAt(index) : GetObjectAt(index);
    delete TakeAt(index);
    T* result = vkl_cast<T>(object);
    if (result == nullptr && owned) {
      delete object;
    }
    return result;
  }

  // The first index whose object (a holder answering for what it holds) is
  // object as a T, or -1.
  template <class T>
  int IndexOf(const T* object) const {
    if (object == nullptr) {
      return -1;
    }
    for (unsigned i = 0; i < GetLength(); ++i) {
      if (GetAs<T>(i) == object) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  // Trims the list to other's length and points every index at the target
  // of other's entry there (the same holder for an owned entry, which then
  // lives on while either list refers to it). Empty entries of other leave
  // this list's entry as it was.
  void Copy(const SLockableObjectArray& other);

 private:
  unsigned Insert(unsigned index, SSyncReference* entry);
  void Unregister(Enumerator* enumerator);

  SPointerArray<SSyncReference> m_array;
  Enumerator* m_pFirstEnum = nullptr;
};

}  // namespace SSystem
