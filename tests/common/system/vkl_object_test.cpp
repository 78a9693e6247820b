// Run-time class tests and casts, including the secondary-base case.
#include "common/system/vkl_object.h"

#include <gtest/gtest.h>

namespace {

// An interface not rooted in VKLObject, like the procedure interface.
class TestRunnable {
  VKL_DECLARE_INTERFACE_CLASS(TestRunnable)

 public:
  virtual ~TestRunnable() = default;
  virtual int Run() = 0;
};
VKL_IMPLEMENT_INTERFACE_CLASS(TestRunnable, "Test::Runnable")

class TestShape : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(TestShape, VKLObject)
};
VKL_IMPLEMENT_RUNTIME_CLASS(TestShape, "Test::Shape", VKLObject)

class TestCircle : public TestShape {
  VKL_DECLARE_RUNTIME_CLASS(TestCircle, TestShape)
};
VKL_IMPLEMENT_RUNTIME_CLASS(TestCircle, "Test::Circle", TestShape)

// Primary base in the object tree, secondary base an interface: the secondary
// sub-object lives at a different address.
class TestJob : public TestCircle, public TestRunnable {
  VKL_DECLARE_RUNTIME_CLASS(TestJob, TestCircle, TestRunnable)

 public:
  int Run() override { return 42; }
};
VKL_IMPLEMENT_RUNTIME_CLASS(TestJob, "Test::Job", TestCircle)

TEST(VKLObjectTest, RecordsNameTheClassAndChainToTheBase) {
  TestCircle circle;
  EXPECT_STREQ(circle.GetClassName(), "Test::Circle");
  EXPECT_EQ(circle.GetRuntimeClass(), &TestCircle::m_RuntimeClass);
  EXPECT_EQ(TestCircle::m_RuntimeClass.m_pBaseClass, &TestShape::m_RuntimeClass);
  EXPECT_EQ(VKLObject::m_RuntimeClass.m_pBaseClass, nullptr);
  EXPECT_STREQ(VKLObject::m_RuntimeClass.m_pszClassName, "VKLObject");
}

TEST(VKLObjectTest, IsKindOfAnswersForOwnAndBaseRecordsOnly) {
  struct Case {
    const VKLRuntimeClass* record;
    bool shape, circle, job;
  };
  const Case cases[] = {
      {&VKLObject::m_RuntimeClass, true, true, true},
      {&TestShape::m_RuntimeClass, true, true, true},
      {&TestCircle::m_RuntimeClass, false, true, true},
      {&TestJob::m_RuntimeClass, false, false, true},
      {&TestRunnable::m_RuntimeClass, false, false, true},
  };
  TestShape shape;
  TestCircle circle;
  TestJob job;
  for (const Case& c : cases) {
    EXPECT_EQ(shape.IsKindOf(c.record), c.shape) << c.record->m_pszClassName;
    EXPECT_EQ(circle.IsKindOf(c.record), c.circle) << c.record->m_pszClassName;
    EXPECT_EQ(job.IsKindOf(c.record), c.job) << c.record->m_pszClassName;
  }
}

TEST(VKLObjectTest, RecordsAreComparedByAddressNotByName) {
  static const VKLRuntimeClass lookalike = {"Test::Circle", nullptr, nullptr};
  TestCircle circle;
  EXPECT_FALSE(circle.IsKindOf(&lookalike));
  EXPECT_EQ(circle.DynamicCast(&lookalike), nullptr);
}

TEST(VKLObjectTest, DynamicCastReturnsTheSecondaryBaseSubObject) {
  TestJob job;
  VKLObject* object = &job;
  void* runnable = object->DynamicCast(&TestRunnable::m_RuntimeClass);
  ASSERT_NE(runnable, nullptr);
  EXPECT_EQ(runnable, static_cast<TestRunnable*>(&job));
  EXPECT_NE(runnable, static_cast<void*>(&job));
  EXPECT_EQ(static_cast<TestRunnable*>(runnable)->Run(), 42);
  EXPECT_EQ(vkl_cast<TestCircle>(object), &job);
  EXPECT_EQ(vkl_cast<TestJob>(static_cast<VKLObject*>(nullptr)), nullptr);
}

TEST(VKLObjectTest, NewAndDeleteGoThroughTheHooks) {
  static int allocations;
  static int releases;
  allocations = 0;
  releases = 0;
  auto* savedMalloc = vkl_stub_malloc;
  auto* savedFree = vkl_stub_free;
  vkl_stub_malloc = [](size_t size) {
    ++allocations;
    return std::malloc(size);
  };
  vkl_stub_free = [](void* block) {
    if (block != nullptr) {
      ++releases;
    }
    std::free(block);
  };
  VKLObject* shape = new TestShape;
  VKLObject* placed = new (__FILE__, __LINE__) TestCircle;
  delete shape;
  delete placed;
  vkl_stub_malloc = savedMalloc;
  vkl_stub_free = savedFree;
  EXPECT_EQ(allocations, 2);
  EXPECT_EQ(releases, 2);
}

}  // namespace
