// The class "Image": construction, the this-check, frames, palette,
// information, locking, buffers, references and files.
#include "common/palimor/classes/pl_image_class.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/classes/pl_image_file_arguments.h"
#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_buffer_interface.h"
#include "common/zorvikgl/zgl_image_decoder_interface.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"

namespace Palimor {

// Gives scripts the class Image by wrapping engine images in native objects. A native takes the
// image out of its this object through GetImage, reads its arguments, calls the engine and turns
// the outcome into a script value. Pixels reach a script through LockBuffer, whose memory is tied
// to the image by a LockedView. Natives that unlock, release or rebuild the buffer therefore call
// DetachLockedViews before they touch it. DefineMembers assembles the class from the tables near
// the end: nested structures and constants first, then the constructor and methods.
VKL_IMPLEMENT_RUNTIME_CLASS(PLImageClass, "Palimor::PLImageClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLImageClass::BufferInfoClass, "Palimor::PLImageClass::BufferInfoClass",
                            PLStructuredPointerClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLImageClass::BuildAtlasParamClass, "Palimor::PLImageClass::BuildAtlasParamClass",
                            PLStructuredPointerClass)

namespace ImageNatives {

using ZorvikGL::ZGLImageInfo;
using ZorvikGL::ZGLImageObject;
using ZorvikGL::ZGLImageRect;

// Serves both as the name in error texts and as the key for FindClass, so it has to equal the name
// the class is registered under.
constexpr const char16_t* kClassName = u"Image";
// BufferInfo arguments are copied to and from the engine record as raw bytes of this size, so the
// script structure must have the same layout as ZGLImageInfo.
constexpr uint32_t kInfoBytes = sizeof(ZGLImageInfo);
constexpr uint32_t kRectBytes = sizeof(ZGLImageRect);
// Size of the stack tables and also the limit on what is read from a script array, so a longer
// palette is cut to its first 256 entries.
constexpr unsigned kPaletteEntries = 256;

// The counterpart that ties the memory of one "lockBuffer" view to the
// image record it came from: the record lets go of it (and so detaches the
// view) when its memory is released or rebuilt or its image goes.
constexpr int kLockedViewKind = 0x20000;

// Owned by the image's records once attached. Deleting it is what cuts the script off from the
// pixels, so it must be deleted whenever the locked memory stops being valid.
class LockedView : public ZorvikGL::ZGLImageBufferInterface {
 public:
  // The owner is expected to be the innermost image, because RefersToImage compares plain
  // addresses and a wrapper around the same image would not match.
  LockedView(PLExternalMemory* memory, ZGLImageObject* owner)
      : ZGLImageBufferInterface(kLockedViewKind), m_pMemory(memory), m_pOwner(owner) {
    // The view keeps its own reference, so LockBuffer can drop the one it got by creating the
    // memory.
    m_pMemory->AddRef();
  }
  ~LockedView() override {
    // A script buffer may still hold the memory object after this release, so the pixels are cut
    // off first. The reverse order could touch an object that the release has just destroyed.
    m_pMemory->Detach();
    m_pMemory->Release();
  }
  // The script works directly on the locked pixels. There is no second copy to bring up to date,
  // so these four callbacks do nothing and return 0.
  int InvalidateRect(ZorvikGL::ZGLImageBuffer*, const ZGLImageRect*) override { return 0; }
  int UpdateFromImageBuffer(ZorvikGL::ZGLImageBuffer*) override { return 0; }
  int UpdateToImageBuffer(ZorvikGL::ZGLImageBuffer*, int) override { return 0; }
  int InvalidateAll() override { return 0; }
  bool RefersToImage(ZGLImageObject* image) override { return image == m_pOwner; }

 private:
  PLExternalMemory* m_pMemory;
  // Used for comparison, never dereferenced here, and not counted as a reference.
  ZGLImageObject* m_pOwner;
};

// The innermost image a wrapper forwards to: the one that holds the records.
ZGLImageObject* InnermostImage(ZGLImageObject* image) {
  // Ends at an image that forwards to nothing or to itself; without the second test a
  // self-forwarding image would loop for ever. The argument must not be null.
  for (ZGLImageObject* inner = image->GetImageObject(); inner != nullptr && inner != image;
       inner = image->GetImageObject()) {
    image = inner;
  }
  return image;
}

// Unsigned 32-bit engine values widened without sign.
PLObject* NewUnsigned(PLContext* context, uint32_t value) { return context->NewInteger(value, integerInt64); }

// The text of an argument, or empty.
SSystem::SString TextArgument(const PLArguments& arguments, int index) { return arguments.GetString(index, u""); }

// A MIME argument: null when absent, null or empty.
const char16_t* MimeOf(const SSystem::SString& mime) { return mime.GetLength() != 0 ? mime.GetString() : nullptr; }

// The 40 bytes of an information argument, copied out; false when it is
// unusable.
bool ReadInfoArgument(PLObject* argument, ZGLImageInfo& info, uint8_t*& bytes) {
  // On success bytes points into the argument's own storage, so a caller can copy the updated
  // record back to the script. On failure it is null and info is left as it was.
  bytes = GetStructureArgumentBytes(argument, kInfoBytes);
  if (bytes == nullptr) {
    return false;
  }
  std::memcpy(&info, bytes, kInfoBytes);
  return true;
}

// Integer elements of an array argument (at most limit of them, each its
// low 32 bits, 0 without a value).
std::vector<int32_t> ReadIntegerElements(PLContext* context, PLObject* array, unsigned limit) {
  // A negative count is treated as an empty array, and the limit is applied before the vector is
  // allocated. With a limit of 256, an array of 300 elements gives 256 values and an array of 10
  // gives 10.
  const int32_t count = std::max(array->GetElementCount(), 0);
  std::vector<int32_t> values(std::min<uint32_t>(static_cast<uint32_t>(count), limit));
  for (size_t i = 0; i < values.size(); ++i) {
    PLObject* element = array->GetElement(context, static_cast<int32_t>(i));
    // An element may be a reference to the real value, so the number is read from its target. A
    // missing or non-numeric element keeps the 0 the vector was filled with.
    PLObject* target = element != nullptr ? element->Dereference() : nullptr;
    int64_t value = 0;
    if (target != nullptr && target->GetInteger(value)) {
      // Keeps the low 32 bits, which lets a script pass colours as positive numbers: 4278255360
      // (0xFF00FF00) turns negative here but has the same bits.
      values[i] = static_cast<int32_t>(value);
    }
    // Released only after the number has been read, because the dereferenced target may live no
    // longer than the element.
    context->ReleaseObject(element);
  }
  return values;
}

// A new Array of Integers (each widened without sign).
PLObject* NewUnsignedArray(PLContext* context, const uint32_t* values, unsigned count) {
  PLObject* array = context->NewArray(count, context->GetBuiltins().pInteger);
  for (unsigned i = 0; array != nullptr && i < count; ++i) {
    // SetElement returns an object the caller has to release. The values are stored unsigned, so
    // the colour 0xFF0000FF arrives as 4278190335 and not as a negative number.
    context->ReleaseObject(array->SetElement(context, static_cast<int32_t>(i), NewUnsigned(context, values[i])));
  }
  return array;
}


// Shared by saveImage and writeImage. The fallback 0x100 repeats the default in their script
// signatures, so the two must be changed together.
ZorvikGL::ZGLImageEncodeParam EncodeParamOf(const PLArguments& arguments, int index) {
  return {ZorvikGL::ZGLImageEncodeParam::flagQuality, static_cast<uint32_t>(arguments.GetInt(index, 0x100))};
}

// The parameter list that the method tables expect of a native. The second parameter has no name
// because none of the natives here uses it; args and count are read through PLArguments.
#define IMAGE_NATIVE(name) PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

// --- construction

IMAGE_NATIVE(Construct) {
  // Null when self cannot take a native object; then no image is created, so nothing is left
  // without an owner.
  PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName);
  if (native != nullptr) {
    native->AttachNativeObject(new ZorvikGL::ZGLImage);
  }
  return nullptr;
}

// --- frames, sequence and palette

IMAGE_NATIVE(GetFrameCount) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  return image != nullptr ? NewUnsigned(context, image->GetFrameCount()) : nullptr;
}

// Returns a new array of frame numbers, empty when the image has no sequence.
IMAGE_NATIVE(GetSequenceTable) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image == nullptr) {
    return nullptr;
  }
  // Two limits work together: the first bounds the allocation, the second the entries that are
  // read back. If the table holds 10 entries and the engine reports 12, copied is 10 and the copy
  // stays inside the vector.
  const unsigned length = std::min(image->GetSequenceLength(), SSystem::kMaxImageSequenceEntries);
  std::vector<int> table(length);
  const unsigned copied = std::min(image->GetSequenceTable(table.data(), length), length);
  std::vector<uint32_t> values(table.begin(), table.begin() + copied);
  return NewUnsignedArray(context, values.data(), copied);
}

IMAGE_NATIVE(GetTotalTime) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  return image != nullptr ? context->NewInteger(image->GetTotalTime(), integerInt64) : nullptr;
}

// The time is read as a 64-bit value, while the frame number comes back through the unsigned
// widening of NewUnsigned.
IMAGE_NATIVE(FrameFromMilliSec) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image == nullptr) {
    return nullptr;
  }
  const int frame = image->FrameFromMilliSec(PLArguments(args, count).GetLong(0));
  return NewUnsigned(context, static_cast<uint32_t>(frame));
}

// Without a second argument the right side is selected, as in the script signature. The engine's
// status becomes the boolean result.
IMAGE_NATIVE(SelectFrame) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  return NewStatusResult(context, image->SelectFrame(static_cast<uint32_t>(arguments.GetInt(0)),
                                                     arguments.GetInt(1, ZorvikGL::stereoRight)));
}

// Returns two results: the frame as the return value and the side in element 0 of the optional
// array, which a script may leave out.
IMAGE_NATIVE(GetSelectedFrame) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image == nullptr) {
    return nullptr;
  }
  int side = 0;
  const int frame = image->GetSelectedFrame(&side);
  if (PLObject* sides = PLArguments(args, count).GetObject(0)) {
    // Storing the side must not make the call fail. An exception raised by the store is cleared,
    // but one that was pending before it has to survive, so the state is noted first.
    const bool pending = context->HasException();
    context->ReleaseObject(sides->SetElement(context, 0, context->NewInteger(side, integerInt64)));
    if (!pending) {
      context->ClearException();
    }
  }
  return NewUnsigned(context, static_cast<uint32_t>(frame));
}

// Returns as many colours as the image reports, so an image without a palette gives an empty array
// and not 256 zeros.
IMAGE_NATIVE(GetPaletteTable) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image == nullptr) {
    return nullptr;
  }
  uint32_t palette[kPaletteEntries] = {};
  const unsigned entries = std::min(image->GetPaletteTable(palette, kPaletteEntries), kPaletteEntries);
  return NewUnsignedArray(context, palette, entries);
}

// setPaletteTable and setSequenceTable: the elements of the array argument
// handed to store; a missing array raises the method's null text.
template <class Store>
PLObject* SetTable(PLContext* context, PLObject* self, PLObject* const* args, int count, const char16_t* method,
                   unsigned limit, Store store) {
  // The image is checked before the argument, so a bad this object is dealt with before a missing
  // array. The store callback runs only when both are present, with at most limit values.
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image == nullptr) {
    return nullptr;
  }
  PLObject* array = PLArguments(args, count).GetObject(0);
  if (array == nullptr) {
    return RaiseNativeText(context, PLNativeText::argumentIsNull, kClassName, method);
  }
  std::vector<int32_t> values = ReadIntegerElements(context, array, limit);
  store(image, values);
  return nullptr;
}

IMAGE_NATIVE(SetPaletteTable) {
  return SetTable(context, self, args, count, u"setPaletteTable", kPaletteEntries,
                  [](ZGLImageObject* image, const std::vector<int32_t>& values) {
                    // Turns the signed elements back into unsigned colours without changing their
                    // bits.
                    std::vector<uint32_t> palette(values.begin(), values.end());
                    image->SetPaletteTable(palette.data(), static_cast<unsigned>(palette.size()));
                  });
}

IMAGE_NATIVE(SetSequenceTable) {
  return SetTable(context, self, args, count, u"setSequenceTable", SSystem::kMaxImageSequenceEntries,
                  [](ZGLImageObject* image, const std::vector<int32_t>& values) {
                    image->SetSequenceTable(values.data(), static_cast<unsigned>(values.size()));
                  });
}

IMAGE_NATIVE(SetImageOrigin) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image != nullptr) {
    PLArguments arguments(args, count);
    image->SetImageOrigin(arguments.GetInt(0), arguments.GetInt(1));
  }
  return nullptr;
}

IMAGE_NATIVE(SetAnimationDuration) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image != nullptr) {
    image->SetAnimationDuration(PLArguments(args, count).GetInt(0));
  }
  return nullptr;
}

// --- information, locking and buffers

IMAGE_NATIVE(GetImageSize) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image == nullptr) {
    return nullptr;
  }
  // The size is returned as a new script object filled by member name, unlike getImageInfo, which
  // copies a whole block of bytes into the caller's structure.
  const ZorvikGL::ZGLSize size = image->GetSize();
  PLObject* result = Structure2D::NewByName(context, u"Size");
  Structure2D::SetIntegerMember(context, result, u"w", size.w);
  Structure2D::SetIntegerMember(context, result, u"h", size.h);
  return result;
}

// Fills the caller's BufferInfo in place. An unusable argument gives false and raises nothing,
// where createBuffer raises an exception for the same mistake.
IMAGE_NATIVE(GetImageInfo) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image == nullptr) {
    return nullptr;
  }
  ZGLImageInfo info;
  uint8_t* bytes = nullptr;
  if (!ReadInfoArgument(PLArguments(args, count).Get(0), info, bytes)) {
    return context->NewBoolean(false);
  }
  const int status = image->GetImageInfo(&info);
  // Copied back whatever the status is, so the script sees what the engine left in the record even
  // after a failure.
  std::memcpy(bytes, &info, kInfoBytes);
  return NewStatusResult(context, status);
}

// The locked area as a view may reach it: lines (rows of 4x4 blocks for
// block formats) of |pitchLine| bytes, the last one only as far as its
// pixels go, so a view of a rectangle never runs past the image's last
// pixel. False when that passes the image block cap.
struct LockedSpan {
  // Distance in bytes between the starts of two lines, without the sign that marks bottom-up
  // storage.
  uint64_t pitch = 0;
  // Pixel rows, or rows of blocks for block formats; 0 for an image without height.
  int64_t lines = 0;
  // Length from the lowest address to the end of the last line's pixels, without the padding after
  // them.
  uint64_t bytes = 0;
};
// Example: 10 x 4 pixels at depth 24 with a pitch of 32 need 30 bytes per row, so the span is 3 *
// 32 + 30 = 126 bytes, not 128. For a block format, 10 x 10 pixels make 3 lines of 3 blocks, 24
// bytes each.
bool MeasureLocked(const ZGLImageInfo& info, LockedSpan& span) {
  const bool blocks = (info.format & ZorvikGL::formatFlagBlock4x4) != 0;
  // Negative sizes count as 0, so that the rounding below never works on a negative number.
  const int64_t width = std::max<int64_t>(info.width, 0);
  const int64_t height = std::max<int64_t>(info.height, 0);
  span.lines = blocks ? (height + 3) / 4 : height;
  // Widened before the sign is dropped, because the smallest 32-bit value has no positive 32-bit
  // counterpart.
  span.pitch = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(info.pitchLine)));
  // A 4x4 block takes 8 bytes, and a partly covered block counts in full. Other formats round the
  // bits of a row up to whole bytes.
  const uint64_t rowBytes = blocks ? static_cast<uint64_t>((width + 3) / 4) * 8
                                   : static_cast<uint64_t>((width * int64_t{info.depth} + 7) / 8);
  // When the pitch is shorter than a row of pixels, the last line is cut to the pitch too; a pitch
  // of 0 sets no such limit.
  const uint64_t lastLine = span.pitch != 0 ? std::min(rowBytes, span.pitch) : rowBytes;
  // Zero lines is handled apart, since lines - 1 would turn into a huge unsigned number.
  span.bytes = span.lines == 0 ? 0 : static_cast<uint64_t>(span.lines - 1) * span.pitch + lastLine;
  return span.bytes <= static_cast<uint64_t>(SSystem::kMaxImageBlockBytes);
}

// Locks the image, wraps the pixels as external memory, attaches a LockedView and returns a byte
// pointer at the top line. From a successful lock on, each failing path has to unlock again. The
// script receives null for a failure and can read the pitch from the info argument.
IMAGE_NATIVE(LockBuffer) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  ZGLImageInfo info;
  uint8_t* bytes = nullptr;
  if (!ReadInfoArgument(arguments.Get(0), info, bytes)) {
    return nullptr;
  }
  const uint32_t flags = static_cast<uint32_t>(arguments.GetInt(1, static_cast<int32_t>(ZorvikGL::lockReadWrite)));
  ZGLImageRect rect{};
  // The rectangle is optional: without usable bytes the engine gets null in its place, not an
  // empty rectangle.
  const uint8_t* rectBytes = GetStructureArgumentBytes(arguments.Get(2), kRectBytes);
  if (rectBytes != nullptr) {
    std::memcpy(&rect, rectBytes, kRectBytes);
  }
  uint8_t* pixels = image->LockBuffer(&info, flags, rectBytes != nullptr ? &rect : nullptr);
  // Done before the result is tested, so the script's structure is updated even when the lock
  // fails.
  std::memcpy(bytes, &info, kInfoBytes);
  if (pixels == nullptr) {
    return nullptr;
  }
  LockedSpan span;
  if (!MeasureLocked(info, span)) {
    // The engine has already granted the lock, so it is given back with the same flags before null
    // is returned.
    image->UnlockBuffer(flags);
    return nullptr;
  }
  // Bottom-up lines: the buffer starts at the bottom line, the view at the top.
  const uint64_t below = info.pitchLine < 0 && span.lines > 0 ? span.pitch * static_cast<uint64_t>(span.lines - 1) : 0;
  // Example: with pitchLine -32 and 4 lines, below is 96. The memory starts 96 bytes before the
  // top line and the returned pointer begins at offset 96. Top-down images have below 0, so both
  // start at the same place.
  auto* memory = new PLExternalMemory(pixels - below, static_cast<uint32_t>(span.bytes));
  // The innermost image is recorded because it is the one whose records hold the view; the
  // script's object may be a mere wrapper of it.
  auto* view = new LockedView(memory, InnermostImage(image));
  if (!image->AttachBufferInterface(view, false)) {
    // Memory that nothing would detach is not handed out.
    delete view;
    // Deleting the view has already detached the memory and dropped the view's reference; this
    // drops the one from its creation.
    memory->Release();
    image->UnlockBuffer(flags);
    return nullptr;
  }
  PLArrayBuffer* buffer = NewExternalArrayBuffer(context, memory);
  // The attached view holds its own reference, so the one from creation is no longer needed.
  memory->Release();
  return context->NewTypedArrayPointer(buffer, elementUint8, static_cast<uint32_t>(below), -1);
}

IMAGE_NATIVE(UnlockBuffer) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image == nullptr) {
    return nullptr;
  }
  // Comes before the unlock, so no script pointer reaches the pixels once the lock has ended. All
  // locked views of the image go, including those of earlier lockBuffer calls.
  PLImageClass::DetachLockedViews(image);
  const uint32_t flags = static_cast<uint32_t>(PLArguments(args, count).GetInt(0, ZorvikGL::lockReadWrite));
  return NewStatusResult(context, image->UnlockBuffer(flags));
}

// Makes a new buffer from a BufferInfo that the script has filled in. The structure is read but
// not written back.
IMAGE_NATIVE(CreateBuffer) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  ZGLImageInfo info;
  uint8_t* bytes = nullptr;
  if (!ReadInfoArgument(arguments.Get(0), info, bytes)) {
    return RaiseNativeText(context, PLNativeText::argumentIsNull, kClassName, u"createBuffer",
                           u"NullPointerException");
  }
  // Placed after the argument check, so a call without a BufferInfo leaves existing views usable.
  // It must come before CreateBuffer, which replaces the memory they point to.
  PLImageClass::DetachLockedViews(image);
  return NewStatusResult(context, image->CreateBuffer(&info, static_cast<uint64_t>(arguments.GetLong(1)),
                                                      static_cast<unsigned>(arguments.GetInt(2, 1)),
                                                      arguments.GetLong(3)));
}

// The same as createBuffer, but the format and size come as separate arguments and no structure is
// needed.
IMAGE_NATIVE(CreateImage) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // Zeroed, so the origin, pitches and other members that have no argument here reach the engine
  // as 0.
  ZGLImageInfo info{};
  info.format = static_cast<uint32_t>(arguments.GetInt(2, ZorvikGL::formatDefaultRGBA));
  info.depth = static_cast<uint32_t>(arguments.GetInt(3, 32));
  info.width = arguments.GetInt(0);
  info.height = arguments.GetInt(1);
  PLImageClass::DetachLockedViews(image);
  return NewStatusResult(context, image->CreateBuffer(&info, static_cast<uint64_t>(arguments.GetLong(4)),
                                                      static_cast<unsigned>(arguments.GetInt(5, 1)),
                                                      arguments.GetLong(6)));
}

// Makes target a one-frame copy of source's locked pixels (and palette).
int CloneFrom(ZGLImageObject* target, ZGLImageObject* source, uint64_t flags) {
  ZorvikGL::ZGLImageBuffer record;
  uint32_t palette[kPaletteEntries] = {};
  // The palette is attached only when the source has one. It points to the local array, so the
  // record must not be used after this function returns.
  if (source->GetPaletteTable(palette, kPaletteEntries) != 0) {
    record.pPalette = palette;
  }
  // The lock also fills in the size, format and pitch of the record, which CreateFromBuffer then
  // reads.
  uint8_t* pixels = source->LockBuffer(&record, ZorvikGL::lockReadWrite, nullptr);
  // Unlocks the source on each way out, including the early return below.
  ZGLImageObject::ReleaseLock unlock(source, ZorvikGL::lockReadWrite);
  if (pixels == nullptr) {
    // Any value other than 0 counts as a failure for the caller.
    return 1;
  }
  record.pPixels = pixels;
  return target->CreateFromBuffer(&record, flags);
}

IMAGE_NATIVE(CreateCloneBuffer) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // Null for a missing argument as well as for an object that holds no image; both raise the text
  // below, which says that no source Image was given.
  ZGLImageObject* source = PLImageClass::GetImageObjectArg(arguments.Get(0));
  if (source == nullptr) {
    return RaiseNative(context, u"createCloneBuffer に複製元 Image が指定されていません");
  }
  const uint64_t flags = static_cast<uint64_t>(arguments.GetLong(1));
  PLImageClass::DetachLockedViews(image);
  // Compared at the innermost level, so two different script objects that wrap the same image are
  // recognised as one.
  if (InnermostImage(source) != InnermostImage(image)) {
    return NewStatusResult(context, CloneFrom(image, source, flags));
  }
  // Cloning an image into itself: its pixels go through a copy, since
  // making the new buffer releases the one being read.
  ZorvikGL::ZGLImage copy;
  // The temporary copy is made with flags 0; the script's flags apply to the final buffer. If this
  // first step fails, its status is returned and the image keeps its own buffer.
  const int copied = CloneFrom(&copy, source, 0);
  return NewStatusResult(context, copied != 0 ? copied : CloneFrom(image, &copy, flags));
}

IMAGE_NATIVE(ReleaseBuffer) {
  if (ZGLImageObject* image = PLImageClass::GetImage(context, self)) {
    // The views must let go first, since ReleaseBuffer frees the memory they point to.
    PLImageClass::DetachLockedViews(image);
    image->ReleaseBuffer();
  }
  return nullptr;
}

// Returned as a 64-bit value, the width in which createBuffer takes its flags.
IMAGE_NATIVE(GetBufferFlags) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  return image != nullptr ? context->NewInteger(static_cast<int64_t>(image->GetBufferFlags()), integerInt64) : nullptr;
}

IMAGE_NATIVE(NormalizeFormat) {
  if (ZGLImageObject* image = PLImageClass::GetImage(context, self)) {
    PLArguments arguments(args, count);
    // Changing the format or size can move the pixels to a new buffer, so views of the old one are
    // ended beforehand.
    PLImageClass::DetachLockedViews(image);
    image->NormalizeFormat(static_cast<uint32_t>(arguments.GetInt(0)), static_cast<uint32_t>(arguments.GetInt(1)),
                           static_cast<uint32_t>(arguments.GetInt(2)), arguments.GetInt(3), arguments.GetInt(4));
  }
  return nullptr;
}

// One body for three script methods. The engine method is a template argument, so each instance is
// a separate function with the signature the method table needs.
template <int (ZGLImageObject::*Normalize)(uint32_t)>
IMAGE_NATIVE(NormalizeTo) {
  if (ZGLImageObject* image = PLImageClass::GetImage(context, self)) {
    PLImageClass::DetachLockedViews(image);
    (image->*Normalize)(static_cast<uint32_t>(PLArguments(args, count).GetInt(0)));
  }
  return nullptr;
}

// --- references

IMAGE_NATIVE(NewReference) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // Without a clip argument the engine gets null and not a rectangle of zeros. The clip is read by
  // member name, not as a block of bytes.
  PLObject* clip = arguments.GetObject(0);
  ZGLImageRect rect{};
  if (clip != nullptr) {
    rect = PLImageClass::ReadRectMembers(context, clip);
  }
  ZGLImageObject* reference = image->NewReference(clip != nullptr ? &rect : nullptr, arguments.GetInt(1, -1),
                                                  arguments.GetInt(2, ZorvikGL::stereoRight));
  // Null when the engine made no reference; otherwise the new script object takes the reference
  // over.
  return PLImageClass::NewImageObject(context, reference);
}

// The rectangle is input and output at once: the engine rewrites it, and the return value is the
// image it now refers to.
IMAGE_NATIVE(GetReferenceRectOfAtlas) {
  ZGLImageObject* image = PLImageClass::GetImage(context, self);
  if (image == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  uint8_t* bytes = GetStructureArgumentBytes(arguments.Get(0), kRectBytes);
  if (bytes == nullptr) {
    return RaiseNativeText(context, PLNativeText::argumentIsNull, kClassName, u"getReferenceRectOfAtlas",
                           u"NullPointerException");
  }
  ZGLImageRect rect;
  std::memcpy(&rect, bytes, kRectBytes);
  ZGLImageObject* root = image->GetReferenceRegion(&rect, arguments.GetInt(1, -1));
  // Written back before the result is examined, so the script gets the rectangle even when no
  // image is returned.
  std::memcpy(bytes, &rect, kRectBytes);
  PLClass* imageClass = root != nullptr ? context->FindClass(kClassName) : nullptr;
  // The image is passed through the constructor and not attached as in NewImageObject, nor is it
  // deleted here when the class is missing.
  return imageClass != nullptr ? new PLNativeObject(imageClass, root) : nullptr;
}

// --- files and streams

// The MIME type of the second argument: null when absent, null or empty.
struct MimeArgument {
  // Keeps the string alive while the engine uses the pointer from Get. As a temporary in the call
  // it lasts until the whole call expression has ended, so the pointer must not be stored.
  explicit MimeArgument(const PLArguments& arguments) : text(TextArgument(arguments, 1)) {}
  const char16_t* Get() const { return MimeOf(text); }
  SSystem::SString text;
};

IMAGE_NATIVE(LoadImage) {
  // The flag is false here and true in SaveImage. Views are detached inside the callback, so a
  // call that never gets that far leaves them in place.
  return WithPolicyPath(context, self, args, count, &PLImageClass::GetImage, false, "Image.loadImage",
                        [](ZGLImageObject* image, const char16_t* path, const PLArguments& arguments) {
                          PLImageClass::DetachLockedViews(image);
                          return image->LoadImageFile(path, MimeArgument(arguments).Get());
                        });
}

IMAGE_NATIVE(ReadImage) {
  // The stream counterpart of LoadImage: the same MIME argument and the same detaching of views,
  // with a file object in place of a path.
  return WithStreamFile(context, self, args, count, &PLImageClass::GetImage, kClassName, u"readImage",
                        [](ZGLImageObject* image, SSystem::SFileInterface* file, const PLArguments& arguments) {
                          PLImageClass::DetachLockedViews(image);
                          return ZorvikGL::ZGLImageDecoderManager::DecodeImageFile(image, file,
                                                                                   MimeArgument(arguments).Get());
                        });
}

IMAGE_NATIVE(SaveImage) {
  return WithPolicyPath(context, self, args, count, &PLImageClass::GetImage, true, "Image.saveImage",
                        [](ZGLImageObject* image, const char16_t* path, const PLArguments& arguments) {
                          // The quality is the third argument, after the path and the MIME type.
                          // Saving only reads the image, so locked views stay attached.
                          const ZorvikGL::ZGLImageEncodeParam param = EncodeParamOf(arguments, 2);
                          return image->SaveImageFile(path, MimeArgument(arguments).Get(), &param);
                        });
}

IMAGE_NATIVE(WriteImage) {
  return WithStreamFile(context, self, args, count, &PLImageClass::GetImage, kClassName, u"writeImage",
                        [](ZGLImageObject* image, SSystem::SFileInterface* file, const PLArguments& arguments) {
                          const ZorvikGL::ZGLImageEncodeParam param = EncodeParamOf(arguments, 2);
                          return ZorvikGL::ZGLImageEncoderManager::EncodeImage(file, image,
                                                                               MimeArgument(arguments).Get(), &param);
                        });
}

#undef IMAGE_NATIVE

using Kind = PLNativeMethodKind;

// Up to "getReferenceRectOfAtlas": the atlas functions follow it.
const PLNativeMethod kFrameMethods[] = {
    {u"getFrameCount", u"int", nullptr, &GetFrameCount, Kind::constMethod, nullptr},
    {u"getSequenceTable", u"int[]", nullptr, &GetSequenceTable, Kind::constMethod, nullptr},
    {u"getTotalTime", u"long", nullptr, &GetTotalTime, Kind::constMethod, nullptr},
    {u"frameFromMilliSec", u"int", u"long msec", &FrameFromMilliSec, Kind::constMethod, nullptr},
    {u"selectFrame", u"boolean", u"int iFrame, int iSide = Image.stereoRight", &SelectFrame, Kind::method, nullptr},
    {u"getSelectedFrame", u"int", u"int[] side = null", &GetSelectedFrame, Kind::constMethod, nullptr},
    {u"getImageSize", u"Size", nullptr, &GetImageSize, Kind::constMethod, nullptr},
    {u"getImageInfo", u"boolean", u"Image.BufferInfo imginf", &GetImageInfo, Kind::constMethod, nullptr},
    {u"getPaletteTable", u"int[]", nullptr, &GetPaletteTable, Kind::constMethod, nullptr},
    {u"lockBuffer", u"Uint8Pointer", u"Image.BufferInfo imginf, int flags = Image.lockReadWrite, Rect rect = null",
     &LockBuffer, Kind::method, nullptr},
    {u"unlockBuffer", u"boolean", u"int flags = Image.lockReadWrite", &UnlockBuffer, Kind::method, nullptr},
    {u"newReference", u"Image", u"Rect rectClip = null, int iFrame = -1, int iSide = Image.stereoRight",
     &NewReference, Kind::method, nullptr},
    {u"normalizeFormat", nullptr, u"int format = 0, int depth = 0, int flags = 0, int width = 0, int height = 0",
     &NormalizeFormat, Kind::method, nullptr},
    {u"getReferenceRectOfAtlas", u"Image", u"Rect rectRef, int iFrame = -1", &GetReferenceRectOfAtlas, Kind::method,
     nullptr},
};

// After the atlas functions.
const PLNativeMethod kBufferMethods[] = {
    {u"normalizeToTexture", nullptr, u"int nFlags = 0", &NormalizeTo<&ZGLImageObject::NormalizeToTexture>,
     Kind::method, nullptr},
    {u"normalizeToMipmapTexture", nullptr, u"int nFlags = 0",
     &NormalizeTo<&ZGLImageObject::NormalizeToMipmapTexture>, Kind::method, nullptr},
    {u"normalizeToRenderTarget", nullptr, u"int nFlags = 0", &NormalizeTo<&ZGLImageObject::NormalizeToRenderTarget>,
     Kind::method, nullptr},
    {u"createBuffer", u"boolean",
     u"Image.BufferInfo imginf, long nFlags = Image.bufferOnMemory, int countFrame = 1, long msecLong = 0",
     &CreateBuffer, Kind::method, nullptr},
    {u"createImage", u"boolean",
     u"int width, int height, int format = Image.formatDefaultRGBA, int depth = 32, "
     u"long nFlags = Image.bufferOnMemory, int countFrame = 1, long msecLong = 0",
     &CreateImage, Kind::method, nullptr},
    {u"createCloneBuffer", u"boolean", u"Image src, long nFlags = Image.bufferOnMemory", &CreateCloneBuffer,
     Kind::method, nullptr},
    {u"releaseBuffer", nullptr, nullptr, &ReleaseBuffer, Kind::method, nullptr},
    {u"getBufferFlags", u"long", nullptr, &GetBufferFlags, Kind::constMethod, nullptr},
    {u"setPaletteTable", nullptr, u"int[] palette", &SetPaletteTable, Kind::method, nullptr},
    {u"setSequenceTable", nullptr, u"int[] seq", &SetSequenceTable, Kind::method, nullptr},
    {u"setImageOrigin", nullptr, u"int x, int y", &SetImageOrigin, Kind::method, nullptr},
    {u"setAnimationDuration", nullptr, u"int duration", &SetAnimationDuration, Kind::method, nullptr},
    {u"loadImage", u"boolean", u"String file, String mime = null", &LoadImage, Kind::method, nullptr},
};

// readImage, saveImage and writeImage; a stream overload is registered
// when the stream class it names is.
const PLStreamMethod kStreamMethods[] = {
    {u"InputStream",
     {u"readImage", u"boolean", u"InputStream is, String mime = null", &ReadImage, Kind::method, nullptr}},
    {u"RandomAccessFile",
     {u"readImage", u"boolean", u"RandomAccessFile file, String mime = null", &ReadImage, Kind::method, nullptr}},
    {nullptr,
     {u"saveImage", u"boolean", u"String file, String mime = null, int quality = 0x100", &SaveImage,
      Kind::constMethod, nullptr}},
    {u"RandomAccessFile",
     {u"writeImage", u"boolean", u"RandomAccessFile file, String mime = null, int quality = 0x100", &WriteImage,
      Kind::constMethod, nullptr}},
};
// Without the stream classes: any native object over a file.
const PLNativeMethod kNativeStreamMethods[] = {
    {u"readImage", u"boolean", u"NativeObject is, String mime = null", &ReadImage, Kind::method, nullptr},
    {u"writeImage", u"boolean", u"NativeObject file, String mime = null, int quality = 0x100", &WriteImage,
     Kind::constMethod, nullptr},
};

// One row of the table below, defined on the class as a const integer member.
struct Constant {
  const char16_t* name;
  int64_t value;
};

// Written as plain numbers, while the natives use the engine's names for their defaults, so the
// two must agree. Some values are combinations: lockReadWrite 3 is lockRead 1 with lockWrite 2,
// and formatARGB 0x4000001 is formatFlagAlpha 0x4000000 with formatRGB 1.
const Constant kConstants[] = {
    {u"stereoBoth", -1},
    {u"stereoRight", 0},
    {u"stereoLeft", 1},
    {u"formatDefaultRGBA", 0},
    {u"formatRGB", 1},
    {u"formatGray", 2},
    {u"formatBGR", 3},
    {u"formatYUV", 4},
    {u"formatHSB", 6},
    {u"formatZ", 0x2005},
    {u"formatDepth", 0x12005},
    {u"formatARGB", 0x4000001},
    {u"formatABGR", 0x4000003},
    {u"formatTypeMask", 0xFFFF},
    {u"formatFlagDepth", 0x10000},
    {u"formatFlagPalette", 0x1000000},
    {u"formatFlagClipping", 0x2000000},
    {u"formatFlagAlpha", 0x4000000},
    {u"formatFlagNoProductOfAlpha", 0x8000000},
    {u"formatFlagSideBySide", 0x10000000},
    {u"lockRead", 1},
    {u"lockWrite", 2},
    {u"lockReadWrite", 3},
    {u"bufferNoWritable", 1},
    {u"bufferNoReadable", 2},
    {u"bufferNonPowerOf2", 8},
    {u"bufferForTexture", 0x10},
    {u"bufferForMipmapTexture", 0x20},
    {u"bufferForRenderTarget", 0x40},
    {u"bufferCubeMapTexture", 0x80},
    {u"bufferDeviceRenderBuffer", 0x200},
    {u"bufferMultisample", 0x400},
    {u"bufferCompressedTexture", 0x800},
    {u"bufferTexture3D", 0x1000},
    {u"bufferSampleNoSmooth", 0x10000},
    {u"bufferSampleTiling", 0x20000},
    {u"bufferOnMemory", 0},
    {u"bufferOnDeviceOnly", 0x100},
    {u"normalizeFormatMergeAnimation", 1},
    {u"normalizeFormatCastSize", 2},
    {u"normalizeFormatCastSizeBottom", 4},
    {u"atlasFlagExpandPOT", 1},
    {u"toneBrightness", 0},
    {u"toneMultiple", 1},
    {u"toneAdditional", 2},
    {u"toneOffsetMultiple", 3},
    {u"toneGamma", 4},
};
// Stops the build when a row is added or lost by accident; a deliberate change has to update the
// number.
static_assert(std::size(kConstants) == 47);

// The order is the memory layout, not just a listing. These four integers take 16 bytes, ptOrigin
// 8 and the tail 16, which makes the 40 bytes that are copied as ZGLImageInfo.
const Structure2D::MemberRow kBufferInfoMembers[] = {
    {u"format", PLBuiltinClasses::primitiveInt, 0.0},     {u"depth", PLBuiltinClasses::primitiveInt, 0.0},
    {u"width", PLBuiltinClasses::primitiveInt, 0.0},      {u"height", PLBuiltinClasses::primitiveInt, 0.0},
};
// Kept apart from the first rows because ptOrigin, a structure and not an integer, lies between
// them.
const Structure2D::MemberRow kBufferInfoTail[] = {
    {u"colorClip", PLBuiltinClasses::primitiveInt, 0.0}, {u"pitchPixel", PLBuiltinClasses::primitiveInt, 0.0},
    {u"pitchLine", PLBuiltinClasses::primitiveInt, 0.0}, {u"reserved", PLBuiltinClasses::primitiveInt, 0.0},
};
// The two integers at the front of BuildAtlasParam; the two sizes follow them in DefineMembers.
const Structure2D::MemberRow kAtlasParamMembers[] = {
    {u"nFlags", PLBuiltinClasses::primitiveInt, 0.0},
    {u"nMargin", PLBuiltinClasses::primitiveInt, 0.0},
};

// A member of a 2D structure class found by name ("Point", "Size").
void DefineStructureMember(PLContext* context, PLStructuredPointerClass* type, const char16_t* name,
                           const char16_t* className) {
  // The class is looked up at this moment, so Point and Size have to be registered before Image is
  // set up.
  type->DefineMember(context, name, context->FindClass(className), 0, 0, nullptr, nullptr);
}

// A nested structure class: initialised, laid out and made a member of
// outer under its name.
void AddNestedStructure(PLContext* context, PLClass* outer, PLStructuredPointerClass* nested) {
  // The order matters: the outer class is known before initialisation starts, and CompleteMembers
  // can lay out the structure only once its members are defined.
  nested->SetOuterClass(outer);
  nested->Initialize(context);
  nested->CompleteMembers(context);
  // CreateMember returns an object that is not needed here, so it is released at once.
  context->ReleaseObject(outer->CreateMember(context, nested->GetName(), nested));
}

}  // namespace ImageNatives

// Calls must stay in this order, since each one adds its members behind the ones before. Moving
// ptOrigin would shift colorClip and the pitches away from where the engine record has them.
void PLImageClass::BufferInfoClass::DefineMembers(PLContext* context) {
  using namespace ImageNatives;
  PLStructuredPointerClass::DefineMembers(context);
  Structure2D::DefineMembers(context, this, kBufferInfoMembers, std::size(kBufferInfoMembers));
  DefineStructureMember(context, this, u"ptOrigin", u"Point");
  Structure2D::DefineMembers(context, this, kBufferInfoTail, std::size(kBufferInfoTail));
}

// The same scheme as BufferInfo: the integers come first, then the minimum and the maximum size,
// in the order of their place in memory.
void PLImageClass::BuildAtlasParamClass::DefineMembers(PLContext* context) {
  using namespace ImageNatives;
  PLStructuredPointerClass::DefineMembers(context);
  Structure2D::DefineMembers(context, this, kAtlasParamMembers, std::size(kAtlasParamMembers));
  DefineStructureMember(context, this, u"sizeAtlasMin", u"Size");
  DefineStructureMember(context, this, u"sizeAtlasMax", u"Size");
}

void PLImageClass::DefineMembers(PLContext* context) {
  using namespace ImageNatives;
  // The template object has no image of its own; Construct attaches a fresh one to each object a
  // script creates.
  SetTemplate(new PLNativeObject(this));
  PLClass* classClass = context->GetBuiltins().pClass;
  // Structures and constants are defined ahead of the methods, whose signatures name them, as in
  // "Image.BufferInfo imginf" and "Image.lockReadWrite".
  AddNestedStructure(context, this, new BufferInfoClass(classClass, u"BufferInfo"));
  AddNestedStructure(context, this, new BuildAtlasParamClass(classClass, u"BuildAtlasParam"));
  for (const Constant& constant : kConstants) {
    DefineIntegerMember(context, constant.name, constant.value, modifierConst);
  }
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kFrameMethods, std::size(kFrameMethods));
  DefineImageAtlasFunctions(context, this);
  DefineNativeMethods(context, this, kBufferMethods, std::size(kBufferMethods));
  DefineStreamMethods(context, this, kStreamMethods, std::size(kStreamMethods), kNativeStreamMethods,
                      std::size(kNativeStreamMethods));
  DefineImagePixelMethods(context, this);
}

// Tests the engine's runtime type, so classes derived from ZGLImageObject are accepted too, and
// null is refused.
bool PLImageClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && object->DynamicCast(&ZorvikGL::ZGLImageObject::m_RuntimeClass) != nullptr;
}

// Takes over the image in each case: it is attached to the new object, or deleted when the class
// cannot be found. The caller must not use or delete it afterwards on its own account.
PLObject* PLImageClass::NewImageObject(PLContext* context, ZorvikGL::ZGLImageObject* image) {
  if (image == nullptr) {
    return nullptr;
  }
  PLClass* imageClass = context->FindClass(ImageNatives::kClassName);
  if (imageClass == nullptr) {
    delete image;
    return nullptr;
  }
  auto* object = new PLNativeObject(imageClass);
  object->AttachNativeObject(image);
  return object;
}

// Gives null both for a value without an engine object and for an engine object of another type,
// so callers need one test for the two cases.
ZorvikGL::ZGLImageObject* PLImageClass::GetImageObjectArg(PLObject* value) {
  SSystem::SObject* engine = GetNativeEngineObject(value);
  return engine != nullptr ? vkl_cast<ZorvikGL::ZGLImageObject>(engine) : nullptr;
}

// The single this-check of the natives. The file and stream natives pass its address to their
// helpers, so its signature must fit those as well.
ZorvikGL::ZGLImageObject* PLImageClass::GetImage(PLContext* context, PLObject* self) {
  return CheckNativeThis<ZorvikGL::ZGLImageObject>(context, self, ImageNatives::kClassName);
}

void DefineStreamMethods(PLContext* context, PLClass* type, const PLStreamMethod* rows, size_t count,
                         const PLNativeMethod* fallbacks, size_t fallbackCount) {
  // Rows without a class name are always defined. The others need their stream class to be
  // registered already, because it appears in the signature.
  for (size_t i = 0; i < count; ++i) {
    if (rows[i].streamClass == nullptr || context->FindClass(rows[i].streamClass) != nullptr) {
      DefineNativeMethods(context, type, &rows[i].method, 1);
    }
  }
  for (size_t i = 0; i < fallbackCount; ++i) {
    // Must run after the loop above, since it looks at what that loop defined. If InputStream is
    // registered but RandomAccessFile is not, readImage exists already and only the NativeObject
    // form of writeImage is added.
    if (type->FindFunction(fallbacks[i].name) == nullptr) {
      DefineNativeMethods(context, type, &fallbacks[i], 1);
    }
  }
}

// Reads x, y, w and h by name, so the object needs those members but no particular memory layout.
// Each value is cut to 32 bits.
ZorvikGL::ZGLImageRect PLImageClass::ReadRectMembers(PLContext* context, PLObject* object) {
  return {static_cast<int32_t>(Structure2D::GetIntegerMember(context, object, u"x")),
          static_cast<int32_t>(Structure2D::GetIntegerMember(context, object, u"y")),
          static_cast<int32_t>(Structure2D::GetIntegerMember(context, object, u"w")),
          static_cast<int32_t>(Structure2D::GetIntegerMember(context, object, u"h"))};
}

void PLImageClass::DetachLockedViews(ZorvikGL::ZGLImageObject* image) {
  ZorvikGL::ZGLImageRect region{};
  // The kind number limits the search to LockedView records; other buffer interfaces of the image
  // stay attached. The region is filled by the search and not used.
  while (ZorvikGL::ZGLImageBufferInterface* view =
             image->FindBufferInterface(ImageNatives::kLockedViewKind, &region, true)) {
    if (!image->DetachBufferInterface(view)) {
      // A view that cannot be detached would be found again and again, so the loop gives up. It is
      // not deleted either, since the image still refers to it.
      return;
    }
    // The destructor does the real work here: it detaches the memory from the script's buffer and
    // drops the view's reference.
    delete view;
  }
}

PLClass* MakeImageClass(PLClass* classClass, const char16_t* name) { return new PLImageClass(classClass, name); }

}  // namespace Palimor
