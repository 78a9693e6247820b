// ZorvikGL::S3DCanvasBasicFormController: a basic form on the canvas.
#include "common/zorvikglx/render/zglx3d_canvas_form_controller.h"

#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikglx/sprite/zglx_basic_form.h"
#include "common/zorvikglx/sprite/zglx_basic_form_parser.h"

namespace ZorvikGL {

// Shows a form from a form resource as a canvas controller: it is drawn, advanced on each update
// and given mouse input. Changing the resource or the form id, or a reference pass with bit 0 set,
// rebuilds the form through LoadForm and discards the old form object with its state. Drawing and
// updating need only a form to exist, while hit tests and mouse events other than leaving go
// through InputForm, which withholds a hidden or too transparent form.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCanvasBasicFormController, "ZorvikGL::S3DCanvasBasicFormController",
                               &S3DCanvasBasicController::m_RuntimeClass, &S3DCanvasBasicFormController::CreateObject)

namespace {

// The index of "basic_form" in the asset kind table.
constexpr unsigned kFormAssetKind = 8;

S3DSceneComposer* FormDocumentOf(S3DSceneComposer::ParameterProperty* owner) {
  auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(owner);
  return item != nullptr ? item->GetComposer() : nullptr;
}

// The form's item under the canvas point (which becomes the hovered item)
// gets handler under the form's lock; false without form or item.
template <class Handler>
bool RouteToFormItem(ZGLBasicForm* form, float x, float y, Handler&& handler) {
  if (form == nullptr) {
    return false;
  }
  ZGLBasicForm::Scope scope(form);
  S2DVector local;
  ZGLBasicForm::Item* item = form->HitTestItem(&local, {x, y});
  // The scope above lasts until this return, so the handler runs under the same lock as the hit
  // test that found the item. A false from the handler reaches the caller just as a miss does.
  return item != nullptr && handler(item, local);
}

}  // namespace

S3DCanvasBasicFormController::S3DCanvasBasicFormController() : S3DCanvasBasicController(u"canvas_form") {
  using C = S3DSceneComposer;
  constexpr uint32_t selector = C::attrConstant1 | C::attrStringEnumeration | C::attrDynamicValidation;
  constexpr uint32_t readOnly = C::attrConstant1 | C::attrReadOnlyParam;
  // The order of these calls fixes the row indices, and the code below relies on x, y, width and
  // height being four adjacent rows in that order.
  AddParameterDescriptor(u"form_rsrc", C::typeSelector, selector, u"フォームリソース");
  AddParameterDescriptor(u"form_id", C::typeSelector, selector, u"フォームID");
  AddParameterDescriptor(u"form_x", C::typeInteger, readOnly, u"フォームX座標");
  AddParameterDescriptor(u"form_y", C::typeInteger, readOnly, u"フォームY座標");
  AddParameterDescriptor(u"form_width", C::typeInteger, readOnly, u"フォーム幅");
  AddParameterDescriptor(u"form_height", C::typeInteger, readOnly, u"フォーム高さ");
  AddParameterDescriptor(u"cmd_ref_pos", C::typeBoolean, C::attrConstant1 | C::attrEditorCommand,
                         u"フォームの既定座標に移動");
  // Added to the existing flags, so whatever the base constructor set is kept.
  SetFlags(GetFlags() | flagFrameUpdate);
}

// Defaulted here, where the form's header is included, so that its full type is known when m_pForm
// is destroyed.
S3DCanvasBasicFormController::~S3DCanvasBasicFormController() = default;

VKLObject* S3DCanvasBasicFormController::CreateObject() {
  return static_cast<S3DSceneComposer::Controller*>(new S3DCanvasBasicFormController);
}

int32_t S3DCanvasBasicFormController::GetIntegerParameter(uint32_t index) {
  if (index < rowFormX || index > rowFormHeight) {
    return S3DCanvasBasicController::GetIntegerParameter(index);
  }
  if (m_pForm == nullptr) {
    return 0;
  }
  const ZGLBasicForm::Rect& rect = m_pForm->GetRect();
  const int32_t values[] = {rect.x, rect.y, rect.width, rect.height};
  // The rows are adjacent, so the difference is the array index: the width row is rowFormX + 2 and
  // reads values[2]. The range check above keeps the index within 0 to 3.
  return values[index - rowFormX];
}

void S3DCanvasBasicFormController::SetIntegerParameter(uint32_t index, int32_t value) {
  // Writes to the four geometry rows are dropped without a word, since they mirror the form's own
  // rectangle; other rows go to the base class.
  if (index < rowFormX || index > rowFormHeight) {
    S3DCanvasBasicController::SetIntegerParameter(index, value);
  }
}

bool S3DCanvasBasicFormController::GetBooleanParameter(uint32_t index) {
  return index == rowRefPos ? false : S3DCanvasBasicController::GetBooleanParameter(index);
}

void S3DCanvasBasicFormController::SetBooleanParameter(uint32_t index, bool value) {
  // This row is a command and not a state: a write of either value runs it, and reading it gives
  // false.
  if (index == rowRefPos) {
    MoveToFormPosition();
    return;
  }
  S3DCanvasBasicController::SetBooleanParameter(index, value);
}

const char16_t* S3DCanvasBasicFormController::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowFormResource: return m_strFormResource.GetString();
    case rowFormId: return m_strFormId.GetString();
    default: return S3DCanvasBasicController::GetCommandParameter(index);
  }
}

void S3DCanvasBasicFormController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index != rowFormResource && index != rowFormId) {
    S3DCanvasBasicController::SetCommandParameter(index, text);
    return;
  }
  SSystem::SString& stored = index == rowFormResource ? m_strFormResource : m_strFormId;
  // Null counts as the empty id, which leaves the controller without a form.
  const char16_t* id = text != nullptr ? text : u"";
  // Writing the same id again does nothing, so the live form keeps its state instead of being
  // rebuilt.
  if (SSystem::SString::Compare(stored.GetString(), id) != 0) {
    stored = id;
    LoadForm();
  }
}

bool S3DCanvasBasicFormController::GetParameterEnumeration(uint32_t index,
                                                           SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == rowFormResource) {
    if (S3DSceneComposer* document = FormDocumentOf(GetOwner())) {
      document->GetAssets().ListResourceNames(names, kFormAssetKind);
    }
    return true;
  }
  if (index == rowFormId) {
    // The ids come from the resource that is loaded now, so the list stays empty until form_rsrc
    // names one that can be found.
    for (unsigned i = 0; m_pFormResource != nullptr && i < m_pFormResource->GetFormCount(); ++i) {
      names.Add(new SSystem::SString(m_pFormResource->GetFormIdAt(i)));
    }
    return true;
  }
  return false;
}

const char16_t* S3DCanvasBasicFormController::GetCategoryName(uint32_t category) {
  return category == 1 ? u"フォーム設定" : S3DCanvasBasicController::GetCategoryName(category);
}

uint32_t S3DCanvasBasicFormController::ResolveReferences(S3DSceneComposer::Composition* composition,
                                                         S3DSceneComposer::ItemSerializer* item, uint32_t flags) {
  const uint32_t result = S3DCanvasBasicController::ResolveReferences(composition, item, flags);
  // Ids set while the controller had no document were stored, but LoadForm returned early; this
  // pass is where such a form gets loaded.
  if ((flags & 0x1) != 0) {
    LoadForm();
  }
  return result;
}

void S3DCanvasBasicFormController::OnUpdate(S3DScene*, S3DSceneComposer::ItemSerializer*, uint32_t elapsedMs) {
  if (m_pForm != nullptr) {
    m_pForm->FrameUpdate(elapsedMs);
  }
}

void S3DCanvasBasicFormController::LoadForm() {
  // Both are dropped before anything is looked up, so no early return below can leave a form from
  // the previous ids in place.
  m_pFormResource = nullptr;
  m_pForm.reset();
  S3DSceneComposer* document = FormDocumentOf(GetOwner());
  if (m_strFormResource.GetLength() == 0 || document == nullptr) {
    return;
  }
  m_pFormResource = document->GetAssets().GetBasicForm(m_strFormResource.GetString());
  // With a resource but no form id the resource pointer is kept on purpose:
  // GetParameterEnumeration needs it to offer the ids to choose from.
  if (m_pFormResource == nullptr || m_strFormId.GetLength() == 0) {
    return;
  }
  // Made before the element is looked up, so an id the resource does not have gives a
  // default-constructed form and not a null one.
  m_pForm = std::make_unique<ZGLBasicForm>();
  if (SSystem::SXMLDocument* element = m_pFormResource->FindFormElement(m_strFormId.GetString())) {
    m_pFormResource->ReadFormElement(m_pForm.get(), element, nullptr);
  }
}

void S3DCanvasBasicFormController::MoveToFormPosition() {
  if (m_pForm == nullptr) {
    return;
  }
  // There is no editor's undo listener in this build: the position is
  // written directly.
  const ZGLBasicForm::Rect& rect = m_pForm->GetRect();
  m_vPosition = {static_cast<double>(rect.x), static_cast<double>(rect.y), 0.0};
}

void S3DCanvasBasicFormController::Draw(ZGLDrawImageParamList* list) {
  if (m_pForm != nullptr) {
    m_pForm->DrawTo(list);
  }
}

// Gates input only. Draw and OnUpdate use m_pForm directly, so a form too transparent to be
// clicked is still advanced and handed to the draw list. The comparison is strict: a transparency
// exactly at the limit already refuses input.
ZGLBasicForm* S3DCanvasBasicFormController::InputForm() const {
  // "Below the limit" also refuses a transparency that is not a number.
  const bool clear = m_dTransparency < kInputTransparencyLimit;
  return m_flagVisible && clear ? m_pForm.get() : nullptr;
}

bool S3DCanvasBasicFormController::HitTest(const ZGLDoublePoint& point) {
  ZGLBasicForm* form = InputForm();
  return form != nullptr && form->HitTest({static_cast<float>(point.x), static_cast<float>(point.y)});
}

bool S3DCanvasBasicFormController::OnMouseMove(float x, float y) {
  return RouteToFormItem(InputForm(), x, y, [](ZGLBasicForm::Item* item, const S2DVector& local) {
    // A move counts as handled whenever an item lies under the point; for the wheel and the
    // buttons the item's own answer decides.
    item->OnMouseMove(local);
    return true;
  });
}

// Works on m_pForm and not on InputForm, so a form that was hidden or faded out while hovered can
// still release its item. The item is told before the form forgets it, since the pointer comes
// from that record.
void S3DCanvasBasicFormController::OnMouseLeave() {
  if (m_pForm == nullptr) {
    return;
  }
  ZGLBasicForm::Scope scope(m_pForm.get());
  if (ZGLBasicForm::Item* hovered = m_pForm->GetHoveredItem()) {
    hovered->OnMouseLeave();
  }
  m_pForm->ClearHoveredItem();
}

bool S3DCanvasBasicFormController::OnMouseWheel(float x, float y, float delta) {
  return RouteToFormItem(InputForm(), x, y, [delta](ZGLBasicForm::Item* item, const S2DVector& local) {
    return item->OnMouseWheel(local, delta);
  });
}

bool S3DCanvasBasicFormController::OnButtonDown(float x, float y, int button) {
  return RouteToFormItem(InputForm(), x, y, [button](ZGLBasicForm::Item* item, const S2DVector& local) {
    return item->OnButtonDown(local, button);
  });
}

bool S3DCanvasBasicFormController::OnButtonUp(float x, float y, int button) {
  return RouteToFormItem(InputForm(), x, y, [button](ZGLBasicForm::Item* item, const S2DVector& local) {
    return item->OnButtonUp(local, button);
  });
}

}  // namespace ZorvikGL
