// The local shader parameters of spaces and model items.
#include "common/zorvikgl/scene/s3d_scene_local_shader.h"

#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"

namespace ZorvikGL {

// Keeps named shader values for a drawable and replays them onto a render buffer; lookup, storing
// and replay all work on the one table m_parameters.
VKL_IMPLEMENT_INTERFACE_CLASS(S3DScene::LocalShader, "S3DScene::LocalShader")

S3DCustomShader::UniformValue* S3DScene::LocalShader::FindShaderParameter(const char16_t* name) {
  const int index = m_parameters.Find(name);
  // Find gives a negative index for an absent name, so the sign is tested before the cast to
  // unsigned.
  return index < 0 ? nullptr : m_parameters.GetValueAt(static_cast<unsigned>(index));
}

bool S3DScene::LocalShader::SetShaderParameter(const char16_t* name, uint32_t type, const void* data,
                                               uint32_t count) {
  if (S3DCustomShader::UniformValue* value = FindShaderParameter(name)) {
    // Only bit 0 of SetValue's result goes into the answer. The entry is updated in place, so a
    // pointer got earlier from FindShaderParameter still refers to it.
    return (value->SetValue(type, data, count) & 1) != 0;
  }
  auto* value = new S3DCustomShader::UniformValue;
  value->SetValue(type, data, count);
  m_parameters.Insert(name, value);
  return true;
}

void S3DScene::LocalShader::SetShaderParametersOn(S3DRenderBufferInterface* buffer) {
  for (unsigned i = 0; i < m_parameters.GetLength(); ++i) {
    const S3DCustomShader::UniformValue* value = m_parameters.GetValueAt(i);
    // Null entries and entries without a value are skipped.
    if (value != nullptr && value->HasValue()) {
      buffer->SetCustomShaderUniform(m_parameters.GetKeyAt(i), value->GetType(), value->GetData(), value->GetCount());
    }
  }
}

}  // namespace ZorvikGL
