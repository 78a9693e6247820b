// ZorvikGL::S3DCanvasImageController: one document image on the canvas.
#include "common/zorvikglx/render/zglx3d_canvas_image_controller.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/zgl_color.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

// Holds an image id, the image it resolves to, and the paint settings that Draw turns into one
// entry of the draw list. The id comes in through the parameter rows; a changed id, or a reference
// pass with flag 0x1, runs ResolveImage, which finds the image through the owning item's document
// and otherwise leaves the pointer null. Draw and ApplyImageOrigin both depend on that pointer and
// do nothing while it is null. Rows that are not handled here are passed on to the basic
// controller.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCanvasImageController, "ZorvikGL::S3DCanvasImageController",
                               &S3DCanvasBasicController::m_RuntimeClass, &S3DCanvasImageController::CreateObject)

const char16_t* const S3DCanvasImageController::kEffectNames[3] = {u"no", u"mul", u"add"};

S3DCanvasImageController::S3DCanvasImageController() : S3DCanvasBasicController(u"canvas_image") {
  using C = S3DSceneComposer;
  // The descriptors follow the order of the row enum, from image at 6 to cmd_ref_center at 10.
  // Moving one without the other would make the accessors below answer for the wrong row.
  AddParameterDescriptor(u"image", C::typeSelector, C::attrCategory1 | C::attrStringEnumeration, u"画像");
  AddParameterDescriptor(u"smoothing", C::typeBoolean, C::attrCategory1, u"スムージング");
  AddParameterDescriptor(u"color_effect_type", C::typeSelector, C::attrCategory1 | C::attrStringEnumeration,
                         u"カラー効果");
  AddParameterDescriptor(u"effect_color", C::typeColor, C::attrCategory1, u"効果色");
  AddParameterDescriptor(u"cmd_ref_center", C::typeBoolean, C::attrConstant1 | C::attrEditorCommand,
                         u"画像の基準点を中心に設定");
}

S3DCanvasImageController::~S3DCanvasImageController() = default;

VKLObject* S3DCanvasImageController::CreateObject() {
  return static_cast<S3DSceneComposer::Controller*>(new S3DCanvasImageController);
}

S3DVector S3DCanvasImageController::GetVectorParameter(uint32_t index) {
  if (index != rowEffectColor) {
    return S3DCanvasBasicController::GetVectorParameter(index);
  }
  S3DVector rgb;
  return ZGLColor::ToVector(rgb, m_rgbEffect);
}

bool S3DCanvasImageController::GetBooleanParameter(uint32_t index) {
  switch (index) {
    case rowSmoothing: return m_flagSmoothing;
    // The command keeps no state, so it reads false even right after a write has run it.
    case rowRefCenter: return false;
    default: return S3DCanvasBasicController::GetBooleanParameter(index);
  }
}

const char16_t* S3DCanvasImageController::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowImage: return m_strImage.GetString();
    // The range test keeps the index inside the three-name table; a type outside it reads as null.
    case rowEffectType: return m_nEffectType >= 0 && m_nEffectType < 3 ? kEffectNames[m_nEffectType] : nullptr;
    default: return S3DCanvasBasicController::GetCommandParameter(index);
  }
}

void S3DCanvasImageController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowEffectColor) {
    ZGLColor::FromVector(m_rgbEffect, value);
    return;
  }
  S3DCanvasBasicController::SetVectorParameter(index, value);
}

void S3DCanvasImageController::SetBooleanParameter(uint32_t index, bool value) {
  switch (index) {
    case rowSmoothing: m_flagSmoothing = value; return;
    case rowRefCenter: ApplyImageOrigin(); return;
    default: S3DCanvasBasicController::SetBooleanParameter(index, value); return;
  }
}

void S3DCanvasImageController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == rowImage) {
    // Null counts as the empty id, which clears the image, since ResolveImage then returns with
    // the pointer null.
    const char16_t* id = text != nullptr ? text : u"";
    // Writing the same id again does no lookup; an asset replaced under an unchanged id is picked
    // up by ResolveReferences instead.
    if (SSystem::SString::Compare(m_strImage.GetString(), id) != 0) {
      m_strImage = id;
      ResolveImage();
    }
    return;
  }
  if (index == rowEffectType) {
    for (int32_t type = 0; type < 3; ++type) {
      // The index found is stored as the type itself, so kEffectNames must stay in the order of
      // the effect enum: "add" matches at 2, which is effectAdd. Null text matches nothing and
      // keeps the type.
      if (text != nullptr && SSystem::SString::Compare(kEffectNames[type], text) == 0) {
        m_nEffectType = type;
        return;
      }
    }
    return;
  }
  S3DCanvasBasicController::SetCommandParameter(index, text);
}

bool S3DCanvasImageController::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == rowEffectType) {
    for (const char16_t* name : kEffectNames) {
      names.Add(new SSystem::SString(name));
    }
    return true;
  }
  if (index != rowImage) {
    return S3DCanvasBasicController::GetParameterEnumeration(index, names);
  }
  auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(GetOwner());
  S3DSceneComposer* document = item != nullptr ? item->GetComposer() : nullptr;
  if (document == nullptr) {
    // Without a document the row still counts as enumerable; the list just gains no names.
    return true;
  }
  SSystem::SObjectArray<SSystem::SString> ids;
  S3DSceneComposer::ResourceAssets::ListTextureIds(ids, document->GetAssets().TextureLibrary());
  std::vector<std::u16string> sorted;
  for (unsigned i = 0; i < ids.GetLength(); ++i) {
    if (ids[i] != nullptr) {
      sorted.emplace_back(ids[i]->GetString());
    }
  }
  // The order is by UTF-16 code unit, not by language rules: "B" comes before "a".
  std::sort(sorted.begin(), sorted.end());
  for (const std::u16string& id : sorted) {
    names.Add(new SSystem::SString(id.c_str()));
  }
  return true;
}

const char16_t* S3DCanvasImageController::GetCategoryName(uint32_t category) {
  return category == 1 ? u"画像設定" : S3DCanvasBasicController::GetCategoryName(category);
}

uint32_t S3DCanvasImageController::ResolveReferences(S3DSceneComposer::Composition* composition,
                                                     S3DSceneComposer::ItemSerializer* item, uint32_t flags) {
  const uint32_t result = S3DCanvasBasicController::ResolveReferences(composition, item, flags);
  if ((flags & 0x1) != 0) {
    ResolveImage();
  }
  return result;
}

void S3DCanvasImageController::ResolveImage() {
  // Cleared before any early return, so that a failed lookup cannot leave the image of a former id
  // or a former asset set behind.
  m_pImage = nullptr;
  if (m_strImage.GetLength() == 0) {
    return;
  }
  auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(GetOwner());
  S3DSceneComposer* document = item != nullptr ? item->GetComposer() : nullptr;
  if (document != nullptr) {
    m_pImage = document->GetAssets().GetImage(m_strImage.GetString());
  }
}

void S3DCanvasImageController::ApplyImageOrigin() {
  if (m_pImage == nullptr) {
    return;
  }
  ZGLImageInfo info{};
  m_pImage->GetImageInfo(&info);
  const ZGLDoublePoint origin = {static_cast<double>(info.ptOrigin.x), static_cast<double>(info.ptOrigin.y)};
  // The position moves by the same amount as the reference point. With position (100, 50), centre
  // (0, 0) and origin (16, 8) it becomes (116, 58), and position minus centre stays (100, 50). The
  // old m_ptCenter is needed here, so it must be overwritten afterwards. A second run with the
  // same origin adds zero, and z is kept.
  m_vPosition = {m_vPosition.x + origin.x - m_ptCenter.x, m_vPosition.y + origin.y - m_ptCenter.y, m_vPosition.z};
  m_ptCenter = origin;
}

void S3DCanvasImageController::Draw(ZGLDrawImageParamList* list) {
  if (m_pImage == nullptr) {
    return;
  }
  ZGLPaintParam param{};
  param.nFlags = paintDelayable | (m_flagSmoothing ? paintSmoothStretch : 0);
  // At most one of the two colour flags is set. With effectNone neither is, though the colour is
  // still filled in below.
  if (m_nEffectType == effectMul) {
    param.nFlags |= paintApplyColorMul;
  } else if (m_nEffectType == effectAdd) {
    param.nFlags |= paintApplyColorAdd;
  }
  param.rgbColorParam = m_rgbEffect;
  list->AppendImage(&param, m_pImage, nullptr);
}

}  // namespace ZorvikGL
