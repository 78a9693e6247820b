// ZorvikGL::S3DRsrcImageListProcBase: the reference rows and the frames of
// the referenced images.
#include "common/zorvikgl/scene/s3d_rsrc_image_list_proc_base.h"

#include <algorithm>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_container.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

// Keeps a list of asset names as numbered parameter rows and turns the names into image frames for
// derived procedures. A derived constructor adds its fixed rows and then calls InitReferenceRows;
// from then on a row index less m_nFixedRows is the reference index. The count decides which rows
// exist and which references are read, while the stored texts only grow. ListSourceImages passes
// on what the store lists, whereas CollectSourceFrames walks the images itself and reports pending
// ones.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DRsrcImageListProcBase, "ZorvikGL::S3DRsrcImageListProcBase", S3DRsrcImageProcBase)

S3DRsrcImageListProcBase::S3DRsrcImageListProcBase(const char16_t* tag) : S3DRsrcImageProcBase(tag) {}

S3DRsrcImageListProcBase::~S3DRsrcImageListProcBase() {
  // The rows point into the texts: they go first.
  TruncateParameterDescriptors(0);
}

void S3DRsrcImageListProcBase::InitReferenceRows(uint32_t countRow, int32_t count) {
  m_nCountRow = countRow;
  // Must be set before SetReferenceCount, whose rebuild cuts the rows back to this number; at 0 it
  // would remove the fixed rows too.
  m_nFixedRows = GetParameterCount();
  SetReferenceCount(count);
}

void S3DRsrcImageListProcBase::SetReferenceCount(int32_t count) {
  // A count of -5 becomes 0 and one of 500 becomes 128.
  m_nCount = std::clamp(count, 0, kMaxReferences);
  RebuildReferenceRows();
}

void S3DRsrcImageListProcBase::RebuildReferenceRows() {
  TruncateParameterDescriptors(m_nFixedRows);
  for (int32_t i = 0; i < m_nCount; ++i) {
    const auto n = static_cast<size_t>(i);
    // Texts are made only the first time a row number is reached. For i = 0 the id ends in 0 and
    // the label shows 1. Holding each string by pointer keeps it in place when the vectors grow,
    // which the rows pointing into the texts rely on.
    if (m_ids.size() <= n) {
      SSystem::SString number;
      auto id = std::make_unique<SSystem::SString>(u"ref_image");
      *id += number.FromInteger(i).GetString();
      auto label = std::make_unique<SSystem::SString>(u"参照画像[");
      *label += number.FromInteger(int64_t{i} + 1).GetString();
      *label += u"]";
      m_ids.push_back(std::move(id));
      m_labels.push_back(std::move(label));
    }
    AddParameterDescriptor(m_ids[n]->GetString(), S3DSceneComposer::typeCommand,
                           S3DSceneComposer::attrConstant | S3DSceneComposer::attrStringEnumeration,
                           m_labels[n]->GetString());
  }
}

const char16_t* S3DRsrcImageListProcBase::GetReference(uint32_t i) const {
  return i < m_values.size() && m_values[i] != nullptr ? m_values[i]->GetString() : nullptr;
}

void S3DRsrcImageListProcBase::SetReference(uint32_t i, const char16_t* id) {
  // Values past every row a count can make have no row to be read by.
  if (i >= static_cast<uint32_t>(kMaxReferences)) {
    return;
  }
  // Setting reference 5 first leaves entries 0 to 4 null, and GetReference reports those as unset.
  if (m_values.size() <= i) {
    m_values.resize(size_t{i} + 1);
  }
  if (m_values[i] == nullptr) {
    m_values[i] = std::make_unique<SSystem::SString>();
  }
  *m_values[i] = id != nullptr ? id : u"";
}

int32_t S3DRsrcImageListProcBase::GetIntegerParameter(uint32_t index) { return index == m_nCountRow ? m_nCount : 0; }

void S3DRsrcImageListProcBase::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == m_nCountRow) {
    SetReferenceCount(value);
  }
}

const char16_t* S3DRsrcImageListProcBase::GetCommandParameter(uint32_t index) {
  // The test also keeps the unsigned subtraction from wrapping. With 4 fixed rows, index 6 is
  // reference 2.
  return index >= m_nFixedRows ? GetReference(index - m_nFixedRows) : nullptr;
}

void S3DRsrcImageListProcBase::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index >= m_nFixedRows) {
    SetReference(index - m_nFixedRows, text);
  }
}

bool S3DRsrcImageListProcBase::GetParameterEnumeration(uint32_t, SSystem::SObjectArray<SSystem::SString>& names) {
  return ListImageAssets(names);
}

int S3DRsrcImageListProcBase::ListSourceImages(S3DSceneComposer::ResourceAssets* store,
                                               SSystem::SArray<ZGLImageBuffer*>& images) {
  // A listing nested too deep adds nothing yet returns 0, so a caller looping over references goes
  // on with the next one.
  const ListingScope scope;
  if (scope.IsTooDeep()) {
    return 0;
  }
  for (int32_t i = 0; i < m_nCount && store != nullptr; ++i) {
    const char16_t* id = GetReference(static_cast<uint32_t>(i));
    if (id == nullptr || *id == u'\0') {
      continue;
    }
    // Buffers added by earlier references stay in images when this stops the loop.
    if (const int result = store->CollectImageBuffers(id, images)) {
      return result;
    }
  }
  return 0;
}

int S3DRsrcImageListProcBase::CollectSourceFrames(S3DSceneComposer::ResourceAssets* store,
                                                  SSystem::SArray<SourceFrame>& frames,
                                                  SSystem::SArray<ZGLImageBuffer*>* nested) {
  for (int32_t i = 0; i < m_nCount && store != nullptr; ++i) {
    const char16_t* id = GetReference(static_cast<uint32_t>(i));
    if (id == nullptr || *id == u'\0') {
      continue;
    }
    S3DSceneComposer::ResourceContainer* container = store->FindContainer(id);
    // Frames of earlier references are already in the array at this point, so a caller must not
    // use it after resultNotReady.
    if (container != nullptr && container->m_bPending) {
      return resultNotReady;
    }
    // Done before GetImage, so an asset with views but no image still adds to nested.
    if (nested != nullptr && container != nullptr) {
      if (auto* procedure = vkl_cast<ImageRsrcProcedure>(container->GetProcedure())) {
        SSystem::SArray<ZGLImageBuffer*> views;
        procedure->ListSourceImages(store, views);
        for (unsigned k = 0; k < views.GetLength(); ++k) {
          nested->Add(views[k]);
        }
      }
    }
    ZGLImageObject* image = store->GetImage(id);
    if (image == nullptr) {
      continue;
    }
    const uint32_t format = image->GetFormat();
    // Conversion has to come before the loop below, which records buffer pointers of this image.
    if (format != formatARGB && format != formatABGR) {
      image->NormalizeFormat(formatARGB, 32, 0, 0, 0);
    }
    int half = 0;
    // The walk moves the image's selection, so frame and half are saved here and put back
    // afterwards.
    const int selected = image->GetSelectedFrame(&half);
    const unsigned count = image->GetFrameCount();
    for (unsigned f = 0; f < count; ++f) {
      // Frames that cannot be selected or have no buffer are left out, but f stays the image's own
      // number: if frame 1 of 3 fails, 0 and 2 are recorded.
      if (image->SelectFrame(f, stereoRight) != 0) {
        continue;
      }
      if (ZGLImageBuffer* buffer = image->GetImageBuffer()) {
        frames.Add({image, f, buffer});
      }
    }
    // A negative index is not handed back, as the cast would make it a huge frame number.
    if (selected >= 0) {
      image->SelectFrame(static_cast<unsigned>(selected), half);
    }
  }
  return 0;
}

}  // namespace ZorvikGL
