// Palimor::PLArray: the Array value: elements (each one reference or null),
// a length limit and an element class to which stored values are converted.
#pragma once

#include <cstdint>

#include "common/palimor/pl_object.h"
#include "common/system/s_array.h"

namespace Palimor {

class ZORVIK_API PLArray : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLArray, PLObject)

 public:
  // Arrays without a fixed size.
  static constexpr uint32_t kUnlimited = 0x7FFFFFFF;
  // "配列長を拡張できません" (ArrayIndexOutOfBoundsException).
  static void RaiseLengthCap(PLContext* context);

  PLArray(PLClass* owner, uint32_t limit, PLClass* elementClass)
      : PLObject(owner, typeArray), m_nLimit(limit), m_pElementClass(elementClass) {}
  ~PLArray() override;

  uint32_t GetLimit() const { return m_nLimit; }
  PLClass* GetElementClass() const { return m_pElementClass; }
  void Configure(PLClass* owner, uint32_t limit, PLClass* elementClass) {
    m_pClass = owner;
    m_nLimit = limit;
    m_pElementClass = elementClass;
  }
  // The elements (borrowed), for code that walks them.
  SSystem::SArray<PLObject*>& GetElements() { return m_elements; }

  const char16_t* GetTypeName() override;
  PLObject* IsInstanceOfName(const char16_t* name) override;
  bool ToString(SSystem::SString& text) override;
  void Dump(SSystem::SOutputStream& out, int depth, const SSystem::SString& indent) override;
  void Reset(PLContext* context) override;
  PLObject* CloneDeep(PLContext* context) override;
  PLObject* Clone(PLContext* context) override;
  PLObject* GetElement(PLContext* context, int32_t index) override;
  PLObject* SetElement(PLContext* context, int32_t index, PLObject* value) override;
  int32_t GetElementCount() override;
  int32_t GetMemberCount() override;
  PLObject* Duplicate(PLContext* context) override;
  // Class name, limit, count and element records; 1 when an element failed.
  int WriteBinary(PLContext* context, SSystem::SFileInterface* file) override;
  int WriteXml(PLContext* context, SSystem::SXMLDocument* element) override;
  // Elements replaced by plain copies of source's (an array's); 1 for any
  // other source.
  int AssignFrom(PLContext* context, PLObject* source) override;
  // A stated count beyond what the record can hold or the cap fails before
  // anything is stored.
  int ReadBinary(PLContext* context, SSystem::SFileInterface* file) override;
  // Only the child elements present are read.
  int ReadXml(PLContext* context, SSystem::SXMLDocument* element) override;

  // The value converted for storage: itself with one more reference, or its
  // cast to the element class (null and the conversion message when that
  // fails). The value stays borrowed.
  PLObject* ConvertForStorage(PLContext* context, PLObject* value);
  // Whether the count may grow by one: below the limit and below the cap on
  // stored elements (which raises "配列長を拡張できません").
  bool IsBelowLimit() const { return m_elements.GetLength() < m_nLimit; }
  bool CheckGrowth(PLContext* context);
  // Inserts value (borrowed, converted for storage) at index <= count.
  void InsertElement(PLContext* context, uint32_t index, PLObject* value);
  // Takes the element at index < count out; its reference passes over.
  PLObject* TakeElement(uint32_t index);
  // Releases every element; the count becomes 0.
  void ClearElements(PLContext* context);

 protected:
  PLObject* CopyArray(PLContext* context, bool deep);
  // The element class found by name (none for an empty or unknown name),
  // with the array class that goes with it.
  void SetElementClassByName(PLContext* context, const SSystem::SString& name);

  SSystem::SArray<PLObject*> m_elements;
  uint32_t m_nLimit;
  PLClass* m_pElementClass;  // borrowed (the array's class holds it)
};

}  // namespace Palimor
