// Local shader parameters: change reports, re-allocation, ordinal order of
// names and look-ups, and the run-time cast of a space to its shader part.
#include <gtest/gtest.h>

#include "common/zorvikgl/scene/s3d_scene_space.h"

namespace {

using namespace ZorvikGL;

// These cases drive the shader parameter table through a Space, which carries LocalShader as a
// base class. SetShaderParameter's return value tells whether type, count or bytes changed, and
// FindShaderParameter then gives the stored value for checking. The remaining cases cover the
// stored value's changed flag, the order of names in the table, and the run-time cast from the
// space to its shader part.
TEST(SceneLocalShader, SettingReportsChangesAsTheTableTakesThem) {
  struct Step {
    const char16_t* name;
    uint32_t type;
    std::vector<float> data;
    bool changed;
    uint32_t count;
  };
  const Step steps[] = {
      {u"u_zero", uniformFloat, {0.0f}, true, 1},            // new, even with zero bytes
      {u"u_zero", uniformFloat, {0.0f}, false, 1},           // same bytes
      {u"u_zero", uniformFloat, {1.0f}, true, 1},            // new bytes
      {u"u_zero", uniformVec2, {1.0f, 0.0f}, true, 1},       // new type re-allocates
      {u"u_zero", uniformFloat, {1.0f, 2.0f, 3.0f}, true, 3},  // new count re-allocates
      {u"u_zero", uniformFloat, {1.0f, 2.0f, 3.0f}, false, 3},
  };
  S3DScene::Space space;
  S3DScene::LocalShader& shader = space;
  // The steps share one shader and depend on their order, as each result is judged against what
  // the step before it stored.
  for (const Step& step : steps) {
    // The count is in elements, not floats: the two floats of the vec2 step are one element, while
    // three plain floats count as 3.
    const uint32_t count = step.type == uniformVec2 ? 1 : static_cast<uint32_t>(step.data.size());
    EXPECT_EQ(shader.SetShaderParameter(step.name, step.type, step.data.data(), count), step.changed);
    const S3DCustomShader::UniformValue* value = shader.FindShaderParameter(step.name);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetType(), step.type);
    EXPECT_EQ(value->GetCount(), step.count);
  }
}

TEST(SceneLocalShader, SameBytesLeaveTheChangedFlagAsItWas) {
  S3DScene::Space space;
  const int32_t value = 5;
  space.SetShaderParameter(u"u_n", uniformInt, &value, 1);
  S3DCustomShader::UniformValue* stored = space.FindShaderParameter(u"u_n");
  // Cleared by hand, so a repeat with equal bytes that raised the flag would show.
  stored->SetChanged(false);
  EXPECT_FALSE(space.SetShaderParameter(u"u_n", uniformInt, &value, 1));
  EXPECT_FALSE(stored->IsChanged());
}

TEST(SceneLocalShader, NamesCompareUnitByUnit) {
  S3DScene::Space space;
  const float value = 1.0f;
  for (const char16_t* name : {u"color", u"Color", u"colour", u"a", u"Z"}) {
    space.SetShaderParameter(name, uniformFloat, &value, 1);
  }
  S3DScene::LocalShader::ParameterTable& table = space.GetShaderParameters();
  std::vector<std::u16string> names;
  for (unsigned i = 0; i < table.GetLength(); ++i) {
    names.emplace_back(static_cast<const char16_t*>(table.GetKeyAt(i)));
  }
  // Capitals sort before small letters by code unit (C 0x43, Z 0x5A, a 0x61), and "color" comes
  // before "colour" because r is below u at the fifth unit.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Color", u"Z", u"a", u"color", u"colour"}));
  EXPECT_EQ(space.FindShaderParameter(u"COLOR"), nullptr);
  EXPECT_EQ(space.FindShaderParameter(u"never"), nullptr);
}

TEST(SceneLocalShader, SpaceAnswersForItsShaderPart) {
  S3DScene::Space space;
  EXPECT_TRUE(space.IsKindOf(&S3DScene::LocalShader::m_RuntimeClass));
  // The cast returns a void pointer, so the expected address is taken by converting to the
  // LocalShader base first; converting the space straight to void would give the address of the
  // whole object.
  EXPECT_EQ(space.DynamicCast(&S3DScene::LocalShader::m_RuntimeClass),
            static_cast<void*>(static_cast<S3DScene::LocalShader*>(&space)));
  EXPECT_STREQ(S3DScene::LocalShader::m_RuntimeClass.m_pszClassName, "S3DScene::LocalShader");
  EXPECT_TRUE(space.IsKindOf(&ZGLObject::m_RuntimeClass));
  EXPECT_FALSE(space.IsKindOf(&S3DScene::Item::m_RuntimeClass));
}

}  // namespace
