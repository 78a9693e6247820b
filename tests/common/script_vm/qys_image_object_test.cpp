// Image objects of scripts: pixels written by script code through the
// handle:offset addresses LockBuffer gives, addresses that stop translating
// when the buffer goes, references that outlive their source, the calls'
// edge cases, loading by path, and the state that brings an image back.
#include "common/script_vm/qys_image_object.h"

#include <fstream>

#include "common/script_vm/qys_environment_vm.h"
#include "common/script_vm/qys_image_natives.h"
#include "common/script_vm/qys_paint_context_object.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "qys_host_fixture.h"
#include "support/temp_directory.h"

namespace {

using QYSZorvik2::QYSImageObject;
using ZorvikGL::ZGLImageInfo;
using ZorvikTest::At;

// Image objects are tested from both sides, through script calls and stores and through the engine
// object behind a script reference. The upper 32 bits of a reference are the object's handle, and
// the addresses LockBuffer gives carry the same handle with an offset into the pixels below it.
// ImageObjects supplies the machine, a store function in script code and image makers; ImageStates
// adds a PNG writer for loading and for saved states. Natives run through the module with Call or
// directly with Invoke, which returns a raised text or null and leaves the result for Acc.
constexpr uint32_t kArgb = ZorvikGL::formatARGB;

// Rows are packed, 8 pixels giving a pitch of 32. Nothing is checked here, so tests can also
// describe images beyond the allowed sizes.
ZGLImageInfo ArgbInfo(int width, int height) {
  ZGLImageInfo info{};
  info.format = kArgb;
  info.depth = 32;
  info.width = width;
  info.height = height;
  info.pitchPixel = 4;
  info.pitchLine = width * 4;
  return info;
}

class ImageObjects : public ZorvikTest::HostTest {
 protected:
  void SetUp() override {
    // The graphics library is started before the machine, and TearDown goes the other way round,
    // so the library outlasts whatever the base fixture releases.
    ZorvikGL::Initialize();
    HostTest::SetUp();
    // poke(address, value): a 32-bit store as a compiler emits it.
    m_labels.emplace_back("poke", m_program.Function(u"poke"));
    // The arguments lie 8 and 16 bytes above the stack pointer. Register 1 takes the address and
    // register 2 the value, of which the store writes the low 32 bits. The store is made by script
    // code and so goes through the machine's own address translation.
    m_program.code.Load(QYSZorvik2Processor::TYPE_64, 1, At(QYSZorvik2Processor::REG_SP, 8));
    m_program.code.Load(QYSZorvik2Processor::TYPE_64, 2, At(QYSZorvik2Processor::REG_SP, 16));
    m_program.code.Store(QYSZorvik2Processor::TYPE_UINT32, At(1), 2);
    m_program.code.Ret();
    // Only the functions tests run through the module are forwarded; the others are reached by
    // Invoke and need no entry here.
    for (const auto& [name, count] : std::initializer_list<std::pair<const char*, uint32_t>>{
             {"ZorvikGL::Image::CreateBuffer", 5},
             {"ZorvikGL::Image::LockBuffer", 4},
             {"ZorvikGL::Image::UnlockBuffer", 2},
             {"object_new", 1},
             {"object_delete", 1}}) {
      Forward(name, count);
    }
    Load();
  }
  void TearDown() override {
    HostTest::TearDown();
    ZorvikGL::Finalize();
  }

  // The new image has no buffer yet: CreateBuffer or LoadImage has to fill it before its pixels
  // can be used.
  uint64_t NewImage() {
    return Call("object_new", {machine->AddConstructorName(u"ZorvikGL::Image")});
  }
  uint64_t InfoRecord(const ZGLImageInfo& info) {
    const uint64_t record = Block(sizeof info);
    std::memcpy(Host(record, sizeof info), &info, sizeof info);
    return record;
  }
  // The buffer gets as many frames as asked, one by default. A failure is recorded without
  // stopping the test, as the function has to return a value.
  uint64_t NewArgbImage(int width, int height, int frames = 1) {
    const uint64_t image = NewImage();
    EXPECT_EQ(Call("ZorvikGL::Image::CreateBuffer", {image, InfoRecord(ArgbInfo(width, height)), 0,
                                                     static_cast<uint64_t>(frames), 0}),
              0u);
    return image;
  }
  uint32_t Pixel(uint64_t image, unsigned x, unsigned y) {
    uint32_t value = 0;
    // GetPixel returns false on success. It reads through the engine object, so it checks script
    // writes by another way than the one that made them.
    EXPECT_FALSE(ObjectAt<QYSImageObject>(image)->GetPixel(&value, x, y));
    return value;
  }
  const char16_t* InvokeImage(Native native, std::initializer_list<uint64_t> slots) {
    return Invoke(native, slots);
  }
};

// The script writes pixels where LockBuffer said, as script code does.
TEST_F(ImageObjects, ScriptCodeWritesPixelsThroughTheLockedAddress) {
  const uint64_t image = NewArgbImage(8, 4);
  const uint64_t info = Block(40);
  const uint64_t rect = Block(16);
  // Left 2, top 1, width 3, height 2.
  const int32_t area[4] = {2, 1, 3, 2};
  std::memcpy(Host(rect, 16), area, 16);
  const uint64_t address = Call("ZorvikGL::Image::LockBuffer", {image, info, 3, rect});
  ASSERT_NE(address, 0u);
  EXPECT_EQ(address >> 32, image >> 32) << "the handle";
  // Row 1 of an 8-pixel image, column 2: (8 + 2) * 4 = 40 bytes into the pixels.
  EXPECT_EQ(static_cast<uint32_t>(address), (1u * 8 + 2) * 4) << "the offset of the locked area";
  ZGLImageInfo locked;
  std::memcpy(&locked, Host(info, 40), 40);
  EXPECT_EQ(locked.width, 3);
  // The info has the width of the locked area but the pitch of the whole image, so rows of the
  // area are 32 bytes apart and not 12.
  EXPECT_EQ(locked.pitchLine, 32);
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 3; ++x) {
      // The value records the position within the area. For x = 2, y = 1 the store goes 40 bytes
      // past the address, at offset 80 of the buffer, which is image pixel (4, 2) and holds
      // 0xFF000102.
      Call("poke", {address + y * 32 + x * 4, 0xFF000000u | (y << 8) | x});
    }
  }
  EXPECT_EQ(Call("ZorvikGL::Image::UnlockBuffer", {image, 3}), 0u);
  EXPECT_EQ(Pixel(image, 2, 1), 0xFF000000u);
  EXPECT_EQ(Pixel(image, 4, 2), 0xFF000102u);
  // A pixel outside the locked area keeps the 0 it was created with.
  EXPECT_EQ(Pixel(image, 0, 0), 0u);
  EXPECT_TRUE(raised.texts.empty());
}

// Once the buffer is released or replaced by a smaller one, an address from
// an earlier lock no longer reaches pixels.
TEST_F(ImageObjects, AddressesStopTranslatingWhenTheBufferGoes) {
  const uint64_t image = NewArgbImage(16, 16);
  const uint64_t address = Call("ZorvikGL::Image::LockBuffer", {image, Block(40), 3, 0});
  ASSERT_NE(address, 0u);
  Call("ZorvikGL::Image::UnlockBuffer", {image, 3});
  // The last pixel of the 16 x 16 buffer, at offset 1020. It still translates after the unlock:
  // what counts is the buffer, not the lock.
  const uint64_t last = address + 16 * 16 * 4 - 4;
  EXPECT_NE(Host(last, 4), nullptr);
  // The new buffer has 4 * 4 * 4 = 64 bytes, so offset 1020 is past its end, while offset 0 is
  // valid again and reaches the new pixels.
  ASSERT_EQ(Call("ZorvikGL::Image::CreateBuffer", {image, InfoRecord(ArgbInfo(4, 4)), 0, 1, 0}),
            0u);
  EXPECT_EQ(Host(last, 4), nullptr) << "past the smaller buffer";
  EXPECT_NE(Host(address, 4), nullptr);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Image_ReleaseBuffer, {image}), nullptr);
  EXPECT_EQ(Host(address, 4), nullptr);
  EXPECT_EQ(Call("ZorvikGL::Image::LockBuffer", {image, Block(40), 3, 0}), 0u)
      << "no buffer to lock";
  Call("poke", {address, 1});
  // The count of 1 also shows that none of the earlier calls raised anything.
  EXPECT_EQ(raised.texts.size(), 1u) << "the store faults instead of reaching freed pixels";
}

TEST_F(ImageObjects, CallEdgeCases) {
  const uint64_t image = NewArgbImage(4, 4, 2);
  // A table address of 0 is an error when entries are asked for. With a count of 0, as in the next
  // call, even an address that does not resolve is accepted.
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_Image_GetSequenceTable, {image, 0, 5})),
            "invalid pointer for Image::GetSequenceTable");
  EXPECT_EQ(
      Invoke(qys_nakedcall_ZorvikGL_Image_GetSequenceTable, {image, 0xDEAD000000000000ull, 0}),
      nullptr);
  EXPECT_EQ(Acc(), 0u);
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_Image_GetFrameCount, {image}), nullptr);
  EXPECT_EQ(Acc(), 2u);
  // Frames count from 0, so a two-frame image has 0 and 1. The refusal is a null reference, not a
  // raised text.
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_Image_NewReference, {image, 0, 2, 0}), nullptr);
  EXPECT_EQ(Acc(), 0u) << "frame 2 of two";
  const uint64_t regions = Block(48);
  // Room for three regions of 16 bytes, filled with a pattern that would show any write made
  // before the frame count is checked.
  std::memset(Host(regions, 48), 0x55, 48);
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_Image_NewAnimationReference, {image, regions, 3}),
            nullptr);
  EXPECT_EQ(Acc(), 0u) << "more frames than the image has";
  EXPECT_EQ(Host(regions, 48)[0], 0x55) << "nothing written";
  // Two regions need 32 bytes; the block is one byte short. The image info below fails in the same
  // way with 39 of its 40 bytes.
  EXPECT_EQ(
      Utf8(Invoke(qys_nakedcall_ZorvikGL_Image_NewAnimationReference, {image, BlockAtEnd(31), 2})),
      "invalid pointer for Image::NewAnimationReference");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_Image_GetImageInfo, {image, BlockAtEnd(39)})),
            "invalid pointer for Image::GetImageInfo");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_Image_LoadImage, {0, ScriptText(u"x.png"), 0, 0})),
            "invalid this pointer at Image::LoadImageA");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_Image_LoadImage, {image, 0, 0, 0})),
            "invalid pointer for Image::LoadImageA");
  // The image is passed as the file to read from. It is a live object, but of the wrong type.
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_Image_ReadImage, {image, image, 0, 0})),
            "invalid object pointer at Image::ReadImage");
  // Sizes past the caps never reach the engine.
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_Image_CreateBuffer,
                   {image, InfoRecord(ArgbInfo(SSystem::kMaxImageSide + 1, 1)), 0, 1, 0}),
            nullptr);
  EXPECT_EQ(Acc(), 3u);
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_Image_CreateBuffer,
                   {image, InfoRecord(ArgbInfo(1, 1)), 0, SSystem::kMaxImageFrames + 1, 0}),
            nullptr);
  EXPECT_EQ(Acc(), 3u);
  // 16384 * 16384 * 4 bytes is 1 GiB for one frame, so the limit has to count all frames together.
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_Image_CreateBuffer,
                   {image, InfoRecord(ArgbInfo(16384, 16384)), 0, 2, 0}),
            nullptr);
  EXPECT_EQ(Acc(), 3u) << "two frames of 1 GiB";
  // CreateBuffer must refuse before it releases the old buffer; the two frames from the start of
  // the test are still there.
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_Image_GetFrameCount, {image}), nullptr);
  EXPECT_EQ(Acc(), 2u) << "the refused calls left the image";
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_Image_SetSequenceTable,
                        {image, Block(8), SSystem::kMaxImageSequenceEntries + 1})),
            "invalid pointer for Image::SetSequenceTable");
  // The decoder queries need no image.
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_Image_IsLoadableFileExtension, {ScriptText(u"png")}),
            nullptr);
  // True is given to the script with all 64 bits set, not as 1; false is 0.
  EXPECT_EQ(Acc(), ~uint64_t{0});
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_Image_IsLoadableMIMEType, {ScriptText(u"image/none")}),
            nullptr);
  EXPECT_EQ(Acc(), 0u);
}

// A reference to all frames, or a view of one, keeps its pixels when the
// source goes; animation frames in one sheet report their places.
TEST_F(ImageObjects, ReferencesOutliveTheirSource) {
  const uint64_t image = NewArgbImage(8, 8, 2);
  auto* source = ObjectAt<QYSImageObject>(image);
  source->SelectFrame(1, ZorvikGL::stereoRight);
  uint32_t red = 0xFFFF0000u;
  // Only frame 1 is filled with red, so a view that took frame 0 by mistake would not show that
  // colour.
  ZorvikGL::ZGLImageBuffer* frame = source->GetFrameBuffer(1);
  zglFillImageBuffer(frame, &red, nullptr);
  const uint64_t rect = Block(16);
  const int32_t area[4] = {2, 2, 4, 4};
  std::memcpy(Host(rect, 16), area, 16);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Image_NewReference, {image, rect, 1, 0}), nullptr);
  // The accumulator is overwritten by the next native, so the reference has to be taken before the
  // second call.
  const uint64_t view = Acc();
  ASSERT_EQ(
      Invoke(qys_nakedcall_ZorvikGL_Image_NewReference, {image, 0, static_cast<uint64_t>(-1), 0}),
      nullptr);
  const uint64_t all = Acc();
  ASSERT_NE(view, 0u);
  ASSERT_NE(all, 0u);
  // The view remembers its source by handle, frame and area rather than by pointer, so the record
  // stays readable after the source is deleted.
  const QYSImageObject::SourceRecord& recorded = ObjectAt<QYSImageObject>(view)->GetSourceRecord();
  EXPECT_EQ(recorded.kind, QYSImageObject::SOURCE_REFERENCE);
  EXPECT_EQ(recorded.sourceHandle, image >> 32);
  EXPECT_EQ(recorded.sourceFrame, 1);
  EXPECT_EQ(recorded.rect.w, 4);
  Call("object_delete", {image});
  // Makes sure the source is really gone; otherwise the checks below would prove nothing about
  // outliving it.
  ASSERT_EQ(machine->GetObject(static_cast<uint32_t>(image >> 32)), nullptr);
  EXPECT_EQ(ObjectAt<QYSImageObject>(view)->GetWidth(), 4);
  // The last pixel of the 4 x 4 view, pixel (5, 5) of the deleted image.
  EXPECT_EQ(Pixel(view, 3, 3), red);
  EXPECT_EQ(ObjectAt<QYSImageObject>(all)->GetFrameCount(), 2u);
}

// A painter whose target image is deleted forgets it: it paints nothing
// more and reports no target, and nothing reaches the freed image.
TEST_F(ImageObjects, DeletingATargetDetachesItsPainters) {
  const uint64_t image = NewArgbImage(16, 16);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_NewContext, {}), nullptr);
  const uint64_t painter = Acc();
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_AttachTargetImage, {painter, image, 0, 0}),
            nullptr);
  ASSERT_EQ(Acc(), 0u);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_GetTargetImage, {painter}), nullptr);
  // The painter returns the whole script reference it was given, not just the handle.
  EXPECT_EQ(Acc(), image);
  // The image goes while the painter is still attached, so the deletion has to clear the painter's
  // target.
  Call("object_delete", {image});
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_GetTargetImage, {painter}), nullptr);
  EXPECT_EQ(Acc(), 0u);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_FillRectangle,
                   {painter, 0, 0, 8, 8, 0xFFFFFFFF, 0, 0}),
            nullptr);
  EXPECT_NE(Acc(), 0u) << "no target to paint into";
  // The other way round: a painter deleted first leaves the image usable.
  const uint64_t second = NewArgbImage(4, 4);
  // Losing its target leaves the painter itself usable: it can be attached to another image.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_PaintContext_AttachTargetImage, {painter, second, 0, 0}),
            nullptr);
  Call("object_delete", {painter});
  // A failed lock gives 0, whose upper half cannot equal the handle, so this one comparison also
  // shows that the lock succeeded.
  EXPECT_EQ(Call("ZorvikGL::Image::LockBuffer", {second, Block(40), 3, 0}) >> 32, second >> 32);
}

class ImageStates : public ImageObjects {
 protected:
  // A PNG of w x h whose pixel (x, y) is 0xFF000000 | x << 8 | y, written
  // with the engine's own encoder.
  std::string WritePng(int width, int height) {
    ZorvikGL::ZGLMultiImage picture;
    EXPECT_EQ(picture.CreateBuffer(width, height, kArgb, 32), 0);
    ZGLImageInfo info{};
    // The engine chooses the pitch of the buffer, so rows are stepped by the info it fills in and
    // not by width * 4.
    uint8_t* pixels = picture.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // The position is part of the colour, so a picture read back shows shifted or swapped
        // pixels: (5, 4) is 0xFF000504.
        const uint32_t value = 0xFF000000u | uint32_t(x) << 8 | uint32_t(y);
        std::memcpy(pixels + y * info.pitchLine + x * 4, &value, 4);
      }
    }
    picture.UnlockBuffer(ZorvikGL::lockWrite);
    const std::string path = m_folder / "picture.png";
    EXPECT_EQ(picture.SaveImageFile(SSystem::SString(path.c_str()).GetString(), u"image/png"), 0);
    return path;
  }

  ZorvikTest::TempDirectory m_folder;
};

// The image keeps the kind of its source and the load flags along with the pixels. A later load
// that fails must not leave the old picture or its record behind.
TEST_F(ImageStates, LoadImageByPathAndByFile) {
  const std::string path = WritePng(6, 5);
  const uint64_t image = NewImage();
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Image_LoadImage,
                   {image, ScriptText(SSystem::SString(path.c_str()).GetString()), 0, 7}),
            nullptr);
  ASSERT_EQ(Acc(), 0u);
  auto* loaded = ObjectAt<QYSImageObject>(image);
  EXPECT_EQ(loaded->GetWidth(), 6);
  EXPECT_EQ(Pixel(image, 5, 4), 0xFF000504u);
  EXPECT_EQ(loaded->GetSourceRecord().kind, QYSImageObject::SOURCE_FILE);
  EXPECT_EQ(loaded->GetSourceRecord().loadFlags, 7);
  ASSERT_EQ(
      Invoke(qys_nakedcall_ZorvikGL_Image_LoadImage, {image, ScriptText(u"/nowhere/x.png"), 0, 0}),
      nullptr);
  // The failure is a result, not a raised text, and the image is emptied: no source and no frames
  // remain from the first load.
  EXPECT_EQ(Acc(), 1u);
  EXPECT_EQ(loaded->GetSourceRecord().kind, QYSImageObject::SOURCE_NONE);
  EXPECT_EQ(loaded->GetFrameCount(), 0u);
}

// A loaded, normalised image comes back loaded and normalised; a buffer
// made by CreateBuffer comes back empty; a recorded buffer and a reference
// come back as they were made.
TEST_F(ImageStates, TheEnvironmentMachineBringsImagesBack) {
  const std::string path = WritePng(8, 8);
  auto saving = std::make_unique<QYSZorvik2::EnvironmentVM>();
  saving->Initialize();
  // Registration happens under the processor's lock. The machine holds the object from then on;
  // the test keeps plain pointers and deletes none of them.
  auto registered = [&](QYSZorvik2::StandardVM& m, QYSImageObject* image) {
    QYSZorvik2Processor::AssertLock();
    const uint64_t reference = m.RegisterObject(image, 0);
    QYSZorvik2Processor::AssertUnlock();
    return reference;
  };
  auto* fromFile = new QYSImageObject;
  const uint64_t fileRef = registered(*saving, fromFile);
  ASSERT_EQ(
      fromFile->LoadImage(saving.get(), SSystem::SString(path.c_str()).GetString(), nullptr, 0), 0);
  // Done after loading, as a second step that the saved state has to record in addition to the
  // file.
  ASSERT_EQ(fromFile->NormalizeToMipmapTexture(ZorvikGL::bufferNonPowerOf2), 0);
  auto* created = new QYSImageObject;
  const uint64_t createdRef = registered(*saving, created);
  ASSERT_EQ(created->CreateBuffer(4, 4, kArgb, 32), 0);
  auto* recorded = new QYSImageObject;
  const uint64_t recordedRef = registered(*saving, recorded);
  const ZGLImageInfo info = ArgbInfo(5, 3);
  // Two frames with a total time of 40. Unlike the plain CreateBuffer above, this call leaves a
  // record from which the buffer can be made again.
  ASSERT_EQ(recorded->CreateRecordedBuffer(&info, 0, 2, 40), 0);
  ZorvikGL::ZGLImageObject* referring = fromFile->NewReference(nullptr, 0, 0);
  // The reference comes back as a pointer to the engine's base class; the cast relies on the new
  // object being a QYSImageObject too.
  const uint64_t referenceRef = registered(*saving, static_cast<QYSImageObject*>(referring));
  SSystem::SSmartBuffer state;
  ASSERT_EQ(saving->SaveMachineState(&state), 0);
  // The first machine is gone before the second one loads, so nothing restored can depend on its
  // objects.
  saving.reset();

  auto loaded = std::make_unique<QYSZorvik2::EnvironmentVM>();
  loaded->Initialize();
  // Saving left the position at the end of the buffer, so it goes back to the start before
  // reading.
  state.Seek(0, SSystem::SFileInterface::SeekBegin);
  ASSERT_EQ(loaded->LoadMachineState(&state), 0);
  // Handles survive saving: the upper half of a reference from the first machine finds the object
  // in the second. An object of another type gives null, which the assertions catch.
  auto at = [&](uint64_t reference) {
    return vkl_cast<QYSImageObject>(loaded->GetObject(static_cast<uint32_t>(reference >> 32)));
  };
  ASSERT_NE(at(fileRef), nullptr);
  EXPECT_EQ(at(fileRef)->GetWidth(), 8);
  // The flag in the record says only that the image had been normalised; the buffer flags checked
  // next show that it was done again.
  EXPECT_NE(
      at(fileRef)->GetSourceRecord().creationFlags & QYSImageObject::NORMALIZED_MIPMAP_TEXTURE, 0u);
  EXPECT_NE(at(fileRef)->GetBufferFlags() & ZorvikGL::bufferForMipmapTexture, 0u)
      << "normalised again";
  uint32_t value = 0;
  EXPECT_FALSE(at(fileRef)->GetPixel(&value, 3, 2));
  EXPECT_EQ(value, 0xFF000302u);
  ASSERT_NE(at(createdRef), nullptr);
  EXPECT_EQ(at(createdRef)->GetFrameCount(), 0u) << "CreateBuffer is not recorded";
  ASSERT_NE(at(recordedRef), nullptr);
  EXPECT_EQ(at(recordedRef)->GetFrameCount(), 2u);
  EXPECT_EQ(at(recordedRef)->GetWidth(), 5);
  EXPECT_EQ(at(recordedRef)->GetTotalTime(), 40);
  ASSERT_NE(at(referenceRef), nullptr);
  EXPECT_EQ(at(referenceRef)->GetWidth(), 8) << "the reference was rebuilt from its source";
}

// Saved states are outside input: every cut of an image's record fails or
// leaves an empty image, and forged kinds and sizes fail or make nothing.
TEST_F(ImageStates, CutAndForgedRecordsLoadNothingWrong) {
  // This image is not registered with a machine; its record is written and read by direct calls.
  QYSImageObject source;
  const ZGLImageInfo info = ArgbInfo(6, 6);
  ASSERT_EQ(source.CreateRecordedBuffer(&info, 0, 1, 0), 0);
  SSystem::SSmartBuffer saved;
  ASSERT_EQ(source.SaveObjectState(&saved, machine.get(), nullptr), 0);
  const uint64_t length = saved.GetLength();
  std::vector<uint8_t> bytes(length);
  saved.Seek(0, SSystem::SFileInterface::SeekBegin);
  ASSERT_EQ(saved.Read(bytes.data(), static_cast<unsigned>(length)), length);
  // Runs from an empty file to one that lacks only the last byte. Each must return 1 and leave no
  // frames, so a partly read record never shows through.
  for (uint64_t cut = 0; cut < length; ++cut) {
    SSystem::SSmartBuffer part;
    part.Write(bytes.data(), static_cast<unsigned>(cut));
    part.Seek(0, SSystem::SFileInterface::SeekBegin);
    QYSImageObject loaded;
    EXPECT_EQ(loaded.LoadObjectState(&part, machine.get(), nullptr), 1) << cut;
    EXPECT_EQ(loaded.GetFrameCount(), 0u) << cut;
  }
  // Overwrites four bytes of a fresh copy at the given offset and loads it, returning the result
  // with the frame count. The saved bytes stay intact, so each forgery differs in one word only.
  auto forged = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> copy = bytes;
    std::memcpy(copy.data() + at, &value, 4);
    SSystem::SSmartBuffer file;
    file.Write(copy.data(), static_cast<unsigned>(copy.size()));
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    QYSImageObject loaded;
    const int result = loaded.LoadObjectState(&file, machine.get(), nullptr);
    return std::make_pair(result, loaded.GetFrameCount());
  };
  // After the 8 bytes of the interface: kind, frame, side, flags, frames,
  // duration, then the ten words of the image information.
  EXPECT_EQ(forged(8, 99).first, 1) << "an unknown kind";
  // A size beyond the limits is not a load error: the result is 0, as for a good record, but the
  // image stays without frames. An unknown kind fails with 1 instead.
  EXPECT_EQ(forged(36 + 8, 0x7FFFFFFF), std::make_pair(0, 0u)) << "a width past the longest side";
  EXPECT_EQ(forged(24, 0xFFFFFFFF), std::make_pair(0, 0u)) << "a frame count past the cap";
  // Three frames are within the cap and are made, which confirms that offset 24 is the frame count
  // the forgery above has changed.
  EXPECT_EQ(forged(24, 3), std::make_pair(0, 3u));
}

}  // namespace
