// Palimor::PLScriptReference: duplicates follow reference chains to their
// end and hold their own reference; letting go goes through the context
// when one is set, else straight to the object.
#include <gtest/gtest.h>

#include <memory>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_script_reference.h"
#include "pl_test_support.h"

namespace {

using Palimor::PLObject;
using Palimor::PLScriptReference;

class PLScriptReferenceTest : public PalimorTest::MachineTest {};

TEST_F(PLScriptReferenceTest, DuplicatesFollowReferenceChainsAndHoldTheirOwnReference) {
  PLObject* text = context->NewString(u"held");
  text->AddRef();  // one for the chain, one kept here
  // reference → reference → text
  PLObject* inner = context->NewReference(text);
  PLObject* outer = context->NewReference(inner);
  struct Case {
    PLObject* held;
    PLObject* expected;
  };
  const Case cases[] = {{text, text}, {inner, text}, {outer, text}, {nullptr, nullptr}};
  for (const Case& c : cases) {
    PLObject::Retain(c.held);
    const int32_t before = text->GetRefCount();
    auto reference = std::make_unique<PLScriptReference>(c.held, context);
    std::unique_ptr<PLScriptReference> copy(reference->Duplicate());
    EXPECT_EQ(copy->GetObject(), c.expected);
    EXPECT_EQ(copy->GetContext(), context);
    if (c.expected != nullptr) {
      EXPECT_EQ(text->GetRefCount(), before + 1) << "the duplicate holds its own reference";
    }
    copy.reset();
    reference.reset();
    if (c.held != nullptr) {
      EXPECT_EQ(text->GetRefCount(), before - (c.held == text ? 1 : 0));
    }
  }
  context->ReleaseObject(outer);
  EXPECT_EQ(text->GetRefCount(), 1);
  // Without a context the last reference deletes the object directly.
  PLScriptReference last(text, nullptr);
  last.Assign(nullptr, nullptr);
  EXPECT_EQ(last.GetObject(), nullptr);
}

TEST_F(PLScriptReferenceTest, AssigningAnotherReferenceHoldsItsObjectAndKeepsTheOwnContext) {
  PLObject* first = context->NewString(u"first");
  PLObject* second = context->NewString(u"second");
  // The references the factories give are the ones kept here.
  PLScriptReference held(PLObject::Retain(first), context);
  PLScriptReference other(PLObject::Retain(second), nullptr);
  held.Assign(other);
  EXPECT_EQ(held.GetObject(), second);
  EXPECT_EQ(held.GetContext(), context) << "the context stays";
  EXPECT_EQ(first->GetRefCount(), 1) << "the old object was let go";
  EXPECT_EQ(second->GetRefCount(), 3);
  held.Assign(held);
  EXPECT_EQ(held.GetObject(), second) << "assigned to itself, the object stays";
  EXPECT_EQ(second->GetRefCount(), 3);
  held.Assign(PLScriptReference());
  EXPECT_EQ(held.GetObject(), nullptr);
  EXPECT_EQ(second->GetRefCount(), 2);
  context->ReleaseObject(first);
  other.Assign(nullptr, nullptr);
  context->ReleaseObject(second);
}

}  // namespace
