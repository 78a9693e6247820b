// ZorvikGL::S3DQuickVisibleFlagController: visibility from script flags.
#include "common/zorvikgl/scene/plugins/s3d_quick_visible_flag_controller.h"

#include <memory>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_common_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/plugins/s3d_composer_expression.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DQuickVisibleFlagController, "ZorvikGL::S3DQuickVisibleFlagController",
                               &S3DSceneComposer::Controller::m_RuntimeClass,
                               &S3DQuickVisibleFlagController::CreateObject)

namespace {

using C = S3DSceneComposer;

struct SelectorEntry {
  const char16_t* pwszName;
  int32_t nValue;
};
// The numbers must equal combineAnd and combineOr: the parameter functions turn m_nCombination
// into text and back through this table, while OnUpdate compares it with those constants.
// kDefaults is tied to the default constants in the same way.
constexpr SelectorEntry kCombinations[] = {{u"and", 0}, {u"or", 1}};
constexpr SelectorEntry kDefaults[] = {{u"invisible", 0}, {u"visible", 1}, {u"timeline", 2}};

template <size_t N>
const char16_t* NameOf(const SelectorEntry (&table)[N], int32_t value) {
  for (const SelectorEntry& entry : table) {
    if (entry.nValue == value) {
      return entry.pwszName;
    }
  }
  return nullptr;
}

// Stores the value of the entry that text names and returns 0. For a null or unknown text it
// returns 1 and leaves value alone, so a bad name keeps the earlier choice.
template <size_t N>
int TakeNamed(const SelectorEntry (&table)[N], const char16_t* text, int32_t& value) {
  for (const SelectorEntry& entry : table) {
    if (text != nullptr && SSystem::SString::Compare(entry.pwszName, text) == 0) {
      value = entry.nValue;
      return 0;
    }
  }
  return 1;
}

template <size_t N>
void AppendNames(const SelectorEntry (&table)[N], SSystem::SObjectArray<SSystem::SString>& names) {
  for (const SelectorEntry& entry : table) {
    names.Add(new SSystem::SString(entry.pwszName));
  }
}

constexpr uint32_t kSelectorAttributes = C::attrConstant | C::attrStringEnumeration | C::attrUIOnlyEnumeration;
constexpr const char16_t* kExpressionHelp =
    u"Palimor 変数を参照する式\n※式は毎回評価されず、参照先の変数の内容を評価します";
constexpr uint32_t kRebindFlag = 8;

}  // namespace

S3DQuickVisibleFlagController::S3DQuickVisibleFlagController() : Controller(u"quick_vis_flag") {
  SetFlags(GetFlags() | flagFrameUpdate);
  // The order of these calls agrees with the row constants and has to stay so: flag_expr2 comes
  // sixth, which is row 5, or rowFirstExpression + 2.
  AddParameterDescriptor(u"neg_logic", C::typeBoolean, C::attrConstant, u"不論理",
                         u"評価を負論理で行うか？\n全ての条件の合成の評価の論理否定");
  AddParameterDescriptor(u"comb_logic", C::typeSelector, kSelectorAttributes, u"結合論理",
                         u"複数のフラグを指定した場合の結合方法");
  AddParameterDescriptor(u"default_flag", C::typeSelector, kSelectorAttributes, u"デフォルト値");
  AddParameterDescriptor(u"flag_expr0", C::typeCommand, C::attrConstant, u"フラグ式1", kExpressionHelp);
  AddParameterDescriptor(u"flag_expr1", C::typeCommand, C::attrConstant, u"フラグ式2", kExpressionHelp);
  AddParameterDescriptor(u"flag_expr2", C::typeCommand, C::attrConstant, u"フラグ式3", kExpressionHelp);
  AddParameterDescriptor(u"flag_expr3", C::typeCommand, C::attrConstant, u"フラグ式4", kExpressionHelp);
}

S3DQuickVisibleFlagController::~S3DQuickVisibleFlagController() = default;

VKLObject* S3DQuickVisibleFlagController::CreateObject() { return new S3DQuickVisibleFlagController; }

// ---- parameters

bool S3DQuickVisibleFlagController::GetBooleanParameter(uint32_t index) {
  return index == rowNegativeLogic && m_flagNegativeLogic;
}

void S3DQuickVisibleFlagController::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowNegativeLogic) {
    m_flagNegativeLogic = value;
  }
}

const char16_t* S3DQuickVisibleFlagController::GetCommandParameter(uint32_t index) {
  if (index == rowCombination) {
    return NameOf(kCombinations, m_nCombination);
  }
  if (index == rowDefaultFlag) {
    return NameOf(kDefaults, m_nDefaultFlag);
  }
  if (index >= rowFirstExpression && index < rowFirstExpression + kFlagCount) {
    return m_strExpressions[index - rowFirstExpression].GetString();
  }
  return nullptr;
}

void S3DQuickVisibleFlagController::SetCommandParameter(uint32_t index, const char16_t* text) {
  SetCommandText(index, text);
}

int S3DQuickVisibleFlagController::SetCommandText(uint32_t index, const char16_t* text) {
  if (index == rowCombination) {
    return TakeNamed(kCombinations, text, m_nCombination);
  }
  if (index == rowDefaultFlag) {
    return TakeNamed(kDefaults, text, m_nDefaultFlag);
  }
  // Tested before the subtraction below, which would wrap for a row under 3 and index past the
  // four expressions.
  if (index < rowFirstExpression || index >= rowFirstExpression + kFlagCount) {
    return 1;
  }
  const unsigned n = index - rowFirstExpression;
  const SSystem::SString changed(text);
  // Setting the same text again is accepted without evaluating it; ResolveReferences with the
  // rebind bit gives unchanged text a fresh value.
  if (changed == m_strExpressions[n].GetString()) {
    return 0;
  }
  // Stored first, because BindFlag reads the expression from this member. The result is 0 even
  // when the binding yields no value.
  m_strExpressions[n] = changed;
  BindFlag(n);
  return 0;
}

bool S3DQuickVisibleFlagController::GetParameterEnumeration(uint32_t index,
                                                            SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == rowCombination) {
    AppendNames(kCombinations, names);
    return true;
  }
  if (index == rowDefaultFlag) {
    AppendNames(kDefaults, names);
    return true;
  }
  return false;
}

uint32_t S3DQuickVisibleFlagController::ResolveReferences(Composition* composition, ItemSerializer* item,
                                                          uint32_t flags) {
  if ((flags & kRebindFlag) != 0) {
    // Slots without text are visited too, which clears them. BindFlag takes the composition from
    // the owner, not from the arguments passed here.
    for (unsigned n = 0; n < kFlagCount; ++n) {
      BindFlag(n);
    }
  }
  return Controller::ResolveReferences(composition, item, flags);
}

// ---- binding and updates

void S3DQuickVisibleFlagController::BindFlag(unsigned n) {
  auto* owner = vkl_cast<ItemSerializer>(GetOwner());
  Composition* composition = owner != nullptr ? owner->GetComposition() : nullptr;
  // The range test stands first so that m_strExpressions is not indexed with an n above 3.
  if (n >= kFlagCount || m_strExpressions[n].IsEmpty() || composition == nullptr) {
    if (n < kFlagCount) {
      // Drops the value of an earlier binding; otherwise a flag whose text was emptied would go on
      // steering the visibility in OnUpdate.
      m_flagValues[n].Assign(nullptr, nullptr);
    }
    return;
  }
  // One member serves all four flags, so the last binding to get this far decides whether
  // OnUpdateFrame restores the saved visibility.
  m_flagBoundWithMark = composition->m_flagAuxiliaryMark;
  S3DSceneComposer* document = composition->GetComposer();
  // A null at one link is carried down to machine, so the single test below covers a missing
  // document, manager or machine.
  S3DCompositionManager* manager = document != nullptr ? document->GetCompositionManager() : nullptr;
  Palimor::PLVirtualMachine* machine = manager != nullptr ? manager->GetScriptMachine() : nullptr;
  if (machine == nullptr) {
    m_flagValues[n].Assign(nullptr, nullptr);
    return;
  }
  void* host = owner->GetHostValue();
  auto context = std::make_unique<Palimor::PLContext>(machine);
  S3DComposerExpression expression;
  expression.Prepare(machine, m_strExpressions[n].GetString(), host);
  // The value outlives the context: it goes by its own count.
  m_flagValues[n].Assign(expression.Evaluate(context.get(), host, manager->GetScriptTimeLimit()), nullptr);
}

void S3DQuickVisibleFlagController::OnUpdate(S3DScene*, ItemSerializer* item, uint32_t) {
  auto* common = vkl_cast<S3DSceneComposer::CommonSerializer>(item);
  if (common == nullptr) {
    return;
  }
  const bool current = common->IsVisible();
  // Starts at the neutral value of the chosen logic: true for "and", false for "or". With "and",
  // the values true and false give true, then false; with "or", they give true and stay true.
  bool combined = m_nCombination == combineAnd;
  bool read = false;
  for (const Palimor::PLScriptReference& flag : m_flagValues) {
    // The truth is read through a temporary duplicate that is freed at the end of each pass, so
    // the kept reference stays as BindFlag left it. An empty slot makes no duplicate.
    std::unique_ptr<Palimor::PLScriptReference> target(flag.GetObject() != nullptr ? flag.Duplicate() : nullptr);
    Palimor::PLObject* value = target != nullptr ? target->GetObject() : nullptr;
    // A flag without value is skipped, not taken as false: with "and", one true flag beside three
    // empty slots still shows the item.
    if (value == nullptr) {
      continue;
    }
    const bool truth = value->IsTrue();
    if (m_nCombination == combineAnd) {
      combined = combined && truth;
    } else if (m_nCombination == combineOr) {
      combined = combined || truth;
    }
    read = true;
  }
  // Negates the combined result, not the single flags: true "and" false is false, so the item is
  // shown. The default below is not negated, since it replaces combined when nothing was read.
  if (m_flagNegativeLogic) {
    combined = !combined;
  }
  m_flagEvaluated = read;
  bool visible = combined;
  if (!read) {
    // The timeline default writes back the visibility read at the top, which leaves the item as it
    // was.
    visible = m_nDefaultFlag == defaultInvisible ? false : m_nDefaultFlag == defaultVisible ? true : current;
  }
  common->SetVisible(visible);
}

void S3DQuickVisibleFlagController::OnUpdateFrame(ItemSerializer* item, double, int32_t mode) {
  auto* common = vkl_cast<S3DSceneComposer::CommonSerializer>(item);
  if (mode != C::seekJumpReset || common == nullptr) {
    return;
  }
  // The two branches alternate. While no flag has been read, a reset saves the visibility; once
  // OnUpdate has read one, a reset puts the saved state back and clears m_flagEvaluated, so the
  // next reset saves again unless an update reads a flag in between.
  if (!m_flagEvaluated) {
    m_flagSavedVisible = common->IsVisible();
  } else if (m_flagBoundWithMark) {
    common->SetVisible(m_flagSavedVisible);
    m_flagEvaluated = false;
  }
}

}  // namespace ZorvikGL
