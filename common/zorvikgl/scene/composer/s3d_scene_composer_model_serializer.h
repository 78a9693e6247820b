// ZorvikGL::S3DSceneComposer::ModelSerializer: the "model" item, a scene
// model item joined with an ItemCommonSerializer, and the base of the
// dynamic and multi-model items of the plug-ins. "model" and
// "collider_model" name model assets of the document by id; they load when
// the item belongs to a composition whose document exists and the
// composition resolves references with bit 1 (when the item is added, after
// the tree is built, and when the document's assets load), or when the id
// changes. An id that names no asset leaves the item without that model.
//
// Unlike a plain model item, setting the models does not touch the item's
// flags: "visible" and "use_collision" alone decide whether it draws and
// collides. Pose names resolve in the model's pose library first.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_join.h"
#include "common/zorvikgl/scene/s3d_scene_model_item.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::ModelSerializer : public S3DSceneComposerItemJoin<S3DScene::ModelItem> {
  VKL_DECLARE_RUNTIME_CLASS(ModelSerializer, S3DScene::ModelItem, S3DSceneComposer::ItemCommonSerializer)

 public:
  enum : uint32_t { rowModel = 19, rowColliderModel = 20, rowColliderFlag = 21 };
  static constexpr uint32_t kModelRowCount = 22;
  static const PARAMETER_DESCRIPTOR_TABLE kModelTable;

  ModelSerializer();
  // A model item of a derived class.
  ModelSerializer(const char16_t* tag, const PARAMETER_DESCRIPTOR_TABLE* table);
  ~ModelSerializer() override;
  // The creation function of the "model" tag.
  static VKLObject* CreateObject();
  // Carved while a composition is read (ItemSerializer::NewItemMemory).
  static void* operator new(size_t size) { return NewItemMemory(size); }
  static void operator delete(void* block) { DeleteItemMemory(block); }

  const SSystem::SString& GetModelID() const { return m_strModel; }
  const SSystem::SString& GetColliderModelID() const { return m_strColliderModel; }

  int32_t GetIntegerParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  // A different id is stored and its model loaded; the same id changes
  // nothing.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // The ids of the document's model assets (none without a composition).
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;

  // The model buffer's library (its master's for an instance), else the
  // document's.
  S3DModelPoseLibrary* GetPoseLibrary() override;
  uint32_t FindPose(const char16_t* name) override;
  bool GetPoseName(SSystem::SString& out, uint32_t pose) override;
  S3DVertexBufferInterface* GetModel() override;
  // The item's own collision mesh once it is built, else null.
  S3DCollider* GetCollider() override;
  // Bit 1 loads both models again; then the base pass.
  uint32_t ResolveReferences(Composition* composition, uint32_t flags) override;

  // Store the buffers only (the flags stay as they are).
  void SetModel(S3DVertexBufferInterface* model) override;
  void SetCollisionModel(S3DVertexBufferInterface* model, bool build) override;

  // The asset of the model id through the document (an empty id: none).
  void LoadModel();
  void LoadCollisionModel();

 private:
  // Whether id is to be looked up: not empty and a document to ask
  // (sets document), or empty (document null).
  bool ResolveAsset(const SSystem::SString& id, S3DSceneComposer*& document);

  SSystem::SString m_strModel;
  SSystem::SString m_strColliderModel;
};

}  // namespace ZorvikGL
