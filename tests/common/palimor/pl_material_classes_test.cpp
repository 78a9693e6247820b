// The classes "SurfaceAttribute", "Material", "TextureLibrary" and
// "MaterialLibrary" through scripts: the structure laid out as the engine's
// record, attributes copied both ways, texture slots and their edge cases,
// and the libraries' lookups and ownership (a material handed to a library
// moves into it; one only referred to is stored borrowed).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "common/palimor/classes/pl_surface_attribute_class.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_material_library.h"
#include "common/zorvikgl/render3d/s3d_texture_library.h"
#include "common/zorvikgl/zgl_image.h"
#include "pl_3d_render_test_support.h"
#include "pl_image_test_support.h"

namespace MaterialClassesTest {

using ZorvikGL::S3DMaterial;
using ZorvikGL::S3DSurfaceAttribute;

// Runs scripts against the material and library classes and compares the text left in "result"
// with the expected text; the fixture adds nothing to its base, which supplies the script machine
// and the helpers. In the row tables the first string is a script and the second its expected
// result, where a leading "!" stands for the message of a raised error. Some tests also take the
// engine object behind a script global and check or prepare it from C++. Those pass false to later
// Run calls, so that globals made by an earlier call, and the engine pointers taken from them,
// stay usable.
class PLMaterialClassesTest : public PalimorTest::Render3DScriptTest {};

// Every field sits where the engine record keeps it, so the material
// members may copy the 124 bytes as they stand; the long field aligns the
// structure to 128.
TEST_F(PLMaterialClassesTest, SurfaceAttributeIsTheEngineRecordByteForByte) {
  auto* type = Palimor::AsStructureClass(ClassNamed(u"SurfaceAttribute"));
  ASSERT_NE(type, nullptr);
  // The record's last 4-byte field ends at 124, which is no multiple of the 8 bytes the long field
  // needs, so the size is rounded up to 128. The last four bytes belong to no member.
  EXPECT_EQ(type->GetSize(), 128u);
  // Equals the number of rows in the table below. A member added to the script class alone fails
  // here, since the loop only looks up names it already knows.
  EXPECT_EQ(type->GetMemberTotal(), 27);
  // Offsets come from offsetof, so a field moved in the engine record changes the expected value
  // by itself, while names are plain strings that must follow a rename by hand. Only positions are
  // compared, not member types.
  const struct {
    const char16_t* name;
    size_t offset;
  } fields[] = {
      {u"flagsShading", offsetof(S3DSurfaceAttribute, flagsShading)},
      {u"colorBase", offsetof(S3DSurfaceAttribute, colorBase)},
      {u"colorShade", offsetof(S3DSurfaceAttribute, colorShade)},
      {u"nAmbient", offsetof(S3DSurfaceAttribute, nAmbient)},
      {u"nDiffusion", offsetof(S3DSurfaceAttribute, nDiffusion)},
      {u"nSpecular", offsetof(S3DSurfaceAttribute, nSpecular)},
      {u"nSpecularSize", offsetof(S3DSurfaceAttribute, nSpecularSize)},
      {u"nTransparency", offsetof(S3DSurfaceAttribute, nTransparency)},
      {u"nDeepness", offsetof(S3DSurfaceAttribute, nDeepness)},
      {u"nDeepnessPower", offsetof(S3DSurfaceAttribute, nDeepnessPower)},
      {u"nReflection", offsetof(S3DSurfaceAttribute, nReflection)},
      {u"fpRefraction", offsetof(S3DSurfaceAttribute, fpRefraction)},
      {u"nEmission", offsetof(S3DSurfaceAttribute, nEmission)},
      {u"nExFlags", offsetof(S3DSurfaceAttribute, nExFlags)},
      {u"cosShadeThreshold", offsetof(S3DSurfaceAttribute, cosShadeThreshold)},
      {u"fpToonShadeThreshold", offsetof(S3DSurfaceAttribute, fpToonShadeThreshold)},
      {u"fpToonShadeBrightness", offsetof(S3DSurfaceAttribute, fpToonShadeBrightness)},
      {u"rgbSpecularColor", offsetof(S3DSurfaceAttribute, rgbSpecularColor)},
      {u"rgbBorderColor", offsetof(S3DSurfaceAttribute, rgbBorderColor)},
      {u"fpBorderThicknessA", offsetof(S3DSurfaceAttribute, fpBorderThicknessA)},
      {u"fpBorderThicknessB", offsetof(S3DSurfaceAttribute, fpBorderThicknessB)},
      {u"fpBackLight", offsetof(S3DSurfaceAttribute, fpBackLight)},
      {u"colorBackLight", offsetof(S3DSurfaceAttribute, colorBackLight)},
      {u"fpRimLight", offsetof(S3DSurfaceAttribute, fpRimLight)},
      {u"fpRimLightDeepness", offsetof(S3DSurfaceAttribute, fpRimLightDeepness)},
      {u"rgbRimLightColor", offsetof(S3DSurfaceAttribute, rgbRimLightColor)},
      {u"nBackDiffusion", offsetof(S3DSurfaceAttribute, nBackDiffusion)},
  };
  for (const auto& field : fields) {
    const auto* member = type->FindMember(field.name);
    // Has to stop the test, as the next line dereferences the member; a wrong offset there is only
    // noted and the remaining fields are still compared.
    ASSERT_NE(member, nullptr) << PalimorTest::U8(field.name);
    EXPECT_EQ(member->offset, field.offset) << PalimorTest::U8(field.name);
  }
}

// Checks both directions of the copy and the length check before it. The structure's full 128
// bytes are demanded although the record ends at 124: a pointer 128 bytes into a 252-byte buffer
// has exactly 124 left and is refused. Null raises the same error as a view that is too short.
TEST_F(PLMaterialClassesTest, AttributesCopyBothWaysAndShortStructuresAreRefused) {
  // Floats that are whole print with a trailing point, so "0." is a float zero and "0" an integer.
  // In the back surface row 2097156 is 2097152 \| 4 and 1056816 is 0x102030; the closing 0 is the
  // front's nDiffusion, which shows that setting the back leaves the front alone. Index 12 of the
  // Int32Pointer is byte 48, where nDeepnessPower lies, hence the default 256.
  const Row rows[] = {
      // A new structure: Color3D's defaults except the shade colour, zero elsewhere.
      {"var s = new SurfaceAttribute(); result = '' + s.colorBase.rgbMul + ',' + s.colorShade.rgbMul + ',' +"
       "s.colorBackLight.rgbMul + ',' + s.nDeepnessPower + ',' + s.fpRimLightDeepness;",
       "16777215,0,16777215,0,0."},
      // A new material's front surface is the engine's default record.
      {"var m = new Material(); var s = new SurfaceAttribute(); m.getSurfaceAttribute(s);"
       "result = '' + s.nDeepnessPower + ',' + s.fpToonShadeThreshold + ',' + s.rgbSpecularColor;",
       "256,0.5,16777215"},
      {"var m = new Material(); var s = new SurfaceAttribute(); s.flagsShading = Material.shadingMethodPhong |"
       "Material.shadingHintPriority2; s.nDiffusion = 200; s.colorShade.rgbAdd = 0x102030; s.nBackDiffusion = -7;"
       "m.setBackSurfaceAttribute(s); var t = new SurfaceAttribute(); m.getBackSurfaceAttribute(t);"
       "var f = new SurfaceAttribute(); m.getSurfaceAttribute(f);"
       "result = '' + t.flagsShading + ',' + t.nDiffusion + ',' + t.colorShade.rgbAdd + ',' + t.nBackDiffusion + ',' +"
       "f.nDiffusion;",
       "2097156,200,1056816,-7,0"},
      // Any view of 128 bytes serves; a Vector3D's 12 bytes are refused and stay as they were.
      {"var m = new Material(); var b = new ArrayBuffer(128); m.getSurfaceAttribute(new SurfaceAttribute(b));"
       "result = '' + new Int32Pointer(b)[12];",
       "256"},
      {"var m = new Material(); var v = new Vector3D(1, 2, 3); m.getSurfaceAttribute(new SurfaceAttribute(v));",
       "!SurfaceAttribute 引数の有効長が不足しています"},
      {"var m = new Material(); var v = new Vector3D(1, 2, 3); try { m.setSurfaceAttribute(new SurfaceAttribute(v)); }"
       "catch (e) {} var s = new SurfaceAttribute(); m.getSurfaceAttribute(s); result = '' + v.x + v.z + "
       "s.nDeepnessPower;",
       "1.3.256"},
      // 124 valid bytes from the view's start are not enough either.
      {"var m = new Material(); var b = new ArrayBuffer(252);"
       "m.getSurfaceAttribute(new SurfaceAttribute(new Uint8Pointer(b, 128)));",
       "!SurfaceAttribute 引数の有効長が不足しています"},
      {"new Material().setSurfaceAttribute(null);", "!SurfaceAttribute 引数の有効長が不足しています"},
      {"var m = new Material(); var a = m.isEnabledBackSurfaceAttribute(); m.enableBackSurfaceAttribute(true);"
       "var b = m.isEnabledBackSurfaceAttribute(); m.enableBackSurfaceAttribute(null); result = '' + a + b +"
       "m.isEnabledBackSurfaceAttribute();",
       "falsetruefalse"},
      {"var m = new Material(); m.dispose(); m.getTextureFlags();", "!this が Material ではありません"},
  };
  RunRows(rows, std::size(rows));
}

// Pins the numbers scripts see. Several lie above 32 bits: 274877906944 is bit 38 and
// 2251799813685248 is bit 51, so a constant cut to 32 bits would come out as 0.
TEST_F(PLMaterialClassesTest, ConstantsAreTheFlagWordsBits) {
  // The mask 18143028228096 is 0x108040C0B000, eight bits in all. The second row rebuilds it from
  // seven named flags and the literal 0x100000000000, which is bit 44, so a changed flag value or
  // mask breaks the equality.
  const Row rows[] = {
      {"result = '' + Material.textureHeight + ',' + Material.textureSpecular + ',' + Material.textureMaxCount + ',' +"
       "Material.shadingRefractEnvMapping + ',' + Material.shadingAllLocalTextureMask + ',' +"
       "Material.shadingHintShifter + ',' + Material.shadingAppExtension4 + ',' + Material.shadingExRimLight;",
       "6,7,5,274877906944,18143028228096,20,2251799813685248,32"},
      {"var s = 0; s = Material.shadingTextureMapping | Material.shadingEnvironmentMapping |"
       "Material.shadingNormalTexture | Material.shadingLuminousTexture | Material.shadingAlphaTexture |"
       "Material.shadingHeightTexture | Material.shadingSpecularMapping | 0x100000000000;"
       "result = s == Material.shadingAllLocalTextureMask;",
       "true"},
  };
  RunRows(rows, std::size(rows));
}

// Covers the defaults of setTexture (slot 0, flags 0, application 1, parameter 0), the separation
// of front and back slots, and slots that are empty or out of range. The find methods return a
// slot number, or -1 when no filled slot has the kind.
TEST_F(PLMaterialClassesTest, TextureSlotsAndTheirEdgeCases) {
// Joined to the script text by string literal concatenation, so no comma may follow it in a row.
// It gives the row a 4 by 4 image "img" and a new material "m".
#define WITH_IMAGE "var img = new Image(); img.createImage(4, 4); var m = new Material();"
  // The flags keep the whole word while the type keeps only the kind: 2 \| 0x1200 reads back as
  // 4610 from the flags and as 2 from the type. The search for kind 2 then gives slot 3 on the
  // back and -1 on the front. In the third row "0-10." is flags 0, search result -1 and
  // application 0.
  const Row rows[] = {
      {WITH_IMAGE "m.setTexture(img); result = '' + (m.getTexture() != null) + m.getTextureType(0) + ',' +"
                  "m.getTextureApplication() + ',' + m.getTextureParameter() + ',' + m.findTextureTypeOf(0);",
       "true0,1.,0.,0"},
      {WITH_IMAGE
       "m.setBackTexture(img, 3, Material.textureNormal | 0x1200, 0.25, 2.5);"
       "result = '' + m.getBackTextureFlags(3) + ',' + m.getBackTextureType(3) + ',' +"
       "m.getBackTextureApplication(3) + ',' + m.getBackTextureParameter(3) + ',' +"
       "m.findBackTextureTypeOf(Material.textureNormal) + ',' + m.findTextureTypeOf(Material.textureNormal);",
       "4610,2,0.25,2.5,3,-1"},
      // Slots outside 0 to 4 read as empty and take nothing.
      {WITH_IMAGE
       "m.setTexture(img, 9); m.setTexture(img, -1); result = '' + (m.getTexture(5) == null) +"
       "(m.getTexture(-1) == null) + m.getTextureFlags(7) + m.findTextureTypeOf(0) + m.getTextureApplication(9);",
       "truetrue0-10."},
      // Empty slots never match a kind; null empties a slot.
      {WITH_IMAGE "m.setTexture(img, 2); m.setTexture(null, 2); result = '' + (m.getTexture(2) == null) +"
                  "m.findTextureTypeOf(0);",
       "true-1"},
  };
  RunRows(rows, std::size(rows));
#undef WITH_IMAGE
}

// Looks at the engine's material directly, because the texture name and the change notice are
// checked on engine objects and not through script values.
TEST_F(PLMaterialClassesTest, SettingASlotEmptiesItsTextureNameAndNotifiesReferencers) {
  ASSERT_EQ(Run("var img = new Image(); img.createImage(2, 2); var m = new Material(); result = 1;"), "1");
  S3DMaterial* material = EngineOf<S3DMaterial>(u"m");
  ASSERT_NE(material, nullptr);
  // Planted from C++ so that there is a name to clear; without it the later IsEmpty check would
  // pass even if setTexture left names alone.
  material->frontTextures[1].strName = u"stone";
  auto* referencer = new S3DMaterial::Referencer;
  material->AttachReferencer(referencer);
  // Slot 1 is the one named above. The false keeps "m" and "img" from the first script, and with
  // them the material pointer.
  EXPECT_EQ(Run("m.setTexture(img, 1, 0, 0.5, 1.5); result = 1;", false), "1");
  EXPECT_TRUE(material->frontTextures[1].strName.IsEmpty());
  EXPECT_FLOAT_EQ(material->frontTextures[1].fpApply, 0.5f);
  EXPECT_NE(referencer->m_flagModified, 0u);
  // The flag still holds the mark of the accepted change, so it must be zeroed before the refused
  // call can be judged.
  referencer->m_flagModified = 0;
  // Slots run from 0 to 4, so 5 is the first one refused. The script still finishes normally: a
  // bad slot raises no error.
  EXPECT_EQ(Run("m.setTexture(img, 5); result = 1;", false), "1");
  EXPECT_EQ(referencer->m_flagModified, 0u) << "a refused slot changes nothing";
}

// Unlike a material, an image does not move into its library: the library keeps a reference of its
// own, so disposing of the script's image leaves the stored one readable.
TEST_F(PLMaterialClassesTest, TextureLibraryStoresAReferenceTheLibraryOwns) {
  // 4279312947 is 0xFF112233 read as an unsigned number. Removing an unknown name, or emptying an
  // empty library, still returns true, while adding null or an image without pixels returns false.
  // In the last row the second "t" stands before the first: the look-up gives width 2, one removal
  // uncovers width 1, and removing all leaves null.
  const Row rows[] = {
      // The stored image shares the script's pixels and outlives it.
      {"var lib = new TextureLibrary(); var img = new Image(); img.createImage(3, 2); img.fillImage(0xFF112233);"
       "result = '' + lib.addTextureAs('wall', img); img.dispose(); img = null; var got = lib.getTextureAs('wall');"
       "var p = new Uint32Pointer(got.lockBuffer(new Image.BufferInfo())); result += '' + got.getImageSize().w + ',' + "
       "p[0];"
       "got.unlockBuffer();",
       "true3,4279312947"},
      // An image without pixels gives no reference to store.
      {"var lib = new TextureLibrary(); result = '' + lib.addTextureAs('x', null) + lib.addTextureAs('x', new Image()) "
       "+"
       "(lib.getTextureAs('x') == null) + lib.removeTextureAs('nowhere') + lib.removeAllTexture();",
       "falsefalsetruetruetrue"},
      {"var lib = new TextureLibrary(); var a = new Image(); a.createImage(1, 1); var b = new Image(); "
       "b.createImage(2, 2);"
       "lib.addTextureAs('t', a); lib.addTextureAs('t', b); var first = lib.getTextureAs('t').getImageSize().w;"
       "lib.removeTextureAs('t'); var second = lib.getTextureAs('t').getImageSize().w; lib.removeAllTexture();"
       "result = '' + first + second + (lib.getTextureAs('t') == null);",
       "21true"},
  };
  RunRows(rows, std::size(rows));
}

// Ownership decides how long a script object stays usable: once the library that owns the material
// drops it or goes away, calls through any script variable for it fail the this-check.
TEST_F(PLMaterialClassesTest, AMaterialHandedToALibraryMovesIntoIt) {
  // setTexture with null still stores the flags, so 7 and 9 serve as marks that identify a
  // material without needing an image. In the third row "9" shows that the owner's material
  // survives the other library's removal, and the final "true" that the borrowing entry reads as
  // null once the owner has destroyed it.
  const Row rows[] = {
      // The script object then refers to the library's material; removing it
      // destroys the material, and the script object fails its check.
      {"var lib = new MaterialLibrary(); var m = new Material(); m.setTexture(null, 0, 7);"
       "result = '' + lib.addMaterialAs('red', m) + m.getTextureFlags() + lib.getMaterialAs('red').getTextureFlags();"
       "lib.removeMaterialAs('red'); result += (lib.getMaterialAs('red') == null); m.getTextureFlags();",
       "!this が Material ではありません"},
      {"var lib = new MaterialLibrary(); var m = new Material(); lib.addMaterialAs('red', m); var copy = m;"
       "lib = null; copy.getTextureFlags();",
       "!this が Material ではありません"},
      // A material another library owns is stored borrowed: dropping it here leaves it alive there.
      {"var owner = new MaterialLibrary(); var m = new Material(); m.setTexture(null, 1, 9); owner.addMaterialAs('a', "
       "m);"
       "var other = new MaterialLibrary(); result = '' + other.addMaterialAs('b', owner.getMaterialAs('a'));"
       "other.removeAllMaterial(); result += owner.getMaterialAs('a').getTextureFlags(1);"
       "other.addMaterialAs('b', owner.getMaterialAs('a')); owner.removeAllMaterial();"
       "result += (other.getMaterialAs('b') == null);",
       "true9true"},
      {"var lib = new MaterialLibrary(); result = '' + lib.addMaterialAs('x', null) + (lib.getMaterialAs('x') == null) "
       "+"
       "lib.removeMaterialAs('x') + lib.removeAllMaterial();",
       "falsetruetruetrue"},
      {"var lib = new MaterialLibrary(); lib.dispose(); lib.getMaterialAs('x');",
       "!this が MaterialLibrary ではありません"},
      {"var lib = new TextureLibrary(); lib.dispose(); lib.removeAllTexture();",
       "!this が TextureLibrary ではありません"},
  };
  RunRows(rows, std::size(rows));
}

// Equal ids stand one in front of the other; the look-ups reach the parent
// library and "name#id" links of libraries the engine filled.
TEST_F(PLMaterialClassesTest, LibraryLookUpsFollowParentsAndLinks) {
  // Both are locals that the script's library will point to, so they have to outlive its use of
  // them; the end of the test takes care of that order.
  ZorvikGL::S3DMaterialLibrary parent, linked;
  auto* inParent = new S3DMaterial;
  // The flags 11 here and 12 below tell which library answered a look-up.
  inParent->frontTextures[0].flagsTexture = 11;
  parent.AddMaterial(u"base", inParent);
  auto* inLink = new S3DMaterial;
  inLink->frontTextures[0].flagsTexture = 12;
  // This name is the part before "#" in a link, so "skin#tone" asks this library for "tone".
  linked.SetLibraryName(u"skin");
  linked.AddMaterial(u"tone", inLink);
  ASSERT_EQ(Run("var lib = new MaterialLibrary(); result = 1;"), "1");
  // The pointer belongs to the global "lib", so the following scripts are run with false to keep
  // that global and the libraries attached to it.
  auto* library = EngineOf<ZorvikGL::S3DMaterialLibrary>(u"lib");
  ASSERT_NE(library, nullptr);
  ASSERT_EQ(library->SetParentLibrary(&parent), 0);
  ASSERT_GE(library->AddLibrary(&linked), 0);
  // "1112true" is 11 from the parent, 12 through the link, and null for an id the linked library
  // does not hold.
  EXPECT_EQ(Run("result = '' + lib.getMaterialAs('base').getTextureFlags() + "
                "lib.getMaterialAs('skin#tone').getTextureFlags() +"
                "(lib.getMaterialAs('skin#none') == null);",
                false),
            "1112true");
  // "b" was added last and is found first, giving 2; removing "same" takes only that front entry,
  // and the next look-up reaches "a" with 1.
  EXPECT_EQ(Run("var a = new Material(); a.setTexture(null, 0, 1); var b = new Material(); b.setTexture(null, 0, 2);"
                "lib.addMaterialAs('same', a); lib.addMaterialAs('same', b); var first = "
                "lib.getMaterialAs('same').getTextureFlags();"
                "lib.removeMaterialAs('same'); result = '' + first + lib.getMaterialAs('same').getTextureFlags();",
                false),
            "21");
  // Detaching and restarting must happen inside the test body: "parent" and "linked" are destroyed
  // when it returns, before the fixture's teardown runs, and a script library still alive then
  // would refer to dead objects.
  ASSERT_EQ(library->SetParentLibrary(nullptr), 0);
  Restart();
}

}  // namespace MaterialClassesTest
