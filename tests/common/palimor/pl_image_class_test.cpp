// The class "Image" through scripts: construction, information, locking
// (and what a pointer kept after unlocking reads), palettes, references,
// files and the pixel operations, whose pixels are compared byte for byte
// with the same engine calls made directly.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/palimor/classes/pl_image_class.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "common/zorvikgl/zgl_smart_image.h"
#include "common/zorvikgl/zgl_tone_functions.h"
#include "pl_image_test_support.h"
#include "pl_script_support.h"
#include "support/run_program.h"
#include "support/temp_directory.h"

namespace ImageClassTest {

using PalimorTest::MakePattern;
using PalimorTest::PixelBytes;
using ZorvikGL::ZGLImage;
using ZorvikGL::ZGLImageBuffer;
using ZorvikGL::ZGLImageInfo;
using ZorvikGL::ZGLImageObject;

// A record over an image's locked pixels; the caller unlocks.
ZGLImageBuffer LockRecord(ZGLImageObject* image, uint32_t flags) {
  // The lock fills in the layout fields through the record it is given and answers the pixel
  // address separately, so the two halves belong together only until the image is unlocked. The
  // flags passed here must be given again to the caller's UnlockBuffer.
  ZGLImageBuffer record;
  record.pPixels = image->LockBuffer(&record, flags, nullptr);
  return record;
}

// Fixture that runs scripts on a fresh machine while the engine's default image format is pinned
// to 32-bit ARGB. The expected numbers below (pitches, byte orders, lengths) rest on that default
// wherever createImage is called without a format. ImageOf and SetImageGlobal carry images between
// script globals and engine code.
class PLImageClassTest : public PalimorTest::ScriptTest {
 protected:
  // ScriptPixelsEqualDirectEngineCalls calls this by hand for its rows, with TearDown before it.
  // The pairing matters: a second SetUp without a TearDown between would save the pinned defaults
  // as if they were the process's own, and the real ones would be lost.
  void SetUp() override {
    // A window opened earlier in this process makes its surface's format the
    // engine's default (its GL thread may do so late on a loaded machine):
    // these cases read the engine's own.
    m_savedFormat = std::exchange(ZorvikGL::g_defaultImageFormat, ZorvikGL::formatARGB);
    // The depth goes with the format: both are process-wide, so both are swapped here and both are
    // put back in TearDown.
    m_savedDepth = std::exchange(ZorvikGL::g_defaultImageDepth, 32);
    // Runs again for each SetUp, so one process registers the default decoders and encoders many
    // times over.
    ZorvikGL::ZGLImageDecoderManager::RegisterDefaultDecoders();
    ZorvikGL::ZGLImageEncoderManager::RegisterDefaultEncoders();
    machine = new Palimor::PLVirtualMachine;
    // A failed ASSERT returns from SetUp at this point, leaving the context unmade; for a SetUp
    // that gtest calls itself, the test body is then skipped.
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x11));
    context = new Palimor::PLContext(machine);
  }
  // The base teardown comes first, so whatever it takes down still goes under the pinned defaults;
  // the process's own values return afterwards.
  void TearDown() override {
    PalimorTest::ScriptTest::TearDown();
    ZorvikGL::g_defaultImageFormat = m_savedFormat;
    ZorvikGL::g_defaultImageDepth = m_savedDepth;
  }
  // The engine image of a script global.
  ZGLImageObject* ImageOf(const char16_t* global) {
    // GetMember hands back a reference that the caller has to release, which is why the image is
    // taken out before the release below.
    Palimor::PLObject* value = machine->GetMember(context, global);
    ZGLImageObject* image = Palimor::PLImageClass::GetImageObjectArg(value);
    // After this release the image pointer is borrowed: it stays good as long as the script global
    // still holds its object. Use it before a script assigns the global again.
    context->ReleaseObject(value);
    return image;
  }
  // A script global holding a borrowed view of image.
  void SetImageGlobal(const char16_t* global, ZGLImageObject* image) {
    auto* object = new Palimor::PLNativeObject(machine->FindClass(u"Image"), image);
    // What CreateMember answers is released, while the new object itself is left to the machine.
    // The image is borrowed, so it has to stay alive for as long as scripts reach it through the
    // global.
    context->ReleaseObject(machine->CreateMember(context, global, object));
  }

 private:
  // Defaults found by the latest SetUp, kept for its TearDown.
  uint32_t m_savedFormat = 0;
  uint32_t m_savedDepth = 0;
};

// Covers creation, size and frame queries and constants, with the answers of an image that has no
// buffer: size 0,0, no information, zero frames. A null argument to the table and stream methods
// raises a message naming the method.
TEST_F(PLImageClassTest, InformationBuffersAndConstants) {
  // Each row pairs a script with the text of its result, and a leading "!" marks a raised message.
  // The leading '' in a script makes + join texts, so "true2true1" reads as buffer made, 2 frames,
  // frame 1 selected, selected frame 1. In the clone rows an image cloned from itself must keep
  // its size of 2.
  const Row rows[] = {
      {"result = '' + Structure.sizeof(Image.BufferInfo) + ',' + Structure.sizeof(Image.BuildAtlasParam);", "40,24"},
      {"result = '' + Image.stereoBoth + ',' + Image.formatDepth + ',' + Image.formatABGR + ',' +"
       "Image.formatFlagSideBySide + ',' + Image.bufferOnDeviceOnly + ',' + Image.toneGamma + ',' + Image.lockReadWrite;",
       "-1,73733,67108867,268435456,256,4,3"},
      // createImage's defaults: the default format (32-bit ARGB in memory), one frame.
      {"var img = new Image(); var ok = img.createImage(64, 32); var s = img.getImageSize();"
       "var info = new Image.BufferInfo(); var got = img.getImageInfo(info);"
       "result = '' + ok + s.w + ',' + s.h + got + info.width + ',' + info.height + ',' + info.depth + ',' +"
       "info.format + ',' + info.pitchPixel + ',' + img.getFrameCount() + ',' + img.getBufferFlags();",
       "true64,32true64,32,32,67108865,4,1,0"},
      {"var img = new Image(); var s = img.getImageSize(); var info = new Image.BufferInfo();"
       "result = '' + s.w + ',' + s.h + ',' + img.getImageInfo(info) + ',' + img.getFrameCount();",
       "0,0,false,0"},
      // An information record shorter than 40 bytes is no record.
      {"var img = new Image(); img.createImage(4, 4); var p = new Image.BufferInfo(new ArrayBuffer(36));"
       "result = '' + img.getImageInfo(p) + ',' + (img.lockBuffer(p) == null);",
       "false,true"},
      {"var img = new Image(); img.createImage(4, 4); result = img.createBuffer(new Image.BufferInfo(new ArrayBuffer(36)));",
       "!Image.createBuffer の引数が null です"},
      {"var info = new Image.BufferInfo(); info.format = Image.formatARGB; info.depth = 32; info.width = 3; info.height = 2;"
       "var img = new Image(); result = '' + img.createBuffer(info, Image.bufferOnMemory, 2) + img.getFrameCount() +"
       "img.selectFrame(1) + img.getSelectedFrame();",
       "true2true1"},
      {"var img = new Image(); img.createImage(2, 2); var side = new int[1]; side[0] = 9;"
       "result = '' + img.getSelectedFrame(side) + ',' + side[0];",
       "0,0"},
      {"var img = new Image(); img.createImage(8, 8); img.setImageOrigin(3, 4); var info = new Image.BufferInfo();"
       "img.getImageInfo(info); result = '' + info.ptOrigin.x + ',' + info.ptOrigin.y;",
       "3,4"},
      {"var img = new Image(); img.createImage(8, 8); img.releaseBuffer(); result = img.getImageSize().w;", "0"},
      {"var img = new Image(); img.createImage(2, 2); var c = new Image(); var ok = c.createCloneBuffer(img);"
       "result = '' + ok + c.getImageSize().w + img.createCloneBuffer(img) + img.getImageSize().h;",
       "true2true2"},
      {"new Image().createCloneBuffer(null);", "!createCloneBuffer に複製元 Image が指定されていません"},
      {"var img = new Image(); img.createImage(2, 2); var q = new int[3]; q[0] = 1; q[2] = 1;"
       "img.setSequenceTable(q); var s = img.getSequenceTable(); result = '' + s.length() + ',' + s[0] + s[1] + s[2];",
       "3,101"},
      {"new Image().setPaletteTable(null);", "!Image.setPaletteTable の引数が null です"},
      {"new Image().setSequenceTable(null);", "!Image.setSequenceTable の引数が null です"},
      {"new Image().readImage(null);", "!Image.readImage の引数が null です"},
      {"new Image().writeImage(null);", "!Image.writeImage の引数が null です"},
  };
  RunRows(rows, std::size(rows));
}

// A receiver of another native class has to be refused before the arguments are looked at: the
// calls pass none, and the four methods still raise the same message about this.
TEST_F(PLImageClassTest, MethodsCheckThis) {
  // CallDirectly takes the receiver as a parameter, which lets an object without these methods
  // reach them; a script's own call would look the method up on the object first. One receiver
  // serves the four calls and is released once after the loop.
  Palimor::PLObject* other = new Palimor::PLNativeObject(machine->FindClass(u"NativeObject"));
  for (const char16_t* method : {u"getFrameCount", u"fillImage", u"lockBuffer", u"copyImage"}) {
    EXPECT_EQ("raised: this が Image ではありません", CallDirectly(u"Image", method, other, {}));
  }
  context->ReleaseObject(other);
}

// The table goes in as int, yet 0xFF000080 must come back as 4278190208; read as a signed 32-bit
// number it would be -16777088. Setting two entries still leaves a table of 256, the number of
// values an 8-bit index can take.
TEST_F(PLImageClassTest, PaletteEntriesComeBackWithoutSign) {
  const Row rows[] = {
      // An RGB image has no palette.
      {"var img = new Image(); img.createImage(4, 4); result = img.getPaletteTable().length();", "0"},
      {"var img = new Image(); img.createImage(4, 4, Image.formatRGB | Image.formatFlagPalette, 8);"
       "var t = new int[2]; t[0] = 0xFF000080; t[1] = 0x00FF00;"
       "img.setPaletteTable(t); var p = img.getPaletteTable(); result = '' + p.length() + ',' + p[0] + ',' + p[1];",
       "256,4278190208,65280"},
  };
  RunRows(rows, std::size(rows));
}

// Four things end a view: unlockBuffer, releaseBuffer, a new createImage and dispose. After them
// the script still holds the pointer object, but its length is 0, so script code cannot reach
// memory the image has let go of.
TEST_F(PLImageClassTest, LockedPointersViewTheImageAndAreDetachedOnUnlock) {
  // In the first row a line is 64 * 4 = 256 bytes, and the locked rectangle has 4 lines of 16
  // pixels. The view runs from its first pixel to the end of its last line: 3 * 256 + 16 * 4 = 832
  // bytes, not 4 * 256. Pixel 0xFF102030 lies in memory as 48, 32, 16, 255, and p[4] is already
  // the next, cleared pixel.
  const Row rows[] = {
      // Index 0 is the rectangle's first pixel; the view covers its lines.
      {"var img = new Image(); img.createImage(64, 32); img.fillImage(0); img.fillImage(0xFF102030, new Rect(8, 8, 1, 1));"
       "var info = new Image.BufferInfo(); var p = img.lockBuffer(info, Image.lockRead, new Rect(8, 8, 16, 4));"
       "result = '' + p[0] + ',' + p[1] + ',' + p[2] + ',' + p[3] + ',' + p[4] + ',' + info.width + ',' + info.height +"
       "',' + info.pitchLine + ',' + p.length() + ',' + img.unlockBuffer(Image.lockRead);",
       "48,32,16,255,0,16,4,256,832,true"},
      // A pointer kept after unlocking views nothing: length 0, reads and writes raise.
      {"var img = new Image(); img.createImage(4, 4); var info = new Image.BufferInfo(); var p = img.lockBuffer(info);"
       "p[0] = 7; var before = p.length(); img.unlockBuffer(); result = '' + before + ',' + p.length();",
       "64,0"},
      {"var img = new Image(); img.createImage(4, 4); var p = img.lockBuffer(new Image.BufferInfo()); img.unlockBuffer();"
       "p[0] = 1;",
       "!指標が範囲外です"},
      {"var img = new Image(); img.createImage(4, 4); var p = img.lockBuffer(new Image.BufferInfo()); img.releaseBuffer();"
       "result = p.length();",
       "0"},
      {"var img = new Image(); img.createImage(4, 4); var p = img.lockBuffer(new Image.BufferInfo()); img.createImage(8, 8);"
       "result = p.length();",
       "0"},
      // The image going detaches the view too.
      {"var img = new Image(); img.createImage(4, 4); var p = img.lockBuffer(new Image.BufferInfo());"
       "img.dispose(); result = p.length();",
       "0"},
      {"var img = new Image(); result = img.lockBuffer(new Image.BufferInfo()) == null;", "true"},
  };
  RunRows(rows, std::size(rows));
}

// An image that presents its lines bottom up (negative pitch), as images
// over device-independent bitmaps do.
class BottomUpImage : public ZorvikGL::ZGLSmartImage {
 public:
  // Locks through the base class and then turns the description round: no pixel moves, so the
  // inherited UnlockBuffer still fits the lock.
  uint8_t* LockBuffer(ZGLImageInfo* info, uint32_t flags, const ZorvikGL::ZGLImageRect* rect) override {
    uint8_t* first = ZGLSmartImage::LockBuffer(info, flags, rect);
    // A failed lock has no lines to turn round, and a pitch that is already negative would be
    // flipped back to top down, so both are passed on unchanged.
    if (first == nullptr || info->pitchLine < 0) {
      return first;
    }
    // The same memory with its last line taken as the top one.
    uint8_t* top = first + int64_t{info->height - 1} * info->pitchLine;
    // The address has to be worked out before the sign changes. For 3 lines of 16 bytes the top is
    // first + 2 * 16 = first + 32, and the pitch becomes -16, so stepping by the pitch walks back
    // to first.
    info->pitchLine = -info->pitchLine;
    return top;
  }
};

// With a negative pitch the lines after the first lie at lower addresses. The script's pointer
// must therefore start inside its buffer, leaving room before index 0, and not at the buffer's
// start.
TEST_F(PLImageClassTest, BottomUpLockStartsAtTheTopLine) {
  // Lives on the test's stack and is lent to the script, so it is declared before the global that
  // refers to it is made.
  BottomUpImage image;
  ASSERT_EQ(0, image.CreateBuffer(4, 3, ZorvikGL::formatARGB, 32));
  ZGLImageInfo info{};
  // Naming the base class skips the override and gives the plain top-down view, so the marker byte
  // is placed without relying on the code being tested.
  uint8_t* block = image.ZGLSmartImage::LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
  ASSERT_NE(nullptr, block);
  // 4 pixels of 4 bytes, with no padding. The offsets 32 and 48 used below hold only with this
  // pitch.
  ASSERT_EQ(16, info.pitchLine);
  block[32] = 0x5A;  // the first pixel of the top line as the image presents it
  // The direct lock ends before the script takes its own.
  image.UnlockBuffer(ZorvikGL::lockWrite);
  SetImageGlobal(u"bottomUp", &image);
  // The buffer covers 3 * 16 = 48 bytes and the pointer stands at offset 32, so 48 - 32 = 16 bytes
  // follow index 0. p[0] reads the marker 0x5A, which is 90. The result is built before
  // unlockBuffer, since unlocking detaches the pointer.
  EXPECT_EQ(Run("var info = new Image.BufferInfo(); var p = bottomUp.lockBuffer(info);"
                "result = '' + p[0] + ',' + p.getOffset() + ',' + p.length() + ',' + p.getBuffer().length() + ',' +"
                "info.pitchLine; bottomUp.unlockBuffer();"),
            "90,32,16,48,-16");
}

// An image that keeps the flags it is locked and unlocked with.
class LockFlagsImage : public ZorvikGL::ZGLSmartImage {
 public:
  // The flags are noted before the base class is called, so a lock that fails is recorded as well.
  uint8_t* LockBuffer(ZGLImageInfo* info, uint32_t flags, const ZorvikGL::ZGLImageRect* rect) override {
    locks.push_back(flags);
    return ZGLSmartImage::LockBuffer(info, flags, rect);
  }
  // Kept apart from the locks, so that the test can check that an unlock passes on the flags it
  // was given and not those of the lock.
  int UnlockBuffer(uint32_t flags) override {
    unlocks.push_back(flags);
    return ZGLSmartImage::UnlockBuffer(flags);
  }
  // In order of the calls. The test compares the whole lists, so an additional lock or unlock
  // would show up as a failure.
  std::vector<uint32_t> locks;
  std::vector<uint32_t> unlocks;
};

// Without flags, lockBuffer and unlockBuffer lock for reading and writing.
TEST_F(PLImageClassTest, LockWithoutFlagsReadsAndWrites) {
  // The script side can only show that a written byte arrives; the flags themselves are visible
  // from the engine side, hence an image that records them.
  LockFlagsImage image;
  ASSERT_EQ(0, image.CreateBuffer(4, 4, ZorvikGL::formatARGB, 32));
  SetImageGlobal(u"flagged", &image);
  // The first pair of calls names no flags and the second names lockRead. Reading 9 back through a
  // new lock shows that the write reached the image and not just the first view.
  EXPECT_EQ(Run("var p = flagged.lockBuffer(new Image.BufferInfo()); p[5] = 9; var ok = flagged.unlockBuffer();"
                "var q = flagged.lockBuffer(new Image.BufferInfo(), Image.lockRead); result = '' + ok + q[5];"
                "flagged.unlockBuffer(Image.lockRead);"),
            "true9");
  // Two entries are expected, one for each script lock: the default first, then the flag that was
  // named. Creating the buffer and making the global must not add entries of their own.
  EXPECT_EQ((std::vector<uint32_t>{ZorvikGL::lockReadWrite, ZorvikGL::lockRead}), image.locks);
  EXPECT_EQ((std::vector<uint32_t>{ZorvikGL::lockReadWrite, ZorvikGL::lockRead}), image.unlocks);
}

// A reference is a window on the parent's pixels with its own origin: (0, 0) of the reference is
// (4, 4) of the image here, so a white pixel filled through one is read through the other.
TEST_F(PLImageClassTest, ReferencesShareThePixels) {
  // The second row has no leading '', so + adds the two numbers: without a rectangle the reference
  // covers the whole 16 by 8 image, and 16 + 8 gives 24.
  const Row rows[] = {
      {"var img = new Image(); img.createImage(16, 16); img.fillImage(0); var r = img.newReference(new Rect(4, 4, 8, 8));"
       "r.fillImage(0xFFFFFFFF, new Rect(0, 0, 1, 1)); var s = r.getImageSize(); var info = new Image.BufferInfo();"
       "var p = img.lockBuffer(info, Image.lockRead, new Rect(4, 4, 1, 1)); result = '' + s.w + ',' + s.h + ',' + p[0];"
       "img.unlockBuffer(Image.lockRead);",
       "8,8,255"},
      {"var img = new Image(); img.createImage(16, 8); var s = img.newReference().getImageSize(); result = s.w + s.h;",
       "24"},
      {"new Image().getReferenceRectOfAtlas(null);", "!Image.getReferenceRectOfAtlas の引数が null です"},
  };
  RunRows(rows, std::size(rows));
}

// Any object with x, y, w and h serves as the clip of a reference (called
// as a native caller would, without the prototype's type test).
TEST_F(PLImageClassTest, ReferenceClipIsReadByMemberName) {
  // The script sets result to an empty text so that Run has a known answer; the objects are then
  // fetched as globals. The clip has four different values, so members read in the wrong order
  // would give another size.
  EXPECT_EQ("", Run("var img = new Image(); img.createImage(16, 16); var m = new HashMap(); m.x = 1; m.y = 2; m.w = 5;"
                    "m.h = 3; result = '';"));
  Palimor::PLObject* image = machine->GetMember(context, u"img");
  Palimor::PLObject* clip = machine->GetMember(context, u"m");
  // Taking the function object and its first prototype gives the native code directly, past the
  // choice of a prototype by argument types.
  auto* function = static_cast<Palimor::PLFunctionObject*>(machine->FindClass(u"Image")->FindFunction(u"newReference"));
  Palimor::PLObject* const args[] = {clip};
  Palimor::PLObject* reference = context->CallPrototype(function->GetPrototype(0), image, args, 1, true);
  ZGLImageObject* view = Palimor::PLImageClass::GetImageObjectArg(reference);
  // Stops the test before the view is used if the call gave no image.
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(5, view->GetSize().w);
  EXPECT_EQ(3, view->GetSize().h);
  // The view belongs to this object, so its size is read before the release.
  context->ReleaseObject(reference);
  context->ReleaseObject(clip);
  context->ReleaseObject(image);
}

// Covers the atlas functions, including arrays with empty slots, and the 256-entry tone tables.
// The last rows show that a table of 255 bytes makes makeToneFilter raise, while filterToneTable
// still answers true when given one.
TEST_F(PLImageClassTest, AtlasesAndToneTables) {
  // One 64-pixel image with a margin of 1 on both sides needs 64 + 2 = 66. With sizes 8, 32 and 16
  // the used indices come out as 1, 2, 0. An array holding no image gives buildAtlas null even
  // with a null parameter, so that test comes before the one that raises. In the 16 by 16 atlas,
  // list[1] is empty and is passed over, and b from slot 2 still finds its 4 by 4 rectangle.
  const Row rows[] = {
      {"var a = new Image(); a.createImage(64, 64); var size = new Size(); var list = new Image[1]; list[0] = a; var n = Image.estimateAtlasSize(size, list, false, 1);"
       "result = '' + n + ',' + (size.w >= 66) + (size.h >= 66);",
       "1,truetrue"},
      // Several images, frames counted across all of them, the used indices largest first.
      {"var a = new Image(); a.createImage(8, 8); var b = new Image(); b.createImage(32, 32); var c = new Image();"
       "c.createImage(16, 16); var size = new Size(); var used = new Uint32Pointer(3);"
       "var list = new Image[3]; list[0] = a; list[1] = b; list[2] = c; var n = Image.estimateAtlasSize(size, list, true, 0, 0, used);"
       "result = '' + n + ',' + used[0] + used[1] + used[2];",
       "3,120"},
      {"Image.estimateAtlasSize(null, new Image[1]);", "!Image.estimateAtlasSize の引数が不正です"},
      {"Image.estimateAtlasSize(new Size(), new Image[2]);", "!Image.estimateAtlasSize の引数が不正です"},
      {"var p = new Image.BuildAtlasParam(); result = '' + (Image.buildAtlas(new Image[0], p) == null) + (Image.buildAtlas(new Image[2], null) == null);", "truetrue"},
      {"var a = new Image(); a.createImage(4, 4); var list = new Image[1]; list[0] = a; Image.buildAtlas(list, null);", "!Image.buildAtlas の引数が null です"},
      {"var a = new Image(); a.createImage(8, 4); a.fillImage(0xFF00FF00); var b = new Image(); b.createImage(4, 4);"
       "b.fillImage(0xFFFF0000); var p = new Image.BuildAtlasParam(); p.nMargin = 1; p.sizeAtlasMin.w = 16;"
       "p.sizeAtlasMin.h = 16; p.sizeAtlasMax.w = 64; p.sizeAtlasMax.h = 64; var list = new Image[3]; list[0] = a; list[2] = b; var atlas = Image.buildAtlas(list, p);"
       "var r = new Rect(); var root = b.getReferenceRectOfAtlas(r); var s = atlas.getImageSize();"
       "result = '' + s.w + ',' + s.h + ',' + r.w + ',' + r.h + ',' + (root != null);",
       "16,16,4,4,true"},
      {"var t = new Uint8Pointer(256); Image.makeToneFilter(t, 0, Image.toneAdditional);"
       "result = '' + t[0] + ',' + t[1] + ',' + t[128] + ',' + t[255];",
       "0,1,128,255"},
      // A table viewing fewer than 256 bytes is unusable.
      {"Image.makeToneFilter(new Uint8Pointer(255), 0, 0);", "!Image.makeToneFilter 引数が null です"},
      {"var img = new Image(); img.createImage(2, 2); img.fillImage(0x80402010);"
       "result = '' + img.filterToneTable(null, null, null, null) + img.filterToneTable(new Uint8Pointer(255), null, null, null);",
       "truetrue"},
  };
  RunRows(rows, std::size(rows));
}

// Small images whose results can be worked out by hand: clipping at the borders, formats that do
// not match, and the blends at their extreme alphas.
TEST_F(PLImageClassTest, PixelOperationEdgeCases) {
  const Row rows[] = {
      // A rectangle clears only its square.
      {"var img = new Image(); img.createImage(8, 8); img.fillImage(0xFFFFFFFF); var ok = img.fillImage(0, new Rect(2, 2, 4, 4));"
       "var p = new Uint32Pointer(img.lockBuffer(new Image.BufferInfo(), Image.lockRead)); var inside = 0; var outside = 0;"
       "for (var y = 0; y < 8; y++) for (var x = 0; x < 8; x++) { var square = x >= 2 && x < 6 && y >= 2 && y < 6;"
       "if (square && p[y * 8 + x] == 0) inside++; if (!square && p[y * 8 + x] == 0xFFFFFFFF) outside++; }"
       "result = '' + ok + inside + ',' + outside;",
       "true16,48"},
      {"var img = new Image(); img.createImage(4, 4); result = '' + img.fillImage(0xFF0000FF);"
       "var info = new Image.BufferInfo(); var p = img.lockBuffer(info, Image.lockRead);"
       "result += '' + p[0] + ',' + p[1] + ',' + p[2] + ',' + p[3] + ',' + p[63];",
       "true255,0,0,255,255"},
      // Copied from outside both images: only the overlap changes.
      {"var d = new Image(); d.createImage(8, 8); d.fillImage(0); var s = new Image(); s.createImage(8, 8);"
       "s.fillImage(0xFFFFFFFF); result = '' + d.copyImage(s, -5, -5); var p = d.lockBuffer(new Image.BufferInfo());"
       "result += '' + p[0] + ',' + p[2 * 4] + ',' + p[3 * 4] + ',' + p[3 * 32 + 2 * 4];",
       "true255,255,0,0"},
      {"var d = new Image(); d.createImage(4, 4, Image.formatGray, 8); var s = new Image(); s.createImage(4, 4);"
       "result = d.copyImage(s);",
       "false"},
      {"var d = new Image(); d.createImage(4, 4); d.fillImage(0xFF000000); var s = new Image(); s.createImage(4, 4);"
       "s.fillImage(0xFFFFFFFF); d.halfBlendImage(s); var p = new Uint32Pointer(d.lockBuffer(new Image.BufferInfo()));"
       "result = p[0];",
       "4286545791"},
      {"var d = new Image(); d.createImage(2, 2); d.fillImage(0xFF123456); var s = new Image(); s.createImage(2, 2);"
       "s.fillImage(0); d.blendImage(s); var p = new Uint32Pointer(d.lockBuffer(new Image.BufferInfo())); result = p[3];",
       "4279383126"},
      // A source pixel of alpha 255 is copied.
      {"var d = new Image(); d.createImage(2, 2); d.fillImage(0xFF123456); var s = new Image(); s.createImage(2, 2);"
       "s.fillImage(0xFF89ABCD); d.blendImage(s); var p = new Uint32Pointer(d.lockBuffer(new Image.BufferInfo())); result = p[3];",
       "4287212493"},
      {"var d = new Image(); d.createImage(2, 2); result = '' + d.blendImage(null) + d.enlargeHalfImage(null);",
       "falsefalse"},
      {"var img = new Image(); img.createImage(2, 2, Image.formatGray, 8); result = img.filterToneTable(null, null, null, null);",
       "false"},
  };
  RunRows(rows, std::size(rows));
}

// Arguments a script's own call cannot pass (the prototype's types refuse
// them), as native callers may hand them: a source that is no image gives
// false, a rectangle that is no structure is no rectangle (the whole image).
TEST_F(PLImageClassTest, ArgumentsOfOtherKinds) {
  // The image starts all white, so a pixel that the later fill leaves out would be seen. The map m
  // has the members of a 1 by 1 rectangle on purpose.
  EXPECT_EQ("", Run("var d = new Image(); d.createImage(2, 2); d.fillImage(0xFFFFFFFF); var o = new NativeObject();"
                    "var m = new HashMap(); m.x = 0; m.y = 0; m.w = 1; m.h = 1; result = '';"));
  auto global = [this](const char16_t* name) { return machine->GetMember(context, name); };
  Palimor::PLObject* self = global(u"d");
  EXPECT_EQ("false", CallDirectly(u"Image", u"copyImage", self, {global(u"o")}));
  EXPECT_EQ("false", CallDirectly(u"Image", u"blendImage", self, {context->NewInteger(5, Palimor::integerInt64)}));
  // An unsuitable source is reported by the return value alone; a pending exception here would
  // mean that the calls raised as well.
  EXPECT_FALSE(context->HasException());
  // Unlike the clip of newReference, this rectangle is not read by member name. If it were, m
  // would limit the fill to one pixel and 12 of the 16 bytes would stay 255.
  EXPECT_EQ("true", CallDirectly(u"Image", u"fillImage", self, {context->NewInteger(0, Palimor::integerInt64), global(u"m")}));
  const std::vector<uint8_t> pixels = PixelBytes(Palimor::PLImageClass::GetImageObjectArg(self));
  // 2 * 2 pixels of 4 bytes, cleared throughout.
  EXPECT_EQ(std::vector<uint8_t>(16, 0), pixels);
  context->ReleaseObject(self);
}

// Each script operation against the same engine function called directly on
// copies of the same images.
TEST_F(PLImageClassTest, ScriptPixelsEqualDirectEngineCalls) {
  // One row holds the same operation twice, once as script text and once as engine calls. Numbers
  // and rectangles stand in both, so a change to one side needs the same change to the other.
  struct Case {
    const char* script;  // on globals dst and src (and mask), after which dst is compared
    // A plain function pointer, so the lambdas in the table cannot capture; whatever they need
    // comes in as a parameter or has static storage. The result is 0 on success.
    int (*direct)(ZGLImageBuffer* dst, ZGLImageBuffer* src, ZGLImageBuffer* mask);
  };
  // Static so that the capture-free lambda of the filterToneTable row can name it.
  static uint8_t red[256];
  static uint8_t alphaTable[256];
  // The same values, 300 with toneGamma and -40 with toneBrightness, are used by that row's script
  // to build its own tables.
  zglMakeToneFilter(red, 300, ZorvikGL::toneGamma);
  zglMakeToneFilter(alphaTable, -40, ZorvikGL::toneBrightness);
  const Case cases[] = {
      {"dst.fillImage(0x80C0FFEE, new Rect(3, 2, 9, 5));",
       [](ZGLImageBuffer* d, ZGLImageBuffer*, ZGLImageBuffer*) {
         // The engine takes the pixel by address, where the script passes it as a number.
         const uint32_t pixel = 0x80C0FFEE;
         const ZorvikGL::ZGLImageRect rect{3, 2, 9, 5};
         return zglFillImageBuffer(d, &pixel, &rect);
       }},
      {"dst.copyImage(src, 5, -3, new Rect(1, 1, 10, 10));",
       [](ZGLImageBuffer* d, ZGLImageBuffer* s, ZGLImageBuffer*) {
         const ZorvikGL::ZGLImageRect rect{1, 1, 10, 10};
         return zglCopyImageBuffer(d, s, 5, -3, &rect);
       }},
      {"dst.blendImage(src, -2, 4);",
       [](ZGLImageBuffer* d, ZGLImageBuffer* s, ZGLImageBuffer*) { return zglBlendImageBuffer(d, s, -2, 4, nullptr); }},
      {"dst.halfBlendImage(src, 1, 1);",
       [](ZGLImageBuffer* d, ZGLImageBuffer* s, ZGLImageBuffer*) { return zglHalfBlendImageBuffer(d, s, 1, 1, nullptr); }},
      {"dst.convertImage(src);",
       [](ZGLImageBuffer* d, ZGLImageBuffer* s, ZGLImageBuffer*) { return zglConvertImageBuffer(d, s, 0, 0, nullptr); }},
      {"dst.multiplyImageRGBAlpha();",
       [](ZGLImageBuffer* d, ZGLImageBuffer*, ZGLImageBuffer*) { return zglMultiplyImageRGBAlpha(d); }},
      // Without more arguments: coefficient 0x100, intercept 0, at (0, 0).
      {"dst.blendWithAlphaChannel(mask);",
       [](ZGLImageBuffer* d, ZGLImageBuffer*, ZGLImageBuffer* m) {
         return zglBlendWithAlphaChannel(d, m, 0x100, 0, 0, 0, nullptr);
       }},
      {"dst.blendWithAlphaChannel(mask, 0x180, -20, 2, 3);",
       [](ZGLImageBuffer* d, ZGLImageBuffer*, ZGLImageBuffer* m) {
         return zglBlendWithAlphaChannel(d, m, 0x180, -20, 2, 3, nullptr);
       }},
      {"var r = new Uint8Pointer(256); Image.makeToneFilter(r, 300, Image.toneGamma); var a = new Uint8Pointer(256);"
       "Image.makeToneFilter(a, -40, Image.toneBrightness); dst.filterToneTable(r, null, null, a, new Rect(2, 2, 6, 6));",
       [](ZGLImageBuffer* d, ZGLImageBuffer*, ZGLImageBuffer*) {
         const ZorvikGL::ZGLImageRect rect{2, 2, 6, 6};
         // The tables go in as red, green, blue and alpha; the null ones stand where the script
         // passes null.
         return zglApplyToneImageFilter(d, &rect, red, nullptr, nullptr, alphaTable);
       }},
      {"dst.enlargeHalfImage(src);",
       [](ZGLImageBuffer* d, ZGLImageBuffer* s, ZGLImageBuffer*) { return zglEnlargeHalfImageBuffer(d, s); }},
      {"dst.orthogonalRotate(src, 90);",
       [](ZGLImageBuffer* d, ZGLImageBuffer* s, ZGLImageBuffer*) { return zglOrthogonalRotateImageBuffer(d, s, 90); }},
      {"dst.orthogonalRotate(src, 180);",
       [](ZGLImageBuffer* d, ZGLImageBuffer* s, ZGLImageBuffer*) { return zglOrthogonalRotateImageBuffer(d, s, 180); }},
  };
  for (const Case& row : cases) {
    // gtest has already run SetUp once, so the row begins by taking that machine down. The new one
    // has no dst, src or mask global from the row before.
    TearDown();
    SetUp();
    ZGLImage scriptDst, scriptSrc, directDst, directSrc, mask;
    // The same seed gives both sides equal starting pixels, so a later difference comes from the
    // operation. The sources are made as formatRGB while the destinations keep the default format
    // of MakePattern.
    MakePattern(scriptDst, 16, 16, 0x11223344);
    MakePattern(directDst, 16, 16, 0x11223344);
    MakePattern(scriptSrc, 16, 16, 0x80706050, ZorvikGL::formatRGB);
    MakePattern(directSrc, 16, 16, 0x80706050, ZorvikGL::formatRGB);
    // One mask serves both sides, so an operation has to leave it as it found it.
    ASSERT_EQ(0, mask.CreateBuffer(16, 16, ZorvikGL::formatGray, 8));
    ZGLImageBuffer maskRecord = LockRecord(&mask, ZorvikGL::lockWrite);
    for (int i = 0; i < 16 * 16; ++i) {
      // Lines are addressed by pitch because a line may take more than its 16 bytes. The cast
      // wraps the value: i = 37 gives 259, stored as 3, so the mask covers low and high alphas in
      // neighbouring pixels.
      maskRecord.pPixels[(i / 16) * maskRecord.pitchLine + i % 16] = static_cast<uint8_t>(i * 7);
    }
    mask.UnlockBuffer(ZorvikGL::lockWrite);
    SetImageGlobal(u"dst", &scriptDst);
    SetImageGlobal(u"src", &scriptSrc);
    SetImageGlobal(u"mask", &mask);
    // The scripts set no result, hence "null"; a raised message would fail here with the script's
    // text. The script side finishes before the direct side locks the shared mask.
    EXPECT_EQ("null", Run(row.script)) << row.script;

    // The three records are locked for each row, also where the operation ignores the source or
    // the mask, so one signature fits the whole table.
    ZGLImageBuffer d = LockRecord(&directDst, ZorvikGL::lockReadWrite);
    ZGLImageBuffer s = LockRecord(&directSrc, ZorvikGL::lockRead);
    ZGLImageBuffer m = LockRecord(&mask, ZorvikGL::lockRead);
    EXPECT_EQ(0, row.direct(&d, &s, &m)) << row.script;
    // The locks end before the pixels are compared, with the flags they were taken with.
    mask.UnlockBuffer(ZorvikGL::lockRead);
    directSrc.UnlockBuffer(ZorvikGL::lockRead);
    directDst.UnlockBuffer(ZorvikGL::lockReadWrite);
    EXPECT_EQ(PixelBytes(&directDst), PixelBytes(&scriptDst)) << row.script;
    // Equality alone would also hold if both sides did nothing. The lambda, called on the spot,
    // builds the untouched starting pattern again, and the result must differ from it.
    EXPECT_NE(PixelBytes(&scriptDst), [] {
      ZGLImage fresh;
      MakePattern(fresh, 16, 16, 0x11223344);
      return PixelBytes(&fresh);
    }()) << "no change: " << row.script;
  }
}

// Files named by scripts: the machine's policy decides; saved images load
// in ImageMagick with the same pixels.
TEST_F(PLImageClassTest, FilesGoThroughThePolicyAndReadBackElsewhere) {
  // Holds the files of this test; the names below are built from its path.
  ZorvikTest::TempDirectory directory;
  const std::string folder = directory.Path();
  const std::string source = "var img = new Image(); img.createImage(5, 3); img.fillImage(0xFF204060);"
                             "img.fillImage(0xFFFF0000, new Rect(1, 1, 2, 1)); result = '';";
  // The save calls are appended to one script, so their three answers are joined in result,
  // starting from the empty text set in source.
  std::string script = source;
  for (const char* extension : {"bmp", "png", "tga"}) {
    script += std::string("result += img.saveImage('") + folder + "/out." + extension + "');";
  }
  EXPECT_EQ(Run(script), "truetruetrue");
  std::string wanted;
  // The small rectangle starts at (1, 1) and is 2 wide; with 5 pixels a line that is 1 * 5 + 1 = 6
  // and 7. The lengths are given because "\xFF\x00\x00" holds zero bytes, at which a string built
  // from the bare literal would end.
  for (int i = 0; i < 15; ++i) {
    wanted += (i == 6 || i == 7) ? std::string("\xFF\x00\x00", 3) : std::string("\x20\x40\x60", 3);
  }
  for (const char* extension : {"bmp", "png", "tga"}) {
    const std::string path = folder + "/out." + extension;
    std::string output;
    // Raw RGB output has no header and no alpha: 15 pixels give 45 bytes, in line order from the
    // top, which also catches a file saved upside down.
    ASSERT_EQ(0, ZorvikTest::RunProgram({"convert", path, "-depth", "8", "rgb:-"}, output)) << path << output;
    EXPECT_EQ(wanted, output) << path;
  }
  // Loading the PNG again gives the width 5; a file that does not exist answers false and raises
  // nothing.
  EXPECT_EQ(Run(std::string("var back = new Image(); result = '' + back.loadImage('") + folder +
                "/out.png') + back.getImageSize().w + back.loadImage('" + folder + "/missing.png') + back.loadImage('');",
                false),
            "true5falsefalse");
  // A file whose extension names another format goes to every decoder
  // once that format's decoder fails.
  Run("var named = null; var own = null;", false);
  for (const auto& [original, renamed] : {std::pair<const char*, const char*>{"out.png", "png.jpg"},
                                          {"out.bmp", "bmp.png"},
                                          {"out.tga", "tga.bmp"}}) {
    // A copy under the other extension leaves the contents alone, so only the name misleads the
    // choice of decoder.
    std::filesystem::copy_file(folder + "/" + original, folder + "/" + renamed);
    // Both globals get a new Image in each round, so pixels left from the round before cannot pass
    // for a successful load.
    EXPECT_EQ(Run(std::string("named = new Image(); own = new Image(); result = '' + named.loadImage('") + folder +
                      "/" + renamed + "') + named.getImageSize().w + own.loadImage('" + folder + "/" + original +
                      "');",
                  false),
              "true5true")
        << renamed;
    // Success and the right width do not prove the right decoder ran; the file loaded under its
    // true name gives the pixels to compare with.
    EXPECT_EQ(PixelBytes(ImageOf(u"own")), PixelBytes(ImageOf(u"named"))) << renamed;
  }

  // Set after the same PNG has been loaded, so the refusal below comes from the policy and not
  // from a missing file. Reading and writing are both refused with false, without a raised
  // message.
  machine->SetPolicy(SSystem::SScriptPolicy::Nothing());
  EXPECT_EQ(Run(std::string("back = new Image(); result = '' + back.loadImage('") + folder + "/out.png') +"
                " img.saveImage('" + folder + "/again.png');",
                false),
            "falsefalse");
}

// writeImage over a "RandomAccessFile" holding an engine file, readImage over
// an InputStream.
TEST_F(PLImageClassTest, StreamsOfEngineFiles) {
  // An engine file in memory stands behind the script's stream, so what writeImage produced can be
  // read here without going through script code.
  auto* file = new SSystem::SSmartBuffer;
  auto* stream = new Palimor::PLNativeObject(machine->FindClass(u"RandomAccessFile"));
  // The cast fixes which base of the buffer the stream object is given; a pointer to another base
  // could have a different address.
  stream->AttachNativeObject(static_cast<SSystem::SFileOpener*>(file));
  context->ReleaseObject(machine->CreateMember(context, u"stream", stream));
  EXPECT_EQ(Run("var img = new Image(); img.createImage(3, 2); img.fillImage(0xFF0080FF);"
                "result = '' + img.writeImage(stream, 'image/png');"),
            "true");
  ZorvikTest::TempDirectory directory;
  const std::string path = directory.Path() + "/s.png";
  {
    std::ofstream out(path, std::ios::binary);
    // The whole length is taken first, so the read below can be checked against it.
    std::vector<char> bytes(file->GetLength());
    // Writing has moved the file's position, so the read has to start again from the beginning.
    file->Seek(0, SSystem::SFileInterface::SeekBegin);
    ASSERT_EQ(bytes.size(), file->Read(bytes.data(), static_cast<unsigned>(bytes.size())));
    // The block around out matters: leaving it flushes and closes the file before the script opens
    // the same path.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // The bytes written through one kind of stream are read through another, and the width 3 shows
  // that the image made the whole trip.
  EXPECT_EQ(Run("var back = new Image(); result = '' + back.readImage(new InputStream('" + path +
                    "')) + back.getImageSize().w;",
                false),
            "true3");
}

}  // namespace ImageClassTest
