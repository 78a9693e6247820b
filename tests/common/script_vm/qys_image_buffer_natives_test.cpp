// The image-buffer functions of scripts: each of the fifteen, called from a
// module on buffers in script memory, gives the bytes the engine function
// gives on the same buffers called directly; records must lie wholly in
// script memory and describe pixel areas that do.
#include "common/script_vm/qys_image_buffer_natives.h"

#include <functional>
#include <initializer_list>
#include <numeric>
#include <utility>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_image_buffer_record.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_gaussian_blur.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "common/zorvikgl/zgl_tone_functions.h"
#include "qys_host_fixture.h"

namespace {

using QYSZorvik2::IMAGE_BUFFER;
using ZorvikGL::ZGLImageBuffer;
using ZorvikGL::ZGLImageInfo;
using ZorvikGL::ZGLImageRect;

// Image functions are run twice on equal pixels, once through the script machine and once by a
// direct engine call, and the resulting bytes must match. Twin prepares both sides: a record and
// pixels in script memory, and a host vector behind a ZGLImageBuffer. The first test uses Call
// through forwarders in the loaded module; the later ones use Invoke on the natives, where the
// return is null or the raised text and Acc holds the result. BufferInfo describes rows without
// padding, 16 pixels of 24 bits giving 48 bytes, and the refusal tests alter single fields of such
// a description.
ZGLImageInfo BufferInfo(int width, int height, uint32_t format, uint32_t depth) {
  ZGLImageInfo info{};
  info.format = format;
  info.depth = depth;
  info.width = width;
  info.height = height;
  info.pitchPixel = static_cast<int32_t>(depth / 8);
  info.pitchLine = width * info.pitchPixel;
  return info;
}

// One buffer twice: in script memory behind a record, and in host memory
// for the direct call, both starting with the same bytes.
struct TwinBuffer {
  // record and pixels are script addresses, not host pointers. direct.pPixels points into host, so
  // host must not be resized once Twin has set it; moving the struct is fine, since a moved vector
  // keeps its storage.
  uint64_t record = 0;
  uint64_t pixels = 0;
  std::vector<uint8_t> host;
  ZGLImageBuffer direct;
};

class ImageBufferFunctions : public ZorvikTest::HostTest {
 protected:
  // Forwarders of the fifteen functions, as a compiler emits their calls.
  void SetUp() override {
    HostTest::SetUp();
    // The number after each name is its count of argument slots and must match the list given to
    // Call; an optional pointer still takes a slot, filled with 0.
    for (const auto& [name, count] : std::initializer_list<std::pair<const char*, uint32_t>>{
             {"ZorvikGL::zglFillImageBuffer", 3},
             {"ZorvikGL::zglCopyImageBuffer", 5},
             {"ZorvikGL::zglBlendImageBuffer", 5},
             {"ZorvikGL::zglBlendBackImageBuffer", 5},
             {"ZorvikGL::zglAdditionalBlendImageBuffer", 5},
             {"ZorvikGL::zglMultiplierBlendImageBuffer", 5},
             {"ZorvikGL::zglConvertImageBuffer", 5},
             {"ZorvikGL::zglEnlargeHalfImageBuffer", 2},
             {"ZorvikGL::zglOrthogonalRotateImageBuffer", 3},
             {"ZorvikGL::zglMultiplyImageRGBAlpha", 1},
             {"ZorvikGL::zglMakeGrayImageFromRGB", 1},
             {"ZorvikGL::zglPutImageChannelTo", 7},
             {"ZorvikGL::zglApplyToneImageFilter", 6},
             {"ZorvikGL::zglBlendWithAlphaChannel", 7},
             {"ZorvikGL::zglGaussianBlur", 5}}) {
      Forward(name, count);
    }
    Load();
  }
  // Expects an info with positive pitch and height, as the area is simply their product: 16 x 12
  // pixels of 32 bits make 64 * 12 = 768 bytes.
  TwinBuffer Twin(const ZGLImageInfo& info, uint32_t seed) {
    TwinBuffer twin;
    const uint32_t bytes =
        static_cast<uint32_t>(info.pitchLine) * static_cast<uint32_t>(info.height);
    twin.host.resize(bytes);
    for (uint32_t i = 0; i < bytes; ++i) {
      // The seed makes twins differ and the same seed always gives the same bytes. i * 37 alone
      // repeats after 256 bytes; the shifted i breaks that up, so misplaced rows show. With seed
      // 1, byte 0 is 101 and byte 8 is (296 + 101) ^ 1 = 396, stored as 140.
      twin.host[i] = static_cast<uint8_t>((i * 37 + seed * 101) ^ (i >> 3));
    }
    // The pixels end where script memory does, so a check that counted even one byte too many
    // would refuse this buffer and fail the test.
    twin.pixels = BlockAtEnd(bytes);
    std::memcpy(Host(twin.pixels, bytes), twin.host.data(), bytes);
    // Zeroing the record leaves its palette address at 0, so twins have no palette.
    IMAGE_BUFFER record{};
    record.info = info;
    record.pixels = twin.pixels;
    twin.record = Block(sizeof record);
    std::memcpy(Host(twin.record, sizeof record), &record, sizeof record);
    twin.direct.InitFromInfo(info);
    twin.direct.pPixels = twin.host.data();
    return twin;
  }
  // Copies the pixels as they are now in script memory; the length comes from the host twin, which
  // has the same size.
  std::vector<uint8_t> ScriptBytes(const TwinBuffer& twin) {
    const uint8_t* at = Host(twin.pixels, static_cast<uint32_t>(twin.host.size()));
    return std::vector<uint8_t>(at, at + twin.host.size());
  }
  template <class T>
  uint64_t Record(const T& value) {
    // T is taken by reference, so an array keeps its size: a tone table is copied as 256 bytes and
    // not as a pointer. The copy is bitwise and therefore suits plain data only.
    const uint64_t block = Block(sizeof value);
    std::memcpy(Host(block, sizeof value), &value, sizeof value);
    return block;
  }
  // A double travels in a 64-bit argument slot as its bit pattern. A cast would convert the number
  // instead: 2.0 has to arrive as 0x4000000000000000, not as 2.
  static uint64_t Bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }
};

TEST_F(ImageBufferFunctions, ScriptCallsGiveTheEngineFunctionsBytes) {
  const ZGLImageInfo argb = BufferInfo(16, 12, ZorvikGL::formatARGB, 32);
  const ZGLImageInfo small = BufferInfo(7, 5, ZorvikGL::formatARGB, 32);
  const ZGLImageInfo half = BufferInfo(8, 6, ZorvikGL::formatARGB, 32);
  // Width and height change places for the quarter turn, and the 8 x 6 image above is the 16 x 12
  // one halved on both sides, so these destinations fit their sources exactly.
  const ZGLImageInfo rotated = BufferInfo(12, 16, ZorvikGL::formatARGB, 32);
  const ZGLImageInfo rgb = BufferInfo(16, 12, ZorvikGL::formatBGR, 24);
  const ZGLImageInfo gray = BufferInfo(7, 5, ZorvikGL::formatGray, 8);
  // Starts at (1, 2) and spans 5 x 3, which ends at column 6 and row 5 and so lies within the 7 x
  // 5 source as well as the 16 x 12 destination.
  const ZGLImageRect rect = {1, 2, 5, 3};
  const uint32_t pixel = 0x80FF4020;
  uint8_t tones[4][256];
  // Four different tables, so passing them in the wrong order changes the result: an input of 100
  // becomes 155, 50, 100 and, from 300 & 0xFF, 44.
  for (int i = 0; i < 256; ++i) {
    tones[0][i] = static_cast<uint8_t>(255 - i);
    tones[1][i] = static_cast<uint8_t>(i / 2);
    tones[2][i] = static_cast<uint8_t>(i);
    tones[3][i] = static_cast<uint8_t>((i * 3) & 0xFF);
  }
  // Both callables take destination, source and temporary twins and ignore those they do not need.
  // The script one uses the record addresses, the direct one the host buffers.
  struct Case {
    const char* name;
    ZGLImageInfo destination;
    ZGLImageInfo source;
    std::function<uint64_t(TwinBuffer&, TwinBuffer&, TwinBuffer&)> script;  // through the module
    std::function<int(TwinBuffer&, TwinBuffer&, TwinBuffer&)> direct;
  };
  using T = TwinBuffer;
  const Case cases[] = {
      {"fill", argb, argb,
       [&](T& d, T&, T&) {
         return Call("ZorvikGL::zglFillImageBuffer", {d.record, Record(pixel), Record(rect)});
       },
       [&](T& d, T&, T&) { return zglFillImageBuffer(&d.direct, &pixel, &rect); }},
      {"copy", argb, small,
       [&](T& d, T& s, T&) {
         return Call("ZorvikGL::zglCopyImageBuffer", {d.record, s.record, 3, 4, 0});
       },
       [&](T& d, T& s, T&) { return zglCopyImageBuffer(&d.direct, &s.direct, 3, 4, nullptr); }},
      {"blend", argb, small,
       [&](T& d, T& s, T&) {
         return Call("ZorvikGL::zglBlendImageBuffer", {d.record, s.record, 2, 1, Record(rect)});
       },
       [&](T& d, T& s, T&) { return zglBlendImageBuffer(&d.direct, &s.direct, 2, 1, &rect); }},
      {"blend back", argb, small,
       [&](T& d, T& s, T&) {
         return Call("ZorvikGL::zglBlendBackImageBuffer", {d.record, s.record, 5, 5, 0});
       },
       [&](T& d, T& s, T&) {
         return zglBlendBackImageBuffer(&d.direct, &s.direct, 5, 5, nullptr);
       }},
      {"additional blend", argb, small,
       [&](T& d, T& s, T&) {
         return Call("ZorvikGL::zglAdditionalBlendImageBuffer", {d.record, s.record, 0, 0, 0});
       },
       [&](T& d, T& s, T&) {
         return zglAdditionalBlendImageBuffer(&d.direct, &s.direct, 0, 0, nullptr);
       }},
      {"multiplier blend", argb, small,
       [&](T& d, T& s, T&) {
         // The offset -2 is sent as a full 64-bit value with its upper bits set. The native has to
         // read it as signed to match the direct call, and the source then starts outside the
         // destination.
         return Call("ZorvikGL::zglMultiplierBlendImageBuffer", {d.record, s.record, static_cast<uint64_t>(-2), 1, 0});
       },
       [&](T& d, T& s, T&) {
         return zglMultiplierBlendImageBuffer(&d.direct, &s.direct, -2, 1, nullptr);
       }},
      {"convert", rgb, small,
       [&](T& d, T& s, T&) {
         return Call("ZorvikGL::zglConvertImageBuffer", {d.record, s.record, 1, 1, 0});
       },
       [&](T& d, T& s, T&) { return zglConvertImageBuffer(&d.direct, &s.direct, 1, 1, nullptr); }},
      {"enlarge half", half, argb,
       [&](T& d, T& s, T&) {
         return Call("ZorvikGL::zglEnlargeHalfImageBuffer", {d.record, s.record});
       },
       [&](T& d, T& s, T&) { return zglEnlargeHalfImageBuffer(&d.direct, &s.direct); }},
      {"rotate", rotated, argb,
       [&](T& d, T& s, T&) {
         return Call("ZorvikGL::zglOrthogonalRotateImageBuffer", {d.record, s.record, 90});
       },
       [&](T& d, T& s, T&) { return zglOrthogonalRotateImageBuffer(&d.direct, &s.direct, 90); }},
      {"multiply alpha", argb, argb,
       [&](T& d, T&, T&) {
         return Call("ZorvikGL::zglMultiplyImageRGBAlpha", {d.record});
       },
       [&](T& d, T&, T&) { return zglMultiplyImageRGBAlpha(&d.direct); }},
      {"gray", argb, argb,
       [&](T& d, T&, T&) {
         return Call("ZorvikGL::zglMakeGrayImageFromRGB", {d.record});
       },
       [&](T& d, T&, T&) { return zglMakeGrayImageFromRGB(&d.direct); }},
      {"channel", argb, small,
       [&](T& d, T& s, T&) {
         return Call("ZorvikGL::zglPutImageChannelTo", {d.record, 3, s.record, 1, 4, 2, 0});
       },
       [&](T& d, T& s, T&) {
         return zglPutImageChannelTo(&d.direct, 3, &s.direct, 1, 4, 2, nullptr);
       }},
      {"tone", argb, argb,
       [&](T& d, T&, T&) {
         return Call("ZorvikGL::zglApplyToneImageFilter", {d.record, Record(rect), Record(tones[0]), Record(tones[1]),
                        Record(tones[2]), Record(tones[3])});
       },
       [&](T& d, T&, T&) {
         return zglApplyToneImageFilter(&d.direct, &rect, tones[0], tones[1], tones[2], tones[3]);
       }},
      {"alpha channel, a soft ramp", argb, gray,
       [&](T& d, T& s, T&) {
         return Call("ZorvikGL::zglBlendWithAlphaChannel", {d.record, s.record, 1, static_cast<uint64_t>(-20), 2, 3, 0});
       },
       [&](T& d, T& s, T&) {
         return zglBlendWithAlphaChannel(&d.direct, &s.direct, 1, -20, 2, 3, nullptr);
       }},
      {"gaussian, radius 500 used as 126", argb, argb,
       [&](T& d, T& s, T& t) {
         // The script passes 500 and the direct call 126, so equal bytes show that the native
         // limits the radius before it calls the engine. The double is likewise turned into the
         // float the engine takes.
         return Call("ZorvikGL::zglGaussianBlur", {d.record, s.record, t.record, Bits(4000.0), 500});
       },
       [&](T& d, T& s, T& t) {
         return zglGaussianBlur(&d.direct, &s.direct, 4000.0f, &t.direct, 126);
       }},
  };
  for (const Case& c : cases) {
    // Fresh twins for each case keep one function's output from becoming the next one's input. The
    // temporary has the shape of the source.
    TwinBuffer destination = Twin(c.destination, 1);
    TwinBuffer source = Twin(c.source, 2);
    TwinBuffer temporary = Twin(c.source, 3);
    // Each route changes only its own copy of the pixels, so the direct call below still starts
    // from the original bytes.
    const uint64_t result = c.script(destination, source, temporary);
    EXPECT_TRUE(raised.texts.empty()) << c.name;
    EXPECT_EQ(result, 0u) << c.name;
    EXPECT_EQ(static_cast<int64_t>(result), c.direct(destination, source, temporary)) << c.name;
    // Building the twin again with seed 1 gives the bytes from before the call. Without this
    // check, a function that did nothing on either route would pass the comparison below.
    EXPECT_NE(ScriptBytes(destination), Twin(c.destination, 1).host) << "no change: " << c.name;
    EXPECT_EQ(ScriptBytes(destination), destination.host) << c.name;
  }
}

// Arguments that may be absent: an unresolvable rectangle is the whole
// buffer, tone tables of 0 leave every channel.
TEST_F(ImageBufferFunctions, OptionalArgumentsAndTheirAbsence) {
  const ZGLImageInfo argb = BufferInfo(9, 9, ZorvikGL::formatARGB, 32);
  TwinBuffer destination = Twin(argb, 4);
  TwinBuffer source = Twin(argb, 5);
  // The last address resolves to nothing, yet the call neither raises nor fails: the rectangle
  // counts as absent. Both buffers are 9 x 9, so a copy of the whole source makes the destination
  // equal to it.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_zglCopyImageBuffer,
                   {destination.record, source.record, 0, 0, 0x0700FFFF00000000ull}),
            nullptr);
  EXPECT_EQ(Acc(), 0u);
  EXPECT_EQ(ScriptBytes(destination), source.host) << "the whole source";
  const std::vector<uint8_t> before = ScriptBytes(destination);
  ASSERT_EQ(
      Invoke(qys_nakedcall_ZorvikGL_zglApplyToneImageFilter, {destination.record, 0, 0, 0, 0, 0}),
      nullptr);
  EXPECT_EQ(ScriptBytes(destination), before);
  // The colour is not optional, so its absence raises an error.
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_zglFillImageBuffer, {destination.record, 0, 0})),
            "invalid pointer for pxcmp of zglFillImageBuffer");
  // A raised error leaves no result: the accumulator still holds the marker value.
  EXPECT_EQ(Acc(), kUntouched);
}

// Records must lie wholly in script memory (56 bytes) and describe pixel
// areas that do: anything else is refused, the engine never called.
TEST_F(ImageBufferFunctions, RecordsAndPixelAreasAreChecked) {
  const ZGLImageInfo argb = BufferInfo(8, 8, ZorvikGL::formatARGB, 32);
  TwinBuffer good = Twin(argb, 6);
  // A record needs 56 bytes and only 40 resolve here. The three calls go through destination,
  // source and temporary in turn, and the text names the argument at fault.
  const uint64_t tail = BlockAtEnd(40);
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_zglCopyImageBuffer, {tail, good.record, 0, 0, 0})),
            "invalid pointer for imgDst of zglCopyImageBuffer");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_zglCopyImageBuffer, {good.record, 0, 0, 0, 0})),
            "invalid pointer for imgSrc of zglCopyImageBuffer");
  EXPECT_EQ(
      Utf8(Invoke(qys_nakedcall_ZorvikGL_zglGaussianBlur, {good.record, good.record, 0, 0, 0})),
      "invalid pointer for imgTemp of zglGaussianBlur");

  // Builds a record that resolves itself, so that a refusal can come only from the sizes and the
  // pixel address it holds.
  auto withInfo = [&](ZGLImageInfo info, uint64_t pixels) {
    IMAGE_BUFFER record{};
    record.info = info;
    record.pixels = pixels;
    return Record(record);
  };
  // Exactly the area of the valid info, 8 * 8 * 4 = 256 bytes, with nothing resolvable behind it.
  const uint64_t pixels = BlockAtEnd(256);
  ZGLImageInfo negativePitch = argb;
  negativePitch.pitchLine = -32;
  ZGLImageInfo narrowPixel = argb;
  // A 32-bit pixel needs 4 bytes, more than this pitch steps.
  narrowPixel.pitchPixel = 3;
  ZGLImageInfo shortLines = argb;
  // Eight pixels of 4 bytes need 32 bytes, so neighbouring lines would overlap.
  shortLines.pitchLine = 28;
  ZGLImageInfo tooWide = argb;
  tooWide.width = SSystem::kMaxImageSide + 1;
  // The pitch follows the width, so this info is not refused for lines that are too short.
  tooWide.pitchLine = tooWide.width * 4;
  ZGLImageInfo oneMore = argb;
  // Nine lines of 32 bytes need 288 bytes, one line more than the 256 that resolve.
  oneMore.height = 9;
  for (const ZGLImageInfo& info : {negativePitch, narrowPixel, shortLines, tooWide, oneMore}) {
    const std::vector<uint8_t> before(Host(pixels, 256), Host(pixels, 256) + 256);
    ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_zglFillImageBuffer,
                     {withInfo(info, pixels), Record(0xFFu), 0}),
              nullptr);
    // Nothing is raised for these records, since they resolve; the refusal is the result 3, and
    // the pixels stay as they were.
    EXPECT_EQ(Acc(), 3u) << info.width << " " << info.pitchLine << " " << info.pitchPixel << " "
                         << info.height;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), Host(pixels, 256)));
  }
  // The unchanged info on the same pixels is accepted, which ties the refusals above to the
  // altered fields.
  ASSERT_EQ(
      Invoke(qys_nakedcall_ZorvikGL_zglFillImageBuffer, {withInfo(argb, pixels), Record(0xFFu), 0}),
      nullptr);
  EXPECT_EQ(Acc(), 0u);
  // Lines long enough for 4-bit pixels but not for the pixel pitch the
  // blur steps by (the fuzzer's first find).
  ZGLImageInfo subByte = BufferInfo(14, 14, ZorvikGL::formatRGB, 4);
  // Both pitches are set by hand because BufferInfo derives 4 / 8 = 0 for them. Fourteen 4-bit
  // pixels fill 7 bytes and fit a 14-byte line, but stepping 4 bytes for each pixel needs 56.
  subByte.pitchPixel = 4;
  subByte.pitchLine = 14;
  const uint64_t narrow = withInfo(subByte, BlockAtEnd(14 * 14));
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_zglGaussianBlur, {narrow, narrow, narrow, Bits(2.0), 4}),
            nullptr);
  EXPECT_EQ(Acc(), 3u);
}

// The palette is seen only when it lies in script memory for all 256
// entries.
TEST_F(ImageBufferFunctions, ThePaletteResolvesWhole) {
  const ZGLImageInfo indexed =
      BufferInfo(4, 4, ZorvikGL::formatRGB | ZorvikGL::formatFlagPalette, 8);
  // 256 entries of 4 bytes make 1024; one byte less and the palette does not resolve.
  for (const auto& [bytes, seen] :
       std::initializer_list<std::pair<uint32_t, bool>>{{1024, true}, {1023, false}}) {
    IMAGE_BUFFER record{};
    record.info = indexed;
    record.pixels = BlockAtEnd(16);
    record.palette = BlockAtEnd(bytes);
    const uint64_t at = Record(record);
    // A call is set up by hand with one argument slot, so the record reader can be tested without
    // running any image function.
    machine->main_thread->countArgumentSlots = 1;
    const uint64_t slots[1] = {at};
    const QYSZorvik2::BindingCall call(machine->main_thread, slots);
    ZGLImageBuffer out;
    QYSZorvik2::ReadScriptImageBuffer(call, Host(at, sizeof record), out);
    // A palette that is too short is dropped by itself: the pixels of the same record still
    // resolve.
    EXPECT_EQ(out.pPalette != nullptr, seen) << bytes;
    EXPECT_NE(out.pPixels, nullptr);
  }
}

}  // namespace
