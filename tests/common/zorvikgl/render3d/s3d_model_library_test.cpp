// Texture and material libraries: the lookup order through parents, links
// and "name#id", the combined texture sequence, unique ids, refused cycles
// and the depth cap, the "materials" element, texture binding and normal
// maps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/system/xml_test_support.h"
#include "common/zorvikgl/image_test_support.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_material_library.h"
#include "common/zorvikgl/render3d/s3d_texture_library.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "support/string_conversions.h"

namespace model_library_test {

using SSystem::SString;
using SSystem::SXMLDocument;
using ZorvikTest::ReadText;
using ZorvikTest::WriteText;
using ZorvikTest::Utf8;
using ZorvikGL::S3DMaterial;
using ZorvikGL::S3DMaterialLibrary;
using ZorvikGL::S3DTextureLibrary;
using ZorvikGL::ZGLImageObject;
using ZorvikGL::ZGLMultiImage;

// Builds small graphs of texture and material libraries and checks lookups by comparing pointers,
// names and indices with what was stored where. In the texture tests Add puts a fresh image into a
// library and Named makes the library, which lives in m_libraries until TearDown. Libraries are
// joined by SetParentLibrary and AddLibrary, whose order fixes both the lookup order and the
// combined indices. The normal map tests work on bare images and need no library object. The
// material tests share one texture library, made in SetUp, against which material texture names
// are resolved.
class TextureLibraryTest : public image_test::ImageMemoryFixture {
 protected:
  // A new 2×2 image stored in library under id.
  ZGLImageObject* Add(S3DTextureLibrary& library, const char16_t* id) {
    // Nothing here deletes the image: AddTexture hands it to the library, and the pointer returned
    // below is for comparisons alone. It must not be followed once the library is gone.
    auto* image = new ZGLMultiImage;
    EXPECT_EQ(image->CreateBuffer(2, 2, ZorvikGL::formatARGB, 32), 0);
    EXPECT_EQ(library.AddTexture(id, image), 0);
    return image;
  }
  // The libraries live on the heap behind unique_ptr, so the references the tests hold stay good
  // when a later push_back moves the vector's elements.
  S3DTextureLibrary* Named(const char16_t* name) {
    m_libraries.push_back(std::make_unique<S3DTextureLibrary>());
    m_libraries.back()->SetLibraryName(name);
    return m_libraries.back().get();
  }
  void TearDown() override {
    // m_libraries is a member, so without this line it would be emptied by the fixture's
    // destructor, which runs after the base class's TearDown.
    m_libraries.clear();
    ImageMemoryFixture::TearDown();  // the libraries freed their images
  }
  std::vector<std::unique_ptr<S3DTextureLibrary>> m_libraries;
};

TEST_F(TextureLibraryTest, LookupGoesOwnParentNamedLinksThenAllLinks) {
  S3DTextureLibrary& library = *Named(u"main");
  S3DTextureLibrary& parent = *Named(u"parent");
  S3DTextureLibrary& lib = *Named(u"lib");
  S3DTextureLibrary& other = *Named(u"other");
  // Differs from "lib" in case alone, so "lib#x", "LIB#x" and "Lib#w" below show that link names
  // are compared exactly.
  S3DTextureLibrary& upper = *Named(u"Lib");
  ASSERT_EQ(library.SetParentLibrary(&parent), 0);
  // The result is the position among the links, counted from 0. The parent set just before takes
  // no position, so the first link still gets 0.
  ASSERT_EQ(library.AddLibrary(&other), 0);
  ASSERT_EQ(library.AddLibrary(&lib), 1);
  ASSERT_EQ(library.AddLibrary(&upper), 2);
  EXPECT_EQ(library.AddLibrary(&lib), 1) << "linked already: its position";

  ZGLImageObject* ownA = Add(library, u"a");
  Add(parent, u"a");
  ZGLImageObject* parentB = Add(parent, u"b");
  ZGLImageObject* libX = Add(lib, u"x");
  // "lib#y" can be met in two ways, as a whole id in the library itself and as "y" in lib. Storing
  // both shows that the whole id is tried before it is split at the "#".
  ZGLImageObject* ownWhole = Add(library, u"lib#y");
  Add(lib, u"y");
  ZGLImageObject* otherWhole = Add(other, u"lib#z");
  ZGLImageObject* otherHash = Add(other, u"#h");
  // This id holds a "#" of its own. Asked for as "lib#b#c" it splits into "lib" and "b#c"; a split
  // at the last "#" would look for a link named "lib#b" and miss it.
  ZGLImageObject* libTwo = Add(lib, u"b#c");
  ZGLImageObject* upperW = Add(upper, u"w");

  struct Case {
    const char16_t* id;
    ZGLImageObject* expected;
  };
  // "#x" finds nothing although lib stores "x": with an empty prefix the "#" stays in the id the
  // links are asked for. "li#x" fails because a prefix has to equal a link's whole name, not just
  // begin it.
  const Case cases[] = {
      {u"a", ownA},           // own before parent
      {u"b", parentB},        // parent only
      {u"lib#x", libX},       // the link of that name, for the rest
      {u"lib#y", ownWhole},   // stored whole in the library itself
      {u"lib#z", otherWhole}, // no "z" in lib: every link for the whole id
      {u"#h", otherHash},     // empty prefix: every link for the whole id
      {u"#x", nullptr},
      {u"lib#b#c", libTwo},   // split at the first "#" only
      {u"LIB#x", nullptr},    // prefixes match case and length
      {u"Lib#w", upperW},
      {u"li#x", nullptr},
      {u"x", libX},           // no "#": every link for the whole id
      {u"", nullptr},
  };
  for (const Case& c : cases) {
    // With false the search goes on to parent and links. GetResource takes no such flag and has to
    // agree with this wider search, on misses too.
    EXPECT_EQ(library.GetTexture(c.id, false), c.expected) << Utf8(c.id);
    EXPECT_EQ(library.GetResource(c.id), c.expected) << Utf8(c.id);
  }
  EXPECT_EQ(library.GetTexture(u"b", true), nullptr) << "own only: no parent";
  EXPECT_EQ(library.GetTexture(u"lib#x", true), nullptr) << "own only: no links";
  EXPECT_EQ(library.GetTexture(u"a", true), ownA);
  // A null id is a plain miss, like the empty id in the table.
  EXPECT_EQ(library.GetTexture(nullptr, false), nullptr);
}

TEST_F(TextureLibraryTest, CombinedIndicesRunOwnParentThenLinks) {
  S3DTextureLibrary& library = *Named(u"main");
  S3DTextureLibrary& parent = *Named(u"parent");
  S3DTextureLibrary& one = *Named(u"one");
  S3DTextureLibrary& four = *Named(u"four");
  library.SetParentLibrary(&parent);
  library.AddLibrary(&one);
  library.AddLibrary(&four);
  // A braced list evaluates its elements from left to right, so "o1" is stored before "o2". Within
  // one library the ids also rise alphabetically, so the expected order is the same whether
  // entries are kept as added or sorted by id.
  std::vector<ZGLImageObject*> expected{Add(library, u"o1"), Add(library, u"o2")};
  for (const char16_t* id : {u"p1", u"p2", u"p3"}) {
    expected.push_back(Add(parent, id));
  }
  expected.push_back(Add(one, u"l1"));
  for (const char16_t* id : {u"m1", u"m2", u"m3", u"m4"}) {
    expected.push_back(Add(four, id));
  }
  // 2 own + 3 from the parent + 1 + 4 from the links = 10. The own textures take indices 0 to 1,
  // the parent's 2 to 4, "l1" is 5 and the library four has 6 to 9.
  ASSERT_EQ(library.GetTextureCount(), 10);
  // Index 4 is the last one in the parent: 4 less the 2 own textures is its entry 2, "p3". Index 5
  // is then entry 0 of the first link and 6 entry 0 of the second, so these three sit on both
  // sides of the borders between libraries.
  EXPECT_EQ(library.GetTextureAt(4), expected[4]);
  EXPECT_EQ(Utf8(library.GetTextureNameAt(4)), "p3");
  EXPECT_EQ(Utf8(library.GetTextureNameAt(5)), "l1");
  EXPECT_EQ(Utf8(library.GetTextureNameAt(6)), "m1");
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(library.GetTextureAt(i), expected[i]) << i;
    EXPECT_EQ(library.IndexOf(expected[i]), i) << i;
    EXPECT_EQ(library.GetResourceName(expected[i]), library.GetTextureNameAt(i)) << i;
  }
  // 10 is the first index past the end. Indices outside the range, on either side, answer null and
  // do not wrap or reach into another library.
  EXPECT_EQ(library.GetTextureAt(10), nullptr);
  EXPECT_EQ(library.GetTextureNameAt(10), nullptr);
  EXPECT_EQ(library.GetTextureAt(-1), nullptr);
  EXPECT_EQ(library.IndexOf(nullptr), -1);
  // An image that no library stores, to tell "not found" from the null pointer case above. It is a
  // local, so it is gone before TearDown.
  ZGLMultiImage stranger;
  EXPECT_EQ(library.IndexOf(&stranger), -1);
  EXPECT_EQ(library.GetResourceName(&stranger), nullptr);
}

TEST_F(TextureLibraryTest, MakeUniqueIDAppendsTheFirstFreeNumber) {
  S3DTextureLibrary& library = *Named(u"main");
  Add(library, u"X");
  Add(library, u"X1");
  struct Case {
    const char16_t* id;
    const char* expected;
  };
  // "X" tries "X1", which is taken, and settles on "X2". "X1" gets its number appended to the
  // whole id, giving "X11"; the digit it ends in is not counted up. A free id such as "Y" comes
  // back as it is.
  for (const Case& c : {Case{u"Y", "Y"}, Case{u"X", "X2"}, Case{u"X1", "X11"}}) {
    SString id(c.id);
    EXPECT_EQ(Utf8(library.MakeUniqueID(id)), c.expected);
  }
}

TEST_F(TextureLibraryTest, TwoImagesUnderOneIdBothStayTheLaterInFront) {
  S3DTextureLibrary& library = *Named(u"main");
  ZGLImageObject* earlier = Add(library, u"same");
  ZGLImageObject* later = Add(library, u"same");
  // The second AddTexture replaces nothing, so the earlier image stays owned by the library and
  // can still be reached by index.
  EXPECT_EQ(library.GetOwnTextureCount(), 2u);
  EXPECT_EQ(library.GetTexture(u"same", false), later);
  // The later image takes index 0 and pushes the earlier one to 1. An index kept from before an
  // AddTexture may therefore name another image afterwards.
  EXPECT_EQ(library.IndexOf(later), 0);
  EXPECT_EQ(library.IndexOf(earlier), 1);
}

TEST_F(TextureLibraryTest, RemovingEntriesPastTheEndRemovesNothing) {
  S3DTextureLibrary& library = *Named(u"main");
  Add(library, u"a");
  Add(library, u"b");
  Add(library, u"c");
  // With three entries the valid indices are 0 to 2, so 3 is the nearest one past the end and the
  // count has to stay 3.
  library.RemoveTextureAt(3);
  EXPECT_EQ(library.GetOwnTextureCount(), 3u);
  library.RemoveTextureAt(1);
  EXPECT_EQ(library.GetOwnTextureCount(), 2u);
  EXPECT_EQ(library.GetTexture(u"b", true), nullptr);
}

TEST_F(TextureLibraryTest, CyclesAreRefusedAndLookupsEnd) {
  S3DTextureLibrary& a = *Named(u"a");
  S3DTextureLibrary& b = *Named(u"b");
  S3DTextureLibrary& c = *Named(u"c");
  EXPECT_EQ(a.AddLibrary(&a), -1) << "linked into itself";
  EXPECT_EQ(a.SetParentLibrary(&a), -1);
  // After these two lines a reaches b by a link and c through b's parent. The refusals below need
  // both kinds of step to be followed, and also mixed on one path.
  ASSERT_EQ(a.AddLibrary(&b), 0);
  ASSERT_EQ(b.SetParentLibrary(&c), 0);
  EXPECT_EQ(b.AddLibrary(&a), -1) << "a links b";
  EXPECT_EQ(c.AddLibrary(&a), -1) << "a reaches c through b's parent";
  EXPECT_EQ(c.SetParentLibrary(&a), -1);
  // A refused call leaves no trace: c has neither a parent nor a link after its attempts to reach
  // a.
  EXPECT_EQ(c.GetParentLibrary(), nullptr);
  EXPECT_EQ(c.GetLibraryCount(), 0u);
  ASSERT_EQ(c.AddLibrary(nullptr), -1);
  Add(c, u"deep");
  EXPECT_NE(a.GetTexture(u"deep", false), nullptr);
  // No link of a is named "a", so the whole id travels along b and c and ends as a miss. What
  // counts is that the search comes to an end.
  EXPECT_EQ(a.GetTexture(u"a#b#c#missing", false), nullptr);
  EXPECT_EQ(a.GetTextureCount(), 1);
  // A diamond is no cycle.
  S3DTextureLibrary& d = *Named(u"d");
  ASSERT_EQ(d.AddLibrary(&b), 0);
  ASSERT_EQ(d.AddLibrary(&c), 1);
  // d reaches b and c but not a, so no loop closes although b can now be reached from a in two
  // ways. The count goes by path, not by library: c's one texture is met three times and takes
  // three of a's combined indices.
  ASSERT_EQ(a.AddLibrary(&d), 1);
  EXPECT_EQ(a.GetTextureCount(), 3) << "c's texture through b's parent, d's b and d's c";
}

TEST_F(TextureLibraryTest, ChainsDeeperThanTheCapAnswerNotFound) {
  // From chain[0] to the last library there are kMaxLibraryChainDepth + 5 links, past the cap.
  // From chain[10] there are ten fewer, kMaxLibraryChainDepth - 5, which is within it.
  const unsigned length = SSystem::kMaxLibraryChainDepth + 6;
  std::vector<S3DTextureLibrary*> chain;
  for (unsigned i = 0; i < length; ++i) {
    chain.push_back(Named(u"link"));
    if (i != 0) {
      // The chain is built from the top down. Each library is still without links when it is
      // added, so the cycle check has nothing to follow below it and accepts the link, however
      // long the chain above has grown.
      ASSERT_EQ(chain[i - 1]->AddLibrary(chain[i]), 0) << i;
    }
  }
  ZGLImageObject* bottom = Add(*chain.back(), u"bottom");
  EXPECT_EQ(chain[0]->GetTexture(u"bottom", false), nullptr);
  EXPECT_EQ(chain[10]->GetTexture(u"bottom", false), bottom);
  // The cap holds for the combined sequence as well: the one texture lies beyond it, so it has no
  // index seen from chain[0] and does not count.
  EXPECT_EQ(chain[0]->IndexOf(bottom), -1);
  EXPECT_EQ(chain[0]->GetTextureCount(), 0);
  // Linking the whole chain under another library is refused: too deep to
  // tell whether it closes a cycle.
  S3DTextureLibrary& top = *Named(u"top");
  EXPECT_EQ(top.AddLibrary(chain[0]), -1);
  EXPECT_EQ(top.AddLibrary(chain[10]), 0);
}

TEST_F(TextureLibraryTest, LinksToDeadLibrariesReadAsNothingAndDetachTakesThemOut) {
  S3DTextureLibrary& library = *Named(u"main");
  // Kept out of m_libraries so that the test can destroy it while another library still refers to
  // it, both as a link and as the parent.
  auto doomed = std::make_unique<S3DTextureLibrary>();
  S3DTextureLibrary& kept = *Named(u"kept");
  Add(*doomed, u"gone");
  library.AddLibrary(doomed.get());
  library.AddLibrary(&kept);
  library.SetParentLibrary(doomed.get());
  // Found while the library lives, so the null after the reset comes from its death and not from a
  // wrong id.
  EXPECT_NE(library.GetTexture(u"gone", false), nullptr);
  doomed.reset();
  EXPECT_EQ(library.GetTexture(u"gone", false), nullptr);
  EXPECT_EQ(library.GetParentLibrary(), nullptr);
  EXPECT_EQ(library.GetTextureCount(), 0);
  // Null is also the answer for a position past the end, so the result alone does not tell that a
  // dead link was taken out. That shows in kept, which moves from position 1 to 0.
  EXPECT_EQ(library.DetachLibraryAt(0), nullptr) << "an empty link is removed";
  EXPECT_EQ(library.IndexOfLibrary(&kept), 0);
  // Detaching hands back the pointer and does not destroy the library: kept still belongs to
  // m_libraries, which frees it in TearDown.
  EXPECT_EQ(library.DetachLibraryAt(0), &kept);
  EXPECT_EQ(library.GetLibraryCount(), 0u);
  EXPECT_EQ(library.DetachLibraryAt(0), nullptr);
}

// Normal maps: bytes z, y, x, alpha per pixel, the heights wrapping.
class NormalMapTest : public image_test::ImageMemoryFixture {};

TEST_F(NormalMapTest, FlatSourceGivesStraightUpNormals) {
  for (uint32_t depth : {32u, 24u, 8u}) {
    const uint32_t format = depth == 8 ? ZorvikGL::formatGray : depth == 24 ? ZorvikGL::formatRGB : ZorvikGL::formatARGB;
    ZGLMultiImage source, target;
    ASSERT_EQ(source.CreateBuffer(5, 3, format, depth), 0) << depth;
    ZorvikGL::ZGLImageInfo info{};
    uint8_t* pixels = source.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
    ASSERT_NE(pixels, nullptr);
    for (int y = 0; y < 3; ++y) {
      // Rows are reached through pitchLine and just the five pixels of a row are filled. In the
      // 32-bit image this sets alpha to 0x60 too, yet the normal map must come out with alpha 255.
      std::memset(pixels + y * info.pitchLine, 0x60, static_cast<size_t>(5 * info.pitchPixel));
    }
    source.UnlockBuffer(ZorvikGL::lockWrite);
    // The target starts as 9×9, so the 5×3 checked below shows that MakeNormalMap gives it the
    // size of the source.
    ASSERT_EQ(target.CreateBuffer(9, 9, ZorvikGL::formatARGB, 32), 0) << "another size first";
    ASSERT_EQ(S3DTextureLibrary::MakeNormalMap(&target, &source, 2.0f), 0) << depth;
    pixels = target.LockBuffer(&info, ZorvikGL::lockRead, nullptr);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(info.width, 5);
    ASSERT_EQ(info.height, 3);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        const uint8_t* p = pixels + y * info.pitchLine + x * info.pitchPixel;
        // Equal heights give zero slopes whatever the scale, so the normal is (0, 0, 1). A
        // component n is stored as n * 127 + 128: z becomes 255, and x and y become 128.
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{255, 128, 128, 255})) << x << "," << y;
      }
    }
    target.UnlockBuffer(ZorvikGL::lockRead);
  }
}

TEST_F(NormalMapTest, SlopesFollowTheLeftAndUpperNeighboursWrapping) {
  ZGLMultiImage source, target;
  ASSERT_EQ(source.CreateBuffer(3, 2, ZorvikGL::formatGray, 8), 0);
  // The rows differ in the last column alone, by 1, so the vertical slope is zero in the first two
  // columns and small in the third.
  const uint8_t heights[2][3] = {{10, 20, 40}, {10, 20, 41}};
  ZorvikGL::ZGLImageInfo info{};
  uint8_t* pixels = source.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
  ASSERT_NE(pixels, nullptr);
  for (int y = 0; y < 2; ++y) {
    std::memcpy(pixels + y * info.pitchLine, heights[y], 3);
  }
  source.UnlockBuffer(ZorvikGL::lockWrite);
  const float scale = 10.0f;
  ASSERT_EQ(S3DTextureLibrary::MakeNormalMap(&target, &source, scale), 0);
  pixels = target.LockBuffer(&info, ZorvikGL::lockRead, nullptr);
  ASSERT_NE(pixels, nullptr);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const double c = heights[y][x];
      // (x + 2) % 3 is the left neighbour, and column 0 wraps to column 2: 10 - 40 = -30 there.
      // With two rows, (y + 1) % 2 is the upper neighbour, row 0 wrapping to row 1.
      const double dx = (c - heights[y][(x + 2) % 3]) * scale;
      const double dy = (c - heights[(y + 1) % 2][x]) * scale;
      // Worked for x = 1, y = 0: dx = (20 - 10) * 10 = 100 and dy = 0, so n is (-25600, 0, 65536)
      // with a length of about 70359. The bytes are z = 118 + 128 = 246, y = 128 and x = -46 + 128
      // = 82.
      const double n[3] = {-256 * dx, -256 * dy, 65536};
      const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      const uint8_t* p = pixels + y * info.pitchLine + x * info.pitchPixel;
      // One step of tolerance leaves room for a different rounding than the double arithmetic used
      // here.
      EXPECT_NEAR(p[0], std::lround(n[2] / length * 127) + 128, 1) << x << "," << y;
      EXPECT_NEAR(p[1], std::lround(n[1] / length * 127) + 128, 1) << x << "," << y;
      EXPECT_NEAR(p[2], std::lround(n[0] / length * 127) + 128, 1) << x << "," << y;
      EXPECT_EQ(p[3], 255);
    }
  }
  EXPECT_LT(pixels[2 * info.pitchPixel + 2], 128) << "x rises to the right: the normal leans left";
  target.UnlockBuffer(ZorvikGL::lockRead);
}

TEST_F(NormalMapTest, SourcesWithoutPixelsAreRefused) {
  ZGLMultiImage empty, target;
  // An image without a buffer is refused in the same way as a null pointer, with the answer 1.
  EXPECT_EQ(S3DTextureLibrary::MakeNormalMap(&target, &empty, 1.0f), 1);
  EXPECT_EQ(S3DTextureLibrary::MakeNormalMap(&target, nullptr, 1.0f), 1);
  EXPECT_EQ(S3DTextureLibrary::MakeNormalMap(nullptr, &empty, 1.0f), 1);
}

class MaterialLibraryTest : public image_test::ImageMemoryFixture {
 protected:
  void SetUp() override {
    ImageMemoryFixture::SetUp();
    m_textures = std::make_unique<S3DTextureLibrary>();
    for (const char16_t* id : {u"wood", u"rock"}) {
      auto* image = new ZGLMultiImage;
      ASSERT_EQ(image->CreateBuffer(2, 2, ZorvikGL::formatARGB, 32), 0);
      // The images belong to m_textures from here on. The material libraries are locals of the
      // test bodies, so they are gone before TearDown frees what their texture slots point to.
      m_textures->AddTexture(id, image);
    }
  }
  void TearDown() override {
    m_textures.reset();
    ImageMemoryFixture::TearDown();
  }
  // A material whose front slot 0 names texture.
  static S3DMaterial* Named(const char16_t* texture) {
    auto* material = new S3DMaterial;
    // Sets the name and not pImage. The slot points to an image once a test fills it in or the
    // library binds or reads it.
    material->frontTextures[0].strName = texture;
    return material;
  }
  std::unique_ptr<S3DTextureLibrary> m_textures;
};

TEST_F(MaterialLibraryTest, FindMaterialFollowsTheLookupOrder) {
  S3DMaterialLibrary library, parent, linked;
  linked.SetLibraryName(u"skin");
  library.SetParentLibrary(&parent);
  library.AddLibrary(&linked);
  S3DMaterial* own = Named(u"");
  S3DMaterial* inParent = Named(u"");
  S3DMaterial* inLink = Named(u"");
  library.AddMaterial(u"m", own);
  // A second "m" in the parent, so that the lookup below shows the library's own entry winning and
  // not merely the one entry there is.
  parent.AddMaterial(u"m", Named(u""));
  parent.AddMaterial(u"p", inParent);
  linked.AddMaterial(u"face", inLink);
  EXPECT_EQ(library.FindMaterial(u"m"), own);
  EXPECT_EQ(library.FindMaterial(u"p"), inParent);
  EXPECT_EQ(library.FindMaterial(u"skin#face"), inLink);
  EXPECT_EQ(library.FindMaterial(u"Skin#face"), nullptr);
  EXPECT_EQ(library.FindMaterial(nullptr), nullptr);
  EXPECT_EQ(library.IndexOf(own), 0);
  EXPECT_EQ(library.IndexOf(inParent), -1) << "own map only";
  SString id(u"m");
  // "m" is taken in the library itself, so the first number, 1, is appended.
  EXPECT_EQ(Utf8(library.MakeUniqueID(id)), "m1");
  EXPECT_EQ(parent.AddLibrary(&library), -1) << "library's parent";
}

TEST_F(MaterialLibraryTest, ReadXMLSkipsMaterialsWithoutIdAndOtherTags) {
  SXMLDocument document;
  ASSERT_EQ(ReadText(document,
                     "<materials>"
                     "<material><face><attribute/></face></material>"
                     "<material id=''><face><attribute/></face></material>"
                     "<Material id='upper'><face><attribute/></face></Material>"
                     "<material id='b'><face><attribute/><texture id='wood'/></face></material>"
                     "<material id='a'><face><attribute/></face><back><attribute/></back></material>"
                     "</materials>",
                     nullptr),
            0);
  S3DMaterialLibrary library;
  // Child 0 of the document is the "materials" element, which is what ReadXML expects, not the
  // document. The texture library goes along so that texture ids can be resolved while reading.
  ASSERT_EQ(library.ReadXML(*document.m_arrayChildren[0], *m_textures), 0);
  ASSERT_EQ(library.GetMaterialCount(), 2u);
  // "b" comes first in the text, yet "a" is at index 0: the index follows the sorted ids, not the
  // order of reading.
  EXPECT_EQ(Utf8(library.GetMaterialIDAt(0)), "a");
  // The presence of a "back" element sets this flag; "b" has a "face" alone.
  EXPECT_EQ(library.FindMaterial(u"a")->m_flagBackSurface, 1);
  EXPECT_EQ(library.FindMaterial(u"b")->frontTextures[0].pImage, m_textures->GetTexture(u"wood", false));
}

// The library's "materials" element as text.
std::string MaterialsText(const S3DMaterialLibrary& library, ZorvikGL::S3DTextureLibraryReferencer& textures) {
  SXMLDocument document;
  // WriteXML fills an element that its caller has made, so kind and tag are set here first. The
  // element then hangs in a document because that is what WriteText is given.
  SXMLDocument* element = document.NewDocument();
  element->m_nKind = SXMLDocument::nodeElement;
  element->m_strTag = u"materials";
  document.m_arrayChildren.Add(element);
  EXPECT_EQ(library.WriteXML(*element, textures), 0);
  return WriteText(document);
}

TEST_F(MaterialLibraryTest, MaterialsElementRoundTripsToTheSameText) {
  S3DMaterialLibrary library;
  auto* first = Named(u"wood");
  first->frontTextures[0].pImage = m_textures->GetTexture(u"wood", false);
  first->front.nSpecular = 77;
  library.AddMaterial(u"first", first);
  auto* second = Named(u"rock");
  second->frontTextures[0].pImage = m_textures->GetTexture(u"rock", false);
  second->m_flagBackSurface = 1;
  library.AddMaterial(u"second", second);
  library.AddMaterial(u"", new S3DMaterial);  // no id: not written

  const std::string text = MaterialsText(library, *m_textures);
  SXMLDocument document;
  ASSERT_EQ(ReadText(document, text, nullptr), 0);
  S3DMaterialLibrary read;
  ASSERT_EQ(read.ReadXML(*document.m_arrayChildren[0], *m_textures), 0);
  ASSERT_EQ(read.GetMaterialCount(), 2u);
  EXPECT_EQ(read.FindMaterial(u"first")->front.nSpecular, 77);
  EXPECT_EQ(read.FindMaterial(u"first")->frontTextures[0].pImage, m_textures->GetTexture(u"wood", false));
  EXPECT_EQ(read.FindMaterial(u"second")->frontTextures[0].pImage, m_textures->GetTexture(u"rock", false));
  EXPECT_EQ(read.FindMaterial(u"second")->m_flagBackSurface, 1);
  // Writing what was read has to give the same text again. This also covers the written values
  // that are not compared one by one above.
  EXPECT_EQ(MaterialsText(read, *m_textures), text);
}

TEST_F(MaterialLibraryTest, BindTexturesSkipsLibrariesWithTheirOwnTexturesButBindsTheirLinks) {
  S3DMaterialLibrary attached, linked;
  // Having a texture library of its own takes attached out of the binding, while linked has none
  // and is to be bound through it.
  attached.SetTextureLibrary(m_textures.get());
  attached.AddLibrary(&linked);
  S3DMaterial* untouched = Named(u"wood");
  S3DMaterial* bound = Named(u"rock");
  bound->backTextures[4].strName = u"wood";
  bound->frontTextures[2].strName = u"missing";
  // Merely a non-null value that must never be followed. A name that is not found has to clear the
  // slot, or a stale image pointer would survive the binding.
  bound->frontTextures[2].pImage = reinterpret_cast<ZGLImageObject*>(bound);  // replaced by null
  attached.AddMaterial(u"u", untouched);
  linked.AddMaterial(u"b", bound);
  // Attached before the binding, so that it would take note of a modification made by
  // BindTextures.
  auto* referencer = new S3DMaterial::Referencer;
  bound->AttachReferencer(referencer);
  attached.BindTextures(*m_textures);
  // "wood" exists in m_textures, so a null here means that the material was passed over, not that
  // its texture was missing.
  EXPECT_EQ(untouched->frontTextures[0].pImage, nullptr);
  EXPECT_EQ(bound->frontTextures[0].pImage, m_textures->GetTexture(u"rock", false));
  EXPECT_EQ(bound->backTextures[4].pImage, m_textures->GetTexture(u"wood", false));
  EXPECT_EQ(bound->frontTextures[2].pImage, nullptr);
  EXPECT_EQ(bound->frontTextures[1].pImage, nullptr);
  EXPECT_EQ(referencer->m_flagModified, 0u) << "binding marks nothing modified";
  EXPECT_EQ(attached.GetTextureLibrary(), m_textures.get());
}

}  // namespace model_library_test
