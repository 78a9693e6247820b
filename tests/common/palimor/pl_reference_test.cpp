// Palimor::PLReference, PLPointer and the placeholders, and walks over value
// graphs that hold themselves or go very deep.
#include "common/palimor/pl_reference.h"

#include <gtest/gtest.h>

#include <string>

#include "common/palimor/pl_array.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_placeholder.h"
#include "pl_test_support.h"

namespace {

using Palimor::PLObject;
using Palimor::PLPointer;
using Palimor::PLReference;

class PLReferenceTest : public PalimorTest::MachineTest {
 protected:
  Palimor::PLClass* NewClass(const char16_t* name, Palimor::PLClass* base = nullptr) {
    auto* type = new Palimor::PLClass(machine->GetBuiltins().pClass, name);
    if (base != nullptr) {
      type->SetBaseClass(context, base);
    }
    type->Initialize(context);
    return type;
  }
  std::string Dumped(PLObject* object, int depth) {
    PalimorTest::StringSink sink;
    object->Dump(sink, depth, SSystem::SString());
    return sink.text;
  }
};

TEST_F(PLReferenceTest, ChainsEndAtTheObject) {
  PLObject* number = context->NewInteger(42, Palimor::integerInt64);
  PLObject* inner = context->NewReference(PLObject::Retain(number));
  PLObject* outer = context->NewReference(PLObject::Retain(inner));
  EXPECT_EQ(number, outer->Dereference());
  int64_t value = 0;
  EXPECT_TRUE(outer->GetInteger(value));
  EXPECT_EQ(42, value);
  EXPECT_TRUE(outer->Equals(number));
  context->ReleaseObject(outer);
  context->ReleaseObject(inner);
  context->ReleaseObject(number);
}

TEST_F(PLReferenceTest, EmptyReferenceAndPointerTexts) {
  PLObject* reference = context->NewReference(nullptr);
  PLObject* pointer = context->NewPointer(nullptr, nullptr);
  PLObject* other = context->NewPointer(nullptr, nullptr);
  EXPECT_EQ("undefined", TextOf(reference, false));
  EXPECT_EQ("null", TextOf(pointer, false));
  EXPECT_EQ(nullptr, reference->Dereference());
  int64_t value = 5;
  EXPECT_FALSE(reference->GetInteger(value));
  EXPECT_EQ(1, reference->SetInteger(3));
  EXPECT_EQ(nullptr, reference->Add(context, pointer));
  EXPECT_FALSE(context->HasException());
  // Empty pointers equal null and each other.
  EXPECT_EQ("true", TextOf(pointer->IsEqual(context, nullptr)));
  EXPECT_EQ("true", TextOf(pointer->IsEqual(context, other)));
  EXPECT_EQ("false", TextOf(pointer->IsNotEqual(context, other)));
  EXPECT_EQ("--> null", Dumped(pointer, 3));
  context->ReleaseObject(reference);
  context->ReleaseObject(pointer);
  context->ReleaseObject(other);
}

TEST_F(PLReferenceTest, TypedPointersRefuseOtherClasses) {
  Palimor::PLClass* a = NewClass(u"A");
  Palimor::PLClass* derived = NewClass(u"Derived", a);
  Palimor::PLClass* b = NewClass(u"B");
  PLObject* pointer = context->NewPointer(nullptr, a);
  PLObject* stranger = b->NewInstance(context, nullptr);
  EXPECT_EQ(nullptr, pointer->Assign(context, stranger));
  EXPECT_EQ("B から A へ型変換できません", TakeMessage());
  PLObject* child = derived->NewInstance(context, nullptr);
  PLObject* result = pointer->Assign(context, child);
  EXPECT_EQ(pointer, result);
  EXPECT_EQ(child, pointer->Dereference());
  context->ReleaseObject(result);
  // A reference is looked through by an untyped pointer too: a variable
  // keeps the object, never another place that stands for it.
  PLObject* reference = context->NewReference(PLObject::Retain(child));
  PLObject* untyped = context->NewPointer(nullptr, nullptr);
  context->ReleaseObject(untyped->Assign(context, reference));
  EXPECT_EQ(child, static_cast<PLPointer*>(untyped)->GetTarget());
  context->ReleaseObject(pointer->Assign(context, reference));
  EXPECT_EQ(child, static_cast<PLPointer*>(pointer)->GetTarget());
  // Null clears either.
  context->ReleaseObject(pointer->Assign(context, nullptr));
  EXPECT_EQ(nullptr, static_cast<PLPointer*>(pointer)->GetTarget());
  for (PLObject* object : {pointer, stranger, child, reference, untyped}) {
    context->ReleaseObject(object);
  }
  for (PLObject* type : {static_cast<PLObject*>(a), static_cast<PLObject*>(derived), static_cast<PLObject*>(b)}) {
    context->ReleaseObject(type);
  }
}

// An untyped cell takes what another cell stands for, never the cell: no
// chain of cells forms (a = a, or b = a after a = b), so looking through
// them always ends, and each keeps a String of its own.
TEST_F(PLReferenceTest, CellsNeverFormACycle) {
  PLObject* a = context->NewPointer(nullptr, nullptr);
  PLObject* b = context->NewPointer(nullptr, nullptr);
  PLObject* value = context->NewString(u"v");
  context->ReleaseObject(b->Assign(context, value));
  context->ReleaseObject(a->Assign(context, a));
  EXPECT_EQ(nullptr, a->Dereference());
  context->ReleaseObject(a->Assign(context, b));
  context->ReleaseObject(b->Assign(context, a));
  for (PLObject* cell : {a, b}) {
    PLObject* target = static_cast<PLPointer*>(cell)->GetTarget();
    ASSERT_NE(nullptr, target);
    EXPECT_EQ(Palimor::typeString, target->GetTypeCode());
    EXPECT_NE(value, target);
    EXPECT_EQ("v", TextOf(cell, false));
  }
  EXPECT_NE(a->Dereference(), b->Dereference());
  for (PLObject* object : {a, b, value}) {
    context->ReleaseObject(object);
  }
}

TEST_F(PLReferenceTest, ConstReferencesGiveConstMembers) {
  auto* object = new Palimor::PLGenericObject(nullptr, Palimor::typeGenericObject);
  object->GetMembers().Insert(u"m", context->NewPointer(nullptr, nullptr));
  PLObject* reference = context->NewReference(object);
  reference->SetModifiers(Palimor::modifierConst);
  PLObject* member = reference->GetMember(context, u"m");
  ASSERT_NE(nullptr, member);
  EXPECT_EQ(Palimor::typeReference, member->GetTypeCode());
  EXPECT_TRUE(member->IsConst());
  context->ReleaseObject(member);
  context->ReleaseObject(reference);
}

TEST_F(PLReferenceTest, ElementPlaceholderGrowsTheArray) {
  auto* array = static_cast<Palimor::PLArray*>(context->NewArray(Palimor::PLArray::kUnlimited, nullptr));
  context->ReleaseObject(array->SetElement(context, 0, context->NewNumber(1)));
  context->ReleaseObject(array->SetElement(context, 1, context->NewNumber(2)));
  PLObject* placeholder = array->GetElement(context, 5);
  ASSERT_NE(nullptr, placeholder);
  EXPECT_EQ(nullptr, placeholder->Dereference());
  EXPECT_EQ("true", TextOf(placeholder->IsEqual(context, nullptr)));
  PLObject* six = context->NewNumber(6);
  context->ReleaseObject(placeholder->Assign(context, six));
  context->ReleaseObject(six);
  context->ReleaseObject(placeholder);
  EXPECT_EQ(6, array->GetElementCount());
  EXPECT_EQ("[1,2,,,,6]", TextOf(array, false));
  context->ReleaseObject(array);
}

TEST_F(PLReferenceTest, DumpAtDepthZeroStopsAtTheTarget) {
  auto* map = new Palimor::PLDynamicObject(machine->GetBuiltins().pHashMap);
  context->ReleaseObject(map->SetMember(context, u"k", context->NewNumber(3)));
  PLObject* reference = context->NewReference(map);
  std::string shallow = Dumped(reference, 0);
  EXPECT_EQ(0u, shallow.find("--> HashMap (#"));
  EXPECT_EQ(shallow.size() - 4, shallow.rfind(") : "));
  std::string deep = Dumped(reference, 2);
  EXPECT_NE(std::string::npos, deep.find("k = "));
  context->ReleaseObject(reference);
}

// Graphs that hold themselves: every walk meets each object once.
TEST_F(PLReferenceTest, SelfHoldingMapsAndRings) {
  auto* self = new Palimor::PLDynamicObject(machine->GetBuiltins().pHashMap);
  context->ReleaseObject(self->SetMember(context, u"me", PLObject::Retain(self)));
  EXPECT_EQ("{me:...,}", TextOf(self, false));
  EXPECT_NE(std::string::npos, Dumped(self, 1000).find("..."));
  PLObject* copy = self->CloneDeep(context);
  EXPECT_EQ("{me:{me:...,},}", TextOf(copy));
  EXPECT_TRUE(self->Equals(self));

  Palimor::PLDynamicObject* ring[3];
  for (auto*& map : ring) {
    map = new Palimor::PLDynamicObject(machine->GetBuiltins().pHashMap);
  }
  for (int i = 0; i < 3; ++i) {
    context->ReleaseObject(ring[i]->SetMember(context, u"next", PLObject::Retain(ring[(i + 1) % 3])));
  }
  EXPECT_EQ("{next:{next:{next:...,},},}", TextOf(ring[0], false));
  EXPECT_NE(std::string::npos, Dumped(ring[0], 1000).find("..."));
  context->ReleaseObject(ring[0]->CloneDeep(context));
  // Reference cycles are not freed: break them for the leak checker.
  for (auto* map : ring) {
    map->GetMembers().ClearLocked();
    context->ReleaseObject(map);
  }
  self->GetMembers().ClearLocked();
  context->ReleaseObject(self);
}

// A generic object that holds itself directly: copies keep the shape.
TEST_F(PLReferenceTest, SelfHoldingObjectCopiesKeepTheirShape) {
  auto* object = new Palimor::PLGenericObject(nullptr, Palimor::typeGenericObject);
  object->GetMembers().Insert(u"self", PLObject::Retain(object));
  object->GetMembers().Insert(u"n", context->NewNumber(1));
  for (bool deep : {true, false}) {
    auto* copy = static_cast<Palimor::PLGenericObject*>(deep ? object->CloneDeep(context) : object->Clone(context));
    ASSERT_NE(object, copy);
    EXPECT_EQ(copy, copy->GetMembers().FindValue(u"self"));
    copy->GetMembers().Clear();
    context->ReleaseObject(copy);
  }
  EXPECT_EQ("{n:1,self:...,}", TextOf(object, false));
  object->GetMembers().Clear();
  context->ReleaseObject(object);
}

// A chain of 100,000 maps: the walks stop at the nesting cap with "...".
TEST_F(PLReferenceTest, VeryLongChainsEndInDots) {
  PLObject* head = nullptr;
  auto* tail = new Palimor::PLGenericObject(nullptr, Palimor::typeGenericObject);
  head = PLObject::Retain(tail);
  for (int i = 0; i < 100000; ++i) {
    auto* map = new Palimor::PLDynamicObject(machine->GetBuiltins().pHashMap);
    context->ReleaseObject(map->SetMember(context, u"next", head));
    head = map;
  }
  std::string text = TextOf(head, false);
  EXPECT_NE(std::string::npos, text.find("..."));
  EXPECT_LT(text.size(), 10000u);
  EXPECT_NE(std::string::npos, Dumped(head, 1000000).find("..."));
  PLObject* copy = head->CloneDeep(context);
  EXPECT_TRUE(copy->Equals(copy));
  EXPECT_FALSE(copy->Equals(head));
  context->ReleaseObject(copy);
  // Deep generic chains copy to the cap and share the rest.
  PLObject* generic = nullptr;
  for (int i = 0; i < 100000; ++i) {
    auto* link = new Palimor::PLGenericObject(nullptr, Palimor::typeGenericObject);
    if (generic != nullptr) {
      link->GetMembers().Insert(u"next", generic);
    }
    generic = link;
  }
  context->ReleaseObject(generic->CloneDeep(context));
  context->ReleaseObject(generic->Clone(context));
  EXPECT_NE(std::string::npos, TextOf(generic, false).find("..."));
  context->ReleaseObject(generic);
  context->ReleaseObject(head);
  context->ReleaseObject(tail);
}

}  // namespace
