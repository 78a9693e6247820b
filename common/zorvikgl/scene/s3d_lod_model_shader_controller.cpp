// ZorvikGL::S3DLODModelShaderController: the shader binding of the LOD
// instance renderer and its rows.
#include "common/zorvikgl/scene/s3d_lod_model_shader_controller.h"

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_user_shader.h"

namespace ZorvikGL {

// Draws the far instances of the LOD split with a user shader chosen by id. Rows up to the shader
// id are handled here or by the base classes, and higher ones are passed on to m_binding, which
// also takes the elapsed time. BindShader ties the id to the shader found in the document, on a
// changed id and again when references are resolved. At draw time the base class splits the
// request and calls the DrawLODInstances override, which applies the binding around the base draw.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DLODModelShaderController, "ZorvikGL::S3DLODModelShaderController",
                               &S3DLODModelInstanceController::m_RuntimeClass,
                               &S3DLODModelShaderController::CreateObject)

namespace {
// The place of "shader_def" in the asset store's kind table.
constexpr unsigned kLodShaderKind = 7;
}  // namespace

S3DLODModelShaderController::S3DLODModelShaderController()
    : S3DLODModelInstanceController(u"lod_user_shader"), m_binding(kFirstShaderRow) {
  SetFlags(flagFrameUpdate);
  // The base constructor has already added rows 0 to 8, so this descriptor lands on row 9 and the
  // binding starts at 10. A row added to the base shifts both.
  AddParameterDescriptor(u"shader_id", S3DSceneComposer::typeSelector, 0x1D, u"シェーダ―", nullptr, 0.0, 1.0);
}

S3DLODModelShaderController::~S3DLODModelShaderController() = default;

VKLObject* S3DLODModelShaderController::CreateObject() {
  return static_cast<S3DSceneComposer::Controller*>(new S3DLODModelShaderController);
}

void S3DLODModelShaderController::BindShader(bool keep) {
  S3DSceneComposer* document = GetDocument();
  S3DSceneComposer::UserShader* shader = nullptr;
  // shader stays null without a document, with an empty id or when the id leads to no user shader.
  // Bind is called all the same, with the null.
  if (document != nullptr && !m_strShaderId.IsEmpty()) {
    shader = vkl_cast<S3DSceneComposer::UserShader>(document->GetAssets().FindObject(
        m_strShaderId.GetString(), &S3DSceneComposer::UserShader::m_RuntimeClass));
  }
  // keep reaches Bind inverted: a changed id passes false here, reference resolution true.
  m_binding.Bind(this, document, m_strShaderId.GetString(), shader, !keep, S3DUserShaderBinding::kUserShaderCategory);
}

// ---- parameters: 0–8 the renderer's, 9 the shader id, 10 on the binding's

S3DMatrix S3DLODModelShaderController::GetMatrixParameter(uint32_t index) {
  // The LOD base class overrides no matrix, integer or binary access, so those calls go straight
  // to Controller; should it gain such rows, they would have to go through it.
  return index >= kFirstShaderRow ? m_binding.GetMatrixValue(index) : Controller::GetMatrixParameter(index);
}

S3DVector S3DLODModelShaderController::GetVectorParameter(uint32_t index) {
  return index >= kFirstShaderRow ? m_binding.GetVectorValue(index)
                                  : S3DLODModelInstanceController::GetVectorParameter(index);
}

double S3DLODModelShaderController::GetScalarParameter(uint32_t index) {
  return index >= kFirstShaderRow ? m_binding.GetScalarValue(index)
                                  : S3DLODModelInstanceController::GetScalarParameter(index);
}

int32_t S3DLODModelShaderController::GetIntegerParameter(uint32_t index) {
  if (index >= kFirstShaderRow) {
    return m_binding.GetIntegerValue(index);
  }
  // The shader is chosen by its text id, so the integer of this row is fixed at 0 and the setter
  // ignores it.
  return index == rowShaderId ? 0 : Controller::GetIntegerParameter(index);
}

bool S3DLODModelShaderController::GetBooleanParameter(uint32_t index) {
  // The binding keeps no boolean rows.
  return index < kFirstShaderRow && S3DLODModelInstanceController::GetBooleanParameter(index);
}

const char16_t* S3DLODModelShaderController::GetCommandParameter(uint32_t index) {
  if (index == rowShaderId) {
    return m_strShaderId.GetString();
  }
  return index >= kFirstShaderRow ? m_binding.GetCommandValue(index)
                                  : S3DLODModelInstanceController::GetCommandParameter(index);
}

uint32_t S3DLODModelShaderController::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  return index >= kFirstShaderRow ? m_binding.GetBinaryValue(buffer, bytes, index)
                                  : Controller::GetBinaryParameter(buffer, bytes, index);
}

void S3DLODModelShaderController::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  if (index >= kFirstShaderRow) {
    m_binding.SetMatrixValue(index, value);
  } else {
    Controller::SetMatrixParameter(index, value);
  }
}

void S3DLODModelShaderController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index >= kFirstShaderRow) {
    m_binding.SetVectorValue(index, value);
  } else {
    S3DLODModelInstanceController::SetVectorParameter(index, value);
  }
}

void S3DLODModelShaderController::SetScalarParameter(uint32_t index, double value) {
  if (index >= kFirstShaderRow) {
    m_binding.SetScalarValue(index, value);
  } else {
    S3DLODModelInstanceController::SetScalarParameter(index, value);
  }
}

void S3DLODModelShaderController::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index >= kFirstShaderRow) {
    m_binding.SetIntegerValue(index, value);
  } else if (index != rowShaderId) {
    Controller::SetIntegerParameter(index, value);
  }
}

void S3DLODModelShaderController::SetBooleanParameter(uint32_t index, bool value) {
  // A boolean for a row of the binding is dropped, matching the getter, which reports false there.
  if (index < kFirstShaderRow) {
    S3DLODModelInstanceController::SetBooleanParameter(index, value);
  }
}

void S3DLODModelShaderController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == rowShaderId) {
    const char16_t* id = text != nullptr ? text : u"";
    // Setting the same id again leaves the binding alone. A null text is the empty id, for which
    // BindShader looks up no shader.
    if (m_strShaderId.Compare(id) != 0) {
      m_strShaderId = id;
      BindShader(true);
    }
    return;
  }
  if (index >= kFirstShaderRow) {
    m_binding.SetCommandValue(index, text, GetDocument());
  } else {
    S3DLODModelInstanceController::SetCommandParameter(index, text);
  }
}

uint32_t S3DLODModelShaderController::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  return index >= kFirstShaderRow ? m_binding.SetBinaryValue(index, data, bytes)
                                  : Controller::SetBinaryParameter(index, data, bytes);
}

bool S3DLODModelShaderController::GetParameterEnumeration(uint32_t index,
                                                          SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == rowShaderId) {
    if (S3DSceneComposer* document = GetDocument()) {
      document->GetAssets().ListResourceNames(names, kLodShaderKind);
    }
    // True with or without a document, as for the model row of the base class: the row has a list,
    // which may be empty.
    return true;
  }
  if (index >= kFirstShaderRow) {
    return m_binding.GetEnumeration(index, names, GetDocument());
  }
  return S3DLODModelInstanceController::GetParameterEnumeration(index, names);
}

const char16_t* S3DLODModelShaderController::GetCategoryName(uint32_t category) {
  return category == 1 ? u"シェーダ―設定" : nullptr;
}

uint32_t S3DLODModelShaderController::ResolveReferences(S3DSceneComposer::Composition* composition,
                                                        S3DSceneComposer::ItemSerializer* item, uint32_t flags) {
  // Bit 0 alone asks for reloading: flags of 2 take this short way and leave model and shader as
  // they are, flags of 3 do the whole.
  if ((flags & 1) == 0) {
    return Controller::ResolveReferences(composition, item, flags);
  }
  const uint32_t result = S3DLODModelInstanceController::ResolveReferences(composition, item, flags);
  S3DUserShaderBinding::ValueMap kept;
  // The values are saved before BindShader redoes the binding and put back afterwards; saved
  // later, they would be read from the new binding.
  m_binding.SaveParameterValues(this, kept);
  BindShader(false);
  m_binding.RestoreParameterValues(this, kept);
  return result;
}

void S3DLODModelShaderController::OnUpdate(S3DScene*, S3DSceneComposer::ItemSerializer*, uint32_t elapsedMs) {
  // The division is in floating point: 16 ms add 0.016 s, where whole numbers would give 0.
  m_binding.AddElapsedSeconds(elapsedMs / 1000.0);
}

int S3DLODModelShaderController::DrawLODInstances(S3DScene* scene, S3DRenderContextInterface* context,
                                                  S3DVertexBufferInterface* model, uint32_t excludeLow,
                                                  uint32_t excludeHigh, int32_t first, int32_t end, uint32_t count,
                                                  const S4DMatrix* matrices, const S3DVertexColorPair* colours) {
  // Without a context there is nothing to push or apply to, so the call goes to the base draw
  // unchanged.
  if (context == nullptr) {
    return S3DLODModelInstanceController::DrawLODInstances(scene, context, model, excludeLow, excludeHigh, first, end,
                                                           count, matrices, colours);
  }
  // Push and pop must stay paired, so the result is held until after the pop; a return in between
  // would leave the context one level deep. The base draw is named in full, since a plain call
  // would come back here. Near instances do not pass this way and are drawn without the binding.
  context->PushTransformation();
  m_binding.Apply(context, GetDocument());
  const int result = S3DLODModelInstanceController::DrawLODInstances(scene, context, model, excludeLow, excludeHigh,
                                                                     first, end, count, matrices, colours);
  context->PopTransformation();
  return result;
}

}  // namespace ZorvikGL
