// Drives the image core's record and pixel operations with fuzzer-chosen
// formats, depths, sizes, pitches, record flags, views, placements,
// rectangles and angles on small buffers: no access outside a pixel block,
// and every block is released again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/zorvikgl/zgl_bc1.h"
#include "common/zorvikgl/zgl_image_memory.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "common/zorvikgl/zgl_pixel_kernels.h"
#include "image_fuzz_support.h"

namespace {

using namespace ZorvikGL;
using image_fuzz::FuzzBytes;

ZGLImageBuffer* NewFuzzBuffer(FuzzBytes& in) {
  ZGLImageInfo info{};
  info.format = image_fuzz::FuzzFormat(in);
  info.depth = image_fuzz::FuzzDepth(in);
  info.width = in.Small(0, 40, 20);
  info.height = in.Small(0, 24, 20);
  info.pitchPixel = in.Small(-2, 12, 24);
  info.pitchLine = in.Small(-64, 320, 16);
  // Two bytes make the flags: one offers the low four bits, the other decides whether
  // recordFlagNoPixelMemory may stay. A deciding byte of 8 keeps it (8 % 4 is 0), 9 strips it, so
  // about three quarters of the byte values rule that flag out.
  const uint64_t flags = in.Byte() & 0x0F & ~(in.Byte() % 4 == 0 ? 0 : recordFlagNoPixelMemory);
  ZGLImageBuffer* buffer = zglCreateImageBuffer(&info, flags);
  if (buffer != nullptr && in.Byte() % 3 == 0) {
    zglSetImageBufferName(buffer, u"fuzz");
  }
  return buffer;
}

ZGLImageRect FuzzRect(FuzzBytes& in) {
  return {in.Small(-8, 56), in.Small(-8, 40), in.Small(-4, 56), in.Small(-4, 40)};
}

// The operation, offsets, rectangle and null choice are read before the switch, even for
// operations that ignore them. Changing just the operation byte therefore leaves the meaning of
// those following bytes alone. The caller passes non-null records, but both may be the same one or
// share pixels.
void RunOperation(FuzzBytes& in, ZGLImageBuffer* a, ZGLImageBuffer* b) {
  const uint8_t op = in.Byte();
  const int x = in.Small(-45, 90), y = in.Small(-30, 60);
  const ZGLImageRect rect = FuzzRect(in);
  const ZGLImageRect* maybeRect = in.Byte() % 2 == 0 ? &rect : nullptr;
  // Remainders 0 to 9 have their own case and 10 falls to the default: an op of 21 gives 10 and
  // swaps the colours of the first record.
  switch (op % 11) {
    case 0: {
      ZGLImageBuffer dv, sv;
      zglClipImageBufferRects(&dv, &sv, a, b, x, y, maybeRect);
      break;
    }
    case 1:
      zglCopyImageBuffer(a, b, x, y, maybeRect);
      break;
    case 2: {
      const uint32_t value[4] = {in.Word(), in.Word(), in.Word(), in.Word()};
      zglFillImageBuffer(a, value, maybeRect);
      break;
    }
    case 3:
      zglBlendImageBuffer(a, b, x, y, maybeRect);
      break;
    case 4:
      zglBlendBackImageBuffer(a, b, x, y, maybeRect);
      break;
    case 5:
      zglAdditionalBlendImageBuffer(a, b, x, y, maybeRect);
      break;
    case 6:
      zglMultiplierBlendImageBuffer(a, b, x, y, maybeRect);
      break;
    case 7:
      zglEnlargeHalfImageBuffer(a, b);
      break;
    case 8:
      // The whole word goes in as the angle, negative values included: 0xFFFFFFFF arrives as -1.
      zglOrthogonalRotateImageBuffer(a, b, static_cast<int>(in.Word()));
      break;
    case 9:
      zglConvertImageBuffer(a, b, x, y, maybeRect);
      break;
    default:
      zglSwapImageBufferRGB(a);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const image_fuzz::ImageBlockBalance balance;
  FuzzBytes in(data, size);
  SetPixelKernelLevel(static_cast<PixelKernelLevel>(in.Byte() % 3));
  ZGLImageBuffer* records[6] = {};
  for (int i = 0; i < 3; ++i) {
    records[i] = NewFuzzBuffer(in);
  }
  // Views on views and re-pointed records.
  for (int i = 3; i < 6; ++i) {
    // Choosing among earlier slots only lets views stack up without a cycle: at i = 5 a byte of 9
    // picks slot 4, itself a view. A null source leaves its slot null, which later steps must
    // skip.
    ZGLImageBuffer* source = records[in.Byte() % i];
    if (source != nullptr) {
      const ZGLImageRect rect = FuzzRect(in);
      records[i] = zglNewImageBufferView(source, in.Byte() % 2 == 0 ? &rect : nullptr, in.Byte() % 3 - 1);
    }
  }
  ZGLImageBuffer* target = records[in.Byte() % 6];
  ZGLImageBuffer* source = records[in.Byte() % 6];
  // Both picks are independent, so a record may be told to refer to itself or to a view of its own
  // pixels.
  if (target != nullptr && source != nullptr && in.Byte() % 4 == 0) {
    const ZGLImageRect rect = FuzzRect(in);
    zglReferImageBuffer(target, source, &rect);
  }
  // A step that draws a null record still counts towards the sixteen.
  for (int step = 0; step < 16 && !in.Empty(); ++step) {
    ZGLImageBuffer* a = records[in.Byte() % 6];
    ZGLImageBuffer* b = records[in.Byte() % 6];
    if (a != nullptr && b != nullptr) {
      RunOperation(in, a, b);
    }
  }
  ZGLBC1BlockSource block{};
  for (uint32_t& pixel : block.pixels) {
    pixel = in.Word();
  }
  block.alphaMode = in.Byte() % 2;
  block.diffusion = in.Byte() % 4;
  uint8_t coded[8];
  uint32_t decoded[16];
  // BC1 is lossy, so the decoded pixels are not compared with the source; the fixed arrays hold
  // exactly one block, 8 bytes coded and 16 pixels decoded.
  zglEncodeBC1Block(coded, &block);
  zglDecodeBC1Block(decoded, coded);
  // Slots 0 to 2 go before the views built on them, so shared pixels must outlast the record they
  // came from. Null slots are passed too.
  for (ZGLImageBuffer* record : records) {
    zglReleaseImageBuffer(record);
  }
  // This must follow the releases, since blocks still held by records would upset the balance.
  balance.Check();
  return 0;
}
