// The default shader's location tables on a real context without a window
// (Mesa, EGL surfaceless): names a program declares get their locations,
// the rest -1.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "common/system/s_initialize.h"
#include "gl_test_support.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader_locations.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"

namespace {

using ZorvikGL::ZGLDefaultShaderAttribute;
using ZorvikGL::ZGLDefaultShaderUniform;

// Checks that the default shader's name tables and index constants agree, first without GL and
// then against a linked program. The first test pins the counts and some indices, then puts both
// tables into one set, whose size of 148 (23 + 125) shows that no name repeats. The second links a
// small program that uses five of the names, lets the lookup fill one array per table and compares
// which entries are non-negative. Its inner scope ends the context before the last call that
// finalizes the system.
TEST(DefaultShaderLocationNamesTest, EveryNameStandsOnceInTableOrder) {
  EXPECT_EQ(ZGLDefaultShaderAttribute::count, 23);
  EXPECT_EQ(ZGLDefaultShaderUniform::count, 125);
  EXPECT_STREQ(ZorvikGL::g_defaultShaderAttributeNames[ZGLDefaultShaderAttribute::a_vVertexBoneWeight12],
               "a_vVertexBoneWeight12");
  // 22 is the attribute count minus one, as 124 below is for the uniforms, so these two pin the
  // last entry of each table.
  EXPECT_EQ(ZGLDefaultShaderAttribute::a_vInstancingAddColor, 22);
  EXPECT_EQ(ZGLDefaultShaderUniform::u_mat4ModelView, 5);
  EXPECT_EQ(ZGLDefaultShaderUniform::u_iEnableShadowmap, 43);
  EXPECT_EQ(ZGLDefaultShaderUniform::u_samplerGlobalAOTexture, 122);
  EXPECT_EQ(ZGLDefaultShaderUniform::u_bShadowmapMoments, 123);
  EXPECT_EQ(ZGLDefaultShaderUniform::u_bFlatColorPairs, 124);
  std::set<std::string> names;
  for (const char* name : ZorvikGL::g_defaultShaderAttributeNames) {
    EXPECT_EQ(name[0], 'a');
    names.insert(name);
  }
  for (const char* name : ZorvikGL::g_defaultShaderUniformNames) {
    EXPECT_EQ(name[0], 'u');
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 148u);
}

TEST(DefaultShaderLocationNamesTest, DeclaredNamesGetLocationsAndTheOthersMinusOne) {
  SSystem::Initialize();
  {
    ZorvikTest::OffscreenGL gl;
    if (!gl.IsCurrent()) {
      SSystem::Finalize();
      GTEST_SKIP() << "needs Mesa's EGL (surfaceless platform)";
    }
    // Each declared name feeds an output. A linker may drop an unused input or uniform, and a
    // dropped one reports -1 just like a name that was never declared.
    const GLuint program = ZorvikTest::LinkRawProgram(
        "#version 130\n"
        "in vec3 a_vVertexPosition;\n"
        "in vec2 a_vTextureCoord;\n"
        "uniform mat4 u_mat4ModelView;\n"
        "out vec2 v_uv;\n"
        "void main() { v_uv = a_vTextureCoord; gl_Position = u_mat4ModelView * vec4(a_vVertexPosition, 1.0); }\n",
        "#version 130\n"
        "uniform int u_countLight;\n"
        "uniform vec3 u_vLightColor[8];\n"
        "in vec2 v_uv;\n"
        "out vec4 color;\n"
        "void main() { color = vec4(u_vLightColor[u_countLight] * v_uv.x, 1.0); }\n");
    ASSERT_NE(program, 0u);
    int32_t attributes[ZGLDefaultShaderAttribute::count];
    int32_t uniforms[ZGLDefaultShaderUniform::count];
    ZorvikGL::zglGetDefaultShaderLocations(program, attributes, uniforms);
    for (int i = 0; i < ZGLDefaultShaderAttribute::count; ++i) {
      const bool declared = i == ZGLDefaultShaderAttribute::a_vVertexPosition ||
                            i == ZGLDefaultShaderAttribute::a_vTextureCoord;
      // The linker chooses the locations and 0 is a valid one, so only the sign is compared.
      EXPECT_EQ(attributes[i] >= 0, declared) << ZorvikGL::g_defaultShaderAttributeNames[i];
    }
    for (int i = 0; i < ZGLDefaultShaderUniform::count; ++i) {
      // u_vLightColor is an array of eight; GL answers its plain name with the location of element
      // 0.
      const bool declared = i == ZGLDefaultShaderUniform::u_mat4ModelView ||
                            i == ZGLDefaultShaderUniform::u_countLight || i == ZGLDefaultShaderUniform::u_vLightColor;
      EXPECT_EQ(uniforms[i] >= 0, declared) << ZorvikGL::g_defaultShaderUniformNames[i];
    }
    ZorvikGL::g_gl.glDeleteProgram(program);
  }
  SSystem::Finalize();
}

}  // namespace
