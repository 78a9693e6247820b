// ZorvikGL::S3DSpaceReferenceController: the controller of tag
// "space_referencer". It hangs its item, or one bone node of its item's
// model ("target_bone"), under another space of the composition
// ("ref_space"): a named space, or a bone node of a model item named
// "item@bone". Binding keeps the moved object's global transformation; a
// timeline jump with reset then drops the compensating attachment, so the
// object sits at its own local transformation inside the referenced space
// and moves with it (a sword in a hand, a rider on a vehicle). Documents
// resolve their references and reset their timeline after reading, so an
// object loaded from one always sits at its local transformation there.
//
// A reference that is the target itself or lies below it (its chain of
// transformation parents, through bone nodes to the model's item and
// through hosted compositions to their host, reaches the target) would make
// that chain circular: it is refused, the target stays where it is, and a
// trace line names both. The controller never undoes a binding when it
// goes. The enumeration of "ref_space" lists the spaces of the composition.
#pragma once

#include <cstdint>

#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DSpaceReferenceController : public S3DSceneComposer::Controller {
  VKL_DECLARE_RUNTIME_CLASS(S3DSpaceReferenceController, S3DSceneComposer::Controller)

 public:
  using Composition = S3DSceneComposer::Composition;
  using ItemSerializer = S3DSceneComposer::ItemSerializer;

  enum : uint32_t { rowReferenceSpace = 0, rowTargetBone = 1 };

  S3DSpaceReferenceController();
  ~S3DSpaceReferenceController() override;
  // The creation function of the "space_referencer" tag.
  static VKLObject* CreateObject();

  // The re-parented object (a scene item or space), or null.
  SSystem::SObject* GetTarget() const { return m_refTarget.GetTarget(); }

  const char16_t* GetCommandParameter(uint32_t index) override;
  // 0: a changed path binds again. 1: a changed bone name first returns the
  // old target under its owner space, then binds the new one.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // 0: the paths of the composition's spaces; false without composition.
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // With bit 2 and a composition, binds as well; the base's result.
  uint32_t ResolveReferences(Composition* composition, ItemSerializer* item, uint32_t flags) override;
  // A jump with reset drops the target's attachment transformation.
  void OnUpdateFrame(ItemSerializer* item, double frame, int32_t mode) override;

  // Finds the target when none is held, then re-parents it under the space
  // at the reference path (under its owner space when none matches).
  void BindReference(Composition* composition);

 private:
  Composition* GetOwnerComposition() const;
  void FindTarget();
  // Puts the target back under its owner space.
  void ReleaseTarget();

  SSystem::SString m_strReferencePath;
  SSystem::SString m_strBoneName;
  SSystem::SSyncReference m_refTarget;
};

}  // namespace ZorvikGL
