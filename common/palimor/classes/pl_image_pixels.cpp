// The pixel operations and atlas functions of the class "Image": each locks
// the images involved, runs one image-buffer function of the engine on the
// locked records and unlocks them again (the source first), also when the
// function fails.
#include <cstring>
#include <iterator>
#include <vector>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/classes/pl_image_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/system/s_array.h"
#include "common/zorvikgl/zgl_area_allocator.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "common/zorvikgl/zgl_tone_functions.h"

namespace Palimor {

namespace ImagePixelNatives {

using ZorvikGL::ZGLImageBuffer;
using ZorvikGL::ZGLImageObject;
using ZorvikGL::ZGLImageRect;

// A table argument must offer this many bytes, one per possible 8-bit value, before a handler
// passes it on. GetStructureArgumentBytes gets the count as the minimum size, so a shorter view is
// treated like a missing one.
constexpr unsigned kToneEntries = 256;

// One image locked whole for one engine call; unlocked when it goes,
// whether or not the lock gave pixels.
class LockedImage {
 public:
  // The release guard is set up before LockBuffer runs, so a lock that returns null is still
  // paired with an unlock. The returned pointer overwrites pPixels, which makes HasPixels a test
  // of this very call and not of what the record held before.
  LockedImage(ZGLImageObject* image, uint32_t flags) : m_unlock(image, flags) {
    m_record.pPixels = image->LockBuffer(&m_record, flags, nullptr);
  }
  bool HasPixels() const { return m_record.pPixels != nullptr; }
  ZGLImageBuffer* Record() { return &m_record; }

 private:
  ZGLImageObject::ReleaseLock m_unlock;
  ZGLImageBuffer m_record;
};

// A rectangle argument: the first 16 bytes of a structure (after one
// dereference); anything else is no rectangle.
const ZGLImageRect* RectArgument(PLObject* argument, ZGLImageRect& rect) {
  // The bytes are copied into the caller's rect and the result points at that copy. The caller
  // must therefore keep rect alive until the engine call has returned, which is why the handlers
  // declare it beside the call. A null result is passed on as "no rectangle given".
  PLObject* target = argument != nullptr ? argument->Dereference() : nullptr;
  const uint8_t* bytes = Structure2D::StructureBytes(target, sizeof rect);
  if (bytes == nullptr) {
    return nullptr;
  }
  std::memcpy(&rect, bytes, sizeof rect);
  return &rect;
}

// A tone table argument viewing all 256 entries, or null (the identity).
const uint8_t* ToneArgument(PLObject* argument) { return GetStructureArgumentBytes(argument, kToneEntries); }

// The one-image frame: this image locked for reading and writing, then
// apply(record) when the lock gave pixels; false otherwise.
template <class Apply>
PLObject* WithThisImage(PLContext* context, PLObject* self, Apply apply) {
  // A failed this-check ends the call with nullptr, while a lock without pixels is an ordinary
  // false. Scripts can so tell a wrong object from an image that could not be locked.
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image == nullptr) {
    return nullptr;
  }
  LockedImage target(image, ZorvikGL::lockReadWrite);
  // The status is computed while target is still in scope, so the pixels stay locked for the whole
  // of apply. An apply that answers 0 becomes true in the script.
  return target.HasPixels() ? NewStatusResult(context, apply(target.Record())) : context->NewBoolean(false);
}

// The two-image frame: the source argument resolved (false without locking
// when it is no image), this image locked for reading and writing, the
// source for reading, then apply(this record, source record).
template <class Apply>
PLObject* WithSourceImage(PLContext* context, PLObject* self, PLObject* sourceArgument, Apply apply) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image == nullptr) {
    return nullptr;
  }
  // The source is resolved before anything is locked, so a wrong argument costs no lock on this
  // image.
  ZGLImageObject* sourceImage = PLImageClass::GetImageObjectArg(sourceArgument);
  if (sourceImage == nullptr) {
    return context->NewBoolean(false);
  }
  // The declaration order sets the unlock order: locals are destroyed in reverse, so source goes
  // before target. Both guards exist before the pixel test, so when only one lock gives pixels the
  // early return still releases both.
  LockedImage target(image, ZorvikGL::lockReadWrite);
  LockedImage source(sourceImage, ZorvikGL::lockRead);
  if (!target.HasPixels() || !source.HasPixels()) {
    return context->NewBoolean(false);
  }
  return NewStatusResult(context, apply(target.Record(), source.Record()));
}

using Placed = int (*)(ZGLImageBuffer*, const ZGLImageBuffer*, int, int, const ZGLImageRect*);

// copyImage, blendImage, halfBlendImage, convertImage: (imgSrc, x, y, rctSrc).
template <Placed Function>
PLObject* PlacedOperation(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  // One body serves four script methods; the engine function is a template argument, so each
  // instantiation is a plain function that fits a method table row. x and y place the source in
  // this image, and the rectangle, argument 3, selects part of the source.
  PLArguments arguments(args, count);
  return WithSourceImage(context, self, arguments.Get(0), [&](ZGLImageBuffer* target, ZGLImageBuffer* source) {
    ZGLImageRect rect;
    const ZGLImageRect* clip = RectArgument(arguments.Get(3), rect);
    return Function(target, source, arguments.GetInt(1), arguments.GetInt(2), clip);
  });
}

#define PIXEL_NATIVE(name) PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

PIXEL_NATIVE(FillImage) {
  PLArguments arguments(args, count);
  // Scripts pass the colour as a signed int, and the cast keeps its 32 bits. For example -16777216
  // becomes 0xFF000000, and -1 becomes 0xFFFFFFFF. The engine takes the pixel by address, so the
  // variable has to live until the fill is done.
  const uint32_t pixel = static_cast<uint32_t>(arguments.GetInt(0));
  return WithThisImage(context, self, [&](ZGLImageBuffer* target) {
    ZGLImageRect rect;
    return zglFillImageBuffer(target, &pixel, RectArgument(arguments.Get(1), rect));
  });
}

PIXEL_NATIVE(MultiplyImageRGBAlpha) {
  return WithThisImage(context, self, [](ZGLImageBuffer* target) { return zglMultiplyImageRGBAlpha(target); });
}

PIXEL_NATIVE(FilterToneTable) {
  PLArguments arguments(args, count);
  return WithThisImage(context, self, [&](ZGLImageBuffer* target) {
    ZGLImageRect rect;
    // The script order differs from the engine order: the four tables are arguments 0 to 3 (red,
    // green, blue, alpha) and the rectangle is argument 4, but the engine wants the rectangle
    // first. A missing table leaves its channel as it is, so a script can change one channel by
    // passing null for the others.
    return zglApplyToneImageFilter(target, RectArgument(arguments.Get(4), rect), ToneArgument(arguments.Get(0)),
                                   ToneArgument(arguments.Get(1)), ToneArgument(arguments.Get(2)),
                                   ToneArgument(arguments.Get(3)));
  });
}

PIXEL_NATIVE(BlendWithAlphaChannel) {
  PLArguments arguments(args, count);
  return WithSourceImage(context, self, arguments.Get(0), [&](ZGLImageBuffer* target, ZGLImageBuffer* alpha) {
    ZGLImageRect rect;
    const ZGLImageRect* clip = RectArgument(arguments.Get(5), rect);
    // The defaults here repeat those in the signature text of the method table, so the two must be
    // changed together. A call with only the alpha image runs with coefficient 0x100, intercept 0,
    // position (0, 0) and no rectangle.
    return zglBlendWithAlphaChannel(target, alpha, arguments.GetInt(1, 0x100), arguments.GetInt(2),
                                    arguments.GetInt(3), arguments.GetInt(4), clip);
  });
}

PIXEL_NATIVE(EnlargeHalfImage) {
  return WithSourceImage(context, self, PLArguments(args, count).Get(0),
                         [](ZGLImageBuffer* target, ZGLImageBuffer* source) {
                           return zglEnlargeHalfImageBuffer(target, source);
                         });
}

PIXEL_NATIVE(OrthogonalRotate) {
  PLArguments arguments(args, count);
  return WithSourceImage(context, self, arguments.Get(0), [&](ZGLImageBuffer* target, ZGLImageBuffer* source) {
    // The angle goes to the engine as given, without a check or rounding here; a status other than
    // 0 for an angle it refuses reaches the script as false.
    return zglOrthogonalRotateImageBuffer(target, source, arguments.GetInt(1));
  });
}

PIXEL_NATIVE(MakeToneFilter) {
  PLArguments arguments(args, count);
  // This is a class function, so there is no this-check and no image to lock; the table itself is
  // the output. Unlike filterToneTable, where null means identity, a missing or too short table
  // raises, because there would be nowhere to write the 256 entries.
  uint8_t* table = GetStructureArgumentBytes(arguments.Get(0), kToneEntries);
  if (table == nullptr) {
    return RaiseNative(context, u"Image.makeToneFilter 引数が null です", u"NullPointerException");
  }
  zglMakeToneFilter(table, arguments.GetInt(1), arguments.GetInt(2));
  return nullptr;
}

// The images of an array argument in order; elements that are no image are
// skipped.
std::vector<ZGLImageObject*> CollectImages(PLContext* context, PLObject* argument) {
  std::vector<ZGLImageObject*> images;
  PLObject* array = argument != nullptr ? argument->Dereference() : nullptr;
  // A null argument gives a count of 0 and so an empty list, which each caller handles in its own
  // way: buildAtlas returns null quietly, estimateAtlasSize raises.
  const int32_t count = array != nullptr ? array->GetElementCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    PLObject* element = array->GetElement(context, i);
    if (ZGLImageObject* image = PLImageClass::GetImageObjectArg(element)) {
      // Since other elements are dropped, positions in the result can differ from those in the
      // script's array. From {image, null, image} the second image lands at index 1, not 2.
      images.push_back(image);
    }
    context->ReleaseObject(element);
  }
  return images;
}

PIXEL_NATIVE(BuildAtlas) {
  PLArguments arguments(args, count);
  std::vector<ZGLImageObject*> images = CollectImages(context, arguments.Get(0));
  // The images are tested before the parameter, so a call without images returns null without an
  // exception even when the parameter is missing too.
  if (images.empty()) {
    return nullptr;
  }
  const uint8_t* bytes = GetStructureArgumentBytes(arguments.Get(1), sizeof(ZorvikGL::BuildAtlasParam));
  if (bytes == nullptr) {
    return RaiseNativeText(context, PLNativeText::argumentIsNull, u"Image", u"buildAtlas", u"NullPointerException");
  }
  ZorvikGL::BuildAtlasParam param;
  // The engine works on a local copy, so the script's structure is not changed by building the
  // atlas.
  std::memcpy(&param, bytes, sizeof param);
  unsigned placed = 0;
  ZorvikGL::ZGLImage* atlas = ZorvikGL::ZGLImage::BuildAtlas(images.data(), static_cast<unsigned>(images.size()),
                                                             param, &placed, nullptr);
  return PLImageClass::NewImageObject(context, atlas);
}

PIXEL_NATIVE(EstimateAtlasSize) {
  PLArguments arguments(args, count);
  uint8_t* sizeBytes = GetStructureArgumentBytes(arguments.Get(0), sizeof(ZorvikGL::ZGLSize));
  std::vector<ZGLImageObject*> images = CollectImages(context, arguments.Get(1));
  // Both outcomes are collected first and raise the same exception, so the message doesn't tell
  // whether the size or the images were wrong.
  if (sizeBytes == nullptr || images.empty()) {
    return RaiseNative(context, u"Image.estimateAtlasSize の引数が不正です", u"IllegalArgumentException");
  }
  const auto n = static_cast<unsigned>(images.size());
  ZorvikGL::ZGLSize size;
  // The size is both input and output: the script's value is the starting point, and whatever the
  // engine leaves in the copy is written back below, whatever the number of images placed.
  std::memcpy(&size, sizeBytes, sizeof size);
  // The engine's list grows to one entry per frame of every image.
  SSystem::SArray<unsigned> indices;
  const unsigned placed = ZorvikGL::ZGLImage::EstimateAtlasSize(&size, images.data(), n, arguments.GetTruth(2),
                                                                arguments.GetInt(3, 1), arguments.GetInt(4), &indices);
  std::memcpy(sizeBytes, &size, sizeof size);
  // The index buffer is optional, and it must hold four bytes for each collected image or nothing
  // is written to it. Three images need 12 bytes; the 64-bit product keeps the size from wrapping
  // for large n.
  if (uint8_t* used = GetStructureArgumentBytes(arguments.Get(5), uint64_t{4} * n)) {
    for (unsigned i = 0; i < n; ++i) {
      // The engine's list and the script's buffer can differ in length. Two images of three frames
      // each may give six entries, of which the first two are copied; a list shorter than n is
      // filled up with 0.
      const uint32_t index = i < indices.GetLength() ? indices[i] : 0;
      std::memcpy(used + uint64_t{4} * i, &index, sizeof index);
    }
  }
  return context->NewInteger(placed, integerInt64);
}

#undef PIXEL_NATIVE

using Kind = PLNativeMethodKind;

const PLNativeMethod kAtlasFunctions[] = {
    {u"buildAtlas", u"Image", u"Image[] images, Image.BuildAtlasParam param", &BuildAtlas, Kind::classFunction,
     nullptr},
    {u"estimateAtlasSize", u"int",
     u"Size sizeEstimated, Image[] images, boolean flagMakePOT = false, int nMargin = 1, int nSizeLimit = 0, "
     u"Uint32Pointer pUsedIndex = null",
     &EstimateAtlasSize, Kind::classFunction, nullptr},
};

// Shared by the four rows that use PlacedOperation, which reads its arguments by position. A
// change of order here needs the same change of indexes there.
constexpr const char16_t* kPlacedArguments = u"Image imgSrc, int x = 0, int y = 0, Rect rctSrc = null";

// makeToneFilter is the one class function in this table; the other rows are called on an image
// and pass through a locking frame.
const PLNativeMethod kPixelMethods[] = {
    {u"fillImage", u"boolean", u"int argb = 0, Rect rect = null", &FillImage, Kind::method, nullptr},
    {u"copyImage", u"boolean", kPlacedArguments, &PlacedOperation<zglCopyImageBuffer>, Kind::method, nullptr},
    {u"blendImage", u"boolean", kPlacedArguments, &PlacedOperation<zglBlendImageBuffer>, Kind::method, nullptr},
    {u"halfBlendImage", u"boolean", kPlacedArguments, &PlacedOperation<zglHalfBlendImageBuffer>, Kind::method,
     nullptr},
    {u"convertImage", u"boolean", kPlacedArguments, &PlacedOperation<zglConvertImageBuffer>, Kind::method, nullptr},
    {u"multiplyImageRGBAlpha", u"boolean", nullptr, &MultiplyImageRGBAlpha, Kind::method, nullptr},
    {u"blendWithAlphaChannel", u"boolean",
     u"Image imgAlpha, int fxCoefficient = 0x100, int fxIntercept = 0, int x = 0, int y = 0, Rect rctSrc = null",
     &BlendWithAlphaChannel, Kind::method, nullptr},
    {u"filterToneTable", u"boolean",
     u"Uint8Pointer pRedTone, Uint8Pointer pGreenTone, Uint8Pointer pBlueTone, Uint8Pointer pAlphaTone, "
     u"Rect rect = null",
     &FilterToneTable, Kind::method, nullptr},
    {u"makeToneFilter", nullptr, u"Uint8Pointer pTone, int nValue = 0, int nType = 0", &MakeToneFilter, Kind::classFunction,
     nullptr},
    {u"enlargeHalfImage", u"boolean", u"Image imgSrc", &EnlargeHalfImage, Kind::method, nullptr},
    {u"orthogonalRotate", u"boolean", u"Image imgSrc, int degAngle", &OrthogonalRotate, Kind::method, nullptr},
};

}  // namespace ImagePixelNatives

// The atlas functions and the pixel methods are registered by separate calls, so the code that
// defines the class can choose where each group stands among its members.
void DefineImageAtlasFunctions(PLContext* context, PLClass* type) {
  using namespace ImagePixelNatives;
  DefineNativeMethods(context, type, kAtlasFunctions, std::size(kAtlasFunctions));
}

void DefineImagePixelMethods(PLContext* context, PLClass* type) {
  using namespace ImagePixelNatives;
  DefineNativeMethods(context, type, kPixelMethods, std::size(kPixelMethods));
}

}  // namespace Palimor
