// The image-buffer functions of scripts and the records they read.
#include "common/script_vm/qys_image_buffer_natives.h"

#include <algorithm>
#include <cstring>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_image_buffer_record.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_gaussian_blur.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "common/zorvikgl/zgl_tone_functions.h"

namespace QYSZorvik2 {

// Lets scripts run the engine's image functions on IMAGE_BUFFER records in script memory. A native
// builds an ImageBufferArguments, reads its records with Record, and hands a lambda to Run. Record
// relies on ReadScriptImageBuffer, which turns the addresses in a record into pointers over the
// area that ScriptPixelAreaBytes measures. Two failures stay apart: a record that cannot be read
// ends the call with an error text, while one without usable pixels gives the result 3 and the
// engine function is not called. Natives with the same argument layout share a helper.
int64_t ScriptPixelAreaBytes(const ZorvikGL::ZGLImageInfo& info) {
  // Widened to 64 bits so that the products below cannot overflow int on large sides and pitches.
  const int64_t width = info.width;
  const int64_t height = info.height;
  // -1 stands for a refused layout, while 0 is a valid but empty image. Block-compressed formats
  // are refused because the line arithmetic below counts single pixels.
  if (width < 0 || height < 0 || width > SSystem::kMaxImageSide ||
      height > SSystem::kMaxImageSide || info.pitchLine < 0 ||
      (info.format & ZorvikGL::formatFlagBlock4x4) != 0) {
    return -1;
  }
  // Functions address pixels by the pixel pitch whatever the depth, so a
  // line holds width pixel pitches as well as width pixels of its depth.
  const int64_t lineBytes = std::max(width * info.pitchPixel, (width * info.depth + 7) / 8);
  // With width 10, depth 24 and pixel pitch 4, a line needs max(40, 30) = 40 bytes, so a line
  // pitch of 39 is refused. A pixel pitch of 2 is refused too, as 16 bits cannot hold 24. Depths
  // below 8 skip that test: width 10 at depth 1 with pixel pitch 0 needs (10 + 7) / 8 = 2 bytes.
  if (info.pitchPixel < 0 || (info.depth >= 8 && int64_t{info.pitchPixel} * 8 < info.depth) ||
      info.pitchLine < lineBytes) {
    return -1;
  }
  // The last line counts with its full pitch, padding included, so the whole rectangle of lines
  // has to lie in script memory.
  const int64_t bytes = int64_t{info.pitchLine} * height;
  return bytes <= SSystem::kMaxImageBlockBytes ? bytes : -1;
}

void ReadScriptImageBuffer(const BindingCall& call, const void* record,
                           ZorvikGL::ZGLImageBuffer& out) {
  // Works on one copy of the record, so the layout that is measured is the same one that goes into
  // out, even if the script changes the record meanwhile.
  IMAGE_BUFFER fields;
  std::memcpy(&fields, record, sizeof fields);
  out.Clear();
  out.InitFromInfo(fields.info);
  const int64_t bytes = ScriptPixelAreaBytes(fields.info);
  void* pixels = nullptr;
  // An empty (0) or refused (-1) area leaves pixels null, which Record later takes as the sign of
  // an unusable buffer.
  if (bytes > 0) {
    call.AddressOf(fields.pixels, static_cast<uint64_t>(bytes), AddressKind::unchecked, pixels,
                   true);
  }
  void* palette = nullptr;
  // The outcome is not looked at: a missing palette does not make the record unusable, unlike
  // missing pixels.
  call.AddressOf(fields.palette, kImagePaletteBytes, AddressKind::unchecked, palette, true);
  // The pointers lead straight into script memory with no copy between, so what an engine function
  // writes is at once in the script's image. out does not own them.
  out.pPixels = static_cast<uint8_t*>(pixels);
  out.pPalette = static_cast<uint32_t*>(palette);
}

}  // namespace QYSZorvik2

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using QYSZorvik2Processor::Context;
using ZorvikGL::ZGLImageBuffer;
using ZorvikGL::ZGLImageRect;

// What a buffer without pixels in script memory gives.
constexpr int kImageBufferUnusable = 3;
constexpr unsigned kImageBufferMaxBlurRadius = 126;
constexpr uint32_t kImageToneTableBytes = 256;

// The records of one call, read in slot order: the first one that is 0 or
// does not translate for 56 bytes ends the call with its error text.
class ImageBufferArguments {
 public:
  ImageBufferArguments(Context* context, const uint64_t* arguments) : m_call(context, arguments) {}

  const BindingCall& Call() const { return m_call; }
  // Reads the record of slot into out; false (the text kept) when refused.
  bool Record(uint32_t slot, ZGLImageBuffer& out, const char16_t* error) {
    void* record = nullptr;
    if (!m_call.Address(slot, sizeof(QYSZorvik2::IMAGE_BUFFER), AddressKind::required, record)) {
      m_pError = error;
      return false;
    }
    QYSZorvik2::ReadScriptImageBuffer(m_call, record, out);
    // The flag stays set once any record lacks pixels. Reading goes on all the same, so a later
    // record that cannot be read still ends the call with its error text and not with 3.
    m_bUnusable = m_bUnusable || out.pPixels == nullptr;
    return true;
  }
  // The rectangle of slot copied, or null (0 or not translating).
  const ZGLImageRect* Rect(uint32_t slot) { return m_call.CopyOptional(slot, m_rect); }
  const char16_t* Error() const { return m_pError; }
  // Runs the engine function unless a record has no pixels (3); the result
  // goes to acc.
  template <class Function>
  const char16_t* Run(Function function) {
    m_call.SetInt(m_bUnusable ? kImageBufferUnusable : function());
    // Null means no error text, also when the result is 3; the script tells the cases apart by the
    // int.
    return nullptr;
  }

 private:
  BindingCall m_call;
  // Set only by a Record call that fails, so Error has a text exactly when a native has to stop.
  const char16_t* m_pError = nullptr;
  bool m_bUnusable = false;
  // Backs the pointer that Rect returns, which is therefore good only while this object lives.
  // There is room for one rectangle per call; a second Rect would overwrite the first.
  ZGLImageRect m_rect = {0, 0, 0, 0};
};

using PlacedImageFunction = int (*)(ZGLImageBuffer*, const ZGLImageBuffer*, int, int,
                                    const ZGLImageRect*);

// (imgDst, imgSrc, x, y, source rectangle).
const char16_t* PlacedImageBuffers(Context* context, uint64_t* arguments,
                                   PlacedImageFunction function, const char16_t* destinationError,
                                   const char16_t* sourceError) {
  ImageBufferArguments a(context, arguments);
  ZGLImageBuffer destination;
  ZGLImageBuffer source;
  // The || stops at the first refusal, so the source is not read after a bad destination and Error
  // gives the destination's text.
  if (!a.Record(0, destination, destinationError) || !a.Record(1, source, sourceError)) {
    return a.Error();
  }
  // The rectangle may be null, which goes on to the engine function as it is; a bad address here
  // does not end the call.
  const ZGLImageRect* rect = a.Rect(4);
  return a.Run(
      [&] { return function(&destination, &source, a.Call().Int(2), a.Call().Int(3), rect); });
}

using InPlaceImageFunction = int (*)(ZGLImageBuffer*);

const char16_t* InPlaceImageBuffer(Context* context, uint64_t* arguments,
                                   InPlaceImageFunction function, const char16_t* error) {
  // The single record is both input and output: the function changes the script's pixels where
  // they lie.
  ImageBufferArguments a(context, arguments);
  ZGLImageBuffer buffer;
  if (!a.Record(0, buffer, error)) {
    return a.Error();
  }
  return a.Run([&] { return function(&buffer); });
}

// A tone table of slot, or null for the identity.
const uint8_t* ToneTable(const BindingCall& call, uint32_t slot) {
  void* table = nullptr;
  // The table is not copied, so the engine function reads the 256 bytes in script memory. The
  // result of the call is ignored, because an address that does not translate is meant to leave
  // table null.
  call.Address(slot, kImageToneTableBytes, AddressKind::unchecked, table);
  return static_cast<const uint8_t*>(table);
}

}  // namespace

const char16_t* qys_nakedcall_ZorvikGL_zglFillImageBuffer(Context* context, uint64_t* arguments) {
  ImageBufferArguments a(context, arguments);
  ZGLImageBuffer buffer;
  if (!a.Record(0, buffer, QYS_INVALID_RECORD("imgbuf", "zglFillImageBuffer"))) {
    return a.Error();
  }
  void* pixel = nullptr;
  // Checked before Run, so an unreadable pixel value gives its error text even when the buffer has
  // no pixels and would otherwise give 3.
  if (!a.Call().Address(1, sizeof(uint32_t), AddressKind::required, pixel)) {
    return QYS_INVALID_RECORD("pxcmp", "zglFillImageBuffer");
  }
  uint32_t value;
  // Copies the four bytes into an aligned local, as the script address may have any alignment.
  std::memcpy(&value, pixel, sizeof value);
  const ZGLImageRect* rect = a.Rect(2);
  return a.Run([&] { return zglFillImageBuffer(&buffer, &value, rect); });
}

const char16_t* qys_nakedcall_ZorvikGL_zglCopyImageBuffer(Context* context, uint64_t* arguments) {
  // The placed functions from here to zglConvertImageBuffer share slots, checks and order; only
  // the engine function and the names in the error texts differ.
  return PlacedImageBuffers(context, arguments, zglCopyImageBuffer,
                            QYS_INVALID_RECORD("imgDst", "zglCopyImageBuffer"),
                            QYS_INVALID_RECORD("imgSrc", "zglCopyImageBuffer"));
}

const char16_t* qys_nakedcall_ZorvikGL_zglBlendImageBuffer(Context* context, uint64_t* arguments) {
  return PlacedImageBuffers(context, arguments, zglBlendImageBuffer,
                            QYS_INVALID_RECORD("imgDst", "zglBlendImageBuffer"),
                            QYS_INVALID_RECORD("imgSrc", "zglBlendImageBuffer"));
}

const char16_t* qys_nakedcall_ZorvikGL_zglBlendBackImageBuffer(Context* context,
                                                               uint64_t* arguments) {
  return PlacedImageBuffers(context, arguments, zglBlendBackImageBuffer,
                            QYS_INVALID_RECORD("imgDst", "zglBlendBackImageBuffer"),
                            QYS_INVALID_RECORD("imgSrc", "zglBlendBackImageBuffer"));
}

const char16_t* qys_nakedcall_ZorvikGL_zglAdditionalBlendImageBuffer(Context* context,
                                                                     uint64_t* arguments) {
  return PlacedImageBuffers(context, arguments, zglAdditionalBlendImageBuffer,
                            QYS_INVALID_RECORD("imgDst", "zglAdditionalBlendImageBuffer"),
                            QYS_INVALID_RECORD("imgSrc", "zglAdditionalBlendImageBuffer"));
}

const char16_t* qys_nakedcall_ZorvikGL_zglMultiplierBlendImageBuffer(Context* context,
                                                                     uint64_t* arguments) {
  return PlacedImageBuffers(context, arguments, zglMultiplierBlendImageBuffer,
                            QYS_INVALID_RECORD("imgDst", "zglMultiplierBlendImageBuffer"),
                            QYS_INVALID_RECORD("imgSrc", "zglMultiplierBlendImageBuffer"));
}

const char16_t* qys_nakedcall_ZorvikGL_zglConvertImageBuffer(Context* context,
                                                             uint64_t* arguments) {
  // The formats of the two records are not compared here; whether a pair can be converted is for
  // the engine function's result to say.
  return PlacedImageBuffers(context, arguments, zglConvertImageBuffer,
                            QYS_INVALID_RECORD("imgDst", "zglConvertImageBuffer"),
                            QYS_INVALID_RECORD("imgSrc", "zglConvertImageBuffer"));
}

const char16_t* qys_nakedcall_ZorvikGL_zglEnlargeHalfImageBuffer(Context* context,
                                                                 uint64_t* arguments) {
  ImageBufferArguments a(context, arguments);
  ZGLImageBuffer destination;
  ZGLImageBuffer source;
  if (!a.Record(0, destination, QYS_INVALID_RECORD("imgDst", "zglEnlargeHalfImageBuffer")) ||
      !a.Record(1, source, QYS_INVALID_RECORD("imgSrc", "zglEnlargeHalfImageBuffer"))) {
    return a.Error();
  }
  // There is no position or rectangle in this call, so the two records alone fix what is read and
  // written.
  return a.Run([&] { return zglEnlargeHalfImageBuffer(&destination, &source); });
}

const char16_t* qys_nakedcall_ZorvikGL_zglOrthogonalRotateImageBuffer(Context* context,
                                                                      uint64_t* arguments) {
  ImageBufferArguments a(context, arguments);
  ZGLImageBuffer destination;
  ZGLImageBuffer source;
  if (!a.Record(0, destination, QYS_INVALID_RECORD("imgDst", "zglOrthogonalRotateImageBuffer")) ||
      !a.Record(1, source, QYS_INVALID_RECORD("imgSrc", "zglOrthogonalRotateImageBuffer"))) {
    return a.Error();
  }
  // Slot 2 is passed on as it stands, and the int of the engine function reaches the script
  // unchanged.
  return a.Run(
      [&] { return zglOrthogonalRotateImageBuffer(&destination, &source, a.Call().Int(2)); });
}

const char16_t* qys_nakedcall_ZorvikGL_zglMultiplyImageRGBAlpha(Context* context,
                                                                uint64_t* arguments) {
  return InPlaceImageBuffer(context, arguments, zglMultiplyImageRGBAlpha,
                            QYS_INVALID_RECORD("imgDst", "zglMultiplyImageRGBAlpha"));
}

const char16_t* qys_nakedcall_ZorvikGL_zglMakeGrayImageFromRGB(Context* context,
                                                               uint64_t* arguments) {
  return InPlaceImageBuffer(context, arguments, zglMakeGrayImageFromRGB,
                            QYS_INVALID_RECORD("imgDst", "zglMakeGrayImageFromRGB"));
}

const char16_t* qys_nakedcall_ZorvikGL_zglPutImageChannelTo(Context* context, uint64_t* arguments) {
  ImageBufferArguments a(context, arguments);
  ZGLImageBuffer destination;
  ZGLImageBuffer source;
  // The source record is in slot 2, not 1, because slot 1 holds an int that belongs to the
  // destination.
  if (!a.Record(0, destination, QYS_INVALID_RECORD("imgDst", "zglPutImageChannelTo")) ||
      !a.Record(2, source, QYS_INVALID_RECORD("imgSrc", "zglPutImageChannelTo"))) {
    return a.Error();
  }
  const ZGLImageRect* rect = a.Rect(6);
  const BindingCall& call = a.Call();
  return a.Run([&] {
    return zglPutImageChannelTo(&destination, call.Int(1), &source, call.Int(3), call.Int(4),
                                call.Int(5), rect);
  });
}

const char16_t* qys_nakedcall_ZorvikGL_zglApplyToneImageFilter(Context* context,
                                                               uint64_t* arguments) {
  ImageBufferArguments a(context, arguments);
  ZGLImageBuffer buffer;
  if (!a.Record(0, buffer, QYS_INVALID_RECORD("imgbuf", "zglApplyToneImageFilter"))) {
    return a.Error();
  }
  const ZGLImageRect* rect = a.Rect(1);
  const BindingCall& call = a.Call();
  // The tables are translated inside the lambda, so this happens only when the buffer has pixels.
  // Each of slots 2 to 5 is independent: one may be null while the others hold tables.
  return a.Run([&] {
    return zglApplyToneImageFilter(&buffer, rect, ToneTable(call, 2), ToneTable(call, 3),
                                   ToneTable(call, 4), ToneTable(call, 5));
  });
}

const char16_t* qys_nakedcall_ZorvikGL_zglBlendWithAlphaChannel(Context* context,
                                                                uint64_t* arguments) {
  ImageBufferArguments a(context, arguments);
  ZGLImageBuffer destination;
  ZGLImageBuffer alpha;
  // Both records must have pixels; an alpha image without them gives 3, and the blend is not run
  // without it.
  if (!a.Record(0, destination, QYS_INVALID_RECORD("imgDst", "zglBlendWithAlphaChannel")) ||
      !a.Record(1, alpha, QYS_INVALID_RECORD("imgAlpha", "zglBlendWithAlphaChannel"))) {
    return a.Error();
  }
  // The rectangle sits in slot 6, after the four ints of slots 2 to 5.
  const ZGLImageRect* rect = a.Rect(6);
  const BindingCall& call = a.Call();
  return a.Run([&] {
    return zglBlendWithAlphaChannel(&destination, &alpha, call.Int(2), call.Int(3), call.Int(4),
                                    call.Int(5), rect);
  });
}

// The deviation is read as a double and passed as a float; the radius
// limit is held to 126.
const char16_t* qys_nakedcall_ZorvikGL_zglGaussianBlur(Context* context, uint64_t* arguments) {
  ImageBufferArguments a(context, arguments);
  ZGLImageBuffer destination;
  ZGLImageBuffer source;
  ZGLImageBuffer temporary;
  // The temporary image counts like the other two: a script that passes it without pixels gets 3,
  // so it has to supply real working memory.
  if (!a.Record(0, destination, QYS_INVALID_RECORD("imgDst", "zglGaussianBlur")) ||
      !a.Record(1, source, QYS_INVALID_RECORD("imgSrc", "zglGaussianBlur")) ||
      !a.Record(2, temporary, QYS_INVALID_RECORD("imgTemp", "zglGaussianBlur"))) {
    return a.Error();
  }
  const auto deviation = static_cast<float>(a.Call().Double(3));
  // Clamped while still signed, then converted: -5 becomes 0 and 200 becomes 126. Converting first
  // would turn -5 into a huge unsigned value and so into the upper limit.
  const unsigned radius =
      static_cast<unsigned>(std::clamp<int32_t>(a.Call().Int(4), 0, kImageBufferMaxBlurRadius));
  return a.Run(
      [&] { return zglGaussianBlur(&destination, &source, deviation, &temporary, radius); });
}
