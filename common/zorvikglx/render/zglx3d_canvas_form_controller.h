// ZorvikGL::S3DCanvasBasicFormController: the "canvas_form" controller. It
// shows one form of a basic-form document asset on its canvas: the form is
// built by id from the document's "basic_form" asset, advanced every frame,
// drawn under the basic controller's 2D transform, and given the canvas's
// mouse input, so its buttons and gauges work inside the 3D scene.
//
// Input is tested at the canvas point as the canvas received it: the
// controller's own transform moves the drawing, not the form's hit areas.
#pragma once

#include <cstdint>
#include <memory>

#include "common/system/s_string.h"
#include "common/zorvikglx/render/zglx3d_canvas_basic_controller.h"

namespace ZorvikGL {

class ZGLBasicForm;
class ZGLBasicFormParser;

class ZORVIK_API S3DCanvasBasicFormController : public S3DCanvasBasicController {
  VKL_DECLARE_RUNTIME_CLASS(S3DCanvasBasicFormController, S3DCanvasBasicController)

 public:
  enum : uint32_t { rowFormResource = 6, rowFormId, rowFormX, rowFormY, rowFormWidth, rowFormHeight, rowRefPos };
  // At or past this transparency the form takes no input.
  static constexpr double kInputTransparencyLimit = 0.999;

  S3DCanvasBasicFormController();
  ~S3DCanvasBasicFormController() override;
  // The creation function of the "canvas_form" tag.
  static VKLObject* CreateObject();

  const SSystem::SString& GetFormResourceId() const { return m_strFormResource; }
  const SSystem::SString& GetFormId() const { return m_strFormId; }
  ZGLBasicFormParser* GetFormResource() const { return m_pFormResource; }
  ZGLBasicForm* GetForm() const { return m_pForm.get(); }

  // form_x … form_height: the loaded form's rectangle, 0 without a form.
  int32_t GetIntegerParameter(uint32_t index) override;
  // The rectangle rows are read-only: writes do nothing.
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  bool GetBooleanParameter(uint32_t index) override;
  // cmd_ref_pos (any value) runs MoveToFormPosition.
  void SetBooleanParameter(uint32_t index, bool value) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  // form_rsrc, form_id: a different id is stored and the form rebuilt.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // form_rsrc: the document's "basic_form" assets; form_id: the forms of
  // the current resource in its order.
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  const char16_t* GetCategoryName(uint32_t category) override;
  // The base pass, then (flag 0x1) the form built again, so that forms
  // load after the document's assets.
  uint32_t ResolveReferences(S3DSceneComposer::Composition* composition, S3DSceneComposer::ItemSerializer* item,
                             uint32_t flags) override;
  // The form's animations and hover and press states.
  void OnUpdate(S3DScene* context, S3DSceneComposer::ItemSerializer* item, uint32_t elapsedMs) override;

  // Forgets the form and builds it again from the two ids; no form when
  // either is empty or the resource is unknown, an empty form when the
  // resource holds no such form.
  void LoadForm();
  // The position becomes the form's own (x, y, 0); nothing without a form.
  void MoveToFormPosition();

  void Draw(ZGLDrawImageParamList* list) override;
  bool HitTest(const ZGLDoublePoint& point) override;
  bool OnMouseMove(float x, float y) override;
  // Always heard: the hovered item is told and forgotten.
  void OnMouseLeave() override;
  bool OnMouseWheel(float x, float y, float delta) override;
  bool OnButtonDown(float x, float y, int button) override;
  bool OnButtonUp(float x, float y, int button) override;

 private:
  // The form when it takes input: shown, below the input transparency
  // limit and loaded; else null.
  ZGLBasicForm* InputForm() const;

  SSystem::SString m_strFormResource;
  SSystem::SString m_strFormId;
  ZGLBasicFormParser* m_pFormResource = nullptr;
  std::unique_ptr<ZGLBasicForm> m_pForm;
};

}  // namespace ZorvikGL
