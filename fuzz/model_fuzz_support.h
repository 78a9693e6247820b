// What the model file fuzz targets share: the engine started with the image
// codecs, and the check that a model that loaded saves as a model file that
// loads again with the same meshes and bones and saves to the same bytes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_std_model_loader.h"
#include "common/zorvikgl/render3d/s3d_std_model_saver.h"
#include "common/zorvikgl/render3d/s3d_texture_library.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "engine_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace ZorvikFuzz {

inline void Check(bool condition) {
  if (!condition) {
    abort();
  }
}

inline void StartModelEngine() {
  StartEngine();
  __lsan_disable();
  ZorvikGL::ZGLImageDecoderManager::RegisterDefaultDecoders();
  ZorvikGL::ZGLImageEncoderManager::RegisterDefaultEncoders();
  __lsan_enable();
}

// Reads the input into model with a new Loader: its result, which must be
// 0 or 1.
template <class Loader>
int LoadChecked(const uint8_t* data, size_t size, ZorvikGL::S3DModelBuffer& model) {
  SSystem::SMemoryReferenceFile input(const_cast<uint8_t*>(data), unsigned(size));
  Loader loader;
  const int result = loader.Load(&model, &input);
  Check(result == 0 || result == 1);
  return result;
}

// Saves model with a Saver (which must succeed when mustSave is set; else a
// refusal ends the check) and loads it with a Loader into again.
template <class Saver, class Loader>
bool SaveAndLoad(ZorvikGL::S3DModelBuffer& model, ZorvikGL::S3DModelBuffer& again, std::vector<uint8_t>& bytes,
                 bool mustSave) {
  SSystem::SSmartBuffer saved;
  Saver saver;
  const int result = saver.Save(&saved, &model);
  Check(!mustSave || result == 0);
  if (result != 0) {
    return false;
  }
  bytes = BytesOf(saved);
  Loader loader;
  Check(loader.Load(&again, &saved) == 0);
  Check(again.GetMeshEntryCount() == model.GetMeshEntryCount());
  Check(again.m_mapBone.GetLength() == model.m_mapBone.GetLength());
  return true;
}

// The textures of model that the image codec gave back in another layout
// (24 bits widened to 32, fewer than 8 bits to 8: the same colours in wider
// pixels) made into that layout, as the reloaded model holds them.
inline void WidenTexturesAsReloaded(ZorvikGL::S3DModelBuffer& model, ZorvikGL::S3DModelBuffer& reloaded) {
  ZorvikGL::S3DTextureLibrary& own = model.GetRootModel()->m_libTexture;
  ZorvikGL::S3DTextureLibrary& back = reloaded.GetRootModel()->m_libTexture;
  for (int i = 0; i < own.GetTextureCount(); ++i) {
    ZorvikGL::ZGLImageObject* image = own.GetTextureAt(i);
    const char16_t* id = own.GetTextureNameAt(i);
    ZorvikGL::ZGLImageObject* loaded = id != nullptr ? back.GetTexture(id, true) : nullptr;
    ZorvikGL::ZGLImageInfo have{};
    ZorvikGL::ZGLImageInfo wanted{};
    if (image == nullptr || loaded == nullptr || image->GetImageInfo(&have) != 0 ||
        loaded->GetImageInfo(&wanted) != 0) {
      continue;
    }
    if (have.format != wanted.format || have.depth != wanted.depth) {
      Check(image->NormalizeFormat(wanted.format, wanted.depth, 0, 0, 0) == 0);
    }
  }
}

// The saved form is its own fixed point from the first save: loaded and
// saved again it gives the same bytes. A texture the image codec gives back
// widened keeps its colours; the model saves as the reloaded one does once
// its textures are widened the same way.
template <class Saver, class Loader>
void CheckStableForm(ZorvikGL::S3DModelBuffer& model, bool mustSave) {
  std::vector<uint8_t> first;
  ZorvikGL::S3DModelBuffer again;
  if (!SaveAndLoad<Saver, Loader>(model, again, first, mustSave)) {
    return;
  }
  std::vector<uint8_t> second;
  ZorvikGL::S3DModelBuffer third;
  Check(SaveAndLoad<Saver, Loader>(again, third, second, true));
  if (model.GetRootModel()->m_libTexture.GetOwnTextureCount() == 0) {
    FUZZ_CHECK_SAME_BYTES(first, second);
    return;
  }
  WidenTexturesAsReloaded(model, again);
  std::vector<uint8_t> widened;
  ZorvikGL::S3DModelBuffer fourth;
  Check(SaveAndLoad<Saver, Loader>(model, fourth, widened, true));
  FUZZ_CHECK_SAME_BYTES(widened, second);
}

inline void CheckSavesAndReloads(ZorvikGL::S3DModelBuffer& model) {
  CheckStableForm<ZorvikGL::S3DStdModelSaver, ZorvikGL::S3DStdModelLoader>(model, true);
}

}  // namespace ZorvikFuzz
