// ZorvikGL::S3DSceneComposer::SpaceSerializer: a scene space joined with a
// CommonSerializer, the "space" item of scene documents and the base of
// compositions. It adds the layered-drawing rows and the "children"
// element: each child element with an "id" becomes an item created by tag
// through the document, registered with the composition (named when the id
// is not empty, else kept here as an unnamed child, owned by this space),
// attached to this space and read. A space keeps no other elements.
//
// Children are written spaces first, then items, whatever their order in
// the document. A "children" element deeper than the spaces may nest, or
// longer than the limits header allows, is refused with read result 1 and
// a message to the document.
//
// The controller fan-outs reach the child spaces and items too: references
// and events go to the own controllers first, then to the children (spaces
// first); a detachment reaches the children first.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_common_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::SpaceSerializer : public S3DScene::Space,
                                                     public S3DSceneComposer::CommonSerializer {
  VKL_DECLARE_RUNTIME_CLASS(SpaceSerializer, S3DScene::Space, S3DSceneComposer::CommonSerializer)

 public:
  enum : uint32_t {
    rowSpaceIgnore = 17,
    rowLayeredSpace = 18,
    rowLayeredPriority = 19,
    rowLayeredParam = 20,
    rowLayeredReflectionMap = 21,
    rowLayeredRefractionMap = 22,
    rowLayeredField = 23,
    rowLayeredEffectItem = 29,
  };
  static constexpr uint32_t kSpaceRowCount = 30;

  // Rows 17 to 29 below the common table.
  static const PARAMETER_DESCRIPTOR_TABLE kSpaceTable;

  // The "space" item.
  SpaceSerializer();
  // A space item of a derived class (compositions and other spaces).
  SpaceSerializer(const char16_t* tag, const PARAMETER_DESCRIPTOR_TABLE* table);
  // Leaves the owner's list, detaches the children and deletes the unnamed
  // ones.
  ~SpaceSerializer() override;
  // The creation function of the "space" tag.
  static VKLObject* CreateObject();
  // Carved while a composition is read (ItemSerializer::NewItemMemory).
  static void* operator new(size_t size) { return NewItemMemory(size); }
  static void operator delete(void* block) { DeleteItemMemory(block); }

  // ---- the space
  // The scene of the composition, or the one the owner chain ends in.
  S3DScene* GetScene() override;
  // The space's update, then the controllers' (their class masks reach the
  // space's own class mask while one of them takes prepare-class or render
  // hooks).
  void Update(S3DScene* scene, uint32_t elapsedMs) override;
  // The space's preparation; its controllers hear of it once, also when
  // the space is hidden or suspended and skips its own.
  void PrepareClass(S3DScene* scene, int renderClass) override;
  void SetLocalMatrix(const S3DMatrix& matrix) override;
  void SetLocalPosition(const S3DVector& position) override;
  void GetColorEffect(ZGLColorEffect* out) override;
  // Detaches every item and child space and deletes the unnamed children.
  virtual void RemoveAllChildren();
  // False for a plain space.
  virtual bool IsSubComposition();
  // Applies the unnamed children's and the own parameters at frame, unless
  // a stream or refresh seek finds the space ignored with "space_ignore"
  // not keyed false at frame.
  virtual void Seek(double frame, int32_t mode);
  bool IsIgnored() const { return (m_flags & flagSuspended) != 0; }
  void SetIgnored(bool ignored) { m_flags = ignored ? (m_flags | flagSuspended) : (m_flags & ~flagSuspended); }

  // ---- unnamed children (owned)
  void AddUnnamedChild(ItemSerializer* child) { m_arrayUnnamedChildren.Add(child); }
  // Takes child out of the list without deleting it; false when absent.
  bool RemoveUnnamedChild(ItemSerializer* child);
  bool HasUnnamedChild(ItemSerializer* child) const;
  // Puts child's scene object into the child-space or item list: 0, or 1
  // when the list refuses it (too deep, too long) or it has none.
  int AttachChild(ItemSerializer* child);
  // Takes child's scene object out of the lists.
  void DetachChild(ItemSerializer* child);
  unsigned GetUnnamedChildCount() const { return m_arrayUnnamedChildren.GetLength(); }
  ItemSerializer* GetUnnamedChild(unsigned index) const { return m_arrayUnnamedChildren[index]; }

  // ---- parameters
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // An unknown map source name keeps the previous choice.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // "基本設定" and "レイヤード描画".
  const char16_t* GetCategoryName(uint32_t category) override;
  void SetItemIdentity(const char16_t* identity) override;

  // ---- the element
  // "children" is read; any other child element is dropped with result 1.
  int ReadOtherElement(S3DSceneComposer* document, Composition* composition, SpaceSerializer* parent,
                       SSystem::SXMLDocument& node) override;
  int WriteXML(void* context, SSystem::SXMLDocument& element, uint32_t options) override;

  // ---- where the space stands
  SpaceSerializer* GetParentSpaceSerializer() override;
  // The nearest enclosing composition, starting with this space.
  Composition* GetComposition() override;
  void GetParentTransformation(S3DMatrix& matrix, S3DVector& position) override;
  void GetItemTransformation(S3DMatrix& matrix, S3DVector& position) override;
  // Child spaces, then items.
  uint32_t GetChildCount() override;
  ItemSerializer* GetChild(uint32_t index) override;
  uint32_t ResolveReferences(Composition* composition, uint32_t flags) override;
  void NotifyControllers(S3DScene* scene, uint64_t view, ZGLSecondaryViewProducer* producer) override;
  void NotifyControllersDetached(S3DScene* scene, int value) override;
  void BroadcastItemEvent(const char16_t* name, int a, int b, int c) override;
  // The base update, then the class-mask rule.
  int UpdateControllers(S3DScene* scene, uint32_t elapsedMs) override;
  // Ignored: only the own controllers that asked for it; otherwise the
  // unnamed children, then every enabled own controller.
  void OnTimelineSeek(double frame, int32_t mode) override;

  // ---- CommonSerializer over the space
  const S3DScene::TransformRecord& GetTransformRecord() override;
  S3DScene::TransformRecord& GetWritableTransformRecord() override;
  bool IsVisible() override;
  void SetVisible(bool visible) override;
  uint32_t GetItemFlags() override;
  void SetItemFlags(uint32_t flags) override;
  void ApplyRotationZoom() override;

 protected:
  // The controllers' class mask into the space's own class mask while one
  // of them takes the prepare-class or render hooks.
  void AddControllerClasses();
  // Whether a stream or refresh seek at frame finds the space ignored; it
  // clears the flag when "space_ignore" is keyed false at frame.
  bool StaysIgnored(double frame, int32_t mode);
  // Detaches and deletes the unnamed children.
  void DeleteUnnamedChildren();
  // Reads the "children" element; see the class comment.
  int ReadChildren(S3DSceneComposer* document, Composition* composition, SSystem::SXMLDocument& children);
  // Creates, registers, attaches and reads one child; 0 or the error.
  int ReadChild(S3DSceneComposer* document, Composition* composition, SSystem::SXMLDocument& node,
                const SSystem::SString& id);
  // Asks the memory for the child a few places after index (GetChild's
  // order).
  void FetchChildAhead(uint32_t index);

  SSystem::SObjectArray<ItemSerializer> m_arrayUnnamedChildren;
};

}  // namespace ZorvikGL
