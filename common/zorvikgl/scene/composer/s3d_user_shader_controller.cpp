// ZorvikGL::S3DUserShaderController: a document's shader on an item.
#include "common/zorvikgl/scene/composer/s3d_user_shader_controller.h"

#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_user_shader.h"

namespace ZorvikGL {

// Lets an item's parameter list follow the uniforms of a shader chosen by id. Setting a new id
// looks the shader up among the document's assets and rebuilds the rows; resolving references can
// repeat this while keeping the values. Access to the uniform rows is passed on to the
// S3DUserShaderSerializer base, and the target class to the controller base. OnUpdate adds up the
// time, and ApplyShader hands the uniforms to the render context.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DUserShaderController, "ZorvikGL::S3DUserShaderController",
                               &S3DCommonShaderController::m_RuntimeClass, &S3DUserShaderController::CreateObject)

namespace {
// The place of "shader_def" in the asset store's kind table.
constexpr unsigned kShaderKind = 7;
}  // namespace

S3DUserShaderController::S3DUserShaderController()
    : S3DCommonShaderController(u"user_shader"), S3DUserShaderSerializer(kFirstUniformRow) {
  SetFlags(flagDraw | flagFrameUpdate);
  // The two fixed rows take indexes 0 and 1 in this order; the serializer base was told above that
  // uniforms start at kFirstUniformRow, 2, so a further fixed row needs that constant raised too.
  AddParameterDescriptor(u"shader_id", S3DSceneComposer::typeSelector, 0x1D, u"シェーダ―");
  AddTargetClassParameter();
}

S3DUserShaderController::~S3DUserShaderController() = default;

VKLObject* S3DUserShaderController::CreateObject() { return new S3DUserShaderController; }

// The owner's composer wins over the document remembered by ReadXML. The result is null while
// there is neither, so callers must allow for that.
S3DSceneComposer* S3DUserShaderController::GetDocument() {
  auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(GetOwner());
  S3DSceneComposer* document = item != nullptr ? item->GetComposer() : nullptr;
  return document != nullptr ? document : m_pReadDocument;
}

void S3DUserShaderController::RebuildParameters(bool rebuild) {
  S3DSceneComposer* document = GetDocument();
  S3DSceneComposer::UserShader* shader = nullptr;
  if (document != nullptr && !m_strShaderId.IsEmpty()) {
    shader = vkl_cast<S3DSceneComposer::UserShader>(document->GetAssets().FindObject(
        m_strShaderId.GetString(), &S3DSceneComposer::UserShader::m_RuntimeClass));
  }
  // Also runs with a null shader, when the id is empty, there is no document or the lookup finds
  // nothing.
  BuildParameters(this, document, m_strShaderId.GetString(), shader, rebuild);
}

// The typed getters and setters pass the index on unchanged, counted from the controller's first
// row and not from the first uniform.
S3DMatrix S3DUserShaderController::GetMatrixParameter(uint32_t index) { return GetMatrixValue(index); }
S3DVector S3DUserShaderController::GetVectorParameter(uint32_t index) { return GetVectorValue(index); }
double S3DUserShaderController::GetScalarParameter(uint32_t index) { return GetScalarValue(index); }
int32_t S3DUserShaderController::GetIntegerParameter(uint32_t index) { return GetIntegerValue(index); }

const char16_t* S3DUserShaderController::GetCommandParameter(uint32_t index) {
  if (index == rowShaderId) {
    return m_strShaderId.GetString();
  }
  if (index == rowTargetClass) {
    return S3DCommonShaderController::GetCommandParameter(index);
  }
  return GetCommandValue(index);
}

uint32_t S3DUserShaderController::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  return GetBinaryValue(buffer, bytes, index);
}

void S3DUserShaderController::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  SetMatrixValue(index, value);
}
void S3DUserShaderController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  SetVectorValue(index, value);
}
void S3DUserShaderController::SetScalarParameter(uint32_t index, double value) { SetScalarValue(index, value); }
void S3DUserShaderController::SetIntegerParameter(uint32_t index, int32_t value) { SetIntegerValue(index, value); }

void S3DUserShaderController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == rowShaderId) {
    const char16_t* id = text != nullptr ? text : u"";
    // Setting the same id again leaves rows and values alone. Null counts as the empty id, so null
    // on a fresh controller changes nothing.
    if (SSystem::SString::Compare(m_strShaderId, id) != 0) {
      // Stored before the rebuild, which reads the id from this member.
      m_strShaderId = id;
      RebuildParameters(true);
    }
    return;
  }
  if (index == rowTargetClass) {
    S3DCommonShaderController::SetCommandParameter(index, text);
    return;
  }
  SetCommandValue(index, text, GetDocument());
}

uint32_t S3DUserShaderController::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  return SetBinaryValue(index, data, bytes);
}

bool S3DUserShaderController::GetParameterEnumeration(uint32_t index,
                                                      SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == rowShaderId) {
    // Without a document the row still counts as a selector, with no names added.
    if (S3DSceneComposer* document = GetDocument()) {
      document->GetAssets().ListResourceNames(names, kShaderKind);
    }
    return true;
  }
  if (index == rowTargetClass) {
    return S3DCommonShaderController::GetParameterEnumeration(index, names);
  }
  return GetEnumeration(index, names, GetDocument());
}

const char16_t* S3DUserShaderController::GetCategoryName(uint32_t category) {
  // Every category but 1 gets the basic settings name, so the result is never null.
  return category == 1 ? u"シェーダ―設定" : u"基本設定";
}

int S3DUserShaderController::ReadXML(S3DSceneComposer* document, S3DSceneComposer::Composition* composition,
                                     SSystem::SXMLDocument& element) {
  // The rows of the uniforms must exist before their elements are read.
  m_pReadDocument = document;
  // If shader_id is set during this call while the owner has no composer yet, RebuildParameters
  // finds its shader through the document stored above.
  return S3DCommonShaderController::ReadXML(document, composition, element);
}

uint32_t S3DUserShaderController::ResolveReferences(S3DSceneComposer::Composition* composition,
                                                    S3DSceneComposer::ItemSerializer* item, uint32_t flags) {
  const uint32_t result = S3DCommonShaderController::ResolveReferences(composition, item, flags);
  // Tests bit 0 alone: flags of 3 rebuild, flags of 2 do not. The asset is looked up afresh, so a
  // shader that could not be found earlier can still supply its rows here.
  if ((flags & 1) != 0) {
    ValueMap kept;
    // Values are saved before the rows change and restored once the new ones exist; the order of
    // these three calls matters.
    SaveParameterValues(this, kept);
    RebuildParameters(false);
    RestoreParameterValues(this, kept);
  }
  return result;
}

void S3DUserShaderController::OnUpdate(S3DScene*, S3DSceneComposer::ItemSerializer*, uint32_t elapsedMs) {
  // The divisor is a double to keep fractions: 16 ms adds 0.016 s, where whole-number division
  // would add 0.
  AddElapsedSeconds(elapsedMs / 1000.0);
}

void S3DUserShaderController::ApplyShader(S3DScene*, int, S3DRenderContextInterface* context) {
  // The document is fetched at each call, so a change of owner takes effect at the next draw.
  ApplyUniforms(context, GetDocument());
}

}  // namespace ZorvikGL
