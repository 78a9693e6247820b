// Growable arrays: plain elements, borrowed pointers and owned objects.
//
// Invariant: m_nLength <= m_nLimit, and m_pArray holds m_nLimit elements
// (null while nothing was ever allocated). Memory comes from the hooks, but
// for a buffer attached from elsewhere (AttachBuffer, limit 0), which holds
// m_nLength elements and which its owner detaches before any growth.
#pragma once

#include <cstring>
#include <type_traits>
#include <utility>

#include "common/system/vkl_object.h"

namespace SSystem {

// Capacity after growth from capacity to at least needed elements:
// (c + c/2 + 7) rounded down to 8, or needed rounded up to 8 when that is
// still short. Fatal when the result does not fit 32 bits.
ZORVIK_API unsigned ArrayGrowthCapacity(unsigned capacity, unsigned needed);

// Grows buffer to hold needed elements of elementSize bytes when capacity is
// short; updates capacity. Kept out of line: growth is the slow path.
ZORVIK_API void* GrowArrayBuffer(void* buffer, unsigned& capacity, unsigned needed,
                                 size_t elementSize);

template <class T>
class SArray {
  static_assert(std::is_trivially_copyable_v<T>, "SArray moves its elements as bytes");

 public:
  static inline const VKLRuntimeClass m_RuntimeClass = {"SSystem::SArray", nullptr, nullptr};

  SArray() = default;
  SArray(const SArray& other) { CopyFrom(other); }
  SArray(SArray&& other) noexcept { Swap(other); }
  SArray& operator=(const SArray& other) {
    if (this != &other) {
      m_nLength = 0;
      CopyFrom(other);
    }
    return *this;
  }
  SArray& operator=(SArray&& other) noexcept {
    Swap(other);
    return *this;
  }
  // Most arrays of a large tree never hold a block: their end then costs no
  // call of the release hook.
  ~SArray() {
    if (m_pArray != nullptr) {
      vkl_stub_free(m_pArray);
    }
  }

  T* GetData() { return m_pArray; }
  const T* GetData() const { return m_pArray; }
  unsigned GetLength() const { return m_nLength; }
  unsigned GetLimit() const { return m_nLimit; }
  T& operator[](unsigned index) { return m_pArray[index]; }
  const T& operator[](unsigned index) const { return m_pArray[index]; }
  T* begin() { return m_pArray; }
  T* end() { return m_pArray + m_nLength; }
  const T* begin() const { return m_pArray; }
  const T* end() const { return m_pArray + m_nLength; }

  // Grows or shrinks the element count. New elements are zero-filled;
  // shrinking only lowers the length.
  void SetLength(unsigned length) {
    if (length > m_nLength) {
      Reserve(length);
      std::memset(static_cast<void*>(m_pArray + m_nLength), 0,
                  sizeof(T) * (length - m_nLength));
    }
    m_nLength = length;
  }

  // As SetLength, but never shrinks; returns the element pointer.
  T* Expand(unsigned length) {
    if (length > m_nLength) {
      SetLength(length);
    }
    return m_pArray;
  }

  unsigned Add(const T& element) {
    T copy = element;  // element may live inside the buffer that grows
    Reserve(m_nLength + 1);
    m_pArray[m_nLength] = copy;
    return m_nLength++;
  }

  // Inserts at min(index, length) and returns the index used.
  unsigned InsertAt(unsigned index, const T& element) {
    T copy = element;
    if (index > m_nLength) {
      index = m_nLength;
    }
    Reserve(m_nLength + 1);
    std::memmove(static_cast<void*>(m_pArray + index + 1), m_pArray + index,
                 sizeof(T) * (m_nLength - index));
    m_pArray[index] = copy;
    ++m_nLength;
    return index;
  }

  // Removes count elements from index on (clamped to the length).
  void RemoveBetween(unsigned index, unsigned count) {
    if (index >= m_nLength) {
      return;
    }
    if (count > m_nLength - index) {
      count = m_nLength - index;
    }
    std::memmove(static_cast<void*>(m_pArray + index), m_pArray + index + count,
                 sizeof(T) * (m_nLength - index - count));
    m_nLength -= count;
  }

  // Releases the buffer.
  void RemoveAll() {
    if (m_pArray != nullptr) {
      vkl_stub_free(m_pArray);
    }
    m_pArray = nullptr;
    m_nLength = m_nLimit = 0;
  }

  void Reserve(unsigned needed) {
    if (needed > m_nLimit) {
      m_pArray = static_cast<T*>(GrowArrayBuffer(m_pArray, m_nLimit, needed, sizeof(T)));
    }
  }

  // Hands the buffer to the caller, who then releases it, and leaves the
  // array empty.
  T* DetachBuffer() {
    T* buffer = m_pArray;
    m_pArray = nullptr;
    m_nLength = m_nLimit = 0;
    return buffer;
  }
  // Takes a buffer into an array that holds none. A buffer from elsewhere
  // than the hooks (limit 0 marks one) must be detached again before the
  // array grows, shrinks to nothing or goes.
  void AttachBuffer(T* buffer, unsigned length, unsigned limit) {
    m_pArray = buffer;
    m_nLength = length;
    m_nLimit = limit;
  }

  void Swap(SArray& other) noexcept {
    std::swap(m_pArray, other.m_pArray);
    std::swap(m_nLength, other.m_nLength);
    std::swap(m_nLimit, other.m_nLimit);
  }

 protected:
  T* m_pArray = nullptr;
  unsigned m_nLength = 0;
  unsigned m_nLimit = 0;

 private:
  void CopyFrom(const SArray& other) {
    Reserve(other.m_nLength);
    if (other.m_nLength != 0) {
      std::memcpy(static_cast<void*>(m_pArray), other.m_pArray, sizeof(T) * other.m_nLength);
    }
    m_nLength = other.m_nLength;
  }
};

// Pointers that the array borrows: removing never deletes the pointed objects.
template <class T>
class SPointerArray : public SArray<T*> {
 public:
  static inline const VKLRuntimeClass m_RuntimeClass = {"SSystem::SPointerArray", nullptr,
                                                         nullptr};
};

// Pointers that the array owns: removing, shrinking and destroying delete the
// elements. Null slots are allowed and skipped. Elements are allocated with
// new (through the hooks for engine classes) and deleted with delete.
template <class T>
class SObjectArray : public SPointerArray<T> {
  using Base = SPointerArray<T>;

 public:
  static inline const VKLRuntimeClass m_RuntimeClass = {"SSystem::SObjectArray", nullptr,
                                                         nullptr};

  SObjectArray() = default;
  SObjectArray(const SObjectArray&) = delete;
  SObjectArray& operator=(const SObjectArray&) = delete;
  ~SObjectArray() { RemoveBetween(0, this->m_nLength); }

  void RemoveBetween(unsigned index, unsigned count) {
    if (index >= this->m_nLength) {
      return;
    }
    if (count > this->m_nLength - index) {
      count = this->m_nLength - index;
    }
    for (unsigned i = index; i < index + count; ++i) {
      delete this->m_pArray[i];
      this->m_pArray[i] = nullptr;
    }
    Base::RemoveBetween(index, count);
  }
  // Deletes the first count elements (all of them when count is larger).
  void RemoveBetween(unsigned count) { RemoveBetween(0, count); }

  // Deletes the element at index and stores element (null leaves the slot
  // empty); the array grows with empty slots to reach index.
  void SetAt(unsigned index, T* element) {
    if (index >= this->m_nLength) {
      Base::SetLength(index + 1);
    }
    T* old = this->m_pArray[index];
    this->m_pArray[index] = element;
    if (old != element) {
      delete old;
    }
  }

  void SetLength(unsigned length) {
    if (length < this->m_nLength) {
      RemoveBetween(length, this->m_nLength - length);
      return;
    }
    Base::SetLength(length);
  }

  void RemoveAll() {
    RemoveBetween(0, this->m_nLength);
    Base::RemoveAll();
  }

  // Makes this array a deep copy of other (null slots stay as they are here).
  void Copy(const SObjectArray& other) {
    SetLength(other.GetLength());
    for (unsigned i = 0; i < other.GetLength(); ++i) {
      if (other[i] != nullptr) {
        T* copy = new T(*other[i]);
        delete this->m_pArray[i];
        this->m_pArray[i] = copy;
      }
    }
  }
};

}  // namespace SSystem
