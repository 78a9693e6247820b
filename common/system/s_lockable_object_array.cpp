// SSystem::SLockableObjectArray: references with walkers that survive changes.
#include "common/system/s_lockable_object_array.h"

#include "common/system/s_smart_object.h"

namespace SSystem {

SLockableObjectArray::Enumerator::Enumerator(SLockableObjectArray* array, bool forward)
    : m_pArray(array), m_bForward(forward) {
  const int length = array != nullptr ? static_cast<int>(array->GetLength()) : 0;
  m_nNext = forward ? 0 : length - 1;
  if (array != nullptr) {
    m_pNextEnum = array->m_pFirstEnum;
    array->m_pFirstEnum = this;
  }
}

bool SLockableObjectArray::Enumerator::MoveNext() {
  if (m_pArray == nullptr || m_nNext < 0 || m_nNext >= static_cast<int>(m_pArray->GetLength())) {
    m_nIndex = -1;
    return false;
  }
  m_nIndex = m_nNext;
  m_nNext += m_bForward ? 1 : -1;
  return true;
}

int SLockableObjectArray::Enumerator::PeekNextIndex() const {
  if (m_pArray == nullptr || m_nNext < 0 || m_nNext >= static_cast<int>(m_pArray->GetLength())) {
    return -1;
  }
  return m_nNext;
}

VKLObject* SLockableObjectArray::Enumerator::GetObject() const {
  return m_pArray != nullptr && m_nIndex >= 0 ? m_pArray->GetObjectAt(static_cast<unsigned>(m_nIndex)) : nullptr;
}

void SLockableObjectArray::Enumerator::Detach() {
  if (m_pArray != nullptr) {
    m_pArray->Unregister(this);
    m_pArray = nullptr;
  }
  m_nIndex = -1;
}

void SLockableObjectArray::Enumerator::AdjustForInsert(unsigned index) {
  const int at = static_cast<int>(index);
  if (m_nIndex >= at) {
    ++m_nIndex;
  }
  if (m_nNext >= at) {
    ++m_nNext;
  }
}

// A next position inside the removed range goes on with the first entry
// behind it in the walk's direction.
void SLockableObjectArray::Enumerator::AdjustForRemove(unsigned index, unsigned count) {
  const int first = static_cast<int>(index);
  const int end = first + static_cast<int>(count);
  if (m_nIndex >= end) {
    m_nIndex -= static_cast<int>(count);
  } else if (m_nIndex >= first) {
    m_nIndex = -1;
  }
  if (m_nNext >= end) {
    m_nNext -= static_cast<int>(count);
  } else if (m_nNext >= first) {
    m_nNext = m_bForward ? first : first - 1;
  }
}

SLockableObjectArray::~SLockableObjectArray() {
  while (m_pFirstEnum != nullptr) {
    m_pFirstEnum->Detach();
  }
  RemoveAll();
  m_array.RemoveAll();
}

VKLObject* SLockableObjectArray::GetObjectAt(unsigned index) const {
  SObject* target = GetTargetAt(index);
  if (target == nullptr) {
    return nullptr;
  }
  if (target->GetRuntimeClass() == &SSmartObject::m_RuntimeClass) {
    return static_cast<SSmartObject*>(target)->GetObject();
  }
  return target;
}

bool SLockableObjectArray::IsOwnedAt(unsigned index) const {
  SObject* target = GetTargetAt(index);
  return target != nullptr && target->GetRuntimeClass() == &SSmartObject::m_RuntimeClass;
}

int SLockableObjectArray::Find(const VKLObject* object) const {
  if (object == nullptr) {
    return -1;
  }
  for (unsigned i = 0; i < GetLength(); ++i) {
    if (GetObjectAt(i) == object) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

unsigned SLockableObjectArray::Insert(unsigned index, SSyncReference* entry) {
  index = m_array.InsertAt(index, entry);
  for (Enumerator* e = m_pFirstEnum; e != nullptr; e = e->m_pNextEnum) {
    e->AdjustForInsert(index);
  }
  return index;
}

unsigned SLockableObjectArray::InsertAt(unsigned index, SObject* target) {
  return Insert(index, new SSyncReference(target));
}

unsigned SLockableObjectArray::InsertOwnedAt(unsigned index, VKLObject* object) {
  return Insert(index, new SSyncReference(new SSmartObject(object)));
}

void SLockableObjectArray::SetAt(unsigned index, SObject* target) {
  while (GetLength() <= index) {
    m_array.Add(new SSyncReference());
  }
  m_array[index]->Attach(target);
}

void SLockableObjectArray::RemoveAt(unsigned index, unsigned count) {
  if (index >= GetLength()) {
    return;
  }
  if (count > GetLength() - index) {
    count = GetLength() - index;
  }
  if (count == 1) {
    delete TakeAt(index);
    return;
  }
  // Entries are deleted after the list closed its gap: an owned object that
  // goes with its entry may walk or change the list.
  SPointerArray<SSyncReference> removed;
  removed.SetLength(count);
  std::memcpy(removed.GetData(), m_array.GetData() + index, sizeof(SSyncReference*) * count);
  AdjustEnumerators(index, count);
  m_array.RemoveBetween(index, count);
  for (SSyncReference* entry : removed) {
    delete entry;
  }
}

void SLockableObjectArray::RemoveDeadEntries() {
  for (unsigned i = GetLength(); i-- > 0;) {
    if (GetObjectAt(i) == nullptr) {
      RemoveAt(i);
    }
  }
}

// The entry leaves the list before anything else happens to it.
SSyncReference* SLockableObjectArray::TakeAt(unsigned index) {
  if (index >= GetLength()) {
    return nullptr;
  }
  SSyncReference* entry = m_array[index];
  AdjustEnumerators(index, 1);
  m_array.RemoveBetween(index, 1);
  return entry;
}

void SLockableObjectArray::AdjustEnumerators(unsigned index, unsigned count) {
  for (Enumerator* e = m_pFirstEnum; e != nullptr; e = e->m_pNextEnum) {
    e->AdjustForRemove(index, count);
  }
}

void SLockableObjectArray::Copy(const SLockableObjectArray& other) {
  if (&other == this) {
    return;
  }
  RemoveAt(other.GetLength(), GetLength());
  for (unsigned i = 0; i < other.GetLength(); ++i) {
    SObject* target = other.GetTargetAt(i);
    if (target != nullptr) {
      SetAt(i, target);
    }
  }
}

void SLockableObjectArray::Swap(unsigned first, unsigned second) {
  SSyncReference* entry = m_array[first];
  m_array[first] = m_array[second];
  m_array[second] = entry;
}

VKLObject* SLockableObjectArray::ReleaseOwnedAt(unsigned index) {
  if (!IsOwnedAt(index)) {
    return nullptr;
  }
  return static_cast<SSmartObject*>(GetTargetAt(index))->ReleaseObject();
}

void SLockableObjectArray::Unregister(Enumerator* enumerator) {
  for (Enumerator** link = &m_pFirstEnum; *link != nullptr; link = &(*link)->m_pNextEnum) {
    if (*link == enumerator) {
      *link = enumerator->m_pNextEnum;
      enumerator->m_pNextEnum = nullptr;
      return;
    }
  }
}

}  // namespace SSystem
