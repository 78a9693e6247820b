// Reads arbitrary bytes as a layered document: every layer record, every
// layer's pixels and the merged image through PSD::FileReader, then the
// document through the decoder. No access outside the input or the images,
// no allocation beyond the image caps or what the input can fill, and the
// decoder's frames hold the layers the reader gives.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/psd_file_reader.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_psd_image_decoder.h"
#include "fuzz/image_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

// The decoder makes a frame of the document's size for every layer: it runs
// on a few frames only, so that a run does not spend its time clearing them.
constexpr unsigned kFuzzPSDFrames = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x40000) {
    return 0;
  }
  image_fuzz::ImageBlockBalance balance;
  {
    SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
    PSD::FileReader reader;
    if (reader.Open(&file) != 0) {
      return 0;
    }
    FUZZ_CHECK(reader.GetWidth() > 0 && reader.GetHeight() > 0);
    for (unsigned i = 0; i < reader.GetLayerCount(); ++i) {
      PSD::LayerInfo info{};
      FUZZ_CHECK(reader.GetLayerInfo(info, i) == 0);
      FUZZ_CHECK(info.width >= 0 && info.height >= 0 && info.channelCount <= PSD::kMaxLayerChannels);
      FUZZ_CHECK(info.transparency <= 256);
      ZorvikGL::ZGLImage layer;
      if (reader.ReadLayerImage(&layer, i) == 0) {
        FUZZ_CHECK(layer.GetWidth() == info.width && layer.GetHeight() == info.height);
        image_fuzz::FrameRows(layer);
      }
    }
    PSD::LayerInfo beyond{};
    FUZZ_CHECK(reader.GetLayerInfo(beyond, reader.GetLayerCount()) == 1);
    ZorvikGL::ZGLImage merged;
    if (reader.ReadMergedImage(&merged) == 0) {
      FUZZ_CHECK(merged.GetWidth() == reader.GetWidth() && merged.GetHeight() == reader.GetHeight());
    }

    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    ZorvikGL::ZGLImage image;
    ZorvikGL::ZGLPSDImageDecoder decoder;
    if (decoder.DecodeImage(&image, &file, kFuzzPSDFrames) == 0 && reader.GetLayerCount() != 0) {
      FUZZ_CHECK(image.GetFrameCount() == std::min(reader.GetLayerCount(), kFuzzPSDFrames));
      FUZZ_CHECK(image.GetWidth() == reader.GetWidth());
    }
  }
  (balance.Check)();
  return 0;
}
