// The values of a typed sequencer: a default value and an array parallel
// to the keyframes (kept at the same positions by every keyframe
// operation). An index with no value addresses the default, as the
// parameter interface of sequencers has it.
#pragma once

#include <cstdint>
#include <utility>

#include "common/system/s_array.h"

namespace ZorvikGL {

template <class T>
class S3DComposerValueTrack {
 public:
  explicit S3DComposerValueTrack(const T& defaultValue) : m_default(defaultValue) {}

  const T& GetDefault() const { return m_default; }
  uint32_t GetLength() const { return m_values.GetLength(); }
  T* GetData() { return m_values.GetData(); }
  const T* GetData() const { return m_values.GetData(); }
  bool Has(uint32_t index) const { return index < m_values.GetLength(); }

  // The value at index, or the default when there is none.
  const T& At(uint32_t index) const { return Has(index) ? m_values[index] : m_default; }
  // The value at index, or fallback when there is none.
  T AtOr(int64_t index, const T& fallback) const {
    return index >= 0 && index < int64_t{m_values.GetLength()} ? m_values[uint32_t(index)] : fallback;
  }
  // Sets the value at index, or the default when there is none; true when
  // a keyframe's value changed.
  bool Set(uint32_t index, const T& value) {
    if (!Has(index)) {
      m_default = value;
      return false;
    }
    m_values[index] = value;
    return true;
  }
  void SetDefault(const T& value) { m_default = value; }

  // count copies of value at min(index, length).
  void Insert(uint32_t index, const T& value, uint32_t count = 1) {
    for (uint32_t i = 0; i < count; ++i) {
      m_values.InsertAt(index + i, value);
    }
  }
  void Remove(uint32_t index, uint32_t count = 1) { m_values.RemoveBetween(index, count); }
  void Swap(uint32_t i, uint32_t j) {
    if (Has(i) && Has(j)) {
      std::swap(m_values[i], m_values[j]);
    }
  }

 private:
  T m_default;
  SSystem::SArray<T> m_values;
};

}  // namespace ZorvikGL
