// ZorvikGL::S3DModelGLTFImporter: reads binary glTF 2.0 files (GLB, and VRM
// avatars, which are GLB files with one more extension) into a model:
// images become textures, materials become materials, the node tree of the
// default scene becomes bones with meshes and morph targets, skins bind
// meshes to bones, the VRM extension gives blend-shape poses, spring-bone
// physics and collider markers, and each animation becomes a pose sampled
// at 60 frames per second.
//
// Everything in the file is outside input. The importer opens no file
// other than the stream it is given: buffers and images come from the GLB's
// binary chunk or from data: URIs, and any other URI is refused. Every
// accessor is checked against its buffer view and buffer (64-bit
// arithmetic) before anything is sized from its count; node walks keep a
// visited set and a depth cap; animation times must be finite and not
// negative and the sampled frames are capped (limits header).
//
// A problem with one element (an image, a primitive, a channel...) reaches
// ReportError or ReportWarning once, as one complete text, and the import
// goes on without that element; only a file that cannot be parsed fails.
// One importer serves one load on one thread and takes no locks.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_model_loader_interface.h"

namespace tinygltf {
class Model;
class Node;
class Value;
struct Image;
struct Texture;
struct Material;
struct Primitive;
struct Animation;
}  // namespace tinygltf

namespace ZorvikGL {

class S3DMaterial;
class S3DModelBoneSpace;
class ZGLImage;
struct S3DVertexPosition;

class ZORVIK_API S3DModelGLTFImporter : public S3DModelLoaderInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DModelGLTFImporter, S3DModelLoaderInterface)

 public:
  // A 4 × 4 matrix of doubles, row after row, translation in the last
  // column (points are column vectors on the right).
  struct Matrix4 {
    double m[16];
    static Matrix4 Identity();
    double& At(int row, int column) { return m[row * 4 + column]; }
    double At(int row, int column) const { return m[row * 4 + column]; }
  };
  struct NodeRecord;
  struct SkinVertices;
  struct KeyCursor;
  struct AnimationTrack;
  struct AnimationEntry;
  struct JointSource;
  struct MorphSource;

  struct ImageEntry {
    SSystem::SString strTextureId;  // the image's id in the texture library
    ZGLImage* pImage = nullptr;     // owned by the texture library
  };
  struct TextureEntry {
    ImageEntry* pImage = nullptr;  // null for a skipped texture
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    uint64_t flagsSampler = 0;  // texture_smoothing / texture_tiling from the sampler
  };
  struct MaterialEntry {
    S3DMaterial* pMaterial = nullptr;  // owned by the material library
    float uScale = 1.0f;
    float vScale = 1.0f;
  };

  S3DModelGLTFImporter();
  ~S3DModelGLTFImporter() override;

  // "glb" and "vrm", ASCII case ignored.
  bool IsLoadableFileExtension(const char16_t* extension) override;
  // "modle/gltf+binary" (the engine's own spelling) and the registered
  // "model/gltf-binary", ASCII case ignored.
  bool IsLoadableMIMEType(const char16_t* mimeType) override;
  // Reads stream whole (from its position; one that cannot seek up to its
  // end) and imports it: 0 when the model was built; 1 when the file is
  // larger than kMaxGLBFileBytes, cannot be read or does not parse (the
  // model then stays as the caller cleared it).
  int Load(S3DModelBuffer* model, SSystem::SFileInterface* stream) override;
  // Kept empty; the importer never calls it.
  virtual void SetImportOptions(int32_t a, int32_t b, int32_t c);

  static S3DModelLoaderInterface* Make();

  // The reporting hooks: each message once, as one complete text; the
  // import goes on after either. Both do nothing here.
  virtual void ReportError(const char16_t* message);
  virtual void ReportWarning(const char16_t* message);

  // Parses GLB bytes into the document: 0, or 1 (the parser's texts
  // reported) for anything that is not a well-formed GLB.
  int ParseGLB(const uint8_t* bytes, uint64_t length);
  // Maps the parsed document onto model: 0, or 1 when nothing was parsed.
  int BuildModel(S3DModelBuffer* model);

  int ImportImage(int index, const tinygltf::Image& image);
  int ImportTexture(int index, const tinygltf::Texture& texture);
  int ImportMaterial(int index, const tinygltf::Material& material);

  // Name (UTF-8, a leading byte-order mark skipped) as wide text.
  static SSystem::SString DecodeName(const std::string& name);
  // The packed 0xAARRGGBB colour of factor's numbers (defaultColor when
  // there are none).
  static uint32_t ColorFactorToARGB(const std::vector<double>& factor, uint32_t defaultColor);

  // The accessor readers: false (out untouched) for a form they do not
  // take or an accessor that cannot be read safely.
  bool ReadVectors(std::vector<S3DVertexPosition>& out, int accessor);
  bool ReadJoints(std::vector<int32_t>& out, int accessor);
  bool ReadDoubles(std::vector<double>& out, int accessor);

  // The node walk (bones, meshes, morph targets).
  int ImportNode(int nodeIndex, const Matrix4& parentGlobal, S3DModelBoneSpace* parentBone, unsigned depth);
  static Matrix4 GetNodeLocalMatrix(const tinygltf::Node& node);
  int ImportMesh(int nodeIndex, const tinygltf::Node& node, const Matrix4& global);
  int ImportMorphTargets(unsigned meshIndex, const SSystem::SString& meshName, const S3DMatrix& meshMatrix,
                         const tinygltf::Primitive& primitive);

  // Skins, rest vectors and the VRM extension.
  int FinishBone(S3DModelBoneSpace* bone, unsigned depth);
  int BindSkin(NodeRecord& record, int nodeIndex);
  int ImportVRM();
  int ImportVRMBlendShapes(const tinygltf::Value& vrm);
  int ImportVRMBinds(class S3DModelPose* pose, const tinygltf::Value& binds);
  int ImportVRMBoneGroups(const tinygltf::Value& boneGroups);
  int ImportVRMColliderGroups(const tinygltf::Value& colliderGroups);
  void SetBonePhysicsTree(S3DModelBoneSpace* bone, const struct S3DBonePhysicsParameter& parameters,
                          unsigned depth);

  // Animations into poses. SampleTrack writes the track's value at time
  // (nComponents numbers) to out.
  int ImportAnimation(int index, const tinygltf::Animation& animation);
  void SampleTrack(double time, AnimationTrack& track, double* out);

  // Node records by glTF node index (null where the walk did not reach).
  NodeRecord* GetNodeRecord(int nodeIndex) const;

 private:
  bool IsValidTexture(int index) const;
  // The first record (lowest node index) whose bone is bone, or -1.
  int FindNodeOfBone(const S3DModelBoneSpace* bone) const;
  // The id unique among the keys for which taken answers true: id, else id
  // followed by 1, 2, ... below 10000 (the last candidate when all are).
  template <class Taken>
  static SSystem::SString UniqueName(const SSystem::SString& id, Taken taken);
  bool SampleAnimationFrames(const SSystem::SString& name, AnimationEntry& entry, class S3DModelPose* pose,
                             double length);
  // The pose's joints and morphings for the entry's tracks, in track order.
  void AddPoseEntries(AnimationEntry& entry, class S3DModelPose* pose);
  void SampleFrames(AnimationEntry& entry, uint64_t frames, std::vector<JointSource>& joints,
                    std::vector<MorphSource>& morphs);

  bool m_fParsed = false;
  std::unique_ptr<tinygltf::Model> m_document;
  S3DModelBuffer* m_pModel = nullptr;
  S3DMatrix m_matConvert;
  float m_matConvert4[16];
  float m_matConvert4Inv[16];
  double m_rFrameRate = 60.0;
  std::vector<std::unique_ptr<ImageEntry>> m_arrayImage;
  std::vector<TextureEntry> m_arrayTexture;
  std::vector<MaterialEntry> m_arrayMaterial;
  std::vector<std::unique_ptr<NodeRecord>> m_arrayNode;
  std::vector<NodeRecord*> m_arrayMeshNode;
  std::vector<int> m_arrayMeshNodeIndex;
  std::vector<std::unique_ptr<SkinVertices>> m_arraySkinVertices;
  std::vector<std::unique_ptr<AnimationEntry>> m_mapAnimation;
  // Bone → the lowest node index whose record holds it.
  std::unordered_map<const S3DModelBoneSpace*, int> m_mapBoneNode;
};

}  // namespace ZorvikGL
