// The natives of the script class "ZorvikGL::Image".
#include "common/script_vm/qys_image_natives.h"

#include <cstring>
#include <vector>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_image_buffer_record.h"
#include "common/script_vm/qys_image_object.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2::QYSImageObject;
using QYSZorvik2Processor::Context;
using ZorvikGL::ZGLImageInfo;
using ZorvikGL::ZGLImageObject;
using ZorvikGL::ZGLImageRect;
using ZorvikGL::ZGLSmartImage;

// Turns script calls on image objects into calls on the engine's image classes. A native goes
// through CallMethod, directly or by way of ImageUintQuery, ImageIntCall or ImageVoidCall, and its
// lambda gets the call and the object as the class it needs; the two decoder queries act on a text
// and build their BindingCall themselves. A failure takes one of two ways: a missing record or
// object ends the native with an error text, while a refusal by the engine or a size check is a
// number in the call's result and the native returns null. Tables and records pass through local
// copies, but ReadFrameBuffer lets the engine write pixels straight into script memory. Nothing is
// kept here between calls.
const char16_t* const kImageNoError = nullptr;
// A size or count the engine is not given.
constexpr int kImageArgumentRefused = 3;
// Sizes the local arrays of GetPaletteTable and SetPaletteTable, so both must clamp the script's
// count to it before the engine or memcpy uses them.
constexpr uint32_t kImagePaletteEntries = 256;
// One record of NewAnimationReference: x, y, width and height.
constexpr uint32_t kImageRegionBytes = 16;

// The image-information record (40 bytes) of slot, copied; false when it
// is 0 or does not translate.
bool ImageInfoArgument(const BindingCall& call, uint32_t slot, ZGLImageInfo& info) {
  // The record is translated for its full size before anything is read, so one that is cut off by
  // the end of its memory leaves info untouched.
  void* record = nullptr;
  if (!call.Address(slot, sizeof info, AddressKind::required, record)) {
    return false;
  }
  // A copy, so that the checks a caller makes on info and the engine call after them see the same
  // values. memcpy also asks no alignment of the script's address.
  std::memcpy(&info, record, sizeof info);
  return true;
}

// A table of count 32-bit entries at slot 1 (count in slot 2): required
// unless count is 0; a negative count, or one past cap, is refused too.
bool ImageTableArgument(const BindingCall& call, uint32_t cap, bool writable, void*& table,
                        uint32_t& count) {
  const int32_t asked = call.Int(2);
  table = nullptr;
  count = 0;
  // The sign is tested first, so the casts here and below work on values from 0 up; -1 would
  // otherwise turn into 4294967295. A count equal to cap still passes. On this refusal table is
  // null and count is 0.
  if (asked < 0 || static_cast<uint32_t>(asked) > cap) {
    return false;
  }
  count = static_cast<uint32_t>(asked);
  // The product is formed in 64 bits and covers the count as asked, before a caller clamps it. A
  // palette count of 300 therefore needs 1200 reachable bytes although at most 1024 are copied. On
  // false, callers must not use table.
  return call.Address(1, uint64_t{count} * 4, AddressKind::required, table, writable);
}

// A getter with an unsigned 32-bit result.
template <class Getter>
const char16_t* ImageUintQuery(Context* context, uint64_t* arguments, const char16_t* thisError,
                               Getter getter) {
  return CallMethod<ZGLImageObject>(context, arguments, thisError,
                                    [&](const BindingCall& call, ZGLImageObject& image) {
                                      // The getter may return a signed or an unsigned type; the
                                      // cast brings both to the 32 bits of the result. A getter
                                      // that reads arguments or writes to script memory does so
                                      // through call before the result is set.
                                      call.SetUint(static_cast<uint32_t>(getter(call, image)));
                                      // The typed constant makes the lambda return const
                                      // char16_t*. A bare nullptr would be deduced as
                                      // std::nullptr_t, which does not agree with an error text
                                      // returned elsewhere in the same lambda.
                                      return kImageNoError;
                                    });
}

// An operation with an int result.
template <class Operation>
const char16_t* ImageIntCall(Context* context, uint64_t* arguments, const char16_t* thisError,
                             Operation operation) {
  return CallMethod<ZGLImageObject>(context, arguments, thisError,
                                    [&](const BindingCall& call, ZGLImageObject& image) {
                                      // Engine codes go to the script unchanged, and a code for
                                      // failure is still a null return of the native: the script
                                      // has to look at the result.
                                      call.SetInt(operation(call, image));
                                      return kImageNoError;
                                    });
}

// An operation without result.
template <class Operation>
const char16_t* ImageVoidCall(Context* context, uint64_t* arguments, const char16_t* thisError,
                              Operation operation) {
  return CallMethod<ZGLImageObject>(context, arguments, thisError,
                                    [&](const BindingCall& call, ZGLImageObject& image) {
                                      // No result is set here, so an operation that has something
                                      // to report belongs in one of the other two wrappers.
                                      operation(call, image);
                                      return kImageNoError;
                                    });
}

// The handle:offset address of pointer, which the image's LockBuffer gave,
// or 0 when the image's handle does not reach it.
uint64_t ImageLockedAddress(const BindingCall& call, const uint8_t* pointer) {
  auto* image = call.As<QYSImageObject>(0);
  QYSZorvik2Processor::MEMORY_BLOCK block{};
  // The end is exclusive: in a block of 4096 bytes, offsets 0 to 4095 pass and a pointer just
  // behind the last byte gives 0. Pixels that lie in some other block give 0 too, because an
  // offset from this handle could not describe them.
  if (image == nullptr || pointer == nullptr || !image->GetMemoryBlock(block) ||
      pointer < block.ptrData || pointer >= block.ptrData + block.sizeBlock) {
    return 0;
  }
  // The handle fills the upper 32 bits and the byte offset the lower. Handle 5 and a pointer 16
  // bytes into the block give 0x0000000500000010. The handle is widened before the shift, since
  // shifting a 32-bit value by 32 is undefined.
  return (uint64_t{call.Handle(0)} << 32) + static_cast<uint64_t>(pointer - block.ptrData);
}

// An image or text query on the text of slot 0 (no object).
template <class Query>
const char16_t* ImageDecoderQuery(Context* context, uint64_t* arguments, Query query) {
  // CallMethod is not used because slot 0 holds the text here and not an object.
  const BindingCall call(context, arguments);
  SSystem::SString text;
  bool present = false;
  // The order of the && terms matters: the query runs only on a text that was read and is present.
  // An absent or unreadable text is answered with false and is no error. The decoder found is only
  // compared with null.
  call.SetBool(call.Text(0, text, &present) && present && query(text.GetString()) != nullptr);
  return nullptr;
}

}  // namespace

// Ownership leaves with the raw pointer. The class has to stay QYSImageObject or one derived from
// it, because several natives below ask CallMethod for exactly that class, and ImageLockedAddress
// needs it to find the memory block.
QYSZorvik2::Object* qys_new_object_ZorvikGL_Image() { return new QYSImageObject; }

const char16_t* qys_nakedcall_ZorvikGL_Image_GetFrameCount(Context* context, uint64_t* arguments) {
  return ImageUintQuery(
      context, arguments, QYS_INVALID_THIS("Image::GetFrameCount"),
      [](const BindingCall&, ZGLImageObject& image) { return image.GetFrameCount(); });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_GetSequenceLength(Context* context,
                                                               uint64_t* arguments) {
  return ImageUintQuery(
      context, arguments, QYS_INVALID_THIS("Image::GetSequenceLength"),
      [](const BindingCall&, ZGLImageObject& image) { return image.GetSequenceLength(); });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_GetSequenceTable(Context* context,
                                                              uint64_t* arguments) {
  return CallMethod<ZGLImageObject>(
      context, arguments, QYS_INVALID_THIS("Image::GetSequenceTable"),
      [](const BindingCall& call, ZGLImageObject& image) {
        void* table;
        uint32_t count;
        // The whole table is checked as writable before the engine is asked, and the cap bounds
        // the vector allocated from the script's count.
        if (!ImageTableArgument(call, SSystem::kMaxImageSequenceEntries, true, table, count)) {
          return QYS_INVALID_POINTER_AT("Image::GetSequenceTable");
        }
        std::vector<int> entries(count);
        // The engine fills the vector and never sees the script's address. With a count of 0 it is
        // not asked at all and the result is 0, so this call cannot be used to learn the length;
        // GetSequenceLength is there for that.
        const unsigned written = count != 0 ? image.GetSequenceTable(entries.data(), count) : 0;
        // Only the entries reported as written are copied; the rest of the script's table keeps
        // its old content. With room for 10 entries and 4 written, 16 bytes change.
        if (written != 0) {
          std::memcpy(table, entries.data(), size_t{written} * 4);
        }
        call.SetUint(written);
        return kImageNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_GetTotalTime(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLImageObject>(context, arguments, QYS_INVALID_THIS("Image::GetTotalTime"),
                                    [](const BindingCall& call, ZGLImageObject& image) {
                                      call.SetInt64(image.GetTotalTime());
                                      return kImageNoError;
                                    });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_FrameFromMilliSec(Context* context,
                                                               uint64_t* arguments) {
  return ImageUintQuery(context, arguments, QYS_INVALID_THIS("Image::FrameFromMilliSec"),
                        [](const BindingCall& call, ZGLImageObject& image) {
                          return image.FrameFromMilliSec(call.Int64(1));
                        });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_SelectFrame(Context* context, uint64_t* arguments) {
  return ImageIntCall(context, arguments, QYS_INVALID_THIS("Image::SelectFrame"),
                      [](const BindingCall& call, ZGLImageObject& image) {
                        return image.SelectFrame(call.Uint(1), call.Int(2));
                      });
}

// The side goes to an optional int64, sign-extended.
const char16_t* qys_nakedcall_ZorvikGL_Image_GetSelectedFrame(Context* context,
                                                              uint64_t* arguments) {
  return ImageUintQuery(context, arguments, QYS_INVALID_THIS("Image::GetSelectedFrame"),
                        [](const BindingCall& call, ZGLImageObject& image) {
                          int side = 0;
                          const int frame = image.GetSelectedFrame(&side);
                          void* cell = nullptr;
                          // The return value is not used: the side is optional, and cell staying
                          // null is what tells that there is nowhere to write it.
                          call.Address(1, sizeof(int64_t), AddressKind::unchecked, cell, true);
                          if (cell != nullptr) {
                            // The script's cell is 8 bytes wide, so the int is widened before the
                            // copy. A side of -1 fills all 8 bytes with ones, where copying 4
                            // bytes would leave the upper half stale.
                            const int64_t wide = side;
                            std::memcpy(cell, &wide, sizeof wide);
                          }
                          // The wrapper casts this int to unsigned, so a frame of -1 would reach
                          // the script as 4294967295.
                          return frame;
                        });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_GetImageInfo(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLImageObject>(
      context, arguments, QYS_INVALID_THIS("Image::GetImageInfo"),
      [](const BindingCall& call, ZGLImageObject& image) {
        void* record = nullptr;
        if (!call.Address(1, sizeof(ZGLImageInfo), AddressKind::required, record, true)) {
          return QYS_INVALID_POINTER_AT("Image::GetImageInfo");
        }
        // The engine fills a local record, and only the result 0 lets it through to the script.
        // After any other result the script's record is unchanged.
        ZGLImageInfo info{};
        const int result = image.GetImageInfo(&info);
        if (result == 0) {
          std::memcpy(record, &info, sizeof info);
        }
        call.SetInt(result);
        return kImageNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_GetPaletteTable(Context* context,
                                                             uint64_t* arguments) {
  return CallMethod<ZGLImageObject>(
      context, arguments, QYS_INVALID_THIS("Image::GetPaletteTable"),
      [](const BindingCall& call, ZGLImageObject& image) {
        void* table;
        uint32_t count;
        // This cap is about the byte size, not the palette: 1073741823 entries are 4294967292
        // bytes, the last multiple of 4 that fits 32 bits. Larger counts than 256 are accepted and
        // clamped below.
        if (!ImageTableArgument(call, UINT32_MAX / 4, true, table, count)) {
          return QYS_INVALID_POINTER_AT("Image::GetPaletteTable");
        }
        uint32_t entries[kImagePaletteEntries];
        // The clamp keeps the engine inside the local array: a count of 1000 asks for 256 entries,
        // a count of 16 for 16.
        const unsigned written =
            image.GetPaletteTable(entries, std::min(count, kImagePaletteEntries));
        if (written != 0) {
          std::memcpy(table, entries, size_t{written} * 4);
        }
        call.SetUint(written);
        return kImageNoError;
      });
}

// The locked pixels come back as the handle:offset address the script
// reaches them at.
const char16_t* qys_nakedcall_ZorvikGL_Image_LockBuffer(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLSmartImage>(
      context, arguments, QYS_INVALID_THIS("Image::LockBuffer"),
      [](const BindingCall& call, ZGLSmartImage& image) {
        // The record is translated before the lock, so that a bad address ends the call while the
        // image is still unlocked.
        void* record = nullptr;
        if (!call.Address(1, sizeof(ZGLImageInfo), AddressKind::required, record, true)) {
          return QYS_INVALID_POINTER_AT("Image::LockBuffer");
        }
        ZGLImageRect rect;
        // The rectangle is optional; area is what CopyOptional returns and can refer to rect, so
        // rect must live until LockBuffer has returned.
        const ZGLImageRect* area = call.CopyOptional(3, rect);
        ZGLImageInfo info{};
        const uint8_t* pixels = image.LockBuffer(&info, call.Uint(2), area);
        // A failed lock leaves the script's record as it was. The script learns of the failure by
        // the address 0 set below.
        if (pixels != nullptr) {
          std::memcpy(record, &info, sizeof info);
        }
        call.SetResult(ImageLockedAddress(call, pixels));
        return kImageNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_FlushBuffer(Context* context, uint64_t* arguments) {
  return ImageIntCall(context, arguments, QYS_INVALID_THIS("Image::FlushBuffer"),
                      [](const BindingCall& call, ZGLImageObject& image) {
                        return image.FlushBuffer(call.Uint(1));
                      });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_UnlockBuffer(Context* context, uint64_t* arguments) {
  return ImageIntCall(context, arguments, QYS_INVALID_THIS("Image::UnlockBuffer"),
                      [](const BindingCall& call, ZGLImageObject& image) {
                        return image.UnlockBuffer(call.Uint(1));
                      });
}

// The destination pixels must hold the whole area their record describes.
const char16_t* qys_nakedcall_ZorvikGL_Image_ReadFrameBuffer(Context* context,
                                                             uint64_t* arguments) {
  return CallMethod<ZGLSmartImage>(
      context, arguments, QYS_INVALID_THIS("Image::ReadFrameBuffer"),
      [](const BindingCall& call, ZGLSmartImage& image) {
        ZGLImageInfo info;
        // The record is checked even when the pixel address turns out to be 0, so a bad record is
        // always the error text and never the result 1.
        if (!ImageInfoArgument(call, 1, info)) {
          return QYS_INVALID_POINTER_AT("Image::ReadFrameBuffer");
        }
        // A pixel address of 0 is answered with the result 1, without calling the engine. An
        // address that is given but does not hold the area is an error text instead.
        if (call.Slot(2) == 0) {
          call.SetInt(1);
          return kImageNoError;
        }
        const int64_t bytes = QYSZorvik2::ScriptPixelAreaBytes(info);
        void* pixels = nullptr;
        // Stops both the -1 of a refused description and an empty area of 0 bytes. Testing the
        // sign before the cast matters, since -1 as an unsigned size would be the largest 64-bit
        // value.
        if (bytes <= 0 ||
            !call.Address(2, static_cast<uint64_t>(bytes), AddressKind::required, pixels, true)) {
          return QYS_INVALID_POINTER_AT("Image::ReadFrameBuffer");
        }
        // The engine writes through pixels directly, with no buffer between. That relies on info
        // being the same copy from which bytes was computed: a line pitch or height changed in
        // between would no longer match the range that was translated.
        call.SetInt(image.ReadFrameBuffer(&info, pixels, call.Uint(3), call.Int(4)));
        return kImageNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_NewReference(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLImageObject>(context, arguments, QYS_INVALID_THIS("Image::NewReference"),
                                    [](const BindingCall& call, ZGLImageObject& image) {
                                      ZGLImageRect rect;
                                      const ZGLImageRect* area = call.CopyOptional(1, rect);
                                      ZGLImageObject* made =
                                          image.NewReference(area, call.Int(2), call.Int(3));
                                      // Scripts can only be handed a QYSZorvik2::Object, so the
                                      // engine's new image is cast to that side. When the cast
                                      // gives null the image has no script owner and must be
                                      // deleted here; for a null made the delete does nothing.
                                      auto* object = vkl_cast<QYSZorvik2::Object>(made);
                                      if (object == nullptr) {
                                        delete made;
                                      }
                                      // Reached with null as well, so the result is set on every
                                      // path and does not keep an older value.
                                      call.RegisterResult(object);
                                      return kImageNoError;
                                    });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_NormalizeToTexture(Context* context,
                                                                uint64_t* arguments) {
  return ImageIntCall(context, arguments, QYS_INVALID_THIS("Image::NormalizeToTexture"),
                      [](const BindingCall& call, ZGLImageObject& image) {
                        return image.NormalizeToTexture(call.Uint(1));
                      });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_NormalizeToMipmapTexture(Context* context,
                                                                      uint64_t* arguments) {
  return ImageIntCall(context, arguments, QYS_INVALID_THIS("Image::NormalizeToMipmapTexture"),
                      [](const BindingCall& call, ZGLImageObject& image) {
                        return image.NormalizeToMipmapTexture(call.Uint(1));
                      });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_NormalizeToRenderTarget(Context* context,
                                                                     uint64_t* arguments) {
  return ImageIntCall(context, arguments, QYS_INVALID_THIS("Image::NormalizeToRenderTarget"),
                      [](const BindingCall& call, ZGLImageObject& image) {
                        return image.NormalizeToRenderTarget(call.Uint(1));
                      });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_DenormalizeForTexture(Context* context,
                                                                   uint64_t* arguments) {
  return ImageIntCall(context, arguments, QYS_INVALID_THIS("Image::DenormalizeForTexture"),
                      [](const BindingCall& call, ZGLImageObject& image) {
                        return image.DenormalizeForTexture(call.Uint(1));
                      });
}

// Sides past the longest image side, more frames than an image takes, or
// more pixels than a multi-frame image holds are refused (3) before the
// engine sees them.
const char16_t* qys_nakedcall_ZorvikGL_Image_CreateBuffer(Context* context, uint64_t* arguments) {
  return CallMethod<ZGLImageObject>(
      context, arguments, QYS_INVALID_THIS("Image::CreateBuffer"),
      [](const BindingCall& call, ZGLImageObject& image) {
        ZGLImageInfo info;
        if (!ImageInfoArgument(call, 1, info)) {
          return QYS_INVALID_POINTER_AT("Image::CreateBuffer");
        }
        const uint32_t frames = call.Uint(3);
        // Checks the copied record and the frame count together, because the pixel total depends
        // on both. A refusal is a result of 3 with a null return, unlike an unreadable record,
        // which gives the error text.
        if (!QYSImageObject::IsWithinScriptImageCaps(info, frames)) {
          call.SetInt(kImageArgumentRefused);
          return kImageNoError;
        }
        // The 32-bit slot is sign-extended to the engine's 64-bit flags: 1 stays 1, but 0x80000000
        // becomes 0xFFFFFFFF80000000. Casting straight from uint32_t would give other upper bits.
        const auto flags = static_cast<uint64_t>(static_cast<int64_t>(call.Int(2)));
        call.SetInt(image.CreateBuffer(&info, flags, frames, call.Int64(4)));
        return kImageNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_ReleaseBuffer(Context* context, uint64_t* arguments) {
  return ImageVoidCall(context, arguments, QYS_INVALID_THIS("Image::ReleaseBuffer"),
                       [](const BindingCall&, ZGLImageObject& image) { image.ReleaseBuffer(); });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_GetBufferFlags(Context* context, uint64_t* arguments) {
  return ImageUintQuery(
      context, arguments, QYS_INVALID_THIS("Image::GetBufferFlags"),
      [](const BindingCall&, ZGLImageObject& image) { return image.GetBufferFlags(); });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_SetPaletteTable(Context* context,
                                                             uint64_t* arguments) {
  return CallMethod<ZGLImageObject>(
      context, arguments, QYS_INVALID_THIS("Image::SetPaletteTable"),
      [](const BindingCall& call, ZGLImageObject& image) {
        void* table;
        uint32_t count;
        if (!ImageTableArgument(call, UINT32_MAX / 4, false, table, count)) {
          return QYS_INVALID_POINTER_AT("Image::SetPaletteTable");
        }
        uint32_t entries[kImagePaletteEntries];
        // Entries past the 256th are ignored and not refused, though the script's table must be
        // reachable for its full count. With a count of 0 nothing is copied and the engine is
        // called with 0 entries.
        const uint32_t given = std::min(count, kImagePaletteEntries);
        if (given != 0) {
          std::memcpy(entries, table, size_t{given} * 4);
        }
        call.SetUint(image.SetPaletteTable(entries, given));
        return kImageNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_SetSequenceTable(Context* context,
                                                              uint64_t* arguments) {
  return CallMethod<ZGLImageObject>(
      context, arguments, QYS_INVALID_THIS("Image::SetSequenceTable"),
      [](const BindingCall& call, ZGLImageObject& image) {
        void* table;
        uint32_t count;
        if (!ImageTableArgument(call, SSystem::kMaxImageSequenceEntries, false, table, count)) {
          return QYS_INVALID_POINTER_AT("Image::SetSequenceTable");
        }
        // The count was held to the cap above, which bounds this allocation. The engine then gets
        // a pointer that is valid only during the call, as the vector ends with the lambda.
        std::vector<int> entries(count);
        if (count != 0) {
          std::memcpy(entries.data(), table, size_t{count} * 4);
        }
        // Called for a count of 0 too; data() of an empty vector may be null, and the count tells
        // the engine that there is nothing to read.
        image.SetSequenceTable(entries.data(), count);
        return kImageNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_SetImageOrigin(Context* context, uint64_t* arguments) {
  return ImageVoidCall(context, arguments, QYS_INVALID_THIS("Image::SetImageOrigin"),
                       [](const BindingCall& call, ZGLImageObject& image) {
                         image.SetImageOrigin(call.Int(1), call.Int(2));
                       });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_SetAnimationDuration(Context* context,
                                                                  uint64_t* arguments) {
  return ImageVoidCall(context, arguments, QYS_INVALID_THIS("Image::SetAnimationDuration"),
                       [](const BindingCall& call, ZGLImageObject& image) {
                         image.SetAnimationDuration(call.Int(1));
                       });
}

// The one size slot is the width and the height; one past the longest image
// side is refused (3).
const char16_t* qys_nakedcall_ZorvikGL_Image_NormalizeFormat(Context* context,
                                                             uint64_t* arguments) {
  return CallMethod<QYSImageObject>(
      context, arguments, QYS_INVALID_THIS("Image::NormalizeFormat"),
      [](const BindingCall& call, QYSImageObject& image) {
        const int32_t size = call.Int(4);
        // The comparison is signed, and a size equal to the longest side passes. One value serves
        // both sides, so a single test covers width and height.
        if (size > SSystem::kMaxImageSide) {
          call.SetInt(kImageArgumentRefused);
          return kImageNoError;
        }
        call.SetInt(image.NormalizeFormat(call.Uint(1), call.Uint(2), call.Uint(3), size, size));
        return kImageNoError;
      });
}

// The regions are written only when the image could be made; a count above
// the frame count makes none and writes nothing.
const char16_t* qys_nakedcall_ZorvikGL_Image_NewAnimationReference(Context* context,
                                                                   uint64_t* arguments) {
  return CallMethod<QYSImageObject>(
      context, arguments, QYS_INVALID_THIS("Image::NewAnimationReference"),
      [](const BindingCall& call, QYSImageObject& image) {
        const int32_t asked = call.Int(2);
        void* records = nullptr;
        // 64-bit arithmetic is needed here: the largest count, 2147483647, times 16 is 34359738352
        // bytes, past what 32 bits hold. The sign is tested first so that the cast keeps the
        // value.
        if (asked < 0 ||
            !call.Address(1, uint64_t{static_cast<uint32_t>(asked)} * kImageRegionBytes,
                          AddressKind::required, records, true)) {
          return QYS_INVALID_POINTER_AT("Image::NewAnimationReference");
        }
        const auto count = static_cast<uint32_t>(asked);
        // Comes before the vector is made, so the script's count cannot make it larger than the
        // image's frame count. With 8 frames, a count of 8 goes on and 9 returns 0.
        if (count > image.GetFrameCount()) {
          call.SetResult(0);
          return kImageNoError;
        }
        std::vector<ZGLImageRect> regions(count);
        ZGLImageObject* made = image.NewAnimationReference(regions.data(), count);
        auto* object = vkl_cast<QYSZorvik2::Object>(made);
        // Deleting and copying exclude each other: the script's regions are written only when
        // there is an object to go with them, so a result of 0 means that the records are
        // untouched.
        if (object == nullptr) {
          delete made;
        } else if (count != 0) {
          std::memcpy(records, regions.data(), size_t{count} * kImageRegionBytes);
        }
        call.RegisterResult(object);
        return kImageNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_LoadImage(Context* context, uint64_t* arguments) {
  return CallMethod<QYSImageObject>(
      context, arguments, QYS_INVALID_THIS("Image::LoadImageA"),
      [](const BindingCall& call, QYSImageObject& image) {
        SSystem::SString path;
        bool present = false;
        // The path is required, so both an unreadable and an absent text are errors. The type in
        // slot 2 is treated differently.
        if (!call.Text(1, path, &present) || !present) {
          return QYS_INVALID_POINTER_AT("Image::LoadImageA");
        }
        SSystem::SString mime;
        bool typed = false;
        // The type is optional: if it is absent or cannot be read, the engine gets null for it and
        // the call goes on. mime has to outlive the call below, which uses its characters.
        const bool mimeRead = call.Text(2, mime, &typed) && typed;
        // Any engine code other than 0 is folded into 1, so scripts see only success or failure
        // here. ReadImage passes its code on as it is.
        call.SetInt(image.LoadImage(call.GetMachine(), path.GetString(),
                                    mimeRead ? mime.GetString() : nullptr, call.Int(3)) == 0
                        ? 0
                        : 1);
        return kImageNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_ReadImage(Context* context, uint64_t* arguments) {
  return CallMethod<QYSImageObject>(
      context, arguments, QYS_INVALID_THIS("Image::ReadImage"),
      [](const BindingCall& call, QYSImageObject& image) {
        // The source is a second script object, taken from slot 1 by class. A handle to an object
        // of another kind ends in the invalid-object text before the image is changed.
        auto* file = call.As<SSystem::SFileInterface>(1);
        if (file == nullptr) {
          return QYS_INVALID_OBJECT("Image::ReadImage");
        }
        SSystem::SString mime;
        bool typed = false;
        const bool mimeRead = call.Text(2, mime, &typed) && typed;
        call.SetInt(image.ReadImage(file, mimeRead ? mime.GetString() : nullptr, call.Int(3)));
        return kImageNoError;
      });
}

const char16_t* qys_nakedcall_ZorvikGL_Image_IsLoadableFileExtension(Context* context,
                                                                     uint64_t* arguments) {
  return ImageDecoderQuery(context, arguments,
                           ZorvikGL::ZGLImageDecoderManager::FindByFileExtension);
}

const char16_t* qys_nakedcall_ZorvikGL_Image_IsLoadableMIMEType(Context* context,
                                                                uint64_t* arguments) {
  return ImageDecoderQuery(context, arguments, ZorvikGL::ZGLImageDecoderManager::FindByMIMEType);
}

const char16_t* qys_nakedcall_ZorvikGL_Image_FlushImageObject(Context* context,
                                                              uint64_t* arguments) {
  return CallMethod<QYSImageObject>(context, arguments, QYS_INVALID_THIS("Image::FlushImageObject"),
                                    [](const BindingCall&, QYSImageObject& image) {
                                      image.FlushImageObject();
                                      return kImageNoError;
                                    });
}
