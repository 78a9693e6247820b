// The natives of "ZorvikGL::RenderContext" and
// "ZorvikGL::HybridRenderContext": two constructors, NewContext and the
// calls over any render context a script holds (its own, or a window's lent
// one), on the context or on its render-buffer side.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_processor.h"
#include "common/system/zorvik_api.h"

namespace QYSZorvik2 {
class Object;
}

#define QYS_RENDER_CONTEXT_NATIVE(Name)                                                    \
  ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_RenderContext_##Name(                 \
      QYSZorvik2Processor::Context* context, uint64_t* arguments)

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_ZorvikGL_RenderContext();
ZORVIK_API QYSZorvik2::Object* qys_new_object_ZorvikGL_HybridRenderContext();
// (kind) -> a new registered owner object, or 0.
QYS_RENDER_CONTEXT_NATIVE(NewContext);
// The transformation stack: as the vertex buffer's calls of the same names.
QYS_RENDER_CONTEXT_NATIVE(AppendMatrixTransformation);
QYS_RENDER_CONTEXT_NATIVE(SetMatrixTransformation);
QYS_RENDER_CONTEXT_NATIVE(GetMatrixTransformation);
// Projection and camera.
QYS_RENDER_CONTEXT_NATIVE(SetProjectionScreen);
QYS_RENDER_CONTEXT_NATIVE(GetProjectionScreen);
QYS_RENDER_CONTEXT_NATIVE(GetPerspectiveMatrix);
QYS_RENDER_CONTEXT_NATIVE(SetPerspectiveMatrix);
QYS_RENDER_CONTEXT_NATIVE(EnablePerspectiveMatrix);
QYS_RENDER_CONTEXT_NATIVE(SetCamera);
QYS_RENDER_CONTEXT_NATIVE(GetCamera);
QYS_RENDER_CONTEXT_NATIVE(SetParallax);
QYS_RENDER_CONTEXT_NATIVE(GetParallax);
QYS_RENDER_CONTEXT_NATIVE(SetZClipRange);
QYS_RENDER_CONTEXT_NATIVE(CurrentParallaxView);
QYS_RENDER_CONTEXT_NATIVE(SelectParallaxView);
// Lights, shadows, fog and shading.
QYS_RENDER_CONTEXT_NATIVE(SetLightEntries);
QYS_RENDER_CONTEXT_NATIVE(SetShadowMap);
QYS_RENDER_CONTEXT_NATIVE(SetFog);
QYS_RENDER_CONTEXT_NATIVE(EnableFog);
QYS_RENDER_CONTEXT_NATIVE(SetRayTracingParameter);
QYS_RENDER_CONTEXT_NATIVE(SetEnvironmentMappingImage);
QYS_RENDER_CONTEXT_NATIVE(SetEnvironmentMappingMatrix);
QYS_RENDER_CONTEXT_NATIVE(SetShadingFlag);
QYS_RENDER_CONTEXT_NATIVE(GetShadingFlag);
QYS_RENDER_CONTEXT_NATIVE(SetOffsetBorderColor);
QYS_RENDER_CONTEXT_NATIVE(SetOffsetBorderCoefficient);
QYS_RENDER_CONTEXT_NATIVE(SetOptionalFeature);
// Rendering control and primitives.
QYS_RENDER_CONTEXT_NATIVE(GetRenderingCapacity);
QYS_RENDER_CONTEXT_NATIVE(SetRenderingBufferSize);
QYS_RENDER_CONTEXT_NATIVE(Begin3DRenderer);
QYS_RENDER_CONTEXT_NATIVE(End3DRenderer);
QYS_RENDER_CONTEXT_NATIVE(AddIndexedTriangleList);
QYS_RENDER_CONTEXT_NATIVE(AddTriangleStrip);
QYS_RENDER_CONTEXT_NATIVE(AddIndexedPrimitiveList);
QYS_RENDER_CONTEXT_NATIVE(AddVertexBuffer);
}
