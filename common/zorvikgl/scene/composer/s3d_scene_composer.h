// ZorvikGL::S3DSceneComposer: one scene document. This header declares the
// document class and its nested classes; each nested class lives in its own
// pair:
//   Parameter                   s3d_scene_composer_parameter.h
//   ParameterProperty           s3d_scene_composer_parameter_property.h
//   PARAMETER_DESCRIPTOR(_TABLE) s3d_scene_composer_parameter_descriptor.h
//   POSE_PARAMETER              s3d_scene_composer_pose_parameter.h
//   Sequencer                   s3d_scene_composer_sequencer.h
//   MatrixSequencer … PoseSequencer  s3d_scene_composer_<kind>_sequencer.h
//   Controller                  s3d_scene_composer_controller.h
//   ItemSerializer              s3d_scene_composer_item_serializer.h
//   CommonSerializer            s3d_scene_composer_common_serializer.h
//   ItemCommonSerializer        s3d_scene_composer_item_common_serializer.h
//   ItemBasicSerializer         s3d_scene_composer_item_basic_serializer.h
//   SpaceSerializer             s3d_scene_composer_space_serializer.h
//   CompositionInfo             s3d_scene_composer_composition_info.h
//   Composition                 s3d_scene_composer_composition.h
//   ImportEntry                 s3d_scene_composer_import_entry.h
//   LightSerializer, CameraSerializer, ModelSerializer, ColliderController
//                               s3d_scene_composer_<kind>_serializer.h,
//                               s3d_scene_composer_collider_controller.h
//
// Every tunable value of a document (items, controllers, procedures,
// uniforms, script members) is a parameter: an index into a list of typed
// slots described by descriptor rows, read and written through the typed
// get and set operations and through the text forms of its type code, and
// optionally driven by one keyframe sequencer per index.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_object.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"

namespace SSystem {
class SXMLDocument;
}

namespace ZorvikGL {

class S3DCompositionManager;
class S3DModelBuffer;
class S3DModelPoseLibrary;

class ZORVIK_API S3DSceneComposer : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DSceneComposer, SSystem::SObject)

 public:
  class Parameter;
  class ParameterProperty;
  struct PARAMETER_DESCRIPTOR;
  struct PARAMETER_DESCRIPTOR_TABLE;
  struct POSE_PARAMETER;
  class Sequencer;
  class MatrixSequencer;
  class RotationSequencer;
  class VectorSequencer;
  class ScalarSequencer;
  class IntegerSequencer;
  class BooleanSequencer;
  class VectorXSequencer;
  class CommandSequencer;
  class PoseSequencer;
  class Controller;
  class ItemSerializer;
  class CommonSerializer;
  class ItemCommonSerializer;
  class ItemBasicSerializer;
  class SpaceSerializer;
  class CompositionInfo;
  class Composition;
  class ImportEntry;
  class LightSerializer;
  class CameraSerializer;
  class ModelSerializer;
  class ColliderController;

  // Type codes of parameters (the scene-script constants of the same names).
  enum : int32_t {
    typeInvalid = -1,    // no parameter (index out of range)
    typeMatrix = 0,      // S3DMatrix, 72 bytes
    typePosition = 1,    // S3DVector, 24 bytes
    typeDirection = 2,   // S3DVector
    typeZoom = 3,        // S3DVector, scale per axis
    typeRotation = 4,    // S3DMatrix holding a rotation, animated as a quaternion
    typeColor = 5,       // S3DVector, red, green and blue from 0 to 255
    typeScalar = 6,      // double, 8 bytes
    typeInteger = 7,     // int32_t, 4 bytes
    typeBoolean = 8,     // one byte, 0 or 1
    typeSelector = 9,    // the name of an enumeration's entry (UTF-16 text)
    typeCommand = 10,    // a command, script text or reference (UTF-16 text)
    typePose = 11,       // POSE_PARAMETER, 32 bytes
    typeBinary = 12,     // data whose form the owning class defines
    typeMatrix4 = 13,    // 16 doubles, binary transfers only
    typeVector4 = 14,    // 4 doubles, binary transfers only
    typeVector2 = 15,    // 2 doubles, binary transfers only
  };

  // Attribute bits of descriptor rows. The core tests only attrUIScalarSlider
  // and the attrNoSerializeFlags mask; the others are for editors and scripts.
  static constexpr uint32_t attrConstant = 0x1;
  static constexpr uint32_t attrNoLocalTransform = 0x2;
  static constexpr uint32_t attrStringEnumeration = 0x4;
  static constexpr uint32_t attrUIOnlyEnumeration = 0x8;
  static constexpr uint32_t attrDynamicValidation = 0x10;
  static constexpr uint32_t attrFlagSetInteger = 0x20;
  static constexpr uint32_t attrUIScalarSlider = 0x40;
  static constexpr uint32_t attrEditUpdateFrame = 0x80;
  static constexpr uint32_t attrEditorCommand = 0x100;
  static constexpr uint32_t attrGlobalTransform = 0x200;
  static constexpr uint32_t attrReadOnlyParam = 0x400;
  // Rows with either bit are neither written to nor read from documents.
  static constexpr uint32_t attrNoSerializeFlags = attrEditorCommand | attrReadOnlyParam;
  static constexpr uint32_t attrCategoryShift = 12;
  static constexpr uint32_t attrCategoryMask = 0xF000;
  static constexpr uint32_t attrCategory1 = 0x1000;
  static constexpr uint32_t attrCategory2 = 0x2000;
  static constexpr uint32_t attrCategory3 = 0x3000;
  static constexpr uint32_t attrCategory4 = 0x4000;
  static constexpr uint32_t attrCategory5 = 0x5000;
  static constexpr uint32_t attrCategory6 = 0x6000;
  static constexpr uint32_t attrCategory7 = 0x7000;
  static constexpr uint32_t attrConstant1 = attrCategory1 | attrConstant;
  static constexpr uint32_t attrConstant2 = attrCategory2 | attrConstant;
  static constexpr uint32_t attrConstant3 = attrCategory3 | attrConstant;
  static constexpr uint32_t attrConstant4 = attrCategory4 | attrConstant;
  static constexpr uint32_t attrConstant5 = attrCategory5 | attrConstant;
  static constexpr uint32_t attrConstant6 = attrCategory6 | attrConstant;
  static constexpr uint32_t attrConstant7 = attrCategory7 | attrConstant;
  static constexpr uint32_t attrAppExtension1 = 0x1000000;
  static constexpr uint32_t attrAppExtension2 = 0x2000000;
  static constexpr uint32_t attrAppExtension3 = 0x4000000;
  static constexpr uint32_t attrAppExtension4 = 0x8000000;
  static constexpr uint32_t attrAppExtension5 = 0x10000000;
  static constexpr uint32_t attrAppExtension6 = 0x20000000;
  static constexpr uint32_t attrAppExtension7 = 0x40000000;
  static constexpr uint32_t attrAppExtension8 = 0x80000000;

  // Seek modes with which sequencers and controllers are applied at a frame
  // (1 is a refresh, which plays as a stream does).
  enum : int32_t { seekStream = 0, seekRefresh = 1, seekJump = 2, seekJumpReset = 3 };

  S3DSceneComposer();
  ~S3DSceneComposer() override;
  S3DSceneComposer(const S3DSceneComposer&) = delete;
  S3DSceneComposer& operator=(const S3DSceneComposer&) = delete;

  // The manager that created the document, or null.
  S3DCompositionManager* GetCompositionManager() const { return m_pManager; }

  // ---- styles: "ref_style" of an item element names one by its "style_id"
  // The style element of id, or null.
  SSystem::SXMLDocument* FindStyle(const char16_t* id) const;
  // Takes element (a deep copy of the style's element); an earlier style of
  // the same id is deleted.
  void SetStyle(const char16_t* id, SSystem::SXMLDocument* element);

  // A live instance of info: its items created, registered and read, their
  // references resolved (flags 2) and the timeline reset. Null when parent
  // or one of the compositions enclosing it was built from the same info
  // (a composition may not contain itself). The caller owns the result.
  virtual Composition* CreateComposition(CompositionInfo* info, Composition* parent, bool instance);
  // The item serializer registered for tag, or null (none here).
  virtual ItemSerializer* CreateItem(const char16_t* tag);
  // The controller registered for tag, or null (none here).
  virtual Controller* CreateController(const char16_t* tag);
  // The sink of the document's diagnostics: message, the source it concerns
  // and its line (null and 0 when none), and a detail or null. Nothing is
  // shown here; hosts that want the messages override it.
  virtual void ReportError(const char16_t* message, const char16_t* source, int line, const char16_t* detail);

  // ---- assets the items reach through the document (none here)
  // The model asset of id, or null.
  virtual S3DModelBuffer* GetAssetModel(const char16_t* id);
  // Appends the ids of the assets whose object is of class objectClass.
  virtual void ListAssetIds(SSystem::SObjectArray<SSystem::SString>& ids, const VKLRuntimeClass* objectClass);
  // The library against which the items' pose names resolve, or null.
  virtual S3DModelPoseLibrary* GetPoseLibrary();

 protected:
  S3DCompositionManager* m_pManager = nullptr;
  // Style elements by "style_id" (ordinal order), owned.
  SSystem::SStrSortObjectArray<SSystem::SXMLDocument> m_styles;
};

}  // namespace ZorvikGL
