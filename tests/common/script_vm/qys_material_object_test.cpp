// Material objects of scripts: surfaces, the back switch, texture slots and
// the sub-texture z read and written as the engine material holds them, and
// the referencers told of every change but the sub-texture z.
#include "common/script_vm/qys_material_object.h"

#include <cstring>
#include <memory>
#include <vector>

#include "common/script_vm/qys_environment_vm.h"
#include "common/script_vm/qys_image_object.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "qys_host_fixture.h"

namespace {

using QYSZorvik2::MaterialObject;
using QYSZorvik2::QYSImageObject;
using ZorvikGL::S3DMaterial;
using ZorvikGL::S3DSurfaceAttribute;

// The size the natives demand of a script's surface record. The surface itself takes fewer bytes,
// and PaddingKept looks at the four that follow it.
constexpr uint32_t kRecordBytes = 128;
// A value other than zero, so that a stray write of zeros shows up as well as a stray copy.
constexpr uint8_t kPadding = 0xA5;

// Fixture with one registered material and a referencer attached to it. Tests call the natives
// through the handle, look at the engine side through the raw pointer, and learn from the
// referencer whether a call announced a change.
class MaterialObjects : public ZorvikTest::HostTest {
 protected:
  // The engine library comes up before the machine, and TearDown goes the other way round, so that
  // objects the machine still holds are torn down while the library is initialized. Register needs
  // the machine, hence its place after HostTest::SetUp.
  void SetUp() override {
    ZorvikGL::Initialize();
    HostTest::SetUp();
    object = new MaterialObject;
    material = Register(object);
    referencer = new S3DMaterial::Referencer;
    object->AttachReferencer(referencer);
  }
  void TearDown() override {
    HostTest::TearDown();
    ZorvikGL::Finalize();
  }

  // A record with every byte set to kPadding.
  uint64_t Record() {
    const uint64_t record = Block(kRecordBytes);
    std::memset(Host(record, kRecordBytes), kPadding, kRecordBytes);
    return record;
  }
  // Copies the bytes out instead of casting the host pointer, so the result is a snapshot that
  // later calls on the record can't change.
  S3DSurfaceAttribute SurfaceAt(uint64_t record) {
    S3DSurfaceAttribute surface;
    std::memcpy(&surface, Host(record, sizeof surface), sizeof surface);
    return surface;
  }
  // Compares bytes, not fields, so a field missing from a list can't be overlooked. It is stricter
  // than comparing values: 0.0f and -0.0f count as different.
  static bool Same(const S3DSurfaceAttribute& a, const S3DSurfaceAttribute& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
  // Checks just the four bytes after the surface. A getter that filled the whole record instead of
  // the surface's own bytes would overwrite them.
  bool PaddingKept(uint64_t record) {
    const uint8_t* pad = static_cast<uint8_t*>(Host(record + sizeof(S3DSurfaceAttribute), 4));
    return pad[0] == kPadding && pad[1] == kPadding && pad[2] == kPadding && pad[3] == kPadding;
  }
  // Reads the flag and clears it, so each call answers for the time since the one before. Tests
  // also call it for the clearing alone, to forget changes made while preparing a step.
  bool TakeModified() {
    const bool modified = referencer->m_flagModified != 0;
    referencer->m_flagModified = 0;
    return modified;
  }

  // Borrowed: deleting the material's handle ends the object and, with it, the referencer. A test
  // that does so must not use object or TakeModified afterwards.
  MaterialObject* object = nullptr;
  uint64_t material = 0;
  S3DMaterial::Referencer* referencer = nullptr;  // the material owns it
};

// The seed changes only the first colour and nAmbient: seed 1 gives 0xFF102031 and 11, seed 2
// gives 0xFF102032 and 12. The shading flags have bits 63, 32 and 1 set, so a copy cut to 32 bits
// would be noticed.
S3DSurfaceAttribute Distinct(uint8_t seed) {
  S3DSurfaceAttribute surface;
  surface.flagsShading = 0x8000000100000002ull;
  surface.colorBase = {0xFF102030u + seed, 0x00040506u};
  surface.nAmbient = 10 + seed;
  surface.fpRefraction = 1.5f;
  surface.nBackDiffusion = -7;
  return surface;
}

TEST_F(MaterialObjects, SurfacesRoundTripAsTheEngineHoldsThem) {
  const S3DMaterial defaults;
  // The member pointer lets one loop body check either surface, both in the registered material
  // and in the default one.
  struct Side {
    const char* name;
    Native get;
    Native set;
    S3DSurfaceAttribute S3DMaterial::*field;
  };
  for (const Side& side :
       {Side{"front", qys_nakedcall_ZorvikGL_Material_GetSurfaceAttribute,
             qys_nakedcall_ZorvikGL_Material_SetSurfaceAttribute, &S3DMaterial::front},
        Side{"back", qys_nakedcall_ZorvikGL_Material_GetBackSurfaceAttribute,
             qys_nakedcall_ZorvikGL_Material_SetBackSurfaceAttribute, &S3DMaterial::back}}) {
    SCOPED_TRACE(side.name);
    const uint64_t read = Record();
    ASSERT_EQ(Invoke(side.get, {material, read}), nullptr);
    // Nothing has set this side yet, so it must equal a freshly constructed material's. In the
    // second pass this also shows that setting the front left the back alone.
    EXPECT_TRUE(Same(SurfaceAt(read), defaults.*side.field));
    EXPECT_TRUE(PaddingKept(read));
    // The getter answers through the record only, so the accumulator must keep its marker value.
    EXPECT_EQ(Acc(), kUntouched);

    const uint64_t written = Record();
    // Different seeds for the two sides make the last check of the test meaningful: natives that
    // both stored to one surface would pass each pass of the loop but leave front and back unlike
    // what was written.
    const S3DSurfaceAttribute distinct = Distinct(side.field == &S3DMaterial::back ? 2 : 1);
    std::memcpy(Host(written, sizeof distinct), &distinct, sizeof distinct);
    TakeModified();
    ASSERT_EQ(Invoke(side.set, {material, written}), nullptr);
    EXPECT_TRUE(Same(object->*side.field, distinct));
    EXPECT_TRUE(TakeModified());
    const uint64_t again = Record();
    ASSERT_EQ(Invoke(side.get, {material, again}), nullptr);
    EXPECT_TRUE(Same(SurfaceAt(again), distinct));
    EXPECT_TRUE(PaddingKept(again));
  }
  EXPECT_FALSE(Same(object->front, object->back));
}

// A record that is missing or shorter than 128 bytes is refused before the
// material or the record is touched; a "this" that is no material too.
TEST_F(MaterialObjects, BadRecordsAndObjectsAreRefused) {
  const uint64_t image = Register(new QYSImageObject);
  // Four bytes short of kRecordBytes, to test the size check close to its limit.
  const uint64_t shortRecord = BlockAtEnd(124);
  const S3DSurfaceAttribute before = object->front;
  struct Case {
    Native native;
    const char* name;
  };
  for (const Case& c : {Case{qys_nakedcall_ZorvikGL_Material_GetSurfaceAttribute, "GetSurfaceAttribute"},
                        Case{qys_nakedcall_ZorvikGL_Material_GetBackSurfaceAttribute, "GetBackSurfaceAttribute"},
                        Case{qys_nakedcall_ZorvikGL_Material_SetSurfaceAttribute, "SetSurfaceAttribute"},
                        Case{qys_nakedcall_ZorvikGL_Material_SetBackSurfaceAttribute, "SetBackSurfaceAttribute"}}) {
    SCOPED_TRACE(c.name);
    const std::string where = std::string("Material::") + c.name;
    // Filled afresh for each native, so that the check at the end of the pass sees a getter that
    // began to write before refusing.
    std::memset(Host(shortRecord, 124), kPadding, 124);
    EXPECT_EQ(Utf8(Invoke(c.native, {material, 0})), "invalid pointer for " + where);
    EXPECT_EQ(Utf8(Invoke(c.native, {material, shortRecord})), "invalid pointer for " + where);
    // These two calls get a good record, so the refusal can come only from the first argument:
    // once an object of another class, once no object.
    EXPECT_EQ(Utf8(Invoke(c.native, {image, Record()})), "invalid this pointer at " + where);
    EXPECT_EQ(Utf8(Invoke(c.native, {0, Record()})), "invalid this pointer at " + where);
    EXPECT_EQ(*static_cast<uint8_t*>(Host(shortRecord, 1)), kPadding);
  }
  EXPECT_TRUE(Same(object->front, before));
  // The flag was not cleared earlier in this test, so this covers all the refused setters and also
  // shows that attaching the referencer in SetUp doesn't raise it.
  EXPECT_FALSE(TakeModified());
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_Material_GetTexture, {image, 0})),
            "invalid this pointer at Material::GetTexture");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_Material_SetSubTextureZ, {image, 0})),
            "invalid this pointer at Material::SetSubTextureZ");
}

TEST_F(MaterialObjects, TheBackSwitchReadsAsAScriptBoolean) {
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Material_IsEnabledBackSurfaceAttribute, {material}), nullptr);
  EXPECT_EQ(Acc(), 0u);
  // 7 must be stored as 1, not as 7. The low 32 bits of 1 << 40 are all zero, so a native that
  // narrowed the argument before testing it would take it for false. The order makes the stored
  // switch go 1, 0, 1, so each call is a real change.
  for (const uint64_t value : {uint64_t{7}, uint64_t{0}, uint64_t{1} << 40}) {
    SCOPED_TRACE(value);
    ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Material_EnableBackSurfaceAttribute, {material, value}),
              nullptr);
    EXPECT_EQ(object->m_flagBackSurface, value != 0 ? 1 : 0);
    EXPECT_TRUE(TakeModified());
    ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Material_IsEnabledBackSurfaceAttribute, {material}),
              nullptr);
    // True reads back to scripts as all 64 bits set, although the material stores 1.
    EXPECT_EQ(Acc(), value != 0 ? ~uint64_t{0} : 0u);
  }
}

// Passes a double as scripts do, by its bits in a 64-bit slot. DoubleSlot(1.0) is
// 0x3FF0000000000000, whereas a plain conversion to uint64_t would give 1.
uint64_t DoubleSlot(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Each side's five slots take an image, its flag word, factor and parameter
// and lose their name; slots outside 0-4 change nothing and read as 0; a
// handle that is no image empties the slot.
TEST_F(MaterialObjects, TextureSlotsTakeImagesAndIgnoreSlotsOutsideTheRange) {
  auto* imageObject = new QYSImageObject;
  const uint64_t image = Register(imageObject);
  // Slots hold a pointer to the engine base class, whose address may differ from the object's own,
  // so the conversion is made once here for the comparisons below.
  ZorvikGL::ZGLImageObject* asImage = imageObject;
  struct Side {
    bool back;
    Native get;
    Native set;
  };
  for (const Side& side : {Side{false, qys_nakedcall_ZorvikGL_Material_GetTexture,
                                qys_nakedcall_ZorvikGL_Material_SetTexture},
                           Side{true, qys_nakedcall_ZorvikGL_Material_GetBackTexture,
                                qys_nakedcall_ZorvikGL_Material_SetBackTexture}}) {
    SCOPED_TRACE(side.back ? "back" : "front");
    S3DMaterial::Texture* slots = object->Textures(side.back);
    for (int slot = 0; slot < ZorvikGL::textureMaxCount; ++slot) {
      SCOPED_TRACE(slot);
      // A name is planted first; otherwise the check that SetTexture empties it would pass on a
      // slot that never had one.
      slots[slot].strName = u"library-id";
      TakeModified();
      // The flag word differs by slot, 0x102 for slot 0 up to 0x106 for slot 4, so a write to the
      // wrong slot shows. 0.75 and -2.5 have exact float forms, which allows the exact comparisons
      // below.
      ASSERT_EQ(Invoke(side.set, {material, image, uint64_t(slot), 0x102u + slot, DoubleSlot(0.75),
                                  DoubleSlot(-2.5)}),
                nullptr);
      EXPECT_EQ(slots[slot].pImage, asImage);
      EXPECT_EQ(slots[slot].flagsTexture, 0x102u + slot);
      EXPECT_EQ(slots[slot].fpApply, 0.75f);
      EXPECT_EQ(slots[slot].fpParam1, -2.5f);
      EXPECT_TRUE(slots[slot].strName.IsEmpty());
      EXPECT_TRUE(TakeModified());
      ASSERT_EQ(Invoke(side.get, {material, uint64_t(slot)}), nullptr);
      EXPECT_EQ(Acc(), image);
    }
    // 5 is the first number past the end, and -1 arrives as a slot with all bits set. The image
    // passed is 0, so a call wrongly let through would empty a slot, which the loop below would
    // find.
    for (const int64_t outside : {int64_t{5}, int64_t{-1}}) {
      ASSERT_EQ(Invoke(side.set, {material, 0, uint64_t(outside), 0, 0, 0}), nullptr);
      ASSERT_EQ(Invoke(side.get, {material, uint64_t(outside)}), nullptr);
      EXPECT_EQ(Acc(), 0u);
    }
    EXPECT_FALSE(TakeModified());
    for (int slot = 0; slot < ZorvikGL::textureMaxCount; ++slot) {
      EXPECT_EQ(slots[slot].pImage, asImage);
    }
    // A material handle is no image: the slot empties.
    slots[2].strName = u"library-id";
    ASSERT_EQ(Invoke(side.set, {material, material, 2, 0, DoubleSlot(1.0), 0}), nullptr);
    EXPECT_EQ(slots[2].pImage, nullptr);
    EXPECT_TRUE(slots[2].strName.IsEmpty());
    ASSERT_EQ(Invoke(side.get, {material, 2}), nullptr);
    EXPECT_EQ(Acc(), 0u);
    ASSERT_EQ(Invoke(side.set, {material, 0, 3, 0, DoubleSlot(1.0), 0}), nullptr);
    EXPECT_EQ(slots[3].pImage, nullptr);
  }
}

// An image that engine code put into a slot is no script object and reads
// as 0.
TEST_F(MaterialObjects, AnEngineImageReadsAsNoObject) {
  ZorvikGL::ZGLMultiImage engineImage;
  object->frontTextures[1].pImage = &engineImage;
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Material_GetTexture, {material, 1}), nullptr);
  EXPECT_EQ(Acc(), 0u);
  // engineImage dies at the end of the test body, before TearDown deletes the material, which must
  // not be left holding its address.
  object->frontTextures[1].pImage = nullptr;
}

// A script deleting an image its material still holds leaves the slots
// empty (GetTexture answers 0, nothing reads the freed image) and the slots
// take images again; a material deleted first leaves the image to be
// deleted safely.
TEST_F(MaterialObjects, DeletingAnImageEmptiesTheSlotsThatHoldIt) {
  const uint64_t image = Register(new QYSImageObject);
  const uint64_t kept = Register(new QYSImageObject);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Material_SetTexture,
                   {material, image, 0, 1, DoubleSlot(1.0), 0}),
            nullptr);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Material_SetTexture,
                   {material, kept, 1, 1, DoubleSlot(1.0), 0}),
            nullptr);
  // The same image now sits on both sides, in front slot 0 and back slot 4, so its deletion has to
  // clear slots in both arrays while front slot 1 keeps the other image.
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Material_SetBackTexture,
                   {material, image, 4, 1, DoubleSlot(1.0), 0}),
            nullptr);
  TakeModified();
  machine->DeleteObject(image, nullptr);
  // No native of the material was called since the flag was cleared: the deletion itself has to
  // announce the emptied slots.
  EXPECT_TRUE(TakeModified());
  for (const auto& [get, slot] : {std::pair<Native, int>{qys_nakedcall_ZorvikGL_Material_GetTexture, 0},
                                  std::pair<Native, int>{qys_nakedcall_ZorvikGL_Material_GetBackTexture, 4}}) {
    SCOPED_TRACE(slot);
    ASSERT_EQ(Invoke(get, {material, uint64_t(slot)}), nullptr);
    EXPECT_EQ(Acc(), 0u);
  }
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Material_GetTexture, {material, 1}), nullptr);
  EXPECT_EQ(Acc(), kept);

  const uint64_t second = Register(new QYSImageObject);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Material_SetTexture,
                   {material, second, 0, 1, DoubleSlot(1.0), 0}),
            nullptr);
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Material_GetTexture, {material, 0}), nullptr);
  EXPECT_EQ(Acc(), second);

  // The material goes first: the images it held are deleted without
  // touching it.
  machine->DeleteObject(material, nullptr);
  machine->DeleteObject(second, nullptr);
  machine->DeleteObject(kept, nullptr);
  EXPECT_EQ(machine->GetObject(static_cast<uint32_t>(second >> 32)), nullptr);
}

TEST_F(MaterialObjects, SubTextureZIsStoredWithoutTellingTheReferencers) {
  // 1e40 is beyond the range of float and becomes infinity with IEEE arithmetic; infinities
  // compare equal, so the check holds for it too.
  for (const double z : {512.5, -3.0, 1e40}) {
    SCOPED_TRACE(z);
    ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_Material_SetSubTextureZ, {material, DoubleSlot(z)}),
              nullptr);
    EXPECT_EQ(object->fpSubTextureZ, static_cast<float>(z));
    EXPECT_EQ(Acc(), kUntouched);
  }
  EXPECT_FALSE(TakeModified());
}

TEST_F(MaterialObjects, TheConstructorMakesADefaultMaterialThatCastsBothWays) {
  QYSZorvik2::Object* made = qys_new_object_ZorvikGL_Material();
  ASSERT_NE(made, nullptr);
  const uint64_t handle = Register(made);
  EXPECT_STREQ(made->GetClassName(), "QYSZorvik2::MaterialObject");
  EXPECT_EQ(Utf8(made->GetScriptClassName()), "ZorvikGL::Material");
  // The cast starts from the common root class, as code with only a VKLObject pointer would, and
  // must find the engine material inside the script object and, further down, the way back.
  auto* asMaterial = vkl_cast<S3DMaterial>(static_cast<VKLObject*>(made));
  ASSERT_NE(asMaterial, nullptr);
  EXPECT_EQ(asMaterial->fpSubTextureZ, 1024.0f);
  EXPECT_EQ(vkl_cast<QYSZorvik2::Object>(static_cast<VKLObject*>(asMaterial)), made);
  EXPECT_EQ(vkl_cast<QYSImageObject>(static_cast<VKLObject*>(made)), nullptr);
  EXPECT_EQ(ObjectAt<MaterialObject>(handle), made);
}

}  // namespace

namespace {

// Registers an object in a machine other than the fixture's, holding the processor-wide lock
// during the call. The upper 32 bits of the result are the object's number, by which ObjectIn
// finds it again.
uint64_t RegisterIn(QYSZorvik2::StandardVM& machine, QYSZorvik2::Object* object) {
  QYSZorvik2Processor::AssertLock();
  const uint64_t reference = machine.RegisterObject(object, 0);
  QYSZorvik2Processor::AssertUnlock();
  return reference;
}

template <class T>
T* ObjectIn(QYSZorvik2::StandardVM& machine, uint64_t reference) {
  return vkl_cast<T>(machine.GetObject(static_cast<uint32_t>(reference >> 32)));
}

// A saved machine brings its materials back with both surfaces, the
// switches and every slot, the slots naming the loaded images; the loaded
// material is again a holder of its images.
TEST_F(MaterialObjects, TheMachineStateBringsMaterialsBackWithTheirImages) {
  auto saving = std::make_unique<QYSZorvik2::EnvironmentVM>();
  saving->Initialize();
  const uint64_t frontImage = RegisterIn(*saving, new QYSImageObject);
  const uint64_t backImage = RegisterIn(*saving, new QYSImageObject);
  auto* made = new MaterialObject;
  const uint64_t madeRef = RegisterIn(*saving, made);
  made->front = Distinct(1);
  made->back = Distinct(2);
  made->m_flagBackSurface = 1;
  made->fpSubTextureZ = 512.5f;
  made->frontTextures[0] = {ObjectIn<QYSImageObject>(*saving, frontImage), SSystem::SString(u"bricks"), 0x101,
                            0.75f, -2.5f};
  // The second image goes into a front and a back slot, so that deleting it from the loaded
  // machine must clear both.
  made->frontTextures[3].pImage = ObjectIn<QYSImageObject>(*saving, backImage);
  made->backTextures[4] = {ObjectIn<QYSImageObject>(*saving, backImage), SSystem::SString(), 7, 0.5f, 1.0f};
  SSystem::SSmartBuffer state;
  ASSERT_EQ(saving->SaveMachineState(&state), 0);
  // The saving machine is gone before the loading starts, so whatever is found later can come only
  // from the saved state.
  saving.reset();

  auto loaded = std::make_unique<QYSZorvik2::EnvironmentVM>();
  loaded->Initialize();
  state.Seek(0, SSystem::SFileInterface::SeekBegin);
  ASSERT_EQ(loaded->LoadMachineState(&state), 0);
  // The reference was handed out by the saving machine; using it here requires that loading gives
  // objects their old numbers back.
  auto* back = ObjectIn<MaterialObject>(*loaded, madeRef);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(Same(back->front, Distinct(1)));
  EXPECT_TRUE(Same(back->back, Distinct(2)));
  EXPECT_EQ(back->m_flagBackSurface, 1);
  EXPECT_EQ(back->fpSubTextureZ, 512.5f);
  auto* loadedFront = ObjectIn<QYSImageObject>(*loaded, frontImage);
  auto* loadedBack = ObjectIn<QYSImageObject>(*loaded, backImage);
  ASSERT_NE(loadedFront, nullptr);
  ASSERT_NE(loadedBack, nullptr);
  const S3DMaterial::Texture& first = back->frontTextures[0];
  EXPECT_EQ(first.pImage, static_cast<ZorvikGL::ZGLImageObject*>(loadedFront));
  EXPECT_EQ(first.strName, SSystem::SString(u"bricks"));
  EXPECT_EQ(first.flagsTexture, 0x101u);
  EXPECT_EQ(first.fpApply, 0.75f);
  EXPECT_EQ(first.fpParam1, -2.5f);
  EXPECT_EQ(back->frontTextures[3].pImage, static_cast<ZorvikGL::ZGLImageObject*>(loadedBack));
  EXPECT_EQ(back->frontTextures[1].pImage, nullptr);
  EXPECT_EQ(back->backTextures[4].pImage, static_cast<ZorvikGL::ZGLImageObject*>(loadedBack));
  EXPECT_EQ(back->backTextures[4].flagsTexture, 7u);

  loaded->DeleteObject(backImage, nullptr);
  EXPECT_EQ(back->frontTextures[3].pImage, nullptr) << "the loaded material holds its images";
  EXPECT_EQ(back->backTextures[4].pImage, nullptr);
  EXPECT_EQ(back->frontTextures[0].pImage, static_cast<ZorvikGL::ZGLImageObject*>(loadedFront));
}

// A saved state is outside input: every cut of a material's record fails
// and leaves the material as it was; a handle that names no image leaves
// its slot empty.
TEST_F(MaterialObjects, CutRecordsAndStaleHandlesLoadNothingWrong) {
  MaterialObject source;
  source.front = Distinct(3);
  const uint64_t image = Register(new QYSImageObject);
  source.frontTextures[2].pImage = ObjectIn<QYSImageObject>(*machine, image);
  // Without an image in the slot, the empty slot expected at the end would prove nothing.
  ASSERT_NE(source.frontTextures[2].pImage, nullptr);
  SSystem::SSmartBuffer saved;
  ASSERT_EQ(source.SaveObjectState(&saved, machine.get(), nullptr), 0);
  const uint64_t length = saved.GetLength();
  std::vector<uint8_t> bytes(length);
  saved.Seek(0, SSystem::SFileInterface::SeekBegin);
  ASSERT_EQ(saved.Read(bytes.data(), static_cast<unsigned>(length)), length);
  // Runs from an empty record to one that lacks just its last byte. Even when the cut falls behind
  // the front surface, that surface must stay at its default, so the loader may not store fields
  // before the whole record has been read.
  for (uint64_t cut = 0; cut < length; ++cut) {
    SSystem::SSmartBuffer part;
    part.Write(bytes.data(), static_cast<unsigned>(cut));
    part.Seek(0, SSystem::SFileInterface::SeekBegin);
    MaterialObject loaded;
    EXPECT_EQ(loaded.LoadObjectState(&part, machine.get(), nullptr), 1) << cut;
    EXPECT_TRUE(Same(loaded.front, S3DSurfaceAttribute())) << cut;
  }
  saved.Seek(0, SSystem::SFileInterface::SeekBegin);
  MaterialObject loaded;
  ASSERT_EQ(loaded.LoadObjectState(&saved, machine.get(), nullptr), 0);
  EXPECT_TRUE(Same(loaded.front, Distinct(3)));
  // Images are linked in this second step. The image is still registered in the fixture's machine,
  // but no machine is passed here, so the handle can't be looked up; that counts as success and
  // leaves the slot empty.
  EXPECT_EQ(loaded.ResolveAfterLoad(nullptr, nullptr), 0);
  EXPECT_EQ(loaded.frontTextures[2].pImage, nullptr) << "no machine names the image";
}

}  // namespace
