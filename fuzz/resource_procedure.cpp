// Checks arbitrary bytes as the options of the image procedures: the first
// bytes make a small asset store (images of a few sizes, formats and
// frames, some of them pending, some atlas procedures among them), the rest
// is an "options" element read by each procedure's ReadXML, which then runs
// twice, is written back, read by a second procedure and run again. Results
// must be 0, 1 or 5; a made image must be within the image caps; no
// allocation may pass 64 MiB (-malloc_limit_mb=64) and nothing may overread,
// leak or hang. Procedures the options make larger than a few thousand
// pixels are cut down first: the caps on larger ones are the unit tests'.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_container.h"
#include "common/zorvikgl/scene/s3d_resource_atlas_texture_proc.h"
#include "common/zorvikgl/scene/s3d_rsrc_image_perlin_proc.h"
#include "common/zorvikgl/scene/s3d_rsrc_image_proc_base.h"
#include "common/zorvikgl/zgl_image.h"
#include "engine_fuzz_support.h"

namespace {

using SSystem::SXMLDocument;
using ZorvikGL::S3DRsrcImageProcBase;
using ZorvikGL::S3DSceneComposer;
using ZorvikGL::ZGLImageObject;

const char16_t* const kTags[] = {u"atlas_texture", u"texture3d_builder", u"image_rep", u"bump_normal",
                                 u"perlin_image"};
const char16_t* const kIds[] = {u"a", u"b", u"c", u"d"};

// Takes one byte from the front (0 when none is left).
uint8_t Take(const uint8_t*& data, size_t& size) {
  if (size == 0) {
    return 0;
  }
  --size;
  return *data++;
}

// Four assets from 8 bytes: an image of up to 24 x 24, 1 to 3 frames, 32-,
// 24- or 8-bit, pending or not; or an atlas of the images before it.
void FillStore(S3DSceneComposer& document, ZorvikGL::S3DCompositionManager& manager, const uint8_t*& data,
               size_t& size) {
  for (unsigned i = 0; i < 4; ++i) {
    const uint8_t shape = Take(data, size), kind = Take(data, size);
    if ((kind & 0x30) == 0x30 && i > 0) {
      S3DSceneComposer::ResourceProcedure* made = manager.CreateResourceProcedure(u"atlas_texture");
      auto* atlas = vkl_cast<ZorvikGL::S3DResourceAtlasTextureProc>(made);
      atlas->SetComposer(&document);
      atlas->SetIntegerParameter(0, 8);
      atlas->SetIntegerParameter(1, 8);
      for (unsigned r = 0; r < i; ++r) {
        atlas->SetCommandParameter(5 + r, kIds[r]);
      }
      document.AddProceduralAsset(document.GetAssets(), {kIds[i], made, u"image", u"", nullptr});
      continue;
    }
    const int w = 1 + (shape & 15) + (kind & 8), h = 1 + (shape >> 4) + (kind & 8);
    const unsigned frames = 1 + (kind & 1) + ((kind >> 1) & 1);
    static const uint32_t kFormats[][2] = {{ZorvikGL::formatARGB, 32}, {ZorvikGL::formatRGB, 24},
                                           {ZorvikGL::formatGray, 8}, {ZorvikGL::formatABGR, 32}};
    const uint32_t* format = kFormats[(kind >> 2) & 3];
    auto* image = new ZorvikGL::ZGLImage;
    image->CreateBuffer(w, h, format[0], format[1], 0, frames, 0);
    for (unsigned f = 0; f < frames; ++f) {
      image->SelectFrame(f, 0);
      ZorvikGL::ZGLImageInfo info{};
      if (uint8_t* bits = image->LockBuffer(&info, ZorvikGL::lockWrite, nullptr)) {
        for (int y = 0; y < info.height; ++y) {
          std::memset(bits + int64_t{y} * info.pitchLine, shape ^ (y * 29) ^ static_cast<int>(f), size_t(w) * (format[1] / 8));
        }
        image->UnlockBuffer(ZorvikGL::lockWrite);
      }
    }
    image->SelectFrame(0, 0);
    document.AddAssetObject(kIds[i], image, u"image", u"", u"", nullptr);
    if ((kind & 0x40) != 0) {
      document.GetAssets().FindContainer(kIds[i])->m_bPending = true;
    }
  }
}

// Keeps what a run makes to a few thousand pixels (the options may ask for
// a gigabyte).
void CutDown(S3DRsrcImageProcBase& procedure) {
  if (auto* perlin = vkl_cast<ZorvikGL::S3DRsrcImagePerlinProc>(&procedure)) {
    for (uint32_t row : {0u, 1u}) {
      perlin->SetIntegerParameter(row, std::min(perlin->GetIntegerParameter(row), 48));
    }
    perlin->SetIntegerParameter(2, std::min(perlin->GetIntegerParameter(2), 3));
  } else if (auto* atlas = vkl_cast<ZorvikGL::S3DResourceAtlasTextureProc>(&procedure)) {
    for (uint32_t row : {0u, 1u}) {
      atlas->SetIntegerParameter(row, std::min(atlas->GetIntegerParameter(row), 256));
    }
  }
}

void CheckResult(int result, VKLObject* object) {
  if (result != 0 && result != 1 && result != 5) {
    std::abort();
  }
  if (result != 0) {
    if (object != nullptr) {
      std::abort();  // only a finished run makes something
    }
    return;
  }
  auto* image = vkl_cast<ZGLImageObject>(object);
  if (image == nullptr) {
    std::abort();
  }
  const ZorvikGL::ZGLSize size = image->GetSize();
  if (!S3DRsrcImageProcBase::FitsImageCaps(size.w, size.h, image->GetFrameCount(), 32)) {
    std::abort();
  }
  delete object;
}

void Run(S3DRsrcImageProcBase& procedure, S3DSceneComposer& document) {
  CutDown(procedure);
  for (int pass = 0; pass < 2; ++pass) {
    VKLObject* object = nullptr;
    const int result = procedure.Execute(&object, &document.GetAssets());
    CheckResult(result, object);
  }
  SSystem::SArray<ZorvikGL::ZGLImageBuffer*> listed;
  const int listing = procedure.ListSourceImages(&document.GetAssets(), listed);
  if (listing != 0 && listing != 5) {
    std::abort();
  }
  SSystem::SObjectArray<SSystem::SString> names;
  procedure.GetParameterEnumeration(0, names);
}

void RunTag(const char16_t* tag, SXMLDocument& options, const uint8_t* store, size_t storeSize) {
  ZorvikGL::S3DCompositionManager manager;
  std::unique_ptr<S3DSceneComposer> document(manager.CreateComposer());
  FillStore(*document, manager, store, storeSize);
  std::unique_ptr<S3DSceneComposer::ResourceProcedure> made(manager.CreateResourceProcedure(tag));
  auto* procedure = vkl_cast<S3DRsrcImageProcBase>(made.get());
  if (procedure == nullptr) {
    std::abort();
  }
  procedure->SetComposer(document.get());
  if (procedure->ReadXML(options) != 0) {
    std::abort();
  }
  Run(*procedure, *document);
  // What it writes reads back into a second procedure of the tag.
  SXMLDocument written;
  written.CopyFrom(options);
  procedure->WriteXML(written);
  std::unique_ptr<S3DSceneComposer::ResourceProcedure> again(manager.CreateResourceProcedure(tag));
  auto* second = vkl_cast<S3DRsrcImageProcBase>(again.get());
  second->SetComposer(document.get());
  second->ReadXML(written);
  if (second->GetParameterCount() != procedure->GetParameterCount()) {
    std::abort();
  }
  Run(*second, *document);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  if (size < 8 || size > 1 << 16) {
    return 0;
  }
  // A copy of exactly size bytes, so an overread is caught.
  std::vector<uint8_t> bytes(data, data + size);
  SXMLDocument document;
  document.ReadDocument(bytes.data() + 8, size - 8, nullptr);
  SXMLDocument* options = nullptr;
  for (SXMLDocument* child : document.m_arrayChildren) {
    if (child != nullptr && child->m_nKind == SXMLDocument::nodeElement) {
      options = child;
      break;
    }
  }
  if (options == nullptr) {
    return 0;
  }
  for (const char16_t* tag : kTags) {
    RunTag(tag, *options, bytes.data(), 8);
  }
  return 0;
}
