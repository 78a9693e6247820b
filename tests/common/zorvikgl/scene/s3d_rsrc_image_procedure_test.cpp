// The image procedures a document's assets name by "proc_id": the atlas,
// the 3D texture builder, the repeater and the bump normal, over source
// images the tests draw; their two parts (procedure and parameter set),
// their options elements, the reference list, pending sources, chains of
// procedures and the caps on what documents may ask for.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_byte_buffer.h"
#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_container.h"
#include "common/zorvikgl/scene/s3d_resource_atlas_texture_proc.h"
#include "common/zorvikgl/scene/s3d_rsrc_3d_texture_builder_proc.h"
#include "common/zorvikgl/scene/s3d_rsrc_image_bump_normal_proc.h"
#include "common/zorvikgl/scene/s3d_rsrc_image_perlin_proc.h"
#include "common/zorvikgl/scene/s3d_rsrc_image_repeater_proc.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "composer/composer_test_support.h"
#include "support/temp_directory.h"

namespace ComposerTest {
namespace {

using ZorvikGL::S3DCompositionManager;
using ZorvikGL::S3DResourceAtlasTextureProc;
using ZorvikGL::S3DRsrc3DTextureBuilderProc;
using ZorvikGL::S3DRsrcImageBumpNormalProc;
using ZorvikGL::S3DRsrcImagePerlinProc;
using ZorvikGL::S3DRsrcImageRepeaterProc;
using ZorvikGL::ZGLImage;
using ZorvikGL::ZGLImageBuffer;
using ZorvikGL::ZGLImageObject;
using AssetStore = S3DSceneComposer::ResourceAssets;
using Procedure = S3DSceneComposer::ResourceProcedure;
using PixelFunction = std::function<uint32_t(int x, int y, unsigned frame)>;

// A w x h image of frames frames whose pixel (x, y) of frame f is
// pixel(x, y, f), in format (32-bit ARGB unless asked).
ZGLImage* MakeImage(int w, int h, unsigned frames, const PixelFunction& pixel, uint32_t format = ZorvikGL::formatARGB,
                    uint32_t depth = 32) {
  // The caller owns the image. The tests hand it to a document, which takes it, or hold it in a
  // unique_ptr, as WriteImage does. The EXPECT checks here record a failure but still return the
  // image.
  auto* image = new ZGLImage;
  EXPECT_EQ(image->CreateBuffer(w, h, format, depth, 0, frames, 0), 0);
  for (unsigned f = 0; f < frames; ++f) {
    // The lock below gives the bits of the selected frame, so the frame must be chosen before each
    // lock; otherwise every pass would write over the same one.
    image->SelectFrame(f, 0);
    ZorvikGL::ZGLImageInfo info{};
    uint8_t* bits = image->LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
    EXPECT_NE(bits, nullptr);
    // EXPECT_NE does not stop the function, so the loop condition keeps a failed lock from being
    // written through.
    for (int y = 0; bits != nullptr && y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t value = pixel(x, y, f);
        // Row and pixel steps come from the lock rather than from the width, as rows may be
        // padded. Only pitchPixel bytes of the value are copied: a 24-bit image takes the low
        // three bytes on a little-endian machine, so 0x00102030 loses just its top byte. Pixels
        // may have up to four bytes, the size of value.
        std::memcpy(bits + int64_t{y} * info.pitchLine + int64_t{x} * info.pitchPixel, &value,
                    static_cast<size_t>(info.pitchPixel));
      }
    }
    image->UnlockBuffer(ZorvikGL::lockWrite);
  }
  // The image leaves with frame 0 selected, because size and pixel reads go to the current frame.
  image->SelectFrame(0, 0);
  return image;
}

// Distinct opaque pixels per position and frame.
uint32_t Marked(int x, int y, unsigned f) {
  // Red holds the frame plus one, green the row, blue the column: Marked(5, 6, 2) is 0xFF030605.
  // The plus one keeps frame 0 apart from black, and the full alpha keeps every mark apart from
  // the 0 of untouched pixels. Marks are distinct only for x and y up to 255; x = 256 gives the
  // same value as y = 1, x = 0.
  return 0xFF000000u | (f + 1) << 16 | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x);
}

// Reads from the selected frame, with coordinates counted from the image's own corner even when it
// is a view into a larger one. GetPixel returns a true value on failure, which is recorded with
// the position, and the test goes on.
uint32_t PixelOf(ZGLImageObject* image, int x, int y) {
  uint32_t value = 0;
  EXPECT_FALSE(image->GetPixel(&value, static_cast<unsigned>(x), static_cast<unsigned>(y))) << x << "," << y;
  return value;
}

// The rectangle belongs to the buffer the image has at this moment. A procedure that moves the
// image can give it another place, so a test that needs the old one copies the rectangle.
const ZorvikGL::ZGLImageRect& ViewOf(ZGLImageObject* image) { return image->GetImageBuffer()->rcView; }

// Gives each test an empty document. The usual path is AddImage for the sources, Make for a
// procedure with its options, and Run to execute it against the document's assets; the tests then
// look at both the result and the sources, since some procedures turn their sources into views of
// the result.
class ProcedureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZorvikGL::Initialize();
    document.reset(manager.CreateComposer());
  }
  void TearDown() override {
    // The document must go before Finalize, while the library its images were made with is still
    // initialised. Left to the fixture's destructor, it would go only after TearDown.
    document.reset();
    ZorvikGL::Finalize();
  }

  AssetStore& Store() { return document->GetAssets(); }
  // Adds image (taken) as the image asset id.
  ZGLImageObject* AddImage(const char16_t* id, ZGLImageObject* image) {
    // The document owns the image from here on; the returned pointer is only borrowed, so that a
    // test can look at the source after a procedure has run.
    EXPECT_EQ(document->AddAssetObject(id, image, u"image", u"", u"", nullptr), 0);
    return image;
  }
  // The procedure of tag, its parameters read from options (children of an
  // "options" element).
  template <class T>
  std::unique_ptr<T> Make(const char16_t* tag, const std::string& options = "") {
    Procedure* procedure = manager.CreateResourceProcedure(tag);
    EXPECT_NE(procedure, nullptr) << Utf8(tag);
    // T may be the concrete class or a base shared by several tags, as the test of missing single
    // sources uses it. A procedure of another class fails the cast and is deleted here, since
    // nobody else holds it yet.
    T* typed = vkl_cast<T>(procedure);
    EXPECT_NE(typed, nullptr) << Utf8(tag);
    if (typed == nullptr) {
      delete procedure;
      return nullptr;
    }
    // The rows that name images list their choices from this document, so a procedure without it
    // has nothing to offer.
    typed->SetComposer(document.get());
    // Children are read in the order written, which matters for the reference list: a count has to
    // come before the references it makes room for.
    std::unique_ptr<SSystem::SXMLDocument> xml = ParseXML("<options>" + options + "</options>");
    EXPECT_EQ(typed->ReadXML(*FirstElement(*xml)), 0);
    return std::unique_ptr<T>(typed);
  }
  // Runs procedure: its result, and the image made in image.
  int Run(Procedure* procedure, std::unique_ptr<VKLObject>& image) {
    // The pointer starts out null, so a procedure that fails without making anything leaves image
    // null, which the failure tests check. The reset also deletes whatever image the caller's
    // pointer held from an earlier run.
    VKLObject* object = nullptr;
    const int result = procedure->Execute(&object, &Store());
    image.reset(object);
    return result;
  }

  // Members are built in this order and destroyed in reverse, so the engine scope outlives the
  // manager, and the manager outlives the document.
  EngineScope engine;
  S3DCompositionManager manager;
  std::unique_ptr<S3DSceneComposer> document;
};

// The element's text on one line, without the declaration.
std::string Compact(const SSystem::SXMLDocument& element) {
  std::string text = XMLText(element);
  // Cuts everything before the element, the declaration included. If there is no such element,
  // find returns npos and the whole text is erased, so the comparison in the test fails visibly.
  text.erase(0, text.find("<options"));
  std::string out;
  for (char c : text) {
    // Only line breaks and tabs are dropped. Spaces stay, because they separate the attributes.
    if (c != '\r' && c != '\n' && c != '\t') {
      out += c;
    }
  }
  return out;
}

// The result is borrowed: object still owns the image, and it is null when the object is of
// another class.
ZGLImageObject* AsImage(const std::unique_ptr<VKLObject>& object) { return vkl_cast<ZGLImageObject>(object.get()); }

// ---- the two parts

TEST_F(ProcedureTest, EveryTagMakesAProcedureThatIsAlsoAParameterSet) {
  struct Case {
    const char16_t* tag;
    const VKLRuntimeClass* concrete;
  };
  const Case cases[] = {
      {u"atlas_texture", &S3DResourceAtlasTextureProc::m_RuntimeClass},
      {u"texture3d_builder", &S3DRsrc3DTextureBuilderProc::m_RuntimeClass},
      {u"image_rep", &S3DRsrcImageRepeaterProc::m_RuntimeClass},
      {u"bump_normal", &S3DRsrcImageBumpNormalProc::m_RuntimeClass},
      {u"perlin_image", &S3DRsrcImagePerlinProc::m_RuntimeClass},
  };
  for (const Case& c : cases) {
    // The manager is asked directly, not through Make, because here the class comes from a table
    // at run time and Make needs it as a template argument.
    std::unique_ptr<Procedure> procedure(manager.CreateResourceProcedure(c.tag));
    ASSERT_NE(procedure, nullptr) << Utf8(c.tag);
    // Compares the exact runtime class; IsKindOf alone would also accept a class derived from the
    // expected one.
    EXPECT_EQ(procedure->GetRuntimeClass(), c.concrete);
    // The list covers the classes of both parts, the procedure side and the parameter side. The
    // runtime class data has to lead to both, or a vkl_cast from one part to the other would fail.
    for (const VKLRuntimeClass* kind :
         {c.concrete, &S3DSceneComposer::ImageRsrcProcedure::m_RuntimeClass, &Procedure::m_RuntimeClass,
          &VKLObject::m_RuntimeClass, &S3DSceneComposer::Controller::m_RuntimeClass,
          &S3DSceneComposer::ParameterProperty::m_RuntimeClass, &S3DSceneComposer::Parameter::m_RuntimeClass,
          &SSystem::SObject::m_RuntimeClass}) {
      EXPECT_TRUE(procedure->IsKindOf(kind)) << Utf8(c.tag) << " " << kind->m_pszClassName;
    }
    // A class outside both parts must be refused, which shows that IsKindOf does not simply agree
    // to everything.
    EXPECT_FALSE(procedure->IsKindOf(&S3DSceneComposer::ItemSerializer::m_RuntimeClass));
    // The parameter part may lie at another address inside the same object, so the cast has to
    // adjust the pointer, and the cast back below has to undo it.
    auto* parameters = vkl_cast<S3DSceneComposer::Controller>(procedure.get());
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(Utf8(parameters->GetTag()), Utf8(c.tag));
    EXPECT_EQ(vkl_cast<Procedure>(parameters), procedure.get()) << "back from the parameter part";
    // Both sides are turned into void* to compare raw addresses. Comparing the typed pointers
    // would convert one into the other first and hide an offset between them.
    EXPECT_EQ(static_cast<void*>(procedure.get()), static_cast<void*>(vkl_cast<VKLObject>(procedure.get())))
        << "the procedure part comes first";
  }
  // The baker is a procedure and a parameter set too, but no image procedure.
  std::unique_ptr<Procedure> baker(manager.CreateResourceProcedure(u"comp_baker"));
  ASSERT_NE(baker, nullptr);
  EXPECT_FALSE(baker->IsKindOf(&S3DSceneComposer::ImageRsrcProcedure::m_RuntimeClass));
  EXPECT_TRUE(baker->IsKindOf(&S3DSceneComposer::Controller::m_RuntimeClass));
}

TEST_F(ProcedureTest, RowsCarryTheirIdsTypesAndAttributes) {
  auto atlas = Make<S3DResourceAtlasTextureProc>(u"atlas_texture");
  auto bump = Make<S3DRsrcImageBumpNormalProc>(u"bump_normal");
  auto perlin = Make<S3DRsrcImagePerlinProc>(u"perlin_image");
  struct Case {
    S3DSceneComposer::Controller* set;
    const char16_t* id;
    int32_t index, type;
    uint32_t attributes;
  };
  // The atlas has five fixed rows, 0 to 4, and its references follow: ref_image0 is row 5 and
  // ref_image3 is row 5 + 3 = 8. Other tests write these rows as 5 + i, so a new fixed row would
  // move them all.
  const Case cases[] = {
      {atlas.get(), u"init_width", 0, S3DSceneComposer::typeInteger, 0x1},
      {atlas.get(), u"clamp_border", 3, S3DSceneComposer::typeBoolean, 0x1},
      {atlas.get(), u"ref_count", 4, S3DSceneComposer::typeInteger, 0x11},
      {atlas.get(), u"ref_image0", 5, S3DSceneComposer::typeCommand, 0x5},
      {atlas.get(), u"ref_image3", 8, S3DSceneComposer::typeCommand, 0x5},
      {bump.get(), u"ref_image", 0, S3DSceneComposer::typeCommand, 0x5},
      {bump.get(), u"height", 3, S3DSceneComposer::typeScalar, 0x41},
      {perlin.get(), u"random_seek", 3, S3DSceneComposer::typeInteger, 0x1},
      {perlin.get(), u"color_map2", 10, S3DSceneComposer::typeColor, 0x1},
      {perlin.get(), u"alpha_fill3", 13, S3DSceneComposer::typeScalar, 0x41},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.set->FindParameterID(c.id), c.index) << Utf8(c.id);
    EXPECT_EQ(c.set->GetParameterType(static_cast<uint32_t>(c.index)), c.type) << Utf8(c.id);
    EXPECT_EQ(c.set->GetParameterAttributes(static_cast<uint32_t>(c.index)), c.attributes) << Utf8(c.id);
  }
  // Five fixed rows and the default four references make 9.
  EXPECT_EQ(atlas->GetParameterCount(), 9u);
  // Ids count references from 0 and friendly names from 1: row 6 is ref_image1, shown as number 2.
  EXPECT_EQ(Utf8(atlas->GetParameterFriendlyName(6)), "参照画像[2]");
  EXPECT_EQ(perlin->GetParameterCount(), 14u);
  double low = 0, high = 0;
  // The range is what the row reports, not a limit on what it stores: a later test sets this
  // height to 7.5 and reads 7.5 back.
  EXPECT_TRUE(bump->GetParameterRange(3, low, high));
  EXPECT_EQ(high, 5.0);
}

// ---- options elements

TEST_F(ProcedureTest, WriteXMLReplacesTheChildrenAndReadsBackTheSame) {
  auto atlas = Make<S3DResourceAtlasTextureProc>(u"atlas_texture",
                                                 "<ref_count value='2'/><ref_image1 value='b'/><size_pot value='true'/>"
                                                 "<init_width value='64'/>");
  // The element starts out with another proc_id, an attribute the procedure does not know, an
  // unknown child, a stale reference and loose text, to show which of these survive a write.
  std::unique_ptr<SSystem::SXMLDocument> xml =
      ParseXML("<options proc_id='old' keep='1'><junk a='1'/><ref_image0 value='stale'/>text</options>");
  SSystem::SXMLDocument& options = *FirstElement(*xml);
  EXPECT_EQ(atlas->WriteXML(options), 0);
  // The foreign attribute stays and proc_id is renewed, while all old children and the text are
  // gone. The rows follow in index order, defaults such as the height of 128 included. Only the
  // two references within the count are written, and ref_count stands before them, which the
  // reader needs.
  EXPECT_EQ(Compact(options),
            "<options keep=\"1\" proc_id=\"atlas_texture\"><init_width value=\"64\"/><init_height value=\"128\"/>"
            "<size_pot value=\"true\"/><clamp_border value=\"false\"/><ref_count value=\"2\"/>"
            "<ref_image0 value=\"\"/><ref_image1 value=\"b\"/></options>");
  // A second procedure reads the written element, so the values below can only have come through
  // the XML.
  auto again = Make<S3DResourceAtlasTextureProc>(u"atlas_texture");
  EXPECT_EQ(again->ReadXML(options), 0);
  EXPECT_EQ(again->GetIntegerParameter(0), 64);
  EXPECT_TRUE(again->GetBooleanParameter(2));
  EXPECT_EQ(again->GetReferenceCount(), 2);
  EXPECT_EQ(Utf8(again->GetReference(1)), "b");
}

TEST_F(ProcedureTest, AReferenceBeforeItsCountIsIgnored) {
  // The default count is 4: "ref_image6" has no row until the count grows.
  auto late = Make<S3DResourceAtlasTextureProc>(u"atlas_texture", "<ref_image6 value='x'/><ref_count value='8'/>");
  EXPECT_EQ(late->GetReferenceCount(), 8);
  // A reference that was never set reads as null.
  EXPECT_EQ(late->GetReference(6), nullptr);
  auto early = Make<S3DResourceAtlasTextureProc>(u"atlas_texture", "<ref_count value='8'/><ref_image6 value='x'/>");
  EXPECT_EQ(Utf8(early->GetReference(6)), "x");
  // GetReference takes the place in the list, GetCommandParameter the row: place 6 is row 5 + 6 =
  // 11, and both reach the same value.
  EXPECT_EQ(Utf8(early->GetCommandParameter(5 + 6)), "x");
}

TEST_F(ProcedureTest, ShrinkingTheReferenceListKeepsItsValues) {
  auto atlas = Make<S3DResourceAtlasTextureProc>(u"atlas_texture");
  for (uint32_t i = 0; i < 4; ++i) {
    // The SString is a temporary that is gone at the end of this statement, so the reads further
    // down count on the atlas having kept the text itself.
    atlas->SetCommandParameter(5 + i, SSystem::SString(std::to_string(i).c_str()).GetString());
  }
  // A smaller count hides rows without clearing them. With a count of 2 there are 5 + 2 = 7 rows,
  // ref_image1 is still found at row 6, and ref_image2 is no longer found, though its value is
  // kept.
  atlas->SetIntegerParameter(S3DResourceAtlasTextureProc::rowRefCount, 2);
  EXPECT_EQ(atlas->GetParameterCount(), 7u);
  EXPECT_EQ(atlas->FindParameterID(u"ref_image1"), 6);
  EXPECT_EQ(atlas->FindParameterID(u"ref_image2"), -1);
  // Growing back to 4 must bring the hidden values of references 2 and 3 into sight again.
  atlas->SetIntegerParameter(S3DResourceAtlasTextureProc::rowRefCount, 4);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Utf8(atlas->GetCommandParameter(5 + i)), std::to_string(i));
  }
  // A value set beyond the count waits for it.
  atlas->SetCommandParameter(5 + 9, u"later");
  // With a count of 10 the last row is 5 + 9 = 14, the one set just before, when the list was only
  // four long.
  atlas->SetIntegerParameter(S3DResourceAtlasTextureProc::rowRefCount, 10);
  EXPECT_EQ(Utf8(atlas->GetCommandParameter(5 + 9)), "later");
  EXPECT_EQ(Utf8(atlas->GetParameterID(5 + 9)), "ref_image9");
  // Row 2 is the boolean size_pot. Asking it for a command gives null, not its value as text.
  EXPECT_EQ(atlas->GetCommandParameter(2), nullptr);
}

TEST_F(ProcedureTest, SetsAreHeldToTheirRanges) {
  auto atlas = Make<S3DResourceAtlasTextureProc>(u"atlas_texture");
  auto stack = Make<S3DRsrc3DTextureBuilderProc>(u"texture3d_builder");
  auto repeater = Make<S3DRsrcImageRepeaterProc>(u"image_rep");
  auto perlin = Make<S3DRsrcImagePerlinProc>(u"perlin_image");
  struct Case {
    S3DSceneComposer::Controller* set;
    uint32_t index;
    int32_t value, expected;
  };
  // Out-of-range values are moved to the nearest limit, not refused: a width of 20000 becomes
  // 16384 and a repeat of 0 becomes 1. A reference count may go down to 0, whereas sides and
  // repeats stop at 1. The last row, random_seek, takes -12345 as it is.
  const Case cases[] = {
      {atlas.get(), 0, 0, 1},     {atlas.get(), 0, 20000, 16384},    {atlas.get(), 1, -7, 1},
      {atlas.get(), 4, 300, 128}, {atlas.get(), 4, -1, 0},           {stack.get(), 3, 129, 128},
      {repeater.get(), 1, 0, 1},  {repeater.get(), 2, 40, 32},       {repeater.get(), 1, 32, 32},
      {perlin.get(), 0, 0, 1},    {perlin.get(), 1, 16385, 16384},   {perlin.get(), 2, 5000, 4096},
      {perlin.get(), 2, -3, 1},   {perlin.get(), 3, -12345, -12345},
  };
  for (const Case& c : cases) {
    c.set->SetIntegerParameter(c.index, c.value);
    EXPECT_EQ(c.set->GetIntegerParameter(c.index), c.expected) << c.index << " " << c.value;
  }
  // Set again because the table's last change to this row was -1, which left the atlas with no
  // references.
  atlas->SetIntegerParameter(4, 300);
  // The count is held to 128, so the last reference is place 127 in row 132, with the friendly
  // number 128.
  EXPECT_EQ(atlas->GetParameterCount(), 5u + 128u);
  EXPECT_EQ(Utf8(atlas->GetParameterID(5 + 127)), "ref_image127");
  EXPECT_EQ(Utf8(atlas->GetParameterFriendlyName(5 + 127)), "参照画像[128]");
}

TEST_F(ProcedureTest, ReferenceRowsOfferTheImageAssetsOwnThenImported) {
  // A second document stands for an imported one; its image becomes visible to the first only
  // through the LinkStore call below.
  std::unique_ptr<S3DSceneComposer> imported(manager.CreateComposer());
  EXPECT_EQ(imported->AddAssetObject(u"far", MakeImage(2, 2, 1, Marked), u"image", u"", u"", nullptr), 0);
  AddImage(u"near", MakeImage(2, 2, 1, Marked));
  EXPECT_EQ(document->AddAssetObject(u"text", static_cast<SSystem::SObject*>(new SSystem::SByteBuffer), u"binary", u"",
                                     u"", nullptr),
            0);
  Store().LinkStore(&imported->GetAssets());
  // Joins the offered names with a space after each, so one comparison checks the names, their
  // number and their order.
  auto names = [](S3DSceneComposer::Controller* set, uint32_t index, bool expected) {
    SSystem::SObjectArray<SSystem::SString> list;
    EXPECT_EQ(set->GetParameterEnumeration(index, list), expected) << index;
    std::string out;
    for (unsigned i = 0; i < list.GetLength(); ++i) {
      out += Utf8(list[i]->GetString()) + " ";
    }
    return out;
  };
  auto atlas = Make<S3DResourceAtlasTextureProc>(u"atlas_texture");
  auto repeater = Make<S3DRsrcImageRepeaterProc>(u"image_rep");
  auto perlin = Make<S3DRsrcImagePerlinProc>(u"perlin_image");
  // The document's own image comes before the linked one, although the linked one was added first,
  // and the binary asset is left out.
  EXPECT_EQ(names(atlas.get(), 5, true), "near far ");
  // The atlas gives the same list for any row, even init_width, while the repeater answers only
  // for its reference row. The Perlin procedure answers false for row 0.
  EXPECT_EQ(names(atlas.get(), 0, true), "near far ") << "every row of the atlas";
  EXPECT_EQ(names(repeater.get(), 0, true), "near far ");
  EXPECT_EQ(names(repeater.get(), 1, false), "");
  EXPECT_EQ(names(perlin.get(), 0, false), "");
  // A row that names images still answers true when there is no document to list from.
  repeater->SetComposer(nullptr);
  EXPECT_EQ(names(repeater.get(), 0, true), "") << "without a document";
}

// ---- pending sources

TEST_F(ProcedureTest, APendingSourceMakesTheWholeRunWait) {
  ZGLImageObject* ready = AddImage(u"ready", MakeImage(4, 4, 1, Marked));
  AddImage(u"later", MakeImage(4, 4, 1, Marked));
  // The flag is set by hand to imitate an asset whose image is still to be made; the image itself
  // exists here, so only the flag can make the procedures wait.
  Store().FindContainer(u"later")->m_bPending = true;
  // The three references are a usable image, an id no asset has, and a pending image. The unknown
  // id alone would be skipped; the pending one decides the result.
  auto atlas = Make<S3DResourceAtlasTextureProc>(
      u"atlas_texture", "<ref_image0 value='ready'/><ref_image1 value='missing'/><ref_image2 value='later'/>");
  auto stack = Make<S3DRsrc3DTextureBuilderProc>(
      u"texture3d_builder", "<ref_count value='2'/><ref_image0 value='ready'/><ref_image1 value='later'/>");
  auto repeater = Make<S3DRsrcImageRepeaterProc>(u"image_rep", "<ref_image value='later'/>");
  auto bump = Make<S3DRsrcImageBumpNormalProc>(u"bump_normal", "<ref_image value='later'/>");
  // The element type is spelled out because the four pointers have different types, from which no
  // common list type can be deduced.
  for (Procedure* procedure : std::initializer_list<Procedure*>{atlas.get(), stack.get(), repeater.get(), bump.get()}) {
    std::unique_ptr<VKLObject> image;
    // The result 5 means that a source is pending and the run can be tried again later. It is
    // distinct from 1, a failure, and 0, success.
    EXPECT_EQ(Run(procedure, image), 5) << procedure->GetClassName();
    EXPECT_EQ(image, nullptr);
    SSystem::SArray<ZGLImageBuffer*> listed;
    // The 3D texture builder copies its sources and lists none of them, so a pending source does
    // not hold up its listing, though it does hold up its run.
    EXPECT_EQ(vkl_cast<S3DSceneComposer::ImageRsrcProcedure>(procedure)->ListSourceImages(&Store(), listed),
              procedure == stack.get() ? 0 : 5);
  }
  // The atlas has to look for pending sources before it places any. Had it placed this one first,
  // the image would already be a view into an atlas that was never finished.
  EXPECT_EQ(ready->GetImageBuffer()->pParent, nullptr) << "nothing changed";
  // With the flag cleared the same atlas object runs through, so the earlier attempt left nothing
  // behind that stops a second one. The unknown id is still there and does no harm.
  Store().FindContainer(u"later")->m_bPending = false;
  std::unique_ptr<VKLObject> image;
  EXPECT_EQ(Run(atlas.get(), image), 0);
  EXPECT_NE(ready->GetImageBuffer()->pParent, nullptr);
}

TEST_F(ProcedureTest, AMissingSingleSourceFails) {
  AddImage(u"img", MakeImage(4, 4, 1, Marked));
  EXPECT_EQ(document->AddAssetObject(u"bin", static_cast<SSystem::SObject*>(new SSystem::SByteBuffer), u"binary", u"",
                                     u"", nullptr),
            0);
  // Among these are an id no asset has and an asset that is binary data, not an image. Both fail
  // in the same way.
  for (const char* source : {"", "unknown", "bin"}) {
    for (const char16_t* tag : {u"image_rep", u"bump_normal"}) {
      // Both tags share the base class named here, so one loop can serve them. Unlike the atlas,
      // which skips what it cannot find, a procedure with a single source has nothing to work on
      // and returns 1.
      auto procedure = Make<ZorvikGL::S3DRsrcImageProcBase>(tag, std::string("<ref_image value='") + source + "'/>");
      std::unique_ptr<VKLObject> image;
      EXPECT_EQ(Run(procedure.get(), image), 1) << source;
      EXPECT_EQ(image, nullptr);
    }
  }
}

// ---- atlas

TEST_F(ProcedureTest, AtlasWithoutSourcesIsATransparentPlaceholder) {
  auto atlas = Make<S3DResourceAtlasTextureProc>(u"atlas_texture", "<ref_image1 value='unknown'/>");
  std::unique_ptr<VKLObject> object;
  // With no usable source the run still succeeds, so images that refer to this one find something
  // to draw.
  ASSERT_EQ(Run(atlas.get(), object), 0);
  ZGLImageObject* image = AsImage(object);
  ASSERT_NE(image, nullptr);
  // The placeholder has a size of its own, 16 x 16; the initial size rows, 128 by default, play no
  // part.
  EXPECT_EQ(image->GetWidth(), 16);
  EXPECT_EQ(image->GetHeight(), 16);
  EXPECT_EQ(image->GetFormat(), ZorvikGL::formatARGB);
  // The pixels are combined with OR, so the sum is 0 only if all three are 0, alpha included.
  EXPECT_EQ(PixelOf(image, 0, 0) | PixelOf(image, 15, 15) | PixelOf(image, 7, 9), 0u);
}

TEST_F(ProcedureTest, AtlasPlacesOneSourceInsideItsRingAndMakesItAView) {
  // A ring of one pixel on each side makes the 30 x 20 source a 32 x 22 cell at (0, 0). Source
  // pixel (0, 0) lands at (1, 1) and the last one, (29, 19), at (30, 20); column 31 and row 21
  // belong to the ring.
  ZGLImageObject* source = AddImage(u"s", MakeImage(30, 20, 1, Marked));
  auto atlas = Make<S3DResourceAtlasTextureProc>(u"atlas_texture", "<ref_image0 value='s'/>");
  std::unique_ptr<VKLObject> object;
  ASSERT_EQ(Run(atlas.get(), object), 0);
  ZGLImageObject* image = AsImage(object);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 128);
  EXPECT_EQ(image->GetHeight(), 128);
  EXPECT_EQ(PixelOf(image, 1, 1), Marked(0, 0, 0));
  EXPECT_EQ(PixelOf(image, 30, 20), Marked(29, 19, 0));
  for (const auto& ring : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {31, 21}, {31, 5}, {5, 21}}) {
    EXPECT_EQ(PixelOf(image, ring.first, ring.second), 0u) << "transparent ring " << ring.first << "," << ring.second;
  }
  // Running the atlas also changes the source: its buffer is now a window into the atlas at (1,
  // 1). The size seen from outside stays 30 x 20, so code that draws the source need not know.
  ZGLImageBuffer* view = source->GetImageBuffer();
  EXPECT_EQ(view->pParent, image->GetImageBuffer());
  EXPECT_EQ(view->rcView.x, 1);
  EXPECT_EQ(view->rcView.y, 1);
  EXPECT_EQ(source->GetWidth(), 30);
  EXPECT_EQ(source->GetHeight(), 20);
  EXPECT_EQ(PixelOf(source, 29, 19), Marked(29, 19, 0)) << "the source reads the atlas";
  SSystem::SArray<ZGLImageBuffer*> listed;
  // The listing gives the source's present buffer, the view. An outer procedure uses such lists to
  // move the sources of an inner one along.
  EXPECT_EQ(atlas->ListSourceImages(&Store(), listed), 0);
  ASSERT_EQ(listed.GetLength(), 1u);
  EXPECT_EQ(listed[0], view);
}

TEST_F(ProcedureTest, AtlasGivesEachFrameItsOwnCell) {
  ZGLImageObject* source = AddImage(u"s", MakeImage(8, 6, 3, Marked));
  auto atlas = Make<S3DResourceAtlasTextureProc>(u"atlas_texture", "<ref_image0 value='s'/>");
  std::unique_ptr<VKLObject> object;
  ASSERT_EQ(Run(atlas.get(), object), 0);
  ZGLImageObject* image = AsImage(object);
  std::vector<int> places;
  for (unsigned f = 0; f < 3; ++f) {
    // Every frame has its own buffer and so its own view; the pointer has to be fetched anew after
    // each selection.
    ASSERT_EQ(source->SelectFrame(f, 0), 0);
    const ZGLImageBuffer* view = source->GetImageBuffer();
    EXPECT_EQ(view->pParent, image->GetImageBuffer()) << f;
    // Packs the place into one number, row times 1000 plus column, which is unambiguous as long as
    // columns stay below 1000.
    places.push_back(view->rcView.y * 1000 + view->rcView.x);
    EXPECT_EQ(PixelOf(source, 7, 5), Marked(7, 5, f)) << f;
    EXPECT_EQ(PixelOf(image, view->rcView.x, view->rcView.y), Marked(0, 0, f)) << f;
  }
  // An 8 x 6 frame makes a cell 10 wide, so the frames start at columns 1, 11 and 21, all in row
  // 1.
  EXPECT_EQ(places, (std::vector<int>{1001, 1011, 1021})) << "equal cells in frame order, side by side";
}

TEST_F(ProcedureTest, AtlasRingRepeatsTheEdgesWhenAsked) {
  AddImage(u"s", MakeImage(3, 2, 1, Marked));
  auto atlas =
      Make<S3DResourceAtlasTextureProc>(u"atlas_texture", "<clamp_border value='true'/><ref_image0 value='s'/>");
  std::unique_ptr<VKLObject> object;
  ASSERT_EQ(Run(atlas.get(), object), 0);
  ZGLImageObject* image = AsImage(object);
  // The cell is 5 x 4 at (0, 0): frame pixel (x, y) at (x + 1, y + 1).
  struct Case {
    int x, y, fx, fy;
  };
  // Each ring pixel repeats the nearest frame pixel: the column is x - 1 held to 0..2, the row y -
  // 1 held to 0..1. For (4, 3) that gives 3 and 2, held to (2, 1), the last pixel of the frame.
  const Case cases[] = {
      {0, 0, 0, 0}, {4, 0, 2, 0}, {0, 3, 0, 1}, {4, 3, 2, 1},  // corners
      {2, 0, 1, 0}, {2, 3, 1, 1}, {0, 1, 0, 0}, {4, 2, 2, 1},  // sides
      {1, 1, 0, 0}, {3, 2, 2, 1},                              // inside
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PixelOf(image, c.x, c.y), Marked(c.fx, c.fy, 0)) << c.x << "," << c.y;
  }
  // Column 5 is the first one past the cell; the repeated edge must not run further than the ring.
  EXPECT_EQ(PixelOf(image, 5, 0), 0u) << "outside the cell";
}

TEST_F(ProcedureTest, AtlasGrowsFromItsFirstCell) {
  struct Case {
    std::vector<std::pair<int, int>> sources;
    bool pot;
    int width, height;
  };
  // A 30 x 20 source needs a 32 x 22 cell, which as powers of two is 32 x 32; without size_pot the
  // initial 128 x 128 stays. The 100 x 100 sources need cells of 102: the second does not fit
  // beside the first in 128, so the width becomes 128 + 102 = 230, or 256 as a power of two. A
  // source 200 wide needs 202, while the height keeps its 128.
  const Case cases[] = {
      {{{30, 20}}, true, 32, 32},  // the first cell alone sets the area
      {{{30, 20}}, false, 128, 128},
      {{{100, 100}, {100, 100}}, false, 230, 128},  // grows to the right
      {{{100, 100}, {100, 100}}, true, 256, 128},
      {{{200, 10}}, false, 202, 128},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string options = std::string("<size_pot value='") + (c.pot ? "true" : "false") + "'/>";
    for (size_t i = 0; i < c.sources.size(); ++i) {
      // All cases share one document, so the counter runs on across them to keep every asset id
      // unique.
      const std::string id = "g" + std::to_string(n++);
      AddImage(SSystem::SString(id.c_str()).GetString(), MakeImage(c.sources[i].first, c.sources[i].second, 1, Marked));
      options += "<ref_image" + std::to_string(i) + " value='" + id + "'/>";
    }
    auto atlas = Make<S3DResourceAtlasTextureProc>(u"atlas_texture", options);
    std::unique_ptr<VKLObject> object;
    ASSERT_EQ(Run(atlas.get(), object), 0);
    EXPECT_EQ(AsImage(object)->GetWidth(), c.width) << n;
    EXPECT_EQ(AsImage(object)->GetHeight(), c.height) << n;
  }
}

TEST_F(ProcedureTest, AtlasConvertsA24BitSourceInPlace) {
  ZGLImageObject* source = AddImage(
      u"rgb",
      MakeImage(
          4, 3, 1, [](int x, int y, unsigned) { return uint32_t(0x102030 + x + 16 * y); }, ZorvikGL::formatRGB, 24));
  // Makes sure that the source really starts as 24-bit; otherwise the conversion checked below
  // would prove nothing.
  ASSERT_EQ(source->GetFormat(), ZorvikGL::formatRGB);
  auto atlas = Make<S3DResourceAtlasTextureProc>(u"atlas_texture", "<ref_image0 value='rgb'/>");
  std::unique_ptr<VKLObject> object;
  ASSERT_EQ(Run(atlas.get(), object), 0);
  // The same image object has to stay in place, since others may hold a pointer to it. Only its
  // buffer changes, because a view must have the format of the atlas it looks into.
  EXPECT_EQ(Store().GetImage(u"rgb"), source) << "the asset keeps its image, converted";
  EXPECT_EQ(source->GetFormat(), ZorvikGL::formatARGB);
  ZorvikGL::ZGLImageInfo info{};
  ASSERT_EQ(source->GetImageInfo(&info), 0);
  EXPECT_EQ(info.depth, 32u);
  // Source pixel (3, 2) sits at (4, 3) behind the ring, and its colour is 0x102030 + 3 + 32 =
  // 0x102053. The mask leaves out alpha, which the 24-bit source did not have.
  EXPECT_EQ(PixelOf(AsImage(object), 4, 3) & 0xFFFFFF, uint32_t(0x102030 + 3 + 32));
  EXPECT_EQ(PixelOf(source, 3, 2) & 0xFFFFFF, uint32_t(0x102030 + 3 + 32));
}

// The document of text in a folder of its own, its images written by the
// engine's encoder.
class DocumentProcedureTest : public ProcedureTest {
 protected:
  // The ASSERT here and in Load leaves only the helper, not the test that called it, so a test
  // goes on after a failed write or load. Both helpers create the folder, so either can be called
  // first; creating an existing one is no error.
  void WriteImage(const std::string& name, int w, int h, const PixelFunction& pixel) {
    std::unique_ptr<ZGLImage> image(MakeImage(w, h, 1, pixel));
    std::filesystem::create_directories(dir / "doc");
    ASSERT_EQ(image->SaveImageFile(SSystem::SString((dir / ("doc/" + name)).c_str()).GetString()), 0);
  }
  void Load(const std::string& assets) {
    std::filesystem::create_directories(dir / "doc");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the document loads it.
    std::ofstream(dir / "doc/a.xml") << "<scene><assets>" << assets << "</assets></scene>";
    ASSERT_EQ(document->Load(SSystem::SString((dir / "doc/a.xml").c_str()).GetString()), 0);
  }
  // TearDown has already released the document when this member is destroyed, so the folder
  // outlives the images loaded from it.
  ZorvikTest::TempDirectory dir;
};

TEST_F(DocumentProcedureTest, AnAtlasOfAtlasesLeavesEverySourceAViewAtItsFinalPlace) {
  // In document order the outer atlas comes first and waits for the inner.
  WriteImage("a.tga", 6, 4, [](int x, int y, unsigned) { return Marked(x, y, 0); });
  // The frame argument of Marked serves as the number of the image here: a, b and c get 0, 1 and
  // 2, so a pixel of the atlas tells which source it came from.
  WriteImage("b.tga", 5, 5, [](int x, int y, unsigned) { return Marked(x, y, 1); });
  WriteImage("c.tga", 3, 7, [](int x, int y, unsigned) { return Marked(x, y, 2); });
  Load(
      "<image id='outer'><options proc_id='atlas_texture'><ref_count value='2'/>"
      "<ref_image0 value='c'/><ref_image1 value='inner'/></options></image>"
      "<image id='inner'><options proc_id='atlas_texture'><init_width value='16'/><init_height value='16'/>"
      "<ref_image0 value='a'/><ref_image1 value='b'/></options></image>"
      "<image id='a' src='a.tga'/><image id='b' src='b.tga'/><image id='c' src='c.tga'/>");
  ZGLImageObject* outer = Store().GetImage(u"outer");
  ZGLImageObject* inner = Store().GetImage(u"inner");
  ASSERT_NE(outer, nullptr);
  ASSERT_NE(inner, nullptr);
  // Loading must have gone round often enough for the outer atlas to stop waiting and be made.
  EXPECT_FALSE(Store().FindContainer(u"outer")->m_bPending);
  ZGLImageBuffer* root = outer->GetImageBuffer();
  // Once placed in the outer atlas, the inner one is itself only a view of it, like any other
  // source.
  EXPECT_EQ(inner->GetImageBuffer()->pParent, root);
  // Kept as a copy, to compare with the places of a and b in the loop.
  const ZorvikGL::ZGLImageRect innerPlace = ViewOf(inner);
  struct Case {
    const char16_t* id;
    unsigned mark;
  };
  // The sources a and b were first views of the inner atlas and have to be moved to the outer one,
  // their places now counted from its corner. A view left on the inner atlas's old buffer would
  // keep a second copy of the pixels in use.
  for (const Case c : {Case{u"a", 0}, Case{u"b", 1}, Case{u"c", 2}}) {
    ZGLImageObject* image = Store().GetImage(c.id);
    ASSERT_NE(image, nullptr);
    const ZGLImageBuffer* view = image->GetImageBuffer();
    EXPECT_EQ(view->pParent, root) << Utf8(c.id) << " views the outermost atlas";
    const int w = image->GetWidth(), h = image->GetHeight();
    // The last pixel is read through the source, the first through the outer atlas at the view's
    // place; together they show that both look at the same pixels.
    EXPECT_EQ(PixelOf(image, w - 1, h - 1), Marked(w - 1, h - 1, c.mark)) << Utf8(c.id);
    EXPECT_EQ(PixelOf(outer, view->rcView.x, view->rcView.y), Marked(0, 0, c.mark)) << Utf8(c.id);
    // Only a and b belong to the inner atlas; c is placed in the outer one directly and may lie
    // anywhere in it.
    if (c.mark < 2) {
      EXPECT_GE(view->rcView.x, innerPlace.x) << "inside the inner atlas's place";
      EXPECT_GE(view->rcView.y, innerPlace.y);
    }
  }
}

TEST_F(DocumentProcedureTest, ChainedProceduresRunInLaterPasses) {
  WriteImage("h.tga", 8, 8, [](int, int, unsigned) { return 0xFF808080u; });
  // The assets stand in reverse order of need: normal waits for tiled, and tiled waits for h. A
  // single pass in document order could not make them all.
  Load(
      "<image id='normal'><options proc_id='bump_normal'><ref_image value='tiled'/></options></image>"
      "<image id='tiled'><options proc_id='image_rep'><ref_image value='h'/></options></image>"
      "<image id='h' src='h.tga'/>");
  ZGLImageObject* normal = Store().GetImage(u"normal");
  ASSERT_NE(normal, nullptr);
  // The repeats are not given, so the default of 2 turns 8 pixels into 16; the normal image takes
  // its size from the tiled one.
  EXPECT_EQ(normal->GetWidth(), 16);
  // The height image is one even grey, so the normal points straight up, even in the last corner
  // of the last tile.
  EXPECT_EQ(PixelOf(normal, 15, 15), 0xFF8080FFu);
  EXPECT_EQ(Store().GetImage(u"h")->GetImageBuffer()->pParent, Store().GetImage(u"tiled")->GetImageBuffer());
  // The options element written back holds the parameters.
  SSystem::SXMLDocument& options = Store().FindContainer(u"tiled")->m_xmlOptions;
  Store().FindContainer(u"tiled")->GetProcedure()->WriteXML(options);
  // The repeats appear though the document never named them: writing back puts down every row,
  // defaults included.
  EXPECT_EQ(Compact(options),
            "<options proc_id=\"image_rep\"><ref_image value=\"h\"/><x_repeat value=\"2\"/>"
            "<y_repeat value=\"2\"/></options>");
}

// ---- 3D texture builder

TEST_F(ProcedureTest, StackHoldsEachFrameAtTheTopLeftOfASlice) {
  ZGLImageObject* big = AddImage(u"big", MakeImage(64, 64, 1, Marked));
  // The first image sets the slice size of 64 x 64 here; the smaller one fills only the top left
  // 32 x 16 of its slice.
  ZGLImageObject* small = AddImage(u"small", MakeImage(32, 16, 1, Marked));
  auto stack = Make<S3DRsrc3DTextureBuilderProc>(
      u"texture3d_builder", "<ref_count value='2'/><ref_image0 value='big'/><ref_image1 value='small'/>");
  EXPECT_EQ(stack->GetStackFlags(), 0x21820u);
  std::unique_ptr<VKLObject> object;
  ASSERT_EQ(Run(stack.get(), object), 0);
  ZGLImageObject* image = AsImage(object);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetFrameCount(), 2u);
  EXPECT_EQ(image->GetTotalTime(), 1000);
  EXPECT_NE(image->GetBufferFlags() & ZorvikGL::bufferTexture3D, 0u);
  EXPECT_EQ(image->GetWidth(), 64);
  EXPECT_EQ(PixelOf(image, 63, 63), Marked(63, 63, 0));
  // Each slice is a frame of the result, so the second is reached by selecting frame 1; its size
  // is that of the slice, not of the small source.
  ASSERT_EQ(image->SelectFrame(1, 0), 0);
  EXPECT_EQ(image->GetWidth(), 64);
  EXPECT_EQ(image->GetHeight(), 64);
  EXPECT_EQ(PixelOf(image, 31, 15), Marked(31, 15, 0));
  // One pixel to the right of the small image, one below it and the far corner: the OR is 0 only
  // if all three are.
  EXPECT_EQ(PixelOf(image, 32, 0) | PixelOf(image, 0, 16) | PixelOf(image, 63, 63), 0u) << "zero elsewhere";
  EXPECT_EQ(big->GetImageBuffer()->pParent, nullptr) << "sources are copied, not changed";
  EXPECT_EQ(small->GetImageBuffer()->pParent, nullptr);
  SSystem::SArray<ZGLImageBuffer*> listed;
  EXPECT_EQ(stack->ListSourceImages(&Store(), listed), 0);
  // Since the sources are copied, none of them looks into the result, and there is nothing for an
  // outer procedure to move along.
  EXPECT_EQ(listed.GetLength(), 0u);
}

TEST_F(ProcedureTest, StackTakesEveryFrameAndTheFlagsAsked) {
  AddImage(u"anim", MakeImage(8, 8, 4, Marked));
  // One reference to an image of four frames fills four slices, so the number of slices is that of
  // all source frames, not of the references.
  auto stack = Make<S3DRsrc3DTextureBuilderProc>(
      u"texture3d_builder",
      "<tex_array value='true'/><mipmap value='false'/><compressed value='false'/><ref_image0 value='anim'/>");
  EXPECT_EQ(stack->GetStackFlags(), 0x22000u);
  std::unique_ptr<VKLObject> object;
  ASSERT_EQ(Run(stack.get(), object), 0);
  ZGLImageObject* image = AsImage(object);
  ASSERT_EQ(image->GetFrameCount(), 4u);
  EXPECT_NE(image->GetBufferFlags() & ZorvikGL::bufferTextureArray, 0u);
  // The slices keep the order of the source's frames, and each mark carries its frame number, so a
  // swapped slice would show.
  for (unsigned f = 0; f < 4; ++f) {
    ASSERT_EQ(image->SelectFrame(f, 0), 0);
    EXPECT_EQ(PixelOf(image, 5, 6), Marked(5, 6, f)) << f;
  }
}

TEST_F(ProcedureTest, StackWithoutSourcesIsAPlainPlaceholder) {
  auto stack = Make<S3DRsrc3DTextureBuilderProc>(u"texture3d_builder", "<ref_image0 value='none'/>");
  std::unique_ptr<VKLObject> object;
  ASSERT_EQ(Run(stack.get(), object), 0);
  ZGLImageObject* image = AsImage(object);
  EXPECT_EQ(image->GetFrameCount(), 1u);
  EXPECT_EQ(image->GetWidth(), 16);
  // These bits are just those of the two flag values seen above, 0x21820 and 0x22000, so the
  // placeholder has none of what a real stack asks for.
  EXPECT_EQ(image->GetBufferFlags() & (0x1000u | 0x2000u | 0x20u | 0x800u | 0x20000u), 0u);
}

// ---- repeater

TEST_F(ProcedureTest, RepeaterTilesInRowOrderAndTheSourceDrawsFromTheFirstTile) {
  ZGLImageObject* source = AddImage(u"s", MakeImage(16, 8, 1, Marked));
  auto repeater =
      Make<S3DRsrcImageRepeaterProc>(u"image_rep", "<ref_image value='s'/><x_repeat value='3'/><y_repeat value='2'/>");
  std::unique_ptr<VKLObject> object;
  ASSERT_EQ(Run(repeater.get(), object), 0);
  ZGLImageObject* image = AsImage(object);
  ASSERT_NE(image, nullptr);
  // Three tiles of 16 make 48 and two of 8 make 16. Tile (2, 1) starts at (32, 8), and the last
  // pixel (47, 15) is pixel (15, 7) of the source.
  EXPECT_EQ(image->GetWidth(), 48);
  EXPECT_EQ(image->GetHeight(), 16);
  EXPECT_EQ(PixelOf(image, 32, 8), Marked(0, 0, 0)) << "tile (2, 1)";
  EXPECT_EQ(PixelOf(image, 47, 15), Marked(15, 7, 0));
  // The source becomes a view of the first tile, at (0, 0) and with its old size; the other tiles
  // are plain copies.
  EXPECT_EQ(source->GetImageBuffer()->pParent, image->GetImageBuffer());
  EXPECT_EQ(ViewOf(source).x, 0);
  EXPECT_EQ(source->GetWidth(), 16);
  // Drawing into the first tile shows through the source.
  const uint32_t red = 0xFFFF0000u;
  ZorvikGL::ZGLImageInfo info{};
  uint8_t* bits = image->LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
  ASSERT_NE(bits, nullptr);
  // The byte offset of pixel (5, 3): three rows down and five pixels of four bytes across.
  std::memcpy(bits + info.pitchLine * 3 + 4 * 5, &red, 4);
  image->UnlockBuffer(ZorvikGL::lockWrite);
  // No copying in between: the source reads the very memory just written. The other tiles would
  // not follow such a change.
  EXPECT_EQ(PixelOf(source, 5, 3), red);
}

TEST_F(ProcedureTest, RepeaterOverAnAtlasCellCopiesTheCell) {
  ZGLImageObject* cell = AddImage(u"cell", MakeImage(5, 4, 1, Marked));
  auto atlas = Make<S3DResourceAtlasTextureProc>(u"atlas_texture", "<ref_image0 value='cell'/>");
  std::unique_ptr<VKLObject> atlasImage;
  ASSERT_EQ(Run(atlas.get(), atlasImage), 0);
  // The rest only means something if the source really is a view with a ring around it, so the
  // test stops here if it is not.
  ASSERT_EQ(cell->GetImageBuffer()->pParent, AsImage(atlasImage)->GetImageBuffer());
  auto repeater = Make<S3DRsrcImageRepeaterProc>(u"image_rep", "<ref_image value='cell'/>");
  std::unique_ptr<VKLObject> object;
  ASSERT_EQ(Run(repeater.get(), object), 0);
  ZGLImageObject* tiled = AsImage(object);
  // The cell counts as its 5 x 4 pixels without the ring, so two tiles each way give 10 x 8, and
  // (9, 7) is source pixel (4, 3).
  EXPECT_EQ(tiled->GetWidth(), 10);
  EXPECT_EQ(PixelOf(tiled, 9, 7), Marked(4, 3, 0));
  EXPECT_EQ(PixelOf(tiled, 0, 0), Marked(0, 0, 0)) << "the cell, not the ring";
  // The source has moved on from the atlas: it now views the first tile, the image made last.
  EXPECT_EQ(cell->GetImageBuffer()->pParent, tiled->GetImageBuffer());
}

TEST_F(ProcedureTest, RepeaterOverAnAtlasMovesTheAtlasSourcesAlong) {
  ZGLImageObject* a = AddImage(u"a", MakeImage(5, 4, 1, Marked));
  // The atlas is added as a procedural asset rather than run by hand, because the repeater can
  // find an atlas's sources only through the procedure its asset holds.
  std::unique_ptr<Procedure> made(manager.CreateResourceProcedure(u"atlas_texture"));
  auto* atlas = vkl_cast<S3DResourceAtlasTextureProc>(made.get());
  atlas->SetComposer(document.get());
  atlas->SetCommandParameter(5, u"a");
  // The source needs a cell of 7 x 6, which fits the 8 x 8 set here, so the atlas stays at 8 and
  // two tiles give 16.
  atlas->SetIntegerParameter(0, 8);
  atlas->SetIntegerParameter(1, 8);
  // The document takes the procedure over with release(); the typed pointer above is only
  // borrowed, so its parameters are set first.
  const S3DSceneComposer::ProceduralAsset asset{u"atlas", made.release(), u"image", u"", nullptr};
  ASSERT_EQ(document->AddProceduralAsset(Store(), asset), 0);
  ASSERT_NE(Store().GetImage(u"atlas"), nullptr);
  auto repeater = Make<S3DRsrcImageRepeaterProc>(u"image_rep", "<ref_image value='atlas'/>");
  std::unique_ptr<VKLObject> object;
  ASSERT_EQ(Run(repeater.get(), object), 0);
  ZGLImageObject* tiled = AsImage(object);
  EXPECT_EQ(tiled->GetWidth(), 16);
  EXPECT_EQ(Store().GetImage(u"atlas")->GetImageBuffer()->pParent, tiled->GetImageBuffer());
  EXPECT_EQ(a->GetImageBuffer()->pParent, tiled->GetImageBuffer()) << "the atlas's source follows";
  // The atlas became the first tile at (0, 0), so the source keeps its offset of 1 for the ring,
  // now counted from the tiled image.
  EXPECT_EQ(ViewOf(a).x, 1);
  EXPECT_EQ(PixelOf(a, 4, 3), Marked(4, 3, 0));
}

// ---- bump normal

TEST_F(ProcedureTest, BumpNormalOfAFlatHeightPointsUp) {
  AddImage(u"grey", MakeImage(9, 7, 1, [](int, int, unsigned) { return 0xFF777777u; }));
  AddImage(u"noisy", MakeImage(9, 7, 1, [](int x, int y, unsigned) {
             // The sums reach 842, so larger ones carry into the next channel and the pixels are
             // uneven rather than strictly grey. What carries past 24 bits meets an alpha that is
             // already full and changes nothing.
             return 0xFF000000u | uint32_t(x * 37 + y * 91) * 0x010101u;
           }));
  struct Case {
    const char* source;
    const char* height;
  };
  // Two ways to have no slope: an even image at any height, and an uneven one scaled by a height
  // of 0.
  for (const Case c : {Case{"grey", "1"}, Case{"grey", "4.5"}, Case{"noisy", "0"}}) {
    auto bump = Make<S3DRsrcImageBumpNormalProc>(
        u"bump_normal", std::string("<ref_image value='") + c.source + "'/><height value='" + c.height + "'/>");
    std::unique_ptr<VKLObject> object;
    ASSERT_EQ(Run(bump.get(), object), 0);
    ZGLImageObject* image = AsImage(object);
    ASSERT_EQ(image->GetWidth(), 9);
    EXPECT_EQ(image->GetFormat(), ZorvikGL::formatARGB);
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 9; ++x) {
        // The value encodes a normal straight up: 0x80 in red and green is the middle, no tilt,
        // and blue is full. ASSERT stops at the first wrong pixel instead of reporting all 63.
        ASSERT_EQ(PixelOf(image, x, y), 0xFF8080FFu) << c.source << " " << x << "," << y;
      }
    }
  }
  // The uneven image again, now with the default height, as proof that the even results above do
  // not come from a procedure that ignores its source.
  auto bump = Make<S3DRsrcImageBumpNormalProc>(u"bump_normal", "<ref_image value='noisy'/>");
  std::unique_ptr<VKLObject> object;
  ASSERT_EQ(Run(bump.get(), object), 0);
  EXPECT_NE(PixelOf(AsImage(object), 3, 3), 0xFF8080FFu) << "slopes tilt the normal";
}

TEST_F(ProcedureTest, BumpNormalPreparesTheTextureItIsAskedFor) {
  AddImage(u"h", MakeImage(8, 8, 1, Marked));
  auto bump = Make<S3DRsrcImageBumpNormalProc>(u"bump_normal", "<ref_image value='h'/>");
  EXPECT_EQ(bump->GetTextureFlags(), 0x20000u);
  bump->SetBooleanParameter(S3DRsrcImageBumpNormalProc::rowMipmap, true);
  bump->SetBooleanParameter(S3DRsrcImageBumpNormalProc::rowCompressed, true);
  // The two switches add 0x820 to the default 0x20000.
  EXPECT_EQ(bump->GetTextureFlags(), 0x20820u);
  std::unique_ptr<VKLObject> object;
  ASSERT_EQ(Run(bump.get(), object), 0);
  const uint64_t flags = AsImage(object)->GetBufferFlags();
  // Only the requested bits are compared, since the buffer may carry others of its own.
  EXPECT_EQ(flags & 0x20820u, 0x20820u) << std::hex << flags;
  // Above the reported maximum of 5.0, yet kept: scalar rows are not held to their range in the
  // way the integer rows are.
  bump->SetScalarParameter(S3DRsrcImageBumpNormalProc::rowHeight, 7.5);
  EXPECT_EQ(bump->GetScalarParameter(S3DRsrcImageBumpNormalProc::rowHeight), 7.5) << "stored as given";
}

// ---- caps

TEST_F(ProcedureTest, OversizedResultsFailWithoutBeingMade) {
  ZGLImageObject* wide = AddImage(u"wide", MakeImage(2048, 1, 1, Marked));
  // Each repeat is within its own limit of 32, so only the check of the finished size, 2048 * 32 =
  // 65536 wide, can stop this run.
  auto repeater = Make<S3DRsrcImageRepeaterProc>(
      u"image_rep", "<ref_image value='wide'/><x_repeat value='32'/><y_repeat value='32'/>");
  std::unique_ptr<VKLObject> object;
  EXPECT_EQ(Run(repeater.get(), object), 1) << "65536 pixels wide";
  EXPECT_EQ(object, nullptr);
  // The size is checked before the source is touched; a source already turned into a view would
  // have no result to look into.
  EXPECT_EQ(wide->GetImageBuffer()->pParent, nullptr) << "the source is left alone";
  // Every value is the highest its row accepts, so the rows let them through and only their
  // product is refused.
  auto perlin = Make<S3DRsrcImagePerlinProc>(u"perlin_image",
                                             "<width value='16384'/><height value='16384'/><depth value='4096'/>");
  EXPECT_EQ(Run(perlin.get(), object), 1);
  EXPECT_EQ(object, nullptr);
  // One frame of 16384 x 16384 at 32 bits is 16384 * 16384 * 4 bytes, or 1 GiB. One such frame is
  // accepted and two are not, so the frames count towards the total.
  EXPECT_FALSE(ZorvikGL::S3DRsrcImageProcBase::FitsImageCaps(16384, 16384, 2, 32)) << "2 GiB";
  EXPECT_TRUE(ZorvikGL::S3DRsrcImageProcBase::FitsImageCaps(16384, 16384, 1, 32));
  // The side limit holds by itself: one pixel too wide is refused although the image is only one
  // row high. A side of 0 is refused as well.
  EXPECT_FALSE(ZorvikGL::S3DRsrcImageProcBase::FitsImageCaps(SSystem::kMaxImageSide + 1, 1, 1, 32));
  EXPECT_FALSE(ZorvikGL::S3DRsrcImageProcBase::FitsImageCaps(1, 0, 1, 32));
}

TEST_F(ProcedureTest, ACycleOfListingsEnds) {
  // Scripts may point two finished procedures at each other.
  AddImage(u"img", MakeImage(2, 2, 1, Marked));
  for (const char16_t* id : {u"x", u"y"}) {
    std::unique_ptr<Procedure> made(manager.CreateResourceProcedure(u"atlas_texture"));
    auto* atlas = vkl_cast<S3DResourceAtlasTextureProc>(made.get());
    atlas->SetComposer(document.get());
    atlas->SetCommandParameter(5, u"img");
    // Each atlas is first made from the plain image alone, so both are finished assets before they
    // are pointed at each other.
    ASSERT_EQ(document->AddProceduralAsset(Store(), {id, made.release(), u"image", u"", nullptr}), 0);
  }
  // Row 6 is ref_image1. Setting it on a finished procedure does not run it again; it only changes
  // what the next listing or run will follow.
  vkl_cast<S3DResourceAtlasTextureProc>(Store().FindContainer(u"x")->GetProcedure())->SetCommandParameter(6, u"y");
  vkl_cast<S3DResourceAtlasTextureProc>(Store().FindContainer(u"y")->GetProcedure())->SetCommandParameter(6, u"x");
  SSystem::SArray<ZGLImageBuffer*> listed;
  // The listing of x leads to y and from there back to x. It has to notice this and return, with 0
  // and the buffers found so far, instead of recursing until the stack runs out.
  EXPECT_EQ(Store().CollectImageBuffers(u"x", listed), 0);
  EXPECT_GT(listed.GetLength(), 0u);
  std::unique_ptr<VKLObject> object;
  // Running x again takes y as a source and meets the same circle while gathering the buffers to
  // move, so it must end too.
  EXPECT_EQ(Run(Store().FindContainer(u"x")->GetProcedure(), object), 0);
}

}  // namespace
}  // namespace ComposerTest
