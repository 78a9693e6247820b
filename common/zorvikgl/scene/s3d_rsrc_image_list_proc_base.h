// ZorvikGL::S3DRsrcImageListProcBase: an image procedure made from the
// frames of a list of image assets (the atlas and the 3D texture builder).
//
// The list is the parameter "ref_count" (0 … 128) and one command row per
// reference after the procedure's fixed rows, "ref_image0", "ref_image1" …,
// each naming an asset. Changing the count rebuilds those rows; the ids and
// labels of rows cut off are kept for the next growth, and so are the values
// of every reference ever set, so that shrinking and growing again loses
// nothing. Elements are read in document order: a reference element before
// "ref_count" names a row that may not exist yet and is then ignored, which
// is why written documents place "ref_count" first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_string.h"
#include "common/zorvikgl/scene/s3d_rsrc_image_proc_base.h"

namespace ZorvikGL {

class ZORVIK_API S3DRsrcImageListProcBase : public S3DRsrcImageProcBase {
  VKL_DECLARE_RUNTIME_CLASS(S3DRsrcImageListProcBase, S3DRsrcImageProcBase)

 public:
  static constexpr int32_t kMaxReferences = 128;

  explicit S3DRsrcImageListProcBase(const char16_t* tag);
  ~S3DRsrcImageListProcBase() override;

  int32_t GetReferenceCount() const { return m_nCount; }
  // Held to 0 … kMaxReferences; the reference rows are rebuilt.
  void SetReferenceCount(int32_t count);
  // The asset id reference i names, or null when none was set.
  const char16_t* GetReference(uint32_t i) const;
  // Stores id for reference i, also beyond the count.
  void SetReference(uint32_t i, const char16_t* id);

  // The count row and the reference rows; other indices 0 and null, and
  // their sets are ignored.
  int32_t GetIntegerParameter(uint32_t index) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // The image assets of the document, for every row.
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;

  // The frames of every named asset in reference order (the store's
  // CollectImageBuffers of each); the first nonzero result stops.
  int ListSourceImages(S3DSceneComposer::ResourceAssets* store, SSystem::SArray<ZGLImageBuffer*>& images) override;

 protected:
  // After the fixed rows: countRow is the index of "ref_count", and the
  // reference rows follow the rows added so far.
  void InitReferenceRows(uint32_t countRow, int32_t count);

  // The frames of the referenced images in reference order, and within one
  // image in frame order (each image's selection kept). resultNotReady at
  // once when a referenced asset is pending. Names of no asset, and assets
  // without an image, give nothing; an image of another format than 32-bit
  // ARGB or ABGR is first converted to ARGB in place. With nested, the
  // images that the referenced assets' own procedures made views of are
  // appended to it.
  int CollectSourceFrames(S3DSceneComposer::ResourceAssets* store, SSystem::SArray<SourceFrame>& frames,
                          SSystem::SArray<ZGLImageBuffer*>* nested);

 private:
  void RebuildReferenceRows();

  uint32_t m_nCountRow = 0;
  uint32_t m_nFixedRows = 0;
  int32_t m_nCount = 0;
  // Owned texts; the rows point into the ids and labels.
  std::vector<std::unique_ptr<SSystem::SString>> m_ids;
  std::vector<std::unique_ptr<SSystem::SString>> m_labels;
  std::vector<std::unique_ptr<SSystem::SString>> m_values;
};

}  // namespace ZorvikGL
