// ZorvikGL::S3DQuickVisibleFlagController: the controller of tag
// "quick_vis_flag". It shows or hides its item on every controller update
// from up to four scene-script flags. Each flag is an expression evaluated
// once, when its text changes or when references are resolved with bit 8
// (a recompiled script); the value it yields, normally a script variable,
// is kept, and each update reads only that value's current truth. The
// flags combine by "and" or "or", optionally negated; while no flag can be
// read, "default_flag" decides (invisible, visible, or the visibility the
// timeline gave).
//
// Expressions are the document's scene script, evaluated in a temporary
// context on the composition manager's machine (S3DComposerExpression); one
// that fails leaves its flag without value. Kept values are read without
// the machine's lock, on the thread that updates the composition.
#pragma once

#include <cstdint>

#include "common/palimor/pl_script_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DQuickVisibleFlagController : public S3DSceneComposer::Controller {
  VKL_DECLARE_RUNTIME_CLASS(S3DQuickVisibleFlagController, S3DSceneComposer::Controller)

 public:
  using Composition = S3DSceneComposer::Composition;
  using ItemSerializer = S3DSceneComposer::ItemSerializer;

  enum : uint32_t { rowNegativeLogic = 0, rowCombination = 1, rowDefaultFlag = 2, rowFirstExpression = 3 };
  enum : int32_t { combineAnd = 0, combineOr = 1 };
  enum : int32_t { defaultInvisible = 0, defaultVisible = 1, defaultTimeline = 2 };
  static constexpr unsigned kFlagCount = 4;

  S3DQuickVisibleFlagController();
  ~S3DQuickVisibleFlagController() override;
  // The creation function of the "quick_vis_flag" tag.
  static VKLObject* CreateObject();

  bool WasEvaluated() const { return m_flagEvaluated; }
  // The value flag n keeps, or null.
  Palimor::PLObject* GetFlagValue(unsigned n) const { return n < kFlagCount ? m_flagValues[n].GetObject() : nullptr; }

  bool GetBooleanParameter(uint32_t index) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // 1, 2: the selected entry's name (null for a value without one); 3–6:
  // the expression.
  const char16_t* GetCommandParameter(uint32_t index) override;
  // SetCommandText without its result.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // 1, 2: the entry named exactly by text is taken; 3–6: a text that
  // differs from the stored one is stored and bound. 0 when accepted;
  // non-zero, nothing changed, for an unknown name or another index.
  int SetCommandText(uint32_t index, const char16_t* text);
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // With bit 8, every flag is bound again first.
  uint32_t ResolveReferences(Composition* composition, ItemSerializer* item, uint32_t flags) override;

  // Writes the combined flags (or the default) to the item's visibility.
  void OnUpdate(S3DScene* context, ItemSerializer* item, uint32_t elapsedMs) override;
  // A reset seek remembers the visibility before any flag was read, and
  // puts it back after flags bound with the auxiliary mark set were read.
  void OnUpdateFrame(ItemSerializer* item, double frame, int32_t mode) override;

  // Evaluates expression n and keeps its value (none without text, owner
  // or composition, or when it fails).
  void BindFlag(unsigned n);

 private:
  bool m_flagBoundWithMark = false;
  bool m_flagEvaluated = false;
  bool m_flagSavedVisible = true;
  bool m_flagNegativeLogic = false;
  int32_t m_nCombination = combineAnd;
  int32_t m_nDefaultFlag = defaultVisible;
  SSystem::SString m_strExpressions[kFlagCount];
  Palimor::PLScriptReference m_flagValues[kFlagCount];
};

}  // namespace ZorvikGL
