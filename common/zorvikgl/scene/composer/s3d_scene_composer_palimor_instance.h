// ZorvikGL::S3DSceneComposer::PalimorInstance: the controller of tag
// "palimor_instance". It binds one instance of a scene-script class to its
// item: the parameter "prototype" names the class, looked up in the
// composition manager's script machine; the controller makes an instance of
// it (its constructor runs without arguments) and shows the instance's typed
// member variables as further parameters, so that sequencers animate script
// variables and documents store their values as any other parameter's.
//
// Members and their rows, in member order (the class's instance fields, or
// the data members of a structure class):
//   Vector3D4 → typePosition, Vector3D → typeDirection, Quaternion →
//   typeRotation, Matrix3D → typeMatrix, RGBColor → typeColor, Vector2D →
//   typeVector2, Matrix4D → typeMatrix4 (other structures: no row);
//   boolean → typeBoolean; Number → typeScalar; an integer → typeInteger,
//   or typeSelector over its "selector" table; String → typeSelector whose
//   text lives in the row's sequencer. Members of other types get no row.
// A member's comment, read as XML, may give "name", "desc", "range" (min,
// max) and, for integers, "selector" with "enum" children (name, num).
//
// Scripts are the document's: they run under the manager's document policy
// and its time limit for scripts; an exception of the constructor or of a
// store is reported to the document (or dropped when there is none), never
// left pending. The controller has no hooks and no lock of its own: it is
// used on the thread that reads the document and applies its parameters.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"

namespace Palimor {
class PLClass;
class PLContext;
class PLObject;
class PLStructuredPointer;
}

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::PalimorInstance : public S3DSceneComposer::Controller {
  VKL_DECLARE_RUNTIME_CLASS(PalimorInstance, S3DSceneComposer::Controller)

 public:
  static constexpr uint32_t kPrototypeIndex = 0;
  static constexpr uint32_t kFirstMemberIndex = 1;

  // One choice of a selector member.
  struct EnumEntry {
    SSystem::SString strName;
    int64_t nValue;
  };
  using EnumTable = std::vector<EnumEntry>;

  PalimorInstance();
  ~PalimorInstance() override;
  static VKLObject* CreateObject();

  // The class held (null: none found) and its instance (null: none, or its
  // constructor failed); borrowed.
  Palimor::PLClass* GetScriptClass() const { return m_pClass; }
  Palimor::PLObject* GetInstance() const { return m_pInstance; }
  const SSystem::SString& GetScriptClassName() const { return m_strClassName; }
  // The choices of a selector member's row, or null.
  const EnumTable* GetEnumTable(uint32_t index) const;

  // Drops the member rows, their sequencers and the instance, then builds
  // the rows of the held class and makes a new instance.
  void RebuildMemberParameters();

  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  const char16_t* GetCategoryName(uint32_t category) override;
  // With bit 8: binds the class of the stored name again (a recompiled
  // script) and carries every member's text and sequencer over to the new
  // instance's rows of the same identifiers.
  uint32_t ResolveReferences(Composition* composition, ItemSerializer* item, uint32_t flags) override;

 private:
  // The texts a member row points at, owned here while the row lives.
  struct RowTexts {
    SSystem::SString strID;
    SSystem::SString strName;
    SSystem::SString strDescription;
  };
  struct MemberInfo;

  // The manager's main context, or null without owner or manager.
  Palimor::PLContext* FindContext() const;
  // Releases the class and looks m_strClassName up again (none without
  // a manager).
  void RebindClass();
  void ReleaseInstance();
  void ReleaseClass();
  void AddMemberRow(const MemberInfo& member);
  void CreateInstance();
  // Reports a pending exception of the context to the owning document (or
  // drops it) and clears a stop the time limit requested.
  void FinishScriptRun(Palimor::PLContext* context, bool stopped);
  bool IsMemberIndex(uint32_t index) const {
    return index > kPrototypeIndex && m_pInstance != nullptr && m_pContext != nullptr;
  }
  // The member's value, dereferenced (one reference; release with
  // ReleaseValue), or null.
  Palimor::PLObject* GetMemberValue(uint32_t index);
  void ReleaseValue(Palimor::PLObject* value);
  // The member's structure of class name holding at least bytes bytes:
  // its first byte, else null. The value stays held in holder.
  uint8_t* StructureBytes(uint32_t index, const char16_t* name, uint32_t bytes, Palimor::PLObject*& holder);
  uint8_t* StructureBytes(uint32_t index, const char16_t* const* names, int count, uint32_t bytes,
                          Palimor::PLObject*& holder);
  // Stores value (taken) under the member's name; a raised exception is
  // released and cleared.
  void StoreMember(uint32_t index, Palimor::PLObject* value);
  void StoreInteger(uint32_t index, int64_t value);
  // A String member's text until a set gives the row a sequencer, which
  // then keeps it (so a document written before any set keeps the script's
  // own text); null for other values.
  const char16_t* GetMemberText(uint32_t index);

  Palimor::PLContext* m_pContext = nullptr;  // the manager's main context, not owned
  Palimor::PLClass* m_pClass = nullptr;      // one reference
  Palimor::PLObject* m_pInstance = nullptr;  // one reference
  SSystem::SString m_strClassName;
  SSystem::SString m_strMemberText;  // the last GetMemberText answer
  std::deque<RowTexts> m_rowTexts;
  // By parameter index; null for rows without choices.
  std::vector<std::unique_ptr<EnumTable>> m_enumTables;
};

}  // namespace ZorvikGL
