// Materials: the surface attribute's defaults and XML form, the "material"
// element read and written through a texture library, the referencers and
// the texture kinds; the unshaded image materials and their selection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/image_test_support.h"
#include "common/system/xml_test_support.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_material_library.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/render3d/s3d_texture_library_referencer.h"
#include "common/zorvikgl/render3d/zgl_image_no_shade_material_interface.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "support/string_conversions.h"
#include "support/trace_capture.h"

namespace {

using namespace ZorvikGL;
using SSystem::SXMLDocument;

// A texture library of a few images by id.
class TestTextures : public S3DTextureLibraryReferencer {
 public:
  // Stores the bare pointer; the images stay the caller's to delete. A repeated id is appended as
  // well, and GetTexture then finds the first one.
  void Add(const std::u16string& id, ZGLImageObject* image) { m_entries.emplace_back(id, image); }
  // The id is compared as zero-ended text and must not be null. The bool makes no difference here.
  ZGLImageObject* GetTexture(const char16_t* id, bool) override {
    for (auto& [name, image] : m_entries) {
      if (name == id) {
        return image;
      }
    }
    return nullptr;
  }
  // An image added under two ids gives the index of the first, and one that was not added gives
  // -1.
  int IndexOf(ZGLImageObject* image) override {
    for (size_t i = 0; i < m_entries.size(); ++i) {
      if (m_entries[i].second == image) {
        return int(i);
      }
    }
    return -1;
  }
  int GetTextureCount() override { return int(m_entries.size()); }
  // The pointer leads into the stored string, so it holds only until the next Add. An index out of
  // range gives null.
  const char16_t* GetTextureNameAt(int index) override {
    return index >= 0 && index < GetTextureCount() ? m_entries[size_t(index)].first.c_str() : nullptr;
  }
  ZGLImageObject* GetTextureAt(int index) override {
    return index >= 0 && index < GetTextureCount() ? m_entries[size_t(index)].second : nullptr;
  }

 private:
  std::vector<std::pair<std::u16string, ZGLImageObject*>> m_entries;
};

// The first element of a parsed text.
struct ParsedElement {
  SXMLDocument document;
  // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be used
  // in a constructor. A text that fails to parse is reported and the test runs on.
  explicit ParsedElement(const std::string& text) {
    EXPECT_EQ(document.ReadDocument(text.data(), text.size(), nullptr), 0) << text;
  }
  SXMLDocument& Root() {
    for (SXMLDocument* child : document.m_arrayChildren) {
      if (child != nullptr && child->m_nKind == SXMLDocument::nodeElement) {
        return *child;
      }
    }
    // A reference has to be returned, so after the failure is recorded the document itself stands
    // in for the element.
    ADD_FAILURE() << "no element";
    return document;
  }
};

std::string Attribute(const SXMLDocument& element, const char16_t* name) {
  return ZorvikTest::Utf8(element.GetAttrString(name).GetString());
}

// The children of element named tag.
std::vector<SXMLDocument*> Children(const SXMLDocument& element, const char16_t* tag) {
  // Looks at direct children only: a texture inside the face is not found from the material
  // element.
  std::vector<SXMLDocument*> found;
  for (SXMLDocument* child : element.m_arrayChildren) {
    if (child != nullptr && child->m_nKind == SXMLDocument::nodeElement && child->m_strTag.Compare(tag) == 0) {
      found.push_back(child);
    }
  }
  return found;
}

// Compares the bytes of the two structures, so floats must match bit for bit and 0.0 differs from
// -0.0.
bool SameSurface(const S3DSurfaceAttribute& a, const S3DSurfaceAttribute& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(S3DSurfaceAttribute, AnElementWithoutAttributesReadsTheDefaults) {
  ParsedElement parsed("<attribute/>");
  S3DSurfaceAttribute read;
  // Fills the structure with a pattern first, so a field that the reader leaves alone shows up in
  // the comparison with the defaults.
  std::memset(static_cast<void*>(&read), 0x5A, sizeof read);
  EXPECT_EQ(read.ReadXMLAttributes(parsed.Root()), 0);
  const S3DSurfaceAttribute defaults;
  EXPECT_TRUE(SameSurface(read, defaults));
  EXPECT_EQ(defaults.colorBase.rgbMul, 0xFFFFFFu);
  EXPECT_EQ(defaults.colorShade.rgbMul, 0u);
  EXPECT_EQ(defaults.nDeepnessPower, 256);
  EXPECT_EQ(defaults.nDiffusion, 0);
  EXPECT_EQ(defaults.fpToonShadeThreshold, 0.5f);
  EXPECT_EQ(defaults.fpToonShadeBrightness, 0.5f);
  EXPECT_EQ(defaults.fpBorderThicknessA, 1.0f);
  EXPECT_EQ(defaults.fpBorderThicknessB, 0.0f);
  EXPECT_EQ(defaults.fpRimLightDeepness, 0.1f);
  EXPECT_EQ(defaults.rgbRimLightColor, 0xFFFFFFu);
  EXPECT_EQ(defaults.rgbSpecularColor, 0xFFFFFFu);
  EXPECT_EQ(defaults.colorBackLight.rgbMul, 0xFFFFFFu);
  // Pins the layout: a field inserted, removed or resized before either of these members moves its
  // offset.
  EXPECT_EQ(offsetof(S3DSurfaceAttribute, colorBase), 8u);
  EXPECT_EQ(offsetof(S3DSurfaceAttribute, nBackDiffusion), 120u);
}

TEST(S3DSurfaceAttribute, FlagWordsReadAndWrittenByTheirNames) {
  struct Case {
    const char* text;  // read
    uint64_t flags;
  };
  // Comma, bar and space all separate names, and an unknown word adds nothing. The third text adds
  // up as 0x800000000 for blend_add, 0x100000000000 for global_ao_lightmap and 0x8000000000000 for
  // app_extension4.
  const Case reads[] = {
      {"phong_shading,texture_mapping|single_side unknown_word", 0x11004},
      {"hint_of_full_alpha hint_of_alpha", 0x300000},
      {"blend_add global_ao_lightmap app_extension4", 0x8100800000000},
      {"", 0},
  };
  for (const Case& c : reads) {
    ParsedElement parsed(std::string("<attribute flags=\"") + c.text + "\" ex_flags=\"rim_light,variety_shade\"/>");
    S3DSurfaceAttribute s;
    s.ReadXMLAttributes(parsed.Root());
    EXPECT_EQ(s.flagsShading, c.flags) << c.text;
    EXPECT_EQ(s.nExFlags, 0x21u);
  }
  struct Written {
    uint64_t flags;
    const char* text;
    uint64_t readBack;
  };
  // Bits without a name are dropped on writing: 0x80001000 comes out as "texture_mapping" and
  // reads back as 0x1000. A word of 0 still gets a name here, unlike the extended word, which
  // becomes an empty text.
  const Written writes[] = {
      {0, "no_shading", 0},
      {0x402, "gouraud_shading texture_smoothing", 0x402},
      {0x300000, "hint_of_full_alpha hint_of_alpha", 0x300000},
      {0x5, "phong_shading", 0x4},  // bit 0 has no name: lost on the round trip
      {0x80000000u | 0x1000, "texture_mapping", 0x1000},
  };
  for (const Written& w : writes) {
    S3DSurfaceAttribute s;
    s.flagsShading = w.flags;
    SXMLDocument element;
    element.m_nKind = SXMLDocument::nodeElement;
    EXPECT_EQ(s.WriteXMLAttributes(element), 0);
    EXPECT_EQ(Attribute(element, u"flags"), w.text);
    EXPECT_EQ(Attribute(element, u"ex_flags"), "") << "an extended word of 0 is an empty text";
    // Attributes are written for default values too, so a new attribute changes this count.
    EXPECT_EQ(element.m_arrayAttributes.GetLength(), 30u) << "every attribute is written";
    S3DSurfaceAttribute back;
    back.ReadXMLAttributes(element);
    EXPECT_EQ(back.flagsShading, w.readBack);
  }
}

TEST(S3DSurfaceAttribute, AFlagTextPastTheCapIsRefusedAndTheRestStillReads) {
  std::string names;
  // Each turn adds 14 characters, so the text ends at most 14 past the cap. It is plain ASCII, so
  // bytes and text units count the same.
  while (names.size() <= SSystem::kMaxXMLFlagTextUnits) {
    names += "phong_shading ";
  }
  ParsedElement parsed("<attribute flags=\"" + names + "\" ambient=\"12\"/>");
  ZorvikTest::TraceCapture trace;
  S3DSurfaceAttribute s;
  // The refused flags do not fail the read. The result is still 0 and flagsShading stays 0 instead
  // of taking the names before the cap, so the trace is the one sign of it.
  EXPECT_EQ(s.ReadXMLAttributes(parsed.Root()), 0);
  EXPECT_EQ(s.flagsShading, 0u);
  EXPECT_EQ(s.nAmbient, 12);
  EXPECT_TRUE(trace.Contains("failed to GetAttrFlags at S3DSurfaceAttribute::ReadXMLAttributes\n"));
}

TEST(S3DSurfaceAttribute, ValuesRoundTripThroughTheirTexts) {
  S3DSurfaceAttribute s;
  // Only bits that have names are set; a nameless one would be lost in the text and the final
  // comparison would fail.
  s.flagsShading = shadingMethodPhong | shadingTextureMapping | shadingMakeBlendAdd | shadingHintPriority2;
  s.nExFlags = shadingExBorderParam | shadingExBackLight;
  s.colorBase = {0xABCDEF, 0x10};
  s.colorShade = {0x80FF00, 0x0F};
  s.nAmbient = -3;
  s.nDiffusion = 200;
  s.nSpecular = 77;
  s.nSpecularSize = 12;
  s.nTransparency = 128;
  s.nDeepness = 9;
  s.nDeepnessPower = 512;
  s.nReflection = -1;  // written unsigned, read back as the same word
  // The fractions in this test are sums of powers of two, such as 0.8125 = 13/16. They have short
  // exact decimals and come back with the same bits.
  s.fpRefraction = 1.25f;
  s.nEmission = 64;
  s.cosShadeThreshold = -0.5f;
  s.fpToonShadeThreshold = 0.375f;
  s.fpToonShadeBrightness = 0.75f;
  s.rgbSpecularColor = 0x123456;
  s.rgbBorderColor = 0xFEDCBA;
  s.fpBorderThicknessA = 2.5f;
  s.fpBorderThicknessB = 0.125f;
  s.fpBackLight = 0.5f;
  s.colorBackLight = {0x7F, 0x3F00};
  s.fpRimLight = 0.8125f;
  s.fpRimLightDeepness = 0.25f;
  s.rgbRimLightColor = 0x40FF80;
  s.nBackDiffusion = 33;
  SXMLDocument element;
  element.m_nKind = SXMLDocument::nodeElement;
  s.WriteXMLAttributes(element);
  EXPECT_EQ(Attribute(element, u"color_mul"), "ABCDEF") << "upper-case hexadecimal";
  // Colours are written in hexadecimal without a prefix, so the "10" of color_add below is 0x10,
  // which is 16.
  EXPECT_EQ(Attribute(element, u"color_add"), "10");
  // The -1 stored above, written as an unsigned 32-bit number: 2^32 - 1.
  EXPECT_EQ(Attribute(element, u"reflection"), "4294967295");
  S3DSurfaceAttribute back;
  back.ReadXMLAttributes(element);
  EXPECT_TRUE(SameSurface(back, s));
}

TEST(S3DMaterial, TextureKindsAndTheirSurfaceFlags) {
  // textureSub and the unlisted numbers 9 and 0x102 have no surface flag and give 0.
  const std::pair<uint32_t, uint64_t> kinds[] = {
      {textureDiffusion, 0x1000},  {textureSub, 0},          {textureNormal, 0x8000},
      {textureLuminous, 0x400000}, {textureEnvironment, 0x2000}, {textureAlpha, 0x800000},
      {textureHeight, 0x40000000}, {textureSpecular, 0x8000000000}, {textureGlobalAO, 0x100000000000},
      {9, 0},                      {0x102, 0},
  };
  uint64_t all = 0;
  for (const auto& [kind, flag] : kinds) {
    EXPECT_EQ(S3DMaterial::GetTextureFlag(kind), flag) << kind;
    all |= flag;
  }
  // The flags gathered above make up exactly the mask. A texture kind with a new flag has to be
  // added to the mask and to this table together.
  EXPECT_EQ(all, shadingAllLocalTextureMask);
  const S3DMaterial material;
  EXPECT_EQ(material.fpSubTextureZ, 1024.0f);
  EXPECT_EQ(material.m_flagBackSurface, 0);
  // Checked on the last of the five slots, so the default must reach the whole array.
  EXPECT_EQ(material.frontTextures[4].fpApply, 1.0f);
  EXPECT_TRUE(material.IsKindOf(&SSystem::SObject::m_RuntimeClass));
  EXPECT_STREQ(material.GetClassName(), "ZorvikGL::S3DMaterial");
}

// Counts its own destruction in an int of the test, which must outlive the referencer.
class Counted : public S3DMaterial::Referencer {
 public:
  explicit Counted(int& deleted) : m_deleted(deleted) {}
  ~Counted() override { ++m_deleted; }

 private:
  int& m_deleted;
};

TEST(S3DMaterial, ReferencersHearOfChangesAndGoWithTheMaterial) {
  int deleted = 0;
  auto* material = new S3DMaterial;
  auto* first = new Counted(deleted);
  auto* second = new Counted(deleted);
  auto* detached = new Counted(deleted);
  material->AttachReferencer(first);
  material->AttachReferencer(second);
  material->AttachReferencer(detached);
  EXPECT_EQ(second->m_pNext, first) << "linked at the head";
  EXPECT_TRUE(material->DetachReferencer(detached));
  // Detaching a referencer that is no longer linked changes nothing and reports false.
  EXPECT_FALSE(material->DetachReferencer(detached));
  material->NotifyModified();
  EXPECT_EQ(first->m_flagModified, 1u);
  EXPECT_EQ(second->m_flagModified, 1u);
  EXPECT_EQ(detached->m_flagModified, 0u);
  // A copy takes the contents, never the referencers.
  material->front.nAmbient = 5;
  S3DMaterial copy(*material);
  EXPECT_EQ(copy.front.nAmbient, 5);
  // Cleared so that the flag seen after the assignment can only come from the assignment.
  first->m_flagModified = 0;
  *material = copy;
  EXPECT_EQ(first->m_flagModified, 1u) << "an assignment changes the material";
  delete material;
  // 2 and not 3: the material deletes the referencers still attached to it. A detached one belongs
  // to the caller again, who deletes it below.
  EXPECT_EQ(deleted, 2);
  delete detached;
}

class MaterialXMLTest : public image_test::ImageMemoryFixture {
 protected:
  void SetUp() override {
    // The base fixture is set up before the first image is created and torn down after the last
    // one is deleted.
    ImageMemoryFixture::SetUp();
    for (int i = 0; i < 3; ++i) {
      auto* image = new ZGLMultiImage;
      ASSERT_EQ(image->CreateBuffer(4, 4, formatARGB, 32), 0);
      m_images.push_back(image);
    }
    // The ids stand for fixed images in the tests below: wood is m_images[0], rock is m_images[1]
    // and sky is m_images[2]. The library only points to them.
    m_textures.Add(u"wood", m_images[0]);
    m_textures.Add(u"rock", m_images[1]);
    m_textures.Add(u"sky", m_images[2]);
  }
  void TearDown() override {
    for (ZGLMultiImage* image : m_images) {
      delete image;
    }
    ImageMemoryFixture::TearDown();
  }
  std::vector<ZGLMultiImage*> m_images;
  TestTextures m_textures;
};

TEST_F(MaterialXMLTest, ReadingFaceBackAndTextures) {
  struct Case {
    const char* what;
    const char* text;
    bool backBefore;  // the material's back surface is enabled before
    int result;
    const char* trace;
    int frontTextures;  // slots filled from the element
    bool backAfter;
  };
  // Seven textures for five slots. The first has no flags attribute, to show the kind that is then
  // assumed.
  const std::string seven =
      "<texture id=\"wood\"/><texture id=\"rock\" flags=\"normal\"/><texture id=\"sky\" flags=\"main\"/>"
      "<texture id=\"wood\" flags=\"alpha\"/><texture id=\"rock\" flags=\"height\"/>"
      "<texture id=\"sky\" flags=\"specular\"/><texture id=\"wood\" flags=\"luminous\"/>";
  // Held in a named string because the case table keeps just its c_str pointer, which must stay
  // valid through the loop.
  const std::string faceSeven = "<material><face><attribute ambient=\"7\"/>" + seven + "</face></material>";
  const Case cases[] = {
      {"seven textures, five taken", faceSeven.c_str(), false, 0, nullptr, 5, false},
      {"no face", "<material><back><attribute/></back></material>", false, 1,
       "not found <face> tag at <materials><material>.\n", 0, false},
      {"face without attribute", "<material><face><texture id=\"wood\"/></face></material>", false, 1,
       "not found <attribute> tag at <materials><material><face>.\n", 0, false},
      {"back without attribute", "<material><face><attribute ambient=\"7\"/></face><back/></material>", false, 1,
       "not found <attribute> tag at <materials><material><back>.\n", 0, false},
      {"no back keeps an enabled back", "<material><face><attribute ambient=\"7\"/></face></material>", true, 0,
       nullptr, 0, true},
      {"a back enables it",
       "<material><face><attribute ambient=\"7\"/></face><back><attribute ambient=\"9\"/>"
       "<texture id=\"rock\" flags=\"environment\" apply=\"0.5\" param1=\"2\"/></back></material>",
       false, 0, nullptr, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParsedElement parsed(c.text);
    S3DMaterial material;
    // The back is seeded with values that no case reads, 99 and "kept", so a back that was
    // overwritten or cleared can be told from one left alone.
    material.back.nAmbient = 99;
    material.backTextures[3].strName = u"kept";
    material.m_flagBackSurface = c.backBefore ? 1 : 0;
    ZorvikTest::TraceCapture trace;
    EXPECT_EQ(material.ReadXML(parsed.Root(), m_textures), c.result);
    if (c.trace != nullptr) {
      EXPECT_TRUE(trace.Contains(c.trace)) << trace.All();
    }
    // A failed read is not undone. A missing face or face attribute leaves the front at 0, but a
    // bad back is found only after the front was stored, so ambient is already 7 there.
    const bool faceRead = c.result == 0 || std::string(c.what) == "back without attribute";
    EXPECT_EQ(material.front.nAmbient, faceRead ? 7 : 0) << "the front is stored before a later failure";
    // Of the seven textures the first five fill the slots. The last two are left out without an
    // error, as the expected result of that case is 0.
    int filled = 0;
    for (const S3DMaterial::Texture& slot : material.frontTextures) {
      filled += slot.pImage != nullptr ? 1 : 0;
    }
    EXPECT_EQ(filled, c.frontTextures);
    EXPECT_EQ(material.m_flagBackSurface != 0, c.backAfter);
    if (std::string(c.what) == "a back enables it") {
      EXPECT_EQ(material.back.nAmbient, 9);
      EXPECT_EQ(material.backTextures[0].pImage, m_images[1]);
      EXPECT_EQ(material.backTextures[0].flagsTexture, textureEnvironment);
      EXPECT_EQ(material.backTextures[0].fpApply, 0.5f);
      EXPECT_EQ(material.backTextures[0].fpParam1, 2.0f);
    } else {
      EXPECT_EQ(material.back.nAmbient, 99) << "the back stays as it was";
    }
    // Holds even when a back was read: its one texture fills slot 0 and the slots after it are not
    // cleared. Reading into a used material can therefore leave old textures behind.
    EXPECT_EQ(ZorvikTest::Utf8(material.backTextures[3].strName.GetString()), "kept");
  }
  // The five slots of the seven in order, kinds by name ("main" is 0).
  ParsedElement parsed(faceSeven);
  S3DMaterial material;
  material.ReadXML(parsed.Root(), m_textures);
  // The first texture has no flags and reads as textureDiffusion, the same value that the name
  // "main" gives in the third slot.
  const uint32_t kinds[5] = {textureDiffusion, textureNormal, textureMain, textureAlpha, textureHeight};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(material.frontTextures[i].flagsTexture, kinds[i]) << i;
    EXPECT_EQ(material.frontTextures[i].fpApply, 1.0f);
  }
  EXPECT_EQ(material.frontTextures[1].pImage, m_images[1]);
}

TEST_F(MaterialXMLTest, AnUnknownIdKeepsItsNameAndASubTextureReadsBackAsMain) {
  S3DMaterial material;
  // The image is in the library as "sky" while the slot calls it "whatever", so the two sources of
  // an id can be told apart.
  material.frontTextures[0] = {m_images[2], u"whatever", textureSub, 0.25f, 3.0f};
  // A slot with a name but no image still counts as used. Slot 1 before it is left empty on
  // purpose.
  material.frontTextures[2] = {nullptr, u"lost", textureNormal, 1.0f, 0.0f};
  SXMLDocument element;
  element.m_nKind = SXMLDocument::nodeElement;
  element.m_strTag = u"material";
  EXPECT_EQ(material.WriteXML(element, m_textures), 0);
  const auto face = Children(element, u"face");
  ASSERT_EQ(face.size(), 1u);
  const auto textures = Children(*face[0], u"texture");
  ASSERT_EQ(textures.size(), 2u) << "empty slots are skipped";
  EXPECT_EQ(Attribute(*textures[0], u"id"), "sky") << "the library's id of the image wins over the name";
  EXPECT_EQ(textures[0]->FindAttribute(u"flags"), nullptr) << "a sub texture has no name";
  EXPECT_EQ(Attribute(*textures[1], u"id"), "lost");
  EXPECT_EQ(Attribute(*textures[1], u"flags"), "normal");
  // m_flagBackSurface is 0, so no back element is written.
  EXPECT_TRUE(Children(element, u"back").empty());
  S3DMaterial read;
  EXPECT_EQ(read.ReadXML(element, m_textures), 0);
  // With no flags attribute in the text the kind falls back to main: textureSub does not survive a
  // save.
  EXPECT_EQ(read.frontTextures[0].flagsTexture, textureMain);
  EXPECT_EQ(read.frontTextures[0].pImage, m_images[2]);
  EXPECT_EQ(read.frontTextures[0].fpApply, 0.25f);
  // "lost" stood in slot 2 and comes back in slot 1, since reading fills the slots in sequence and
  // gaps are not kept. Its name stays although the library has no such image, so a later write can
  // still store it.
  EXPECT_EQ(read.frontTextures[1].pImage, nullptr);
  EXPECT_EQ(ZorvikTest::Utf8(read.frontTextures[1].strName.GetString()), "lost");
}

TEST_F(MaterialXMLTest, WrittenAndReadBackIsEqualAndWritingTwiceAppends) {
  S3DMaterial material;
  material.front.flagsShading = shadingMethodPhong | shadingTextureMapping | shadingNormalTexture;
  material.front.nDiffusion = 256;
  material.front.colorShade = {0xFF8040, 0};
  // The slot names match the library's ids. A different name would be replaced on writing and the
  // comparison of strName would fail.
  material.frontTextures[0] = {m_images[0], u"wood", textureMain, 1.0f, 0.0f};
  material.frontTextures[1] = {m_images[1], u"rock", textureNormal, 0.5f, 0.25f};
  // Without this flag the back would not be written at all.
  material.m_flagBackSurface = 1;
  material.back.flagsShading = shadingMethodGouraud | shadingEnvironmentMapping;
  material.back.nSpecular = 40;
  material.backTextures[0] = {m_images[2], u"sky", textureEnvironment, 0.75f, 0.0f};
  SXMLDocument element;
  // The element gets no tag name and ReadXML still takes it, so the tag is for the caller to
  // check.
  element.m_nKind = SXMLDocument::nodeElement;
  material.WriteXML(element, m_textures);
  S3DMaterial read;
  ASSERT_EQ(read.ReadXML(element, m_textures), 0);
  EXPECT_TRUE(SameSurface(read.front, material.front));
  EXPECT_TRUE(SameSurface(read.back, material.back));
  EXPECT_EQ(read.m_flagBackSurface, 1);
  // Goes over every slot of both sides, the empty ones too, so a stray texture would be noticed.
  for (int i = 0; i < textureMaxCount; ++i) {
    for (bool back : {false, true}) {
      const S3DMaterial::Texture& a = read.Textures(back)[i];
      const S3DMaterial::Texture& b = material.Textures(back)[i];
      EXPECT_EQ(a.pImage, b.pImage) << i;
      EXPECT_TRUE(a.strName == b.strName) << i;
      EXPECT_EQ(a.flagsTexture, b.flagsTexture) << i;
      EXPECT_EQ(a.fpApply, b.fpApply) << i;
      EXPECT_EQ(a.fpParam1, b.fpParam1) << i;
    }
  }
  material.WriteXML(element, m_textures);
  ASSERT_EQ(Children(element, u"face").size(), 1u) << "the face element is found again";
  // The second write reuses the face and back elements but adds its textures after the old ones: 2
  // + 2 = 4 here and 1 + 1 = 2 for the back. Saving again needs a fresh element.
  EXPECT_EQ(Children(*Children(element, u"face")[0], u"texture").size(), 4u);
  EXPECT_EQ(Children(*Children(element, u"back")[0], u"texture").size(), 2u);
}

// Materials under one id come back from the library's XML form in the order
// they stood in, however often it goes round, and the text is the same.
TEST_F(MaterialXMLTest, MaterialsOfOneIdKeepTheirOrderInTheLibrary) {
  S3DMaterialLibrary library;
  // The three diffusion values serve as marks that tell the materials of the shared id "paint"
  // apart.
  for (int diffusion : {10, 20, 30}) {
    auto* material = new S3DMaterial;
    material->front.nDiffusion = diffusion;
    library.AddMaterial(u"paint", material);
  }
  auto* other = new S3DMaterial;
  other->front.nDiffusion = 99;
  library.AddMaterial(u"a", other);
  // Lists the diffusion values by library index, as in "10 20 30 ". Where the id "a" falls among
  // them is left open, since the test compares one library's order with the other's.
  auto order = [](const S3DMaterialLibrary& from) {
    std::string text;
    for (unsigned i = 0; i < from.GetMaterialCount(); ++i) {
      text += std::to_string(from.GetMaterialAt(i)->front.nDiffusion) + " ";
    }
    return text;
  };
  SXMLDocument first;
  first.m_nKind = SXMLDocument::nodeElement;
  ASSERT_EQ(library.WriteXML(first, m_textures), 0);
  S3DMaterialLibrary back;
  ASSERT_EQ(back.ReadXML(first, m_textures), 0);
  EXPECT_EQ(order(back), order(library));
  SXMLDocument second;
  second.m_nKind = SXMLDocument::nodeElement;
  ASSERT_EQ(back.WriteXML(second, m_textures), 0);
  // The dumps cover what the order text does not show, such as the ids and the other attributes.
  EXPECT_EQ(ZorvikTest::Dump(second), ZorvikTest::Dump(first));
}

// A texture id ends at its first zero unit, as every name of a model does:
// that is the name written back, and a name that ends at once is no slot.
TEST_F(MaterialXMLTest, TextureIdsEndAtAZeroUnit) {
  // The zero is spelled as a character reference, so the XML text itself contains no zero and is
  // parsed to its end. "wood&#0;x" must become "wood", and "&#0;wood" an empty name.
  const struct {
    const char* name;
    const char16_t* xml;
    size_t written;  // texture elements written back
  } cases[] = {
      {"a name after the zero", u"<m><face><attribute/><texture id=\"wood&#0;x\"/></face></m>", 1},
      {"nothing before the zero", u"<m><face><attribute/><texture id=\"&#0;wood\" flags=\"diffusion\"/></face></m>", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SXMLDocument document;
    const std::string text = ZorvikTest::Utf8(c.xml);
    ASSERT_EQ(document.ReadDocument(text.data(), text.size(), nullptr), 0);
    S3DMaterial material;
    // The text starts with the root element, so it is child 0 of the document. Its tag "m" is
    // accepted like any other.
    ASSERT_EQ(material.ReadXML(*document.m_arrayChildren[0], m_textures), 0);
    SXMLDocument first;
    first.m_nKind = SXMLDocument::nodeElement;
    material.WriteXML(first, m_textures);
    ASSERT_EQ(Children(first, u"face").size(), 1u);
    // The second case writes no texture element although it gave a flags attribute: a kind alone
    // does not make a slot used.
    EXPECT_EQ(Children(*Children(first, u"face")[0], u"texture").size(), c.written);
    S3DMaterial again;
    ASSERT_EQ(again.ReadXML(first, m_textures), 0);
    SXMLDocument second;
    second.m_nKind = SXMLDocument::nodeElement;
    again.WriteXML(second, m_textures);
    // One read settles the names, so writing, reading and writing again must give the same text.
    EXPECT_EQ(ZorvikTest::Dump(second), ZorvikTest::Dump(first));
  }
}

class NoShadeMaterialTest : public image_test::ImageMemoryFixture {};

TEST_F(NoShadeMaterialTest, SelectionTableAndTheMaterialsItPicksFrom) {
  auto* image = new ZGLMultiImage;
  ASSERT_EQ(image->CreateBuffer(8, 8, formatARGB, 32), 0);
  struct Case {
    uint64_t flags;
    int index;
  };
  // The expected index is a row start plus a step. Rows start at 0 for 0x400, 3 for none, 6 for
  // vertex alpha, 9 for additive blending and 12 for dithering, the highest match winning. The
  // step is 1 for 0x20000, else 2 for 0x40000. So 0x800000000 | 0x20000000 | 0x40000 gives 9 + 2 =
  // 11.
  const Case cases[] = {
      {0, 3},
      {0x400, 0},
      {0x20000, 4},
      {0x40000, 5},
      {0x20000 | 0x40000, 4},        // no z-buffer wins over no z write
      {0x20000000, 6},               // vertex alpha
      {0x20000000 | 0x400, 6},
      {0x800000000, 9},              // additive blending
      {0x800000000 | 0x20000000 | 0x40000, 11},
      {0x800 | 0x20000000, 12},      // dithering wins over vertex alpha
      {0x800 | 0x20000, 13},
      {0x400 | 0x40000, 2},
  };
  ZGLImageNoShadeMaterialInterface* materials = ZGLImageNoShadeMaterialInterface::GetFromImage(image, nullptr);
  ASSERT_NE(materials, nullptr);
  EXPECT_EQ(materials->m_nKind, 3);
  for (const Case& c : cases) {
    EXPECT_EQ(ZGLImageNoShadeMaterialInterface::SelectIndex(c.flags), c.index) << std::hex << c.flags;
    // Starts with values that fit no part of an 8 by 8 image, so the checks below prove that the
    // call fills the region in.
    ZGLImageRect region = {9, 9, 9, 9};
    S3DMaterial* selected = ZGLImageNoShadeMaterialInterface::SelectMaterial(image, &region, c.flags);
    // The same pointer comes back each time, so callers share these materials; a change made to
    // one shows in later draws of the image.
    EXPECT_EQ(selected, materials->GetMaterial(c.index)) << "built once, found again";
    EXPECT_EQ(region.x, 0);
    EXPECT_EQ(region.w, 8);
  }
  for (int i = 0; i < ZGLImageNoShadeMaterialInterface::kMaterialCount; ++i) {
    const S3DMaterial& m = *materials->GetMaterial(i);
    // 0x5001000 is set on every entry on top of its own flags. Its 0x1000 is the texture mapping
    // flag, which goes with the image in slot 0.
    EXPECT_EQ(m.front.flagsShading, ZGLImageNoShadeMaterialInterface::kEntryFlags[i] | 0x5001000) << i;
    EXPECT_EQ(m.front.colorBase.rgbMul, 0xFFFFFFu);
    EXPECT_EQ(m.frontTextures[0].pImage, image);
    EXPECT_EQ(m.frontTextures[0].flagsTexture, textureMain);
    EXPECT_EQ(m.m_flagBackSurface, 0);
  }
  // A null image is answered with null by both calls, and the null region is accepted with it.
  EXPECT_EQ(ZGLImageNoShadeMaterialInterface::GetFromImage(nullptr, nullptr), nullptr);
  EXPECT_EQ(ZGLImageNoShadeMaterialInterface::SelectMaterial(nullptr, nullptr, 0), nullptr);
  delete image;  // takes its materials along (the leak check would see them)
}

TEST_F(NoShadeMaterialTest, TheDrawListResolverMapsPaintFlags) {
  auto* image = new ZGLMultiImage;
  ASSERT_EQ(image->CreateBuffer(8, 8, formatARGB, 32), 0);
  struct Case {
    uint32_t paint;
    uint64_t extra;
    int index;
  };
  // The results follow the rows of the table above. Paint flags 0 give 6 + 1 = 7, smoothed without
  // a z-buffer. paintUnsmoothStretch drops to the plain row at 3, and an extra 0x20000000 lifts it
  // back to 6, so without z order it is 7 again.
  const Case cases[] = {
      {0, 0, 7},                                   // no z order: no z-buffer; smoothed with vertex alpha
      {paintWithZOrder, 0, 6},
      {paintWithZOrder | paintWithZOrderNoWrite, 0, 8},
      {paintWithZOrder | paintUnsmoothStretch, 0, 3},
      {paintWithZOrder | paintFunctionAdd, 0, 9},  // additive blending
      {paintUnsmoothStretch, 0x20000000, 7},       // the draw lists' extra vertex alpha
  };
  ZGLImageNoShadeMaterialInterface* materials = ZGLImageNoShadeMaterialInterface::GetFromImage(image, nullptr);
  for (const Case& c : cases) {
    // The resolver is called through function pointers and must return the image's own shared
    // material, not a new one, so the caller has nothing to delete.
    S3DMaterial* material = g_imageMaterialResolver.pfnGetImageMaterial(image, c.paint, c.extra);
    EXPECT_EQ(material, materials->GetMaterial(c.index)) << std::hex << c.paint;
    EXPECT_EQ(g_imageMaterialResolver.pfnGetFrontSurfaceFlags(material), material->front.flagsShading);
  }
  // The materials go with the image, so pointers taken in the loop end here too.
  delete image;
}

}  // namespace
