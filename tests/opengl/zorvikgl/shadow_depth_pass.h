// A light's depth image for the shadow tests of the direct renderer: a
// pass of its own prepared by the shadow-map view setup of a light seen
// towards (0, 0, 64) from 100 back, orthographic, two units a texel.
#pragma once

#include <gtest/gtest.h>

#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/zgl_image.h"
#include "default_shader_drawing.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

namespace ZorvikTest {

// Draws what draw adds to the pass (inside its 3D frame) into depth, a
// side × side depth image, and leaves the view's record in map.
template <class Draw>
void DrawShadowDepth(ZorvikGL::ZGLOpenGLContext* context, ZorvikGL::ZGLImage& depth, int side,
                     const ZorvikGL::S3DLightEntry& light, ZorvikGL::S3DShadowMapInfo& map, Draw draw) {
  using namespace ZorvikGL;
  S3DOpenGLDirectlyRenderer pass(context);
  ShaderTestImage colour(context, side, side, [](int, int) { return 0u; });
  ASSERT_EQ(pass.AttachTargetImage(&colour.image, &depth, nullptr), 0);
  pass.FillClearTarget(0xFF000000u, 0);
  const int size[2] = {side, side};
  ASSERT_EQ(map.SetupShadowMapView(&pass, light, S3DVector{0, 0, 64}, size, 0.0, 100.0, 2.0, 1.0, 200.0, -16.0,
                                   -12.0, 0.0, 0.0),
            0);
  ASSERT_EQ(pass.Begin3DRenderer(0), 0);
  draw(pass);
  pass.End3DRenderer(0);
  pass.Finish();
  pass.DetachTargetImage();
}

}  // namespace ZorvikTest
