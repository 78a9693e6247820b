// Smart objects: deleted with their wrapped object when the last reference goes.
#include "common/system/s_smart_object.h"

#include <gtest/gtest.h>

#include "common/system/s_reference.h"

namespace {

class Wrapped : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(Wrapped, VKLObject)

 public:
  explicit Wrapped(int* destroyed) : m_destroyed(destroyed) {}
  ~Wrapped() override { ++*m_destroyed; }

 private:
  int* m_destroyed;
};
VKL_IMPLEMENT_RUNTIME_CLASS(Wrapped, "Test::Wrapped", VKLObject)

TEST(SSmartObjectTest, DetachingTheOnlyReferenceDeletesItAndTheWrappedObject) {
  int destroyed = 0;
  auto* smart = new SSystem::SSmartObject(new Wrapped(&destroyed));
  SSystem::SSyncReference first(smart);
  {
    SSystem::SSyncReference second(smart);
  }
  EXPECT_EQ(destroyed, 0);  // one reference is left
  first.Detach();
  EXPECT_EQ(destroyed, 1);  // ASan would report a leak or a double delete
}

TEST(SSmartObjectTest, ForwardsClassQuestionsToTheWrappedObject) {
  int destroyed = 0;
  auto* wrapped = new Wrapped(&destroyed);
  SSystem::SSmartObject smart(wrapped);
  EXPECT_TRUE(smart.IsKindOf(&Wrapped::m_RuntimeClass));
  EXPECT_TRUE(smart.IsKindOf(&SSystem::SSmartObject::m_RuntimeClass));
  EXPECT_EQ(smart.DynamicCast(&Wrapped::m_RuntimeClass), wrapped);
  EXPECT_EQ(smart.DynamicCast(&VKLObject::m_RuntimeClass), static_cast<VKLObject*>(&smart));
  // Through a reference, the reference forwards to the smart object, which
  // forwards to what it wraps.
  SSystem::SReference reference(&smart);
  EXPECT_EQ(reference.DynamicCast(&Wrapped::m_RuntimeClass), wrapped);
  reference.DetachAll();  // no notification: the stack object is not deleted
  EXPECT_EQ(smart.GetObject(), wrapped);
}

}  // namespace
