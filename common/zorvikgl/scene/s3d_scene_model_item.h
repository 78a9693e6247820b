// ZorvikGL::S3DScene::ModelItem: a scene item that draws a vertex buffer
// (usually a loaded model) with shader settings of its own and collides
// with a second buffer. Material masks pick the meshes drawn: only those
// whose material's surface flags share a bit with them, each run of
// accepted meshes drawn at once. The collision buffer is either rendered
// into the scene's collision set every time it is built or, once built
// into the item's own collision mesh, registered there as one collider.
//
// The buffers are borrowed: their owner (the composer's model serializer,
// which derives from this class) keeps them alive while they are set.
// Stored record: the item part, then the identifiers of the model and of
// the collision model from the thread's saving mapper.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/scene/s3d_scene_local_shader.h"

namespace ZorvikGL {

class S3DVertexBufferInterface;

class ZORVIK_API S3DScene::ModelItem : public S3DScene::Item, public S3DScene::LocalShader {
  VKL_DECLARE_RUNTIME_CLASS(ModelItem, S3DScene::Item, S3DScene::LocalShader)

 public:
  // Collision category bits: what collision tests take this item for.
  static constexpr uint32_t categoryShape = 0x01;
  static constexpr uint32_t categoryBarrier = 0x02;
  static constexpr uint32_t categoryAttack = 0x04;
  static constexpr uint32_t categoryEvent = 0x08;
  static constexpr uint32_t categoryUser = 0x100;

  ModelItem();
  ~ModelItem() override;

  // The item part, then the model's and the collision model's identifiers.
  // 1 without the thread's saving mapper (after the item part), or when a
  // set buffer has no identifier. Reading keeps a looked-up object only
  // when it is a vertex buffer (an unknown identifier leaves the reference
  // empty); a short or overlong record gives 1 and changes nothing.
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;

  // A model buffer's textures and inner buffer (kind 10), any other model
  // as a plain buffer (kind 0); then the listener's forward.
  int PrepareResources(ResourceTarget* target, int param) override;
  void AddCollisionGeometry(S3DScene* scene, S3DRenderBufferInterface* collision) override;
  // Draws the model when it is set, the scene draws the item's class and
  // the model may be seen; the listener's render hook runs in any case.
  int Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) override;

  // Sets or clears flag 0x1 (drawn) with the model.
  virtual void SetModel(S3DVertexBufferInterface* model);
  // Sets or clears flag 0x2 (collides) with the buffer; build: builds the
  // own collision mesh from it at once.
  virtual void SetCollisionModel(S3DVertexBufferInterface* model, bool build);
  // The own collision mesh made again from the collision model (emptied
  // without one).
  virtual void BuildCollisionModel();

  S3DVertexBufferInterface* GetModel() const { return m_pModel; }
  S3DVertexBufferInterface* GetCollisionModel() const { return m_pCollisionModel; }
  // The own collision mesh, made at the first call: most items of a scene
  // never build one, and the mesh is the larger part of an item.
  S3DCollision& GetCollisionMesh();
  bool IsCollisionBuilt() const { return m_bCollisionBuilt; }
  // The collision mask word of this item: its class bits (own class and
  // extra classes) in bits 0–21, the category above them.
  uint64_t GetCollisionMask() const;

  uint32_t m_flagsExtraRender[2] = {0, 0};
  uint32_t m_maskMaterial[2] = {0, 0};
  int32_t m_nFirstMesh = 0;
  int32_t m_nEndMesh = -1;
  bool m_bOutline = false;
  uint32_t m_rgbOutline = 0;
  float m_fpOutline[2] = {0.0f, 0.0f};
  uint32_t m_nCollisionCategory = categoryShape | categoryBarrier;

 protected:
  // Saves the context's transformation and sets the shading flags, custom
  // shader, shader parameters and outline the model is drawn with.
  virtual void SetRenderState(S3DScene* scene, S3DRenderContextInterface* context);
  // Draws the meshes of the range (the accepted runs with material masks).
  virtual void RenderModel(S3DRenderContextInterface* context, uint32_t flagsLow, uint32_t flagsHigh);

  S3DVertexBufferInterface* m_pModel = nullptr;
  S3DVertexBufferInterface* m_pCollisionModel = nullptr;
  bool m_bCollisionBuilt = false;
  // Empties the own collision mesh when there is one.
  void ClearCollisionMesh();

 private:
  std::atomic<S3DCollision*> m_pCollision{nullptr};  // owned; see GetCollisionMesh

  bool IsMeshAccepted(unsigned mesh);
  bool DrawsClass(S3DScene* scene) const;
};

}  // namespace ZorvikGL
