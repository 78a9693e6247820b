// The classes of the numeric values: Palimor::PLNumberClass ("Number",
// "float", "double"), Palimor::PLIntegerClass ("Integer", "byte", "short",
// "char", "int", "long", each with its integer type) and
// Palimor::PLBooleanClass ("boolean"). They make, test and convert values
// for `new`, declarations, instance tests and casts; the Number and Integer
// classes also carry the bit-conversion functions.
#pragma once

#include <cstdint>

#include "common/palimor/pl_class.h"

namespace Palimor {

class ZORVIK_API PLNumberClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLNumberClass, PLClass)

 public:
  PLNumberClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  void DefineMembers(PLContext* context) override;
  PLObject* NewInstance(PLContext* context, PLObject* arguments) override;
  // A real-mode 0.0 of this class.
  PLObject* NewDefaultInstance(PLContext* context) override;
  bool IsInstance(PLObject* object, int explicitTest = 0) override;
  PLObject* CastObject(PLContext* context, PLObject* object, int flag) override;
};

class ZORVIK_API PLIntegerClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLIntegerClass, PLClass)

 public:
  PLIntegerClass(PLClass* classClass, const char16_t* name, int32_t integerType)
      : PLClass(classClass, name), m_nIntegerType(integerType) {}

  int32_t GetIntegerType() const { return m_nIntegerType; }

  void DefineMembers(PLContext* context) override;
  PLObject* NewInstance(PLContext* context, PLObject* arguments) override;
  // The Integer 0 of this class's type.
  PLObject* NewDefaultInstance(PLContext* context) override;
  bool IsInstance(PLObject* object, int explicitTest = 0) override;
  PLObject* CastObject(PLContext* context, PLObject* object, int flag) override;

 private:
  // A new Integer of value in this class's type, owned by this class.
  PLObject* NewOwnInteger(PLContext* context, int64_t value);

  int32_t m_nIntegerType;
};

class ZORVIK_API PLBooleanClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLBooleanClass, PLClass)

 public:
  PLBooleanClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  PLObject* NewInstance(PLContext* context, PLObject* arguments) override;
  // false.
  PLObject* NewDefaultInstance(PLContext* context) override;
  // Every value is a boolean's instance.
  bool IsInstance(PLObject* object, int explicitTest = 0) override;
  PLObject* CastObject(PLContext* context, PLObject* object, int flag) override;
};

// Makers for the library's class table (the Integer classes take their type
// from their name).
PLClass* MakeNumberClass(PLClass* classClass, const char16_t* name);
PLClass* MakeIntegerClass(PLClass* classClass, const char16_t* name);
PLClass* MakeBooleanClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
