// ZorvikGL::S3DModelPartialRenderController: the rows and the two words set
// and restored around each drawing of a model item.
#include "common/zorvikgl/scene/s3d_model_partial_render_controller.h"

#include <algorithm>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_common_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_model_item.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DModelPartialRenderController, "ZorvikGL::S3DModelPartialRenderController",
                               &S3DSceneComposer::Controller::m_RuntimeClass,
                               &S3DModelPartialRenderController::CreateObject)

const S3DModelPartialRenderController::FlagName S3DModelPartialRenderController::kFlagNames[13] = {
    {u"nothing", 0},
    {u"no_zbuffer", 0x20000},
    {u"no_zbuffer", 0x20000},
    {u"no_write_zbuffer", 0x40000},
    {u"no_shadow_object", 0x1000000},
    {u"no_drop_shadow", 0x2000000},
    {u"no_reflect_object", 0x4000000},
    {u"global_reflect_object", 0x8000000},
    {u"no_fog_effect", 0x10000000},
    {u"app_extension1", 0x1000000000000},
    {u"app_extension2", 0x2000000000000},
    {u"app_extension3", 0x4000000000000},
    {u"app_extension4", 0x8000000000000},
};

namespace {

using Common = S3DSceneComposer::ItemCommonSerializer;

// words[0] is the low half. The value is widened before the shift, because shifting a 32-bit value
// by 32 is undefined. The mask 0x1000000000000 is held as words {0, 0x10000}.
uint64_t Word64(const uint32_t words[2]) { return (uint64_t{words[1]} << 32) | words[0]; }

void SetWord64(uint32_t words[2], uint64_t value) {
  words[0] = static_cast<uint32_t>(value);
  words[1] = static_cast<uint32_t>(value >> 32);
}

}  // namespace

// The member initialisers have run by now, so m_nRenderClass already holds its default when the
// request bit is formed from it. The rows follow the order of the row enum, with the four flag
// rows starting at rowFirstFlag.
S3DModelPartialRenderController::S3DModelPartialRenderController() : Controller(u"partial_renderer") {
  SetFlags(flagRender | flagDraw);
  SetExtraFlags(1u << m_nRenderClass);
  AddParameterDescriptor(u"render_class", S3DSceneComposer::typeSelector, 0xD, u"描画クラス");
  AddParameterDescriptor(u"render_priority", S3DSceneComposer::typeInteger, 0x1, u"描画優先度");
  const char16_t* const flags[kFlagRows] = {u"partial_flag0", u"partial_flag1", u"partial_flag2", u"partial_flag3"};
  const char16_t* const names[kFlagRows] = {u"対象フラグ0", u"対象フラグ1", u"対象フラグ2", u"対象フラグ3"};
  for (uint32_t k = 0; k < kFlagRows; ++k) {
    AddParameterDescriptor(flags[k], S3DSceneComposer::typeSelector, 0xD, names[k]);
  }
}

S3DModelPartialRenderController::~S3DModelPartialRenderController() = default;

VKLObject* S3DModelPartialRenderController::CreateObject() {
  return static_cast<S3DSceneComposer::Controller*>(new S3DModelPartialRenderController);
}

int32_t S3DModelPartialRenderController::GetIntegerParameter(uint32_t index) {
  return index == rowRenderPriority ? m_nRenderPriority : 0;
}

void S3DModelPartialRenderController::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowRenderPriority) {
    m_nRenderPriority = value;
  }
}

const char16_t* S3DModelPartialRenderController::GetCommandParameter(uint32_t index) {
  if (index == rowRenderClass) {
    // The index stays within the table because SetCommandParameter stores only classes below
    // classCount.
    return Common::kRenderClassNames[m_nRenderClass];
  }
  // Rows below rowFirstFlag must be turned away here, since index - rowFirstFlag is unsigned and
  // would wrap.
  if (index < rowFirstFlag || index >= kRowCount) {
    return nullptr;
  }
  // The stored value is the mask, not the list position, so the name is found again by mask. The
  // two rows with the same mask also share their name, so it does not matter which one is met
  // first. An unset flag row holds 0 and reads as "nothing".
  for (const FlagName& row : kFlagNames) {
    if (row.mask == m_masks[index - rowFirstFlag]) {
      return row.name;
    }
  }
  return nullptr;
}

void S3DModelPartialRenderController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (text == nullptr) {
    return;
  }
  if (index == rowRenderClass) {
    for (int32_t c = 0; c < S3DScene::classCount; ++c) {
      if (SSystem::SString::Compare(Common::kRenderClassNames[c], text) == 0) {
        m_nRenderClass = c;
        // The request bit and m_nRenderClass have to change together: the bit asks for a drawing
        // in that class, and OnBeforeDraw compares the class being drawn with the member. Class 3,
        // for example, gives the bit value 8.
        SetExtraFlags(1u << c);
        return;
      }
    }
    return;
  }
  if (index < rowFirstFlag || index >= kRowCount) {
    return;
  }
  for (const FlagName& row : kFlagNames) {
    if (SSystem::SString::Compare(row.name, text) == 0) {
      m_masks[index - rowFirstFlag] = row.mask;
      return;
    }
  }
}

// Names are appended in table order, with the repeated one listed twice, so list positions match
// kFlagNames. Rows that are not selectors return false and add nothing.
bool S3DModelPartialRenderController::GetParameterEnumeration(uint32_t index,
                                                              SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == rowRenderClass) {
    for (const char16_t* name : Common::kRenderClassNames) {
      names.Add(new SSystem::SString(name));
    }
    return true;
  }
  if (index < rowFirstFlag || index >= kRowCount) {
    return false;
  }
  for (const FlagName& row : kFlagNames) {
    names.Add(new SSystem::SString(row.name));
  }
  return true;
}

// Saves the item's two words, then changes one of them for this drawing. There is only one set of
// saved words, so OnAfterDraw must run for the same item before the next call here; a second save
// in between would overwrite the original values with changed ones.
void S3DModelPartialRenderController::OnBeforeDraw(S3DScene*, int renderClass, S3DSceneComposer::ItemSerializer* item,
                                                   S3DRenderContextInterface*, int, int) {
  auto* model = item != nullptr ? vkl_cast<S3DScene::ModelItem>(item) : nullptr;
  if (model == nullptr) {
    return;
  }
  // Both words are saved before either is changed, whichever branch follows, so the restore need
  // not know which class was drawn.
  std::copy(model->m_flagsExtraRender, model->m_flagsExtraRender + 2, m_savedExclusion);
  std::copy(model->m_maskMaterial, model->m_maskMaterial + 2, m_savedSelection);
  // The four rows are merged, so their order and repeats make no difference and "nothing" adds no
  // bit. Rows set to 0x20000 and 0x1000000 give 0x1020000.
  const uint64_t flags = m_masks[0] | m_masks[1] | m_masks[2] | m_masks[3];
  if (renderClass == m_nRenderClass) {
    // The selection is replaced rather than extended, so in this class the item's earlier
    // selection does not let other meshes in.
    SetWord64(model->m_maskMaterial, flags);
  } else {
    // The exclusion is extended, so flags the item already excludes stay excluded. When no flag is
    // chosen, the OR leaves the words as they were.
    SetWord64(model->m_flagsExtraRender, Word64(model->m_flagsExtraRender) | flags);
  }
}

// Applies the same item test as OnBeforeDraw, so the restore happens for exactly the items whose
// words were saved. For other items the saved words are left alone and nothing is written.
void S3DModelPartialRenderController::OnAfterDraw(S3DScene*, int, S3DSceneComposer::ItemSerializer* item,
                                                  S3DRenderContextInterface*, int, int) {
  auto* model = item != nullptr ? vkl_cast<S3DScene::ModelItem>(item) : nullptr;
  if (model == nullptr) {
    return;
  }
  std::copy(m_savedExclusion, m_savedExclusion + 2, model->m_flagsExtraRender);
  std::copy(m_savedSelection, m_savedSelection + 2, model->m_maskMaterial);
}

}  // namespace ZorvikGL
