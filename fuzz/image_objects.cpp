// Drives image objects (a wrapper making a multi-frame image, and the
// references it hands out) through fuzzer-chosen sequences of operations, as
// decoders and scripts call them with sizes and flags from outside: buffers
// of every layout, locks that nest and miss, frames and halves, device and
// format rebuilds, sheets, views, re-pointing, copies, the bitmap surface and
// its sync; the image that stands for a root (borrowed from the image core,
// watched through a weak reference) is driven too. No access outside a
// block, no lock left counted, and every block is released again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "common/system/s_reference.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_memory.h"
#include "common/zorvikgl/zgl_image_normalize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "image_fuzz_support.h"
#include "linux/zorvikgl/zgl_image_win32_dibitmap.h"

namespace {

using namespace ZorvikGL;
using image_fuzz::FuzzBytes;

constexpr uint32_t kFuzzBufferFlags = bufferNoWritable | bufferNoReadable | bufferNonPowerOf2 | bufferForTexture |
                                      bufferForMipmapTexture | bufferForRenderTarget | bufferCubeMapTexture |
                                      bufferOnDeviceOnly | bufferDeviceRenderBuffer | bufferMultisample |
                                      bufferCompressedTexture | bufferTexture3D | bufferTextureArray |
                                      bufferSampleNoSmooth | bufferSampleTiling | 0x7F000000;
constexpr uint32_t kFuzzNormalizeFlags = normalizeFormatMergeAnimation | normalizeFormatCastSize |
                                         normalizeFormatCastSizeBottom | normalizeFormatRelabel |
                                         normalizeFormatNoDiffusion;

ZGLImageRect FuzzObjectRect(FuzzBytes& in) {
  return {in.Small(-8, 48), in.Small(-8, 40), in.Small(-4, 48), in.Small(-4, 40)};
}

// Writes into what a lock handed out, as far as its information addresses.
void TouchLockedPixels(uint8_t* pixels, const ZGLImageInfo& info, uint8_t value) {
  if ((info.format & formatFlagBlock4x4) != 0 || info.depth < 8 || info.pitchPixel <= 0) {
    return;
  }
  const size_t lineBytes = static_cast<size_t>(info.width) * static_cast<size_t>(info.pitchPixel);
  for (int32_t y = 0; y < info.height; ++y) {
    std::memset(pixels + int64_t{y} * info.pitchLine, value, lineBytes);
  }
}

// An image of the set: the wrapper, one of the references it gave, or an
// image a reference region named.
struct FuzzImages {
  static constexpr int kBorrowed = 4;

  ZGLImage wrapper;
  ZGLImageObject* others[3] = {};
  // Not the set's to delete: it lives while its root is held (by the set,
  // or by the image itself), so it is reached only while it lives.
  SSystem::SSmartReference<ZGLImageObject> borrowed;
  // Locks outstanding on each image (wrapper first, borrowed last), to give
  // them back.
  std::vector<uint32_t> locks[5];

  ZGLImageObject* Pick(FuzzBytes& in, int* index) {
    *index = in.Byte() % 5;
    if (*index == kBorrowed) {
      return Borrowed();
    }
    return *index == 0 ? static_cast<ZGLImageObject*>(&wrapper) : others[*index - 1];
  }

  // The borrowed image while it lives; the locks of one that went went with it.
  ZGLImageObject* Borrowed() {
    ZGLImageObject* image = borrowed.Get();
    if (image == nullptr) {
      locks[kBorrowed].clear();
    }
    return image;
  }

  // Only an image none of the others is (or wraps): locks are counted per
  // image.
  void Borrow(ZGLImageObject* image) {
    if (image == nullptr || image == borrowed.Get() || image == wrapper.GetImageObject()) {
      return;
    }
    for (ZGLImageObject* other : others) {
      if (image == other) {
        return;
      }
    }
    if (ZGLImageObject* old = Borrowed()) {
      UnlockAll(old, kBorrowed);
    }
    locks[kBorrowed].clear();  // an image without frame keeps its count
    borrowed = image;
  }

  void Keep(ZGLImageObject* image) {
    for (int i = 0; i < 3; ++i) {
      if (others[i] == nullptr) {
        others[i] = image;
        return;
      }
    }
    delete image;
  }

  void Drop(int index) {
    if (index == 0 || index == kBorrowed || others[index - 1] == nullptr) {
      return;
    }
    UnlockAll(others[index - 1], index);
    delete others[index - 1];
    others[index - 1] = nullptr;
  }

  // An image without a frame refuses an unlock and keeps its count: such
  // locks stay listed (an image deleted with them lets their blocks go).
  void UnlockAll(ZGLImageObject* image, int index) {
    std::vector<uint32_t> kept;
    for (uint32_t flags : locks[index]) {
      if (image->UnlockBuffer(flags) != 0) {
        kept.push_back(flags);
      }
    }
    locks[index] = std::move(kept);
  }

  ~FuzzImages() {
    if (ZGLImageObject* image = Borrowed()) {
      UnlockAll(image, kBorrowed);
    }
    for (int i = 3; i >= 1; --i) {
      Drop(i);
    }
    UnlockAll(&wrapper, 0);
  }
};

void CreateFuzzBuffer(FuzzBytes& in, ZGLImageObject* image) {
  ZGLImageInfo info{};
  info.format = image_fuzz::FuzzFormat(in);
  info.depth = image_fuzz::FuzzDepth(in);
  // Up to 255 x 255 now and then: eight frames of a cube stay small.
  info.width = in.Small(0, 40, 24);
  info.height = in.Small(0, 24, 24);
  info.pitchPixel = in.Small(-2, 12, 24);
  info.pitchLine = in.Small(-64, 320, 16);
  const uint64_t flags = in.Word() & kFuzzBufferFlags;
  image->CreateBuffer(&info, flags, in.Byte() % 9, in.Small(0, 2000, 0));
}

void ReadFuzzFrame(FuzzBytes& in, ZGLImageObject* image) {
  ZGLImageInfo info{};
  if (image->GetImageInfo(&info) != 0 || (info.format & formatFlagBlock4x4) != 0 || info.width <= 0 ||
      info.height <= 0) {
    return;
  }
  info.format = image_fuzz::FuzzFormat(in) & ~formatFlagBlock4x4;
  info.depth = 32;
  info.pitchPixel = 4;
  info.pitchLine = info.width * 4;
  std::vector<uint8_t> pixels(static_cast<size_t>(info.pitchLine) * info.height);
  image->ReadFrameBuffer(&info, pixels.data(), in.Byte() % 10, in.Byte() % 4 - 1);
}

void RunObjectOperation(FuzzBytes& in, FuzzImages& set) {
  int index = 0;
  ZGLImageObject* image = set.Pick(in, &index);
  if (image == nullptr) {
    return;
  }
  const uint8_t op = in.Byte();
  const ZGLImageRect rect = FuzzObjectRect(in);
  const ZGLImageRect* maybeRect = in.Byte() % 3 == 0 ? nullptr : &rect;
  switch (op % 20) {
    case 0:
      set.UnlockAll(image, index);
      CreateFuzzBuffer(in, image);
      break;
    case 1: {
      const uint32_t flags = in.Byte() % 4;
      ZGLImageInfo info{};
      if (uint8_t* pixels = image->LockBuffer(&info, flags, maybeRect)) {
        TouchLockedPixels(pixels, info, in.Byte());
        set.locks[index].push_back(flags);
      }
      break;
    }
    case 2:
      if (!set.locks[index].empty()) {
        if (image->UnlockBuffer(set.locks[index].back()) == 0) {
          set.locks[index].pop_back();
        }
      } else if (image->UnlockBuffer(in.Byte() % 4) == 0) {
        std::abort();  // an unlock without a lock must be refused
      }
      break;
    case 3:
      image->SelectFrame(in.Byte() % 10, in.Byte() % 4 - 1);
      break;
    case 4:
      image->NormalizeToTexture(in.Word() & kFuzzBufferFlags);
      break;
    case 5:
      image->NormalizeToMipmapTexture(in.Word() & kFuzzBufferFlags);
      break;
    case 6:
      image->NormalizeToRenderTarget(0);
      break;
    case 7:
      image->DenormalizeForTexture(in.Word() & kFuzzBufferFlags);
      break;
    case 8:
      image->NormalizeFormat(image_fuzz::FuzzFormat(in), image_fuzz::FuzzDepth(in), in.Word() & kFuzzNormalizeFlags,
                             in.Small(-2, 80, 24), in.Small(-2, 80, 24));
      break;
    case 9:
      set.Keep(image->NewReference(maybeRect, in.Byte() % 10 - 1, in.Byte() % 4 - 1));
      break;
    case 10: {
      int other = 0;
      ZGLImageObject* source = set.Pick(in, &other);
      image->ReferImage(in.Byte() % 10 - 1, source, maybeRect);
      break;
    }
    case 11:
      if (ZGLImageWin32DIBitmap* surface = ZGLImageWin32DIBitmap::FromImageObject(image)) {
        if (surface->m_pBits != nullptr) {
          std::memset(surface->m_pBits, in.Byte(), static_cast<size_t>(surface->m_nStride) * surface->m_bufImage.height);
        }
        image->SyncBufferInterface(interfaceKindDIBitmap);
      }
      break;
    case 12: {
      int other = 0;
      ZGLImageObject* source = set.Pick(in, &other);
      if (source != nullptr) {
        const int x = in.Small(-40, 80);
        const int y = in.Small(-30, 60);
        in.Byte() % 2 == 0 ? image->CopyImage(source, x, y, maybeRect) : image->BlendImage(source, x, y, maybeRect);
      }
      break;
    }
    case 13: {
      uint32_t value;
      image->GetPixel(&value, static_cast<unsigned>(in.Small(-2, 44)), static_cast<unsigned>(in.Small(-2, 28)));
      break;
    }
    case 14: {
      const int table[4] = {in.Small(-2, 12), in.Small(-2, 12), in.Small(-2, 12), in.Small(-2, 12)};
      image->SetSequenceTable(table, in.Byte() % 5);
      image->SetAnimationDuration(in.Small(-10, 3000, 0));
      image->SelectFrame(static_cast<unsigned>(image->FrameFromMilliSec(in.Small(-10, 4000, 0))), stereoBoth);
      break;
    }
    case 15: {
      ZGLImageRect regions[4];
      ZGLImageRect region;
      ZGLImageObject* holder = image->GetReferenceRegion(&region, in.Byte() % 10 - 1);
      image->GetReferenceOffset(&region, in.Byte() % 10 - 1);
      set.Keep(image->NewAnimationReference(regions, in.Byte() % 5));
      if (in.Byte() % 2 == 0) {
        set.Borrow(holder);
      }
      break;
    }
    case 16:
      set.Drop(index);
      break;
    case 17:
      image->SetBufferName(in.Byte() % 2 == 0 ? u"fuzz frame" : nullptr);
      image->GetBufferName();
      break;
    case 18:
      ReadFuzzFrame(in, image);
      break;
    default:
      if (in.Byte() % 2 == 0) {
        image->ReleaseAllBufferInterfaces();
      } else {
        set.UnlockAll(image, index);
        image->ReleaseBuffer();
      }
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const image_fuzz::ImageBlockBalance balance;
  {
    FuzzBytes in(data, size);
    FuzzImages set;
    CreateFuzzBuffer(in, &set.wrapper);
    for (int step = 0; step < 24 && !in.Empty(); ++step) {
      RunObjectOperation(in, set);
    }
  }
  balance.Check();
  return 0;
}
