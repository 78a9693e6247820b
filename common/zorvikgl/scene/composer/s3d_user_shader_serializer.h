// ZorvikGL::S3DUserShaderSerializer: the uniforms of a document's shader as
// parameters of the controller that embeds it. Every element of every
// uniform the shader declares becomes one parameter row of the host
// controller, from the host's first index on ("ufid_" + name for a single
// element, "ufeid_" + name + "_" + element for arrays), typed by the
// uniform's type or its sub_type; before a draw ApplyUniforms makes the
// render context use the device's program and passes the current values.
//
// A uniform's "uniform" element may also carry a sub_type attribute
// ("position", "direction", "zoom", "rotation", "color" or "timer") and the
// children name, desc, default, selector (enum children: name and num) and
// range (min and max).
//
// The rows of one shader stay within kMaxShaderUniformElements: a uniform
// that would pass it gets no rows (reported once through the document). A
// mat2 uniform is edited as a 3 × 3 matrix; its upper-left 2 × 2 is sent.
//
// Also known as S3DUserShaderBinding (Bind, Apply), the name its other
// host, the LOD user shader controller, uses.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"

namespace ZorvikGL {

class S3DCustomShader;
class S3DRenderContextInterface;
class S3DRenderDevice;
class ZGLImageObject;

class ZORVIK_API S3DUserShaderSerializer {
 public:
  // The attribute bits of the rows of the "user_shader" controller.
  static constexpr uint32_t kUserShaderCategory = 0x1000;

  // One element of one uniform.
  struct Option {
    SSystem::SString name;
    int64_t number;
  };
  struct Record {
    SSystem::SString id;
    SSystem::SString friendlyText;
    SSystem::SString friendlyName;  // the row's name (the name child, else friendlyText)
    SSystem::SString description;   // the desc child
    int32_t parameterType = 0;
    int32_t uniformType = 0;
    bool timer = false;
    uint32_t uniformIndex = 0;
    uint32_t elementIndex = 0;
    double values[16] = {};  // by parameter type; an integer is kept in integer
    int32_t integer = 0;
    SSystem::SString imageName;
    ZGLImageObject* image = nullptr;  // borrowed from the document's assets
    std::vector<Option> options;
  };
  // Kept values by parameter id: the value text and a copy of the
  // sequencer (owned until restored).
  struct KeptValue {
    SSystem::SString text;
    std::unique_ptr<S3DSceneComposer::Sequencer> sequencer;
  };
  using ValueMap = std::map<std::u16string, KeptValue>;

  explicit S3DUserShaderSerializer(uint32_t firstIndex);
  ~S3DUserShaderSerializer();
  S3DUserShaderSerializer(const S3DUserShaderSerializer&) = delete;
  S3DUserShaderSerializer& operator=(const S3DUserShaderSerializer&) = delete;

  // Rebuilds the host's rows from its first index for shader (null: none).
  // Without rebuild, a record whose uniform type, friendly text and element
  // are those of the old record at its position keeps the old value.
  void BuildParameters(S3DSceneComposer::Controller* host, S3DSceneComposer* document, const char16_t* shaderId,
                       S3DSceneComposer::UserShader* shader, bool rebuild,
                       uint32_t category = kUserShaderCategory);
  // Makes context use the program of its device and passes every uniform.
  // 0, or 1 when nothing was passed (no shader, no device, no program).
  int ApplyUniforms(S3DRenderContextInterface* context, S3DSceneComposer* document);
  void SaveParameterValues(S3DSceneComposer::Controller* host, ValueMap& map);
  void RestoreParameterValues(S3DSceneComposer::Controller* host, ValueMap& map);

  // The other host's names for the same operations.
  void Bind(S3DSceneComposer::Controller* host, S3DSceneComposer* document, const char16_t* shaderId,
            S3DSceneComposer::UserShader* shader, bool rebuild, uint32_t category) {
    BuildParameters(host, document, shaderId, shader, rebuild, category);
  }
  int Apply(S3DRenderContextInterface* context, S3DSceneComposer* document) {
    return ApplyUniforms(context, document);
  }

  // ---- value access by host index (neutral results off the records)
  S3DMatrix GetMatrixValue(uint32_t index) const;
  void SetMatrixValue(uint32_t index, const S3DMatrix& value);
  S3DVector GetVectorValue(uint32_t index) const;
  void SetVectorValue(uint32_t index, const S3DVector& value);
  double GetScalarValue(uint32_t index) const;
  void SetScalarValue(uint32_t index, double value);
  int32_t GetIntegerValue(uint32_t index) const;
  void SetIntegerValue(uint32_t index, int32_t value);
  // Matrix4 128, vector4 32, vector2 16 bytes; a null buffer asks the size;
  // any other size (or type) gives 0.
  uint32_t GetBinaryValue(void* buffer, uint32_t bytes, uint32_t index) const;
  uint32_t SetBinaryValue(uint32_t index, const void* data, uint32_t bytes);
  const char16_t* GetCommandValue(uint32_t index) const;
  void SetCommandValue(uint32_t index, const char16_t* text, S3DSceneComposer* document);
  bool GetEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names, S3DSceneComposer* document) const;
  bool OwnsIndex(uint32_t index) const { return RecordAt(index) != nullptr; }

  void AddElapsedSeconds(double seconds) { m_dElapsed += seconds; }
  double GetElapsedSeconds() const { return m_dElapsed; }
  uint32_t GetFirstIndex() const { return m_nFirstIndex; }
  const SSystem::SString& GetShaderId() const { return m_strShaderId; }
  S3DSceneComposer::UserShader* GetUserShader() const { return m_pShader; }
  unsigned GetRecordCount() const { return static_cast<unsigned>(m_records.size()); }
  const Record& GetRecordAt(unsigned record) const { return *m_records[record]; }

 private:
  Record* RecordAt(uint32_t index) const;
  void BuildRecord(Record& record, const SSystem::SXMLDocument* element, int32_t uniformType, uint32_t category,
                   double& minimum, double& maximum, uint32_t& attributes);
  void SetDefaultValue(Record& record, const SSystem::SXMLDocument* element);
  void PassUniform(S3DRenderContextInterface* context, uint32_t uniform);

  uint32_t m_nFirstIndex;
  SSystem::SString m_strShaderId;
  S3DSceneComposer::UserShader* m_pShader = nullptr;
  S3DRenderDevice* m_pCachedDevice = nullptr;
  S3DCustomShader* m_pCachedProgram = nullptr;
  uint64_t m_nCachedGeneration = 0;
  std::vector<std::unique_ptr<Record>> m_records;
  // For each uniform of the descriptor: its first record and its rows
  // (0 for a uniform refused by the cap).
  std::vector<uint32_t> m_uniformStarts;
  std::vector<uint32_t> m_uniformRows;
  double m_dElapsed = 0.0;
  // Scratch of one uniform's elements as they are sent.
  std::vector<uint8_t> m_scratch;
};

using S3DUserShaderBinding = S3DUserShaderSerializer;

}  // namespace ZorvikGL
