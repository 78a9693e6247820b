// The asset loaders and the asset store: images, sounds, movies, models,
// pose and material libraries, shader definitions and basic forms made by
// the tests through the engine's own writers, loaded from documents; the
// libraries through which items find them by name; the listings; image
// procedures; and assets that are missing, broken, of the wrong kind or
// outside their document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/quillasteen/qgl_module_ptr.h"
#include "common/system/s_byte_buffer.h"
#include "common/system/s_chunk_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_material_library.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_user_shader.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_image_rsrc_procedure.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_qgl_sub_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_container.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_media_player.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikglx/sprite/zglx_basic_form_parser.h"
#include "composer_test_support.h"
#include "support/run_program.h"
#include "support/temp_directory.h"
#include "support/test_sound.h"

namespace ComposerTest {
namespace {

using ZorvikGL::S3DCompositionManager;
using ZorvikGL::S3DMaterial;
using ZorvikGL::S3DMaterialLibrary;
using ZorvikGL::S3DModelBuffer;
using ZorvikGL::ZGLImageBuffer;
using ZorvikGL::ZGLImageObject;
using ZorvikGL::ZGLMultiImage;
using ZorvikTest::TempDirectory;
using AssetStore = S3DSceneComposer::ResourceAssets;
using AssetContainer = S3DSceneComposer::ResourceContainer;
using AssetProcedure = S3DSceneComposer::ResourceProcedure;

// The string is a temporary, so the pointer from GetString() holds until the end of the calling
// statement; pass it straight into a call and don't store it.
SSystem::SString AssetText(const std::string& utf8) { return SSystem::SString(utf8.c_str()); }

// Creates the folders on the way and replaces an existing file. The stream is a temporary too, so
// the file is flushed and closed before the function returns and can be loaded at once. Binary
// mode keeps bytes such as the NULs of sounds and models unchanged.
void WriteAssetFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file byte for byte; a file that can't be opened gives an empty string, as the
// iterators then start at the end.
std::string ReadAssetFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A w x h 32-bit image whose pixel (x, y) is pixel(x, y), written by the
// engine's encoder of path's extension.
template <class Pixel>
void WriteImage(const std::string& path, int w, int h, Pixel pixel) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ZGLMultiImage image;
  // An ASSERT in a helper leaves the helper and not the calling test, which goes on with the
  // failure recorded.
  ASSERT_EQ(image.CreateBuffer(w, h, ZorvikGL::formatARGB, 32), 0);
  ZorvikGL::ZGLImageInfo info{};
  uint8_t* bits = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
  ASSERT_NE(bits, nullptr);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t value = pixel(x, y);
      // Rows start pitchLine bytes apart, which need not be 4 * w, so the offset goes by the
      // pitch: pixel (3, 2) lies at 2 * pitchLine + 12. The cast widens the product before it is
      // added to the pointer.
      std::memcpy(bits + static_cast<int64_t>(y) * info.pitchLine + 4 * x, &value, 4);
    }
  }
  // The pixels are written under the lock, which is given back with the mode it was taken with
  // before the encoder reads the image.
  image.UnlockBuffer(ZorvikGL::lockWrite);
  ASSERT_EQ(image.SaveImageFile(AssetText(path).GetString()), 0) << path;
}

// A one-second 32 x 24 movie made by ffmpeg at path.
bool MakeClip(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::string output;
  // The input is ffmpeg's own test pattern, so no sample movie has to be kept: 10 frames, from 10
  // a second for one second. The pixel format yuv420p halves both dimensions for colour and needs
  // even sizes, which 32 x 24 has. -nostdin keeps ffmpeg from waiting on the terminal and -y from
  // asking before it overwrites.
  const int status = ZorvikTest::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                             "testsrc=size=32x24:rate=10:duration=1", "-c:v", "libx264", "-pix_fmt",
                                             "yuv420p", path},
                                            output);
  if (status != 0) {
    std::fprintf(stderr, "ffmpeg failed (%d): %s\n", status, output.c_str());
  }
  return status == 0;
}

// GetPixel returns zero on success. On failure the EXPECT is recorded and the call goes on, giving
// the 0 set here unless GetPixel wrote something.
uint32_t PixelOf(ZGLImageObject* image, unsigned x, unsigned y) {
  uint32_t value = 0;
  EXPECT_FALSE(image->GetPixel(&value, x, y));
  return value;
}

// A document that keeps its messages.
class AssetDocument : public S3DSceneComposer {
 public:
  explicit AssetDocument(S3DCompositionManager* manager) : S3DSceneComposer(manager) {}
  // Only the message text is kept, in the order of the reports. Tests compare the whole vector, so
  // an extra message fails them just as a missing one does.
  void ReportError(const char16_t* message, const char16_t*, int, const char16_t*) override {
    errors.push_back(Utf8(message));
  }
  std::vector<std::string> errors;
};

// Copies the frames of the image asset "from" once it is there; "wait"
// names a procedure asset whose frames must be collectable first.
class CopyImageProcedure : public S3DSceneComposer::ImageRsrcProcedure {
 public:
  // Nothing to keep: the procedure reaches its source through the store that is handed to Execute.
  void SetComposer(S3DSceneComposer*) override {}
  // Takes the source's id from the options element, the same attribute that WriteXML puts back, so
  // the options survive a round trip.
  int ReadXML(SSystem::SXMLDocument& options) override {
    m_from = options.GetAttrString(u"from");
    return 0;
  }
  int WriteXML(SSystem::SXMLDocument& options) override {
    options.SetAttrString(u"from", m_from.GetString());
    return 0;
  }
  // Hands on the code of CollectImageBuffers unchanged. Execute compares it with resultNotReady,
  // so swallowing or translating it here would turn a wait into a failure.
  int ListSourceImages(AssetStore* store, SSystem::SArray<ZGLImageBuffer*>& images) override {
    return store->CollectImageBuffers(m_from.GetString(), images);
  }
  int Execute(VKLObject** object, AssetStore* store) override {
    // Counts attempts, so a run that ends in "not ready" counts as well as one that makes an
    // image.
    ++runs;
    SSystem::SArray<ZGLImageBuffer*> frames;
    // Must come before the test for no frames. A pending source may have given no frames yet, and
    // would otherwise be reported as failed, which ends the asset instead of having it tried
    // again.
    if (ListSourceImages(store, frames) == resultNotReady) {
      return resultNotReady;
    }
    // Reached for an id the store does not know: collecting then succeeds with nothing added, as
    // ImageProceduresWaitForTheImagesTheyCopy checks with "unknown".
    if (frames.GetLength() == 0) {
      return resultFailed;
    }
    // The new image passes to the caller through *object, which is written on success alone. It is
    // made from the first frame; further frames of an animation are left out.
    auto* copy = new ZGLMultiImage;
    copy->CreateFromBuffer(frames[0]);
    *object = copy;
    return resultDone;
  }
  // Static because the factory makes a new procedure at each request, so a count in the object
  // would be lost between assets. SetUp sets it back to zero.
  static inline int runs = 0;

 private:
  SSystem::SString m_from;
};

class AssetManager : public S3DCompositionManager {
 public:
  // Documents that the manager makes by itself are of this class as well and keep their messages
  // in a list of their own.
  S3DSceneComposer* CreateComposer() override { return new AssetDocument(this); }
  // The tag is the proc_id of an options element. It is compared as a string, since == on two
  // char16_t pointers would compare addresses, and must not be null. Tags other than copy_image go
  // to the engine's own factory.
  AssetProcedure* CreateResourceProcedure(const char16_t* tag) override {
    return std::u16string(tag) == u"copy_image" ? new CopyImageProcedure
                                                : S3DCompositionManager::CreateResourceProcedure(tag);
  }
};

class AssetTest : public ::testing::Test {
 protected:
  // The writable folder lies inside the temporary directory, so what the engine writes there
  // belongs to one test. The counter is static and would otherwise carry its value over from a
  // test run earlier in the same process.
  void SetUp() override {
    ZorvikGL::Initialize();
    manager.SetWritableFolder(AssetText(dir / "writable").GetString());
    CopyImageProcedure::runs = 0;
  }
  // Documents are locals of the test bodies, so they are gone before this runs; the manager is a
  // member and is destroyed after it.
  void TearDown() override { ZorvikGL::Finalize(); }

  // The document of text, saved as doc/a.xml and loaded.
  std::unique_ptr<AssetDocument> LoadText(const std::string& text) {
    // "doc" is the folder the document lives in: relative sources start there, and files put
    // directly into dir count as outside it. The files a document names have to be written before
    // this call, as Load reads them.
    WriteAssetFile(dir / "doc/a.xml", text);
    auto document = std::make_unique<AssetDocument>(&manager);
    // Load succeeds even if single assets fail; those show in the document's errors and as empty
    // containers.
    EXPECT_EQ(document->Load(AssetText(dir / "doc/a.xml").GetString()), 0);
    return document;
  }
  // The markup goes in as it stands, so it has to be well-formed and escaped by the caller.
  std::unique_ptr<AssetDocument> LoadAssets(const std::string& assets) {
    return LoadText("<scene><assets>" + assets + "</assets></scene>");
  }

  // Members are destroyed in reverse order: the manager goes first, then the directory, then the
  // engine that both the tests and the manager use. Keep the engine first.
  EngineScope engine;
  TempDirectory dir;
  AssetManager manager;
};

// ---- images

TEST_F(AssetTest, ImagesDecodeByExtensionOrContentAndJoinTheTextureLibrary) {
  // The pixel value holds its own position, y in the second byte and x in the lowest, so pixel (3,
  // 2) must read 0xFF000203. A flipped or swapped image would show at once.
  WriteImage(dir / "doc/pics/a.tga", 8, 4, [](int x, int y) { return 0xFF000000u | uint32_t(y << 8 | x); });
  // The same bytes under an extension that names no image format, so the decoder has to be found
  // from the content.
  std::filesystem::copy_file(dir / "doc/pics/a.tga", dir / "doc/pics/renamed.dat");
  auto document = LoadAssets("<image id='a' src='pics/a.tga'/><image id='r' src='pics/renamed.dat'/>");
  EXPECT_EQ(document->errors, std::vector<std::string>{});
  AssetStore& store = document->GetAssets();
  for (const char16_t* id : {u"a", u"r"}) {
    ZGLImageObject* image = store.GetImage(id);
    ASSERT_NE(image, nullptr) << Utf8(id);
    EXPECT_EQ(image->GetWidth(), 8);
    EXPECT_EQ(image->GetHeight(), 4);
    EXPECT_EQ(PixelOf(image, 3, 2), 0xFF000203u);
    EXPECT_EQ(Utf8(image->GetBufferName()), Utf8(id)) << "named by its id";
    EXPECT_EQ(store.TextureLibrary().GetTexture(id, true), image);
    // The way back from object to id; the same pixels are loaded twice, so the answer must go by
    // the object and not by its content.
    EXPECT_EQ(Utf8(store.FindResourceIdOf(image)), Utf8(id));
  }
  EXPECT_EQ(store.GetAudio(u"a"), nullptr) << "a getter of another class";
  EXPECT_EQ(store.GetImage(u"none"), nullptr);
}

TEST_F(AssetTest, ImageOptionsReadTheirNames) {
  struct Case {
    const char* attributes;
    S3DSceneComposer::ImageOptions expected;
  };
  // Expected values stand in the order textureFlags, normalizeFlags, format, depth, width, height,
  // backColor; those left out keep their defaults. Flag names may be parted by spaces, commas or
  // bars, and an unknown one such as "bogus" is skipped while the others still count. Names are
  // case-sensitive: 'ARGB' leaves the format alone. Colours are hexadecimal with or without 0x.
  // The last row is refused on both counts: 1FFFFFFFF needs 33 bits and the depth is negative.
  const Case cases[] = {
      {"", {}},
      {"texture_flags='mipmap, tiling|compressed bogus 3d_texture'", {0x20 | 0x20000 | 0x800 | 0x1000}},
      {"normalize_flags='merge_animation straight_pixel,no_dithering'", {0, 0x10011}},
      {"format='argb'", {0, 0, 0x04000001}},
      {"format='grayscale'", {0, 0, 0x2}},
      {"format='s3tc_dxt1_rgba'", {0, 0, 0x04001103}},
      {"format='ARGB'", {}},
      {"depth='16' width='64' height='x'", {0, 0, 0, 16, 64, 0}},
      {"back_color='80ff0000'", {0, 0, 0, 0, 0, 0, 0x80FF0000}},
      {"back_color='0xFF00FF00'", {0, 0, 0, 0, 0, 0, 0xFF00FF00}},
      {"back_color='1FFFFFFFF' depth='-3'", {}},
  };
  for (const Case& c : cases) {
    // Holds the parsed tree that FirstElement points into, so it has to outlive the Read below.
    std::unique_ptr<SSystem::SXMLDocument> xml = ParseXML(std::string("<options ") + c.attributes + "/>");
    S3DSceneComposer::ImageOptions read;
    read.Read(FirstElement(*xml));
    EXPECT_EQ(read.textureFlags, c.expected.textureFlags) << c.attributes;
    EXPECT_EQ(read.normalizeFlags, c.expected.normalizeFlags) << c.attributes;
    EXPECT_EQ(read.format, c.expected.format) << c.attributes;
    EXPECT_EQ(read.depth, c.expected.depth) << c.attributes;
    EXPECT_EQ(read.width, c.expected.width) << c.attributes;
    EXPECT_EQ(read.height, c.expected.height) << c.attributes;
    EXPECT_EQ(read.backColor, c.expected.backColor) << c.attributes;
  }
}

TEST_F(AssetTest, CompressedFormatsFallBackToPixelsWithoutADevice) {
  // Without a device the bit 0x1000 is dropped and the rest stays: 0x1103 becomes 0x103, and
  // 0x04001103 keeps its high bit as 0x04000103. A format without that bit passes unchanged.
  EXPECT_EQ(S3DSceneComposer::TextureFormatForDevices(0x1103), 0x103u);
  EXPECT_EQ(S3DSceneComposer::TextureFormatForDevices(0x04001103), 0x04000103u);
  EXPECT_EQ(S3DSceneComposer::TextureFormatForDevices(0x04000001), 0x04000001u);
  // Red is 30 * x, at most 210 and so within its byte; blue is y. Red and blue differ in the pixel
  // read below, or the swap of the two could not be seen.
  WriteImage(dir / "doc/c.tga", 8, 8, [](int x, int y) { return 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y); });
  auto document = LoadAssets(
      "<image id='dxt' src='c.tga'><options format='s3tc_dxt1_rgb'/></image>"
      "<image id='plain' src='c.tga'/>");
  EXPECT_EQ(document->errors, std::vector<std::string>{});
  ZGLImageObject* dxt = document->GetAssets().GetImage(u"dxt");
  ZGLImageObject* plain = document->GetAssets().GetImage(u"plain");
  ASSERT_NE(dxt, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(dxt->GetFormat(), 0x103u) << std::hex << dxt->GetFormat();
  EXPECT_EQ(dxt->GetWidth(), 8);
  // Type 0x103 keeps its pixels red first.
  const uint32_t original = PixelOf(plain, 5, 3);
  // Exchanges the bytes for red and blue and leaves alpha and green. Pixel (5, 3) is 0xFF960003,
  // as 5 * 30 is 0x96, and becomes 0xFF030096.
  const uint32_t swapped = (original & 0xFF00FF00u) | (original >> 16 & 0xFF) | (original & 0xFF) << 16;
  EXPECT_EQ(PixelOf(dxt, 5, 3), swapped);
}

TEST_F(AssetTest, BackColorFillsClearAndTranslucentPixels) {
  // Row 0: clear, half-covered red, opaque green.
  WriteImage(dir / "doc/b.tga", 3, 1, [](int x, int) {
    // One pixel for each case: alpha 0 must give way to the back colour, alpha 0x80 must mix with
    // it, and alpha 0xFF must stay as it is.
    const uint32_t row[] = {0x00000000u, 0x80FF0000u, 0xFF00FF00u};
    return row[x];
  });
  auto document = LoadAssets("<image id='b' src='b.tga'><options back_color='FF0000FF'/></image>"
                             "<image id='k' src='b.tga'/>");
  ZGLImageObject* filled = document->GetAssets().GetImage(u"b");
  ZGLImageObject* kept = document->GetAssets().GetImage(u"k");
  ASSERT_NE(filled, nullptr);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(PixelOf(filled, 0, 0), 0xFF0000FFu);
  const uint32_t mixed = PixelOf(filled, 1, 0);
  EXPECT_EQ(mixed >> 24, 0xFFu);
  // Red at alpha 128 over opaque blue: red is 255 * 128 / 255 = 128 and blue 255 * 127 / 255 =
  // 127, with 2 allowed for rounding. The red of the source is not yet multiplied by its alpha;
  // taken as if it were, it would come out near 255.
  EXPECT_NEAR(double((mixed >> 16) & 0xFF), 128.0, 2.0) << std::hex << mixed;
  EXPECT_NEAR(double(mixed & 0xFF), 127.0, 2.0) << std::hex << mixed;
  EXPECT_EQ(PixelOf(filled, 2, 0), 0xFF00FF00u);
  EXPECT_EQ(PixelOf(kept, 0, 0), 0u) << "without back_color nothing changes";
}

TEST_F(AssetTest, ASecondAssetOfAnIdReplacesTheTexture) {
  WriteImage(dir / "doc/one.tga", 2, 2, [](int, int) { return 0xFF111111u; });
  WriteImage(dir / "doc/two.tga", 4, 4, [](int, int) { return 0xFF222222u; });
  // The two images differ in size, so the width tells which of them the library holds.
  auto document = LoadAssets("<image id='t' src='one.tga'/><image id='t' src='two.tga'/>");
  AssetStore& store = document->GetAssets();
  EXPECT_EQ(store.TextureLibrary().GetOwnTextureCount(), 1u) << "the first one left the library";
  ZGLImageObject* texture = store.TextureLibrary().GetTexture(u"t", true);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture, store.GetImage(u"t"));
  EXPECT_EQ(texture->GetWidth(), 4);
  // Replaced through the container: the library follows again.
  WriteImage(dir / "doc/three.tga", 1, 1, [](int, int) { return 0xFF333333u; });
  // Replaces the asset once more, now after loading. The earlier texture pointer is not used from
  // here on, since its image has been replaced; the library is asked again.
  ASSERT_EQ(document->LoadAndAddAsset(store, u"image", u"t", u"three.tga", u"", nullptr), 0);
  ASSERT_NE(store.TextureLibrary().GetTexture(u"t", true), nullptr);
  EXPECT_EQ(store.TextureLibrary().GetTexture(u"t", true)->GetWidth(), 1);
  EXPECT_EQ(store.TextureLibrary().GetOwnTextureCount(), 1u);
  EXPECT_EQ(Utf8(store.FindContainer(u"t")->m_strSource.GetString()), "three.tga") << "src kept as given";
}

// ---- sounds and movies

TEST_F(AssetTest, AudioAssetsOpenWithTheirLoadModeAndVolumeLine) {
  std::string pcm(4 * 4410, '\0');
  WriteAssetFile(dir / "doc/tone.wav", ZorvikTest::WaveFileImage(44100, pcm, static_cast<uint32_t>(pcm.size())));
  // In the usual layout 20 bytes are the 12 of the RIFF header and the 8 that open the fmt chunk,
  // so the file starts like a sound but ends before its format is given.
  WriteAssetFile(dir / "doc/short.wav", ZorvikTest::WaveFileImage(44100, pcm, static_cast<uint32_t>(pcm.size())).substr(0, 20));
  auto document = LoadAssets(
      "<audio id='default' src='tone.wav'/>"
      "<audio id='static' src='tone.wav'><options load='static' volume_line='9'/></audio>"
      "<audio id='wrapped' src='tone.wav'><options load='dynamic' volume_line='33'/></audio>"
      "<audio id='short' src='short.wav'/>");
  using Player = ZorvikGL::ZGLAudioPlayer;
  const uint32_t totals = (1u << Player::lineTotal) | (1u << Player::lineTotal2nd);
  struct Case {
    const char16_t* id;
    uint32_t mask;
  };
  for (const Case& c : {Case{u"default", totals | 1u << 4}, Case{u"static", totals | 1u << 9}, Case{u"wrapped", totals}}) {
    Player* player = document->GetAssets().GetAudio(c.id);
    ASSERT_NE(player, nullptr) << Utf8(c.id);
    EXPECT_EQ(player->m_nLineMask, c.mask) << Utf8(c.id);
    EXPECT_EQ(player->GetSampleFrequency(), 44100u) << Utf8(c.id);
  }
  EXPECT_EQ(document->GetAssets().GetAudio(u"short"), nullptr);
  // The list holds the cut sound alone, so the three players above must have opened without a
  // message.
  EXPECT_EQ(document->errors, std::vector<std::string>{"short.wav : 読み込みに失敗しました"});
}

TEST_F(AssetTest, MovieAssetsOpenAndKeepTheirVolumeLine) {
  // Ends the test here if ffmpeg is absent or fails, instead of letting the loader be blamed for a
  // file that was not made.
  ASSERT_TRUE(MakeClip(dir / "doc/clip.mp4"));
  // The extension says movie and the content does not, so the failure must come from reading and
  // not from the name.
  WriteAssetFile(dir / "doc/not_a_movie.mp4", "plain text, not a movie");
  auto document = LoadAssets(
      "<movie id='m' src='clip.mp4'/><movie id='line' src='clip.mp4'><options volume_line='6'/></movie>"
      "<movie id='bad' src='not_a_movie.mp4'/>");
  ZorvikGL::ZGLMediaPlayer* movie = document->GetAssets().GetMovie(u"m");
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->m_nVolumeLine, 2);
  EXPECT_NE(movie->GetInnerPlayer(), nullptr);
  ASSERT_NE(document->GetAssets().GetMovie(u"line"), nullptr);
  EXPECT_EQ(document->GetAssets().GetMovie(u"line")->m_nVolumeLine, 6);
  EXPECT_EQ(document->GetAssets().GetMovie(u"bad"), nullptr);
  EXPECT_EQ(document->errors, std::vector<std::string>{"not_a_movie.mp4 : 読み込みに失敗しました"});
}

// ---- models and libraries

// A model with one triangle of material "red" and the texture "skin",
// written by the engine's model writer to path.
void WriteModel(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  S3DModelBuffer model;
  auto* material = new S3DMaterial;
  // The library gives the material the name it is looked up by later, as "m#red"; the triangle
  // below refers to it by pointer. Nothing in this function deletes the material or the texture,
  // which are handed to the model's libraries.
  model.m_libMaterial.AddMaterial(u"red", material);
  auto* skin = new ZGLMultiImage;
  ASSERT_EQ(skin->CreateBuffer(4, 4, ZorvikGL::formatARGB, 32), 0);
  model.m_libTexture.AddTexture(u"skin", skin);
  const ZorvikGL::S3DVertexPosition v[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  const uint32_t indices[] = {0, 1, 2};
  ASSERT_EQ(model.AddIndexedTriangleList(material, 0, 1, 3, v, nullptr, nullptr, nullptr, indices), 0);
  ASSERT_EQ(model.SaveModel(AssetText(path).GetString(), nullptr, nullptr), 0);
}

TEST_F(AssetTest, ModelMaterialsAndTexturesAreReachedThroughTheAssetId) {
  WriteModel(dir / "doc/models/m.mdl");
  auto document = LoadAssets("<model id='m' src='models/m.mdl'/>");
  EXPECT_EQ(document->errors, std::vector<std::string>{});
  AssetStore& store = document->GetAssets();
  S3DModelBuffer* model = store.GetModel(u"m");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetMeshEntryCount(), 1u);
  EXPECT_EQ(document->GetAssetModel(u"m"), model);
  // The part before '#' is the asset's id and the part after it the name within that model. The
  // same pointer must come back as from the model's own library, and an unknown id such as "x"
  // finds nothing even if the name exists.
  EXPECT_NE(store.MaterialLibrary().FindMaterial(u"m#red"), nullptr);
  EXPECT_EQ(store.MaterialLibrary().FindMaterial(u"x#red"), nullptr);
  EXPECT_EQ(store.MaterialLibrary().FindMaterial(u"m#red"), model->m_libMaterial.FindMaterial(u"red"));
  EXPECT_NE(store.TextureLibrary().GetTexture(u"m#skin", false), nullptr);
  EXPECT_EQ(model->m_libPose.GetParentLibrary(), &store.PoseLibrary()) << "its poses fall back on the store's";

  SSystem::SObjectArray<SSystem::SString> materials;
  // The listing gives the qualified name, the form under which an item can ask for the material.
  AssetStore::ListMaterialIds(materials, store.MaterialLibrary());
  ASSERT_EQ(materials.GetLength(), 1u);
  EXPECT_EQ(Utf8(materials[0]->GetString()), "m#red");
  SSystem::SObjectArray<SSystem::SString> textures;
  AssetStore::ListTextureIds(textures, store.TextureLibrary());
  ASSERT_EQ(textures.GetLength(), 1u);
  EXPECT_EQ(Utf8(textures[0]->GetString()), "m#skin");

  // Taking the model away unlinks its libraries again.
  ASSERT_EQ(store.SetResourceObject(store.FindContainer(u"m"), nullptr), 0);
  EXPECT_EQ(store.MaterialLibrary().FindMaterial(u"m#red"), nullptr);
  EXPECT_EQ(store.TextureLibrary().GetLibraryCount(), 0u);
}

// A pose library of the poses "walk" and "idle".
void FillPoses(S3DModelPoseLibrary& library) {
  // "walk" goes in before "idle" on purpose of the listing below, which has to give them back in
  // sorted order.
  for (const char16_t* id : {u"walk", u"idle"}) {
    auto* pose = new S3DModelPose;
    pose->m_nDuration = 250;
    library.AddPose(id, pose);
  }
}

std::string BinaryPoseFile() {
  S3DModelPoseLibrary library;
  FillPoses(library);
  // Declared before the writer that works on it, so it is destroyed after the writer.
  SSystem::SSmartBuffer buffer;
  SSystem::SChunkFile::FILE_HEADER header;
  header.Set(ZorvikGL::kModelPoseLibraryFileType, "poses");
  SSystem::SChunkFile writer;
  EXPECT_EQ(writer.Open(&buffer, false, SSystem::modeCreate | SSystem::modeWrite, &header), 0);
  EXPECT_EQ(library.WriteRecords(writer), 0);
  // Closed before the length is taken, so that the bytes copied are those of a finished file.
  writer.Close();
  std::string bytes(static_cast<size_t>(buffer.GetLength()), '\0');
  // Writing left the position at the end; without going back, Read would find nothing there.
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  buffer.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

std::string XMLPoseFile() {
  S3DModelPoseLibrary library;
  FillPoses(library);
  SSystem::SXMLDocument element;
  // WriteXML fills an element that exists already, so its kind and tag are set here. The loader
  // looks for the tag "library" and reports it if it is missing.
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  element.m_strTag = u"library";
  EXPECT_EQ(library.WriteXML(element), 0);
  return "<?xml version='1.0' encoding='UTF-8'?>" + XMLText(element);
}

TEST_F(AssetTest, PoseLibrariesLoadBinaryOrThroughTheXMLFallBack) {
  WriteAssetFile(dir / "doc/poses.bin", BinaryPoseFile());
  WriteAssetFile(dir / "doc/poses.xml", XMLPoseFile());
  WriteAssetFile(dir / "doc/other.xml", "<poses/>");
  // The space after \x02 ends the hexadecimal escape. The file is no chunk file and breaks off in
  // an open tag, so the XML fall-back fails as well, and the message is the one for a failed read
  // and not for a missing tag.
  WriteAssetFile(dir / "doc/garbage.pose", "\x01\x02 not xml <");
  struct Case {
    const char* src;
    bool loads;
    const char* error;
  };
  // The two good files hold the same poses in both forms; of the two bad ones, one parses but has
  // the wrong root element.
  const Case cases[] = {
      {"poses.bin", true, nullptr},
      {"poses.xml", true, nullptr},
      {"other.xml", false, "other.xml : <library> タグが見つかりません"},
      {"garbage.pose", false, "garbage.pose : 読み込みに失敗しました"},
  };
  for (const Case& c : cases) {
    auto document = LoadAssets(std::string("<pose_lib id='p' src='") + c.src + "'/>");
    S3DModelPoseLibrary* library = document->GetAssets().GetPoseLibrary(u"p");
    EXPECT_EQ(library != nullptr, c.loads) << c.src;
    EXPECT_EQ(document->errors, c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{})
        << c.src;
    if (c.loads && library != nullptr) {
      EXPECT_EQ(library->GetPoseCount(), 2u) << c.src;
      EXPECT_NE(document->GetPoseLibrary()->FindPose(u"walk", false), nullptr) << "reached through the store";
      SSystem::SObjectArray<SSystem::SString> ids;
      AssetStore::ListPoseIds(ids, *document->GetPoseLibrary());
      // Adds to the same array as the line before, so an id may now stand in it twice.
      // RemoveDuplicates leaves one of each and sorts them, which is why "idle" comes first.
      AssetStore::ListFolderEntryIds(ids, *document->GetPoseLibrary());
      AssetStore::RemoveDuplicates(ids);
      ASSERT_EQ(ids.GetLength(), 2u);
      EXPECT_EQ(Utf8(ids[0]->GetString()) + "," + Utf8(ids[1]->GetString()), "idle,walk");
    }
  }
}

TEST_F(AssetTest, MaterialLibrariesJoinTheStoreAndBindItsTextures) {
  S3DMaterialLibrary written;
  written.AddMaterial(u"gold", new S3DMaterial);
  written.AddMaterial(u"iron", new S3DMaterial);
  SSystem::SXMLDocument element;
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  element.m_strTag = u"materials";
  // The materials use no textures, so an empty library is enough for writing them.
  ZorvikGL::S3DTextureLibrary noTextures;
  ASSERT_EQ(written.WriteXML(element, noTextures), 0);
  WriteAssetFile(dir / "doc/m.xml", XMLText(element));
  WriteAssetFile(dir / "doc/empty.xml", "<nothing/>");
  auto document = LoadAssets("<material_lib id='lib' src='m.xml'/><material_lib id='none' src='empty.xml'/>");
  AssetStore& store = document->GetAssets();
  S3DMaterialLibrary* library = store.GetMaterialLibrary(u"lib");
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->GetMaterialCount(), 2u);
  // Materials of a library are found by their plain names, whereas those of a model need the
  // asset's id and '#' in front.
  EXPECT_NE(store.MaterialLibrary().FindMaterial(u"gold"), nullptr);
  EXPECT_EQ(store.GetMaterialLibrary(u"none"), nullptr);
  EXPECT_EQ(document->errors, std::vector<std::string>{"empty.xml : <materials> タグが見つかりません"});
  SSystem::SObjectArray<SSystem::SString> ids;
  AssetStore::ListMaterialIds(ids, store.MaterialLibrary());
  ASSERT_EQ(ids.GetLength(), 2u);
  EXPECT_EQ(Utf8(ids[0]->GetString()) + Utf8(ids[1]->GetString()), "goldiron");
}

TEST_F(AssetTest, ShaderDefinitionsGiveUserShadersNamedByTheirIds) {
  WriteAssetFile(dir / "doc/s.xml",
                 "<shader><uniforms><uniform type='vec3' name='color'/></uniforms>"
                 "<fragment_shader>void main() {}</fragment_shader></shader>");
  WriteAssetFile(dir / "doc/other.xml", "<program/>");
  auto document = LoadAssets(
      "<shader_def id='s' src='s.xml'/><shader_def id='o' src='other.xml'/><shader_def id='m' src='missing.xml'/>");
  // A failed load leaves its container in the store with a null object, so FindContainer can be
  // followed here, and for "o" below, without a test for null.
  auto* shader = dynamic_cast<S3DSceneComposer::UserShader*>(document->GetAssets().FindContainer(u"s")->GetObject());
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(Utf8(shader->GetName().GetString()), "s");
  ASSERT_EQ(shader->GetUniformCount(), 1u);
  EXPECT_EQ(Utf8(shader->GetUniformAt(0).name.GetString()), "color");
  EXPECT_EQ(document->GetAssets().FindContainer(u"o")->GetObject(), nullptr);
  // The messages come in document order. A file that opens but lacks its element is reported
  // differently from one that can't be opened.
  EXPECT_EQ(document->errors,
            (std::vector<std::string>{"other.xml : <shader> タグが見つかりません", "missing.xml : 開けませんでした"}));
}

TEST_F(AssetTest, BasicFormsTakeTheirImagesFromTheStore) {
  WriteImage(dir / "doc/tex.tga", 2, 2, [](int, int) { return 0xFF445566u; });
  WriteImage(dir / "doc/forms/own.tga", 3, 3, [](int, int) { return 0xFF010203u; });
  WriteImage(dir / "outside.tga", 5, 5, [](int, int) { return 0xFF000000u; });
  // Sources inside a form start from the form's own folder. From doc/forms, '../../outside.tga'
  // climbs past doc to the file written above, which exists and is a valid image; its place alone
  // keeps it out.
  WriteAssetFile(dir / "doc/forms/f.xml",
                 "<zkt4_basic_form><resources><image id='own' src='own.tga'/><image id='up' src='../../outside.tga'/>"
                 "</resources><forms><form id='main'/></forms></zkt4_basic_form>");
  WriteAssetFile(dir / "doc/forms/broken.xml", "<other_form/>");
  auto document = LoadAssets("<image id='tex' src='tex.tga'/><basic_form id='f' src='forms/f.xml'/>"
                             "<basic_form id='b' src='forms/broken.xml'/>");
  ZorvikGL::ZGLBasicFormParser* form = document->GetAssets().GetBasicForm(u"f");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->GetFormCount(), 1u);
  ASSERT_NE(form->GetImage(u"own", nullptr), nullptr) << "opened beside the form";
  EXPECT_EQ(form->GetImage(u"own", nullptr)->GetWidth(), 3);
  EXPECT_EQ(form->GetImage(u"up", nullptr), nullptr) << "outside the document";
  // The form has no resource "tex", so it asks the store. The pointers are compared because the
  // form must share the store's image and not load one of its own.
  EXPECT_EQ(form->GetImage(u"tex", nullptr), document->GetAssets().GetImage(u"tex")) << "the store's texture";
  EXPECT_NE(document->GetAssets().GetBasicForm(u"b"), nullptr) << "kept although it did not read";
  // The refused image "up" adds no message; the form just has no such image.
  EXPECT_EQ(document->errors, std::vector<std::string>{"forms/broken.xml : 読み込みに失敗しました"});
}

TEST_F(AssetTest, MessageScriptModulesComeFromTheStoresModuleManager) {
  // Two nop elements, which show up below as two children of the module's code.
  WriteAssetFile(dir / "doc/scripts/intro.xmlqgl",
                 "<?xml version='1.0' encoding='UTF-8'?><qglx_script><code><nop/><nop/></code></qglx_script>");
  WriteAssetFile(dir / "outro.xmlqgl", "<?xml version='1.0' encoding='UTF-8'?><qglx_script><code/></qglx_script>");
  auto document = LoadAssets(
      "<script_quillasteen id='q' src='scripts/intro.xmlqgl'/><script_quillasteen id='again' src='scripts/intro.xmlqgl'/>"
      "<script_quillasteen id='up' src='../outro.xmlqgl'/><script_quillasteen id='none' src='none'/>");
  // An asset of this kind holds a pointer object even if its module could not be loaded, so
  // failure shows as a null module inside it and not as a null object.
  auto moduleOf = [&document](const char16_t* id) {
    auto* pointer = vkl_cast<QuillasteenGL::QGLModulePtr>(document->GetAssets().FindContainer(id)->GetObject());
    EXPECT_NE(pointer, nullptr) << "always a module pointer";
    return pointer != nullptr ? pointer->GetModule() : nullptr;
  };
  QuillasteenGL::QGLModule* intro = moduleOf(u"q");
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(intro->m_pCode->m_arrayChildren.GetLength(), 2u);
  EXPECT_EQ(moduleOf(u"again"), intro) << "one module per key";
  EXPECT_EQ(moduleOf(u"up"), nullptr) << "outside the document";
  EXPECT_EQ(moduleOf(u"none"), nullptr);
  S3DSceneComposer::QGLSubManager& modules = document->GetAssets().GetModuleManager();
  // The two loads that failed must leave no entry behind in the cache.
  EXPECT_EQ(modules.GetCachedCount(), 1u);
  // One reference for each of the assets "q" and "again"; neither the cache nor the plain pointer
  // here adds one. After "again" is emptied the count is 1, and the module stays usable because
  // "q" still holds it.
  EXPECT_EQ(intro->GetRefCount(), 2);
  // Replacing the asset gives its reference back.
  ASSERT_EQ(document->GetAssets().SetResourceObject(document->GetAssets().FindContainer(u"again"), nullptr), 0);
  EXPECT_EQ(intro->GetRefCount(), 1);
}

// ---- hostile assets

TEST_F(AssetTest, MissingOutsideBrokenAndMiskindedAssetsAreReportedAndTheRestLoads) {
  WriteImage(dir / "doc/ok.tga", 2, 2, [](int, int) { return 0xFF0000FFu; });
  // A valid image in the wrong place: whatever keeps it from loading is where it lies, not what it
  // holds.
  WriteImage(dir / "secret.tga", 2, 2, [](int, int) { return 0xFF0000FFu; });
  const std::string good = ReadAssetFile(dir / "doc/ok.tga");
  // A TGA header has 18 bytes, so the cut file keeps a whole header with the size 2 x 2 but just
  // two bytes after it.
  WriteAssetFile(dir / "doc/cut.tga", good.substr(0, 20));
  WriteAssetFile(dir / "doc/text.txt", "just some text");
  WriteModel(dir / "doc/m.mdl");
  const std::string model = ReadAssetFile(dir / "doc/m.mdl");
  WriteAssetFile(dir / "doc/cut.mdl", model.substr(0, 12));
  // Five ways to name something the document may not or can't read: climbing out, an absolute
  // path, a network URL, a file URL, and a name that does not exist. They all give the same
  // message, so it does not tell whether a file outside is there.
  const std::string outside[] = {"../secret.tga", dir / "secret.tga", "http://127.0.0.1:9/x.tga",
                                 "file://" + (dir / "secret.tga"), "missing.tga"};
  const char* kinds[] = {"image", "audio", "movie", "model", "pose_lib", "material_lib", "shader_def", "basic_form"};
  std::string assets;
  std::vector<std::string> expected;
  // Runs on through both loops, so no id repeats: 8 kinds times 5 sources give o0 to o39, and the
  // ten broken files b40 to b49. With a repeated id one asset would replace another and the check
  // of the containers would miss it.
  int n = 0;
  for (const char* kind : kinds) {
    for (const std::string& src : outside) {
      assets += std::string("<") + kind + " id='o" + std::to_string(n++) + "' src='" + src + "'/>";
      expected.push_back(src + " : 開けませんでした");
    }
  }
  struct Broken {
    const char* kind;
    const char* src;
    const char* suffix;
  };
  // The XML reader takes any bytes; files without the element a kind reads
  // are reported as such.
  const Broken broken[] = {{"image", "cut.tga", " : 読み込みに失敗しました"},
                           {"image", "text.txt", " : 読み込みに失敗しました"},
                           {"model", "ok.tga", " : 読み込みに失敗しました"},
                           {"model", "text.txt", " : 読み込みに失敗しました"},
                           {"model", "cut.mdl", " : 読み込みに失敗しました"},
                           {"audio", "ok.tga", " : 読み込みに失敗しました"},
                           {"movie", "text.txt", " : 読み込みに失敗しました"},
                           {"pose_lib", "ok.tga", " : <library> タグが見つかりません"},
                           {"material_lib", "ok.tga", " : <materials> タグが見つかりません"},
                           {"basic_form", "ok.tga", " : 読み込みに失敗しました"}};
  for (const Broken& b : broken) {
    assets += std::string("<") + b.kind + " id='b" + std::to_string(n++) + "' src='" + b.src + "'/>";
    expected.push_back(std::string(b.src) + b.suffix);
  }
  // Placed last, so it loads only if none of the fifty failures before it stops the document.
  assets += "<image id='fine' src='ok.tga'/>";
  auto document = LoadAssets(assets);
  std::vector<std::string> errors = document->errors;
  // The order of the messages is left open here, and set_difference needs sorted input. It also
  // respects repeats: the message for missing.tga is expected 8 times, once for each kind, and if
  // it came 7 times, one would remain in "absent".
  std::sort(errors.begin(), errors.end());
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> unexpected;
  std::vector<std::string> absent;
  std::set_difference(errors.begin(), errors.end(), expected.begin(), expected.end(), std::back_inserter(unexpected));
  std::set_difference(expected.begin(), expected.end(), errors.begin(), errors.end(), std::back_inserter(absent));
  EXPECT_EQ(unexpected, std::vector<std::string>{});
  EXPECT_EQ(absent, std::vector<std::string>{});
  AssetStore& store = document->GetAssets();
  for (unsigned i = 0; i < store.GetCount(); ++i) {
    const std::string id = Utf8(store.GetIdAt(i).GetString());
    // A form parser that failed to read is still kept.
    const bool kept = id == "fine" || (id[0] == 'b' && store.GetContainerAt(i)->m_strKind == u"basic_form");
    EXPECT_EQ(store.GetContainerAt(i)->GetObject() != nullptr, kept) << id;
  }
  EXPECT_NE(store.GetImage(u"fine"), nullptr);
}

// ---- the store

TEST_F(AssetTest, ListingsCoverOwnAndImportedAssets) {
  WriteImage(dir / "doc/i.tga", 1, 1, [](int, int) { return 0xFFFFFFFFu; });
  WriteAssetFile(dir / "doc/b.bin", "b");
  WriteAssetFile(dir / "doc/lib.xml",
                 "<scene><assets><image id='shared' src='i.tga'/><binary id='lb' src='b.bin'/></assets></scene>");
  // The import brings an image and a binary of its own, so each listing below can mix names of
  // both documents.
  auto document = LoadText(
      "<scene><imports><import src='lib.xml'/></imports><assets><image id='img' src='i.tga'/>"
      "<binary id='bin' src='b.bin'/><folder id='dir' path='x'/></assets></scene>");
  EXPECT_EQ(document->errors, std::vector<std::string>{});
  AssetStore& store = document->GetAssets();
  // Puts a space after each id, the last one too, so an empty list gives "" and the expected texts
  // end in a space.
  auto texts = [](SSystem::SObjectArray<SSystem::SString>& ids) {
    std::string all;
    for (unsigned i = 0; i < ids.GetLength(); ++i) {
      all += Utf8(ids[i]->GetString()) + " ";
    }
    return all;
  };
  struct Case {
    unsigned kind;
    const char* ids;
  };
  // The numbers are kinds as the store counts them: 0 gives the folder, 1 the images and 11 the
  // binaries. Kinds 4 and 12 have no asset here and must leave the list empty.
  for (const Case& c : {Case{0, "dir "}, Case{1, "img shared "}, Case{11, "bin lb "}, Case{4, ""}, Case{12, ""}}) {
    SSystem::SObjectArray<SSystem::SString> ids;
    store.ListResourceNames(ids, c.kind);
    EXPECT_EQ(texts(ids), c.ids) << c.kind;
  }
  SSystem::SObjectArray<SSystem::SString> images;
  store.ListResourceIds(images, &ZGLImageObject::m_RuntimeClass);
  EXPECT_EQ(texts(images), "img shared ");
  // The import's textures are reached through the store's library.
  EXPECT_EQ(store.TextureLibrary().GetTexture(u"shared", false), store.GetImage(u"shared"));
  SSystem::SObjectArray<SSystem::SString> textures;
  AssetStore::ListTextureIds(textures, store.TextureLibrary());
  EXPECT_EQ(texts(textures), "img shared ");
  ZGLImageObject* shared = store.GetImage(u"shared");
  EXPECT_EQ(Utf8(store.FindResourceIdOf(shared)), "shared");
  EXPECT_EQ(store.FindResourceIdOf(nullptr), nullptr);

  SSystem::SObjectArray<SSystem::SString> repeated;
  // The repeats are not neighbours, so dropping equal neighbours alone would not do: six entries
  // must shrink to three, in sorted order.
  for (const char16_t* text : {u"b", u"a", u"b", u"c", u"a", u"b"}) {
    repeated.Add(new SSystem::SString(text));
  }
  AssetStore::RemoveDuplicates(repeated);
  EXPECT_EQ(texts(repeated), "a b c ");
}

TEST_F(AssetTest, ImageProceduresWaitForTheImagesTheyCopy) {
  WriteImage(dir / "doc/src.tga", 4, 2, [](int x, int) { return 0xFF000000u | uint32_t(x); });
  // "last" copies "middle", which copies "src"; in document order "last"
  // comes first and has to wait a pass.
  auto document = LoadAssets(
      "<image id='last'><options proc_id='copy_image' from='middle'/></image>"
      "<image id='middle'><options proc_id='copy_image' from='src'/></image>"
      "<image id='src' src='src.tga'/>");
  EXPECT_EQ(document->errors, std::vector<std::string>{});
  AssetStore& store = document->GetAssets();
  for (const char16_t* id : {u"middle", u"last"}) {
    ZGLImageObject* image = store.GetImage(id);
    ASSERT_NE(image, nullptr) << Utf8(id);
    EXPECT_EQ(image->GetWidth(), 4);
    // The value 3 is the x of the source pixel; in "last" it has come through two copies.
    EXPECT_EQ(PixelOf(image, 3, 1), 0xFF000003u);
    EXPECT_FALSE(store.FindContainer(id)->m_bPending);
    EXPECT_EQ(store.TextureLibrary().GetTexture(id, true), image) << "a generated image is a texture too";
  }
  // Three is the least possible: "last" tries in vain while "middle" is pending, "middle" copies
  // "src", and "last" runs again. More attempts are allowed, as the number of passes is not fixed.
  EXPECT_GE(CopyImageProcedure::runs, 3);

  SSystem::SArray<ZGLImageBuffer*> frames;
  EXPECT_EQ(store.CollectImageBuffers(u"src", frames), 0);
  EXPECT_EQ(frames.GetLength(), 1u);
  // An unknown id is no error: the code is 0 and the frame collected before stays the single one.
  // Callers have to look at the count, as CopyImageProcedure does.
  EXPECT_EQ(store.CollectImageBuffers(u"unknown", frames), 0);
  EXPECT_EQ(frames.GetLength(), 1u);
  // The image is still there, so this shows that the flag alone makes the store answer "not
  // ready".
  store.FindContainer(u"last")->m_bPending = true;
  EXPECT_EQ(store.CollectImageBuffers(u"last", frames), 5) << "a pending image is not ready";
}

TEST_F(AssetTest, ProceduralAssetsRunAtOnceOrWaitWhileTheirSourceIsPending) {
  WriteImage(dir / "doc/src.tga", 2, 2, [](int, int) { return 0xFF0000FFu; });
  auto document = LoadAssets("<image id='src' src='src.tga'/>");
  AssetStore& store = document->GetAssets();
  struct Case {
    const char16_t* id;
    const char* from;
    bool object;
    bool pending;
  };
  // "self" is in the store and pending by the time its procedure runs, so collecting its own
  // frames answers "not ready"; it stays pending instead of failing or looping. "nothing" finds no
  // frames, which is final, so it is not pending.
  const Case cases[] = {
      {u"copy", "src", true, false},
      {u"nothing", "missing", false, false},  // failed: done, without object
      {u"self", "self", false, true},         // its own source is pending
  };
  for (const Case& c : cases) {
    // Owns the element the asset points to and so has to live until AddProceduralAsset has
    // returned.
    std::unique_ptr<SSystem::SXMLDocument> options = ParseXML(std::string("<options from='") + c.from + "'/>");
    const S3DSceneComposer::ProceduralAsset asset{c.id, new CopyImageProcedure, u"image", u"p", FirstElement(*options)};
    ASSERT_EQ(document->AddProceduralAsset(store, asset), 0);
    AssetContainer* container = store.FindContainer(c.id);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->GetObject() != nullptr, c.object) << Utf8(c.id);
    EXPECT_EQ(container->m_bPending, c.pending) << Utf8(c.id);
    EXPECT_EQ(Utf8(container->m_strPath.GetString()), "p");
    EXPECT_TRUE(container->m_strSource.IsEmpty());
  }
  EXPECT_EQ(store.TextureLibrary().GetTexture(u"copy", true), store.GetImage(u"copy"));
  // Without a procedure the asset is refused with 1, and no empty container is left under its id.
  EXPECT_EQ(document->AddProceduralAsset(store, {u"none", nullptr, u"image", u"", nullptr}), 1);
  EXPECT_EQ(store.FindContainer(u"none"), nullptr);
}

TEST_F(AssetTest, AssetsOfAnotherDocumentAreReadWithTheirPathPrefixed) {
  WriteAssetFile(dir / "doc/b.bin", "bee");
  WriteAssetFile(dir / "doc/more.xml", "<scene><assets><binary id='x' src='b.bin' path='sub'/></assets></scene>");
  WriteAssetFile(dir / "doc/noassets.xml", "<scene/>");
  WriteAssetFile(dir / "outside.xml", "<scene><assets><binary id='y' src='doc/b.bin'/></assets></scene>");
  // An empty document that was loaded from doc, so the names below have a folder to start from.
  auto document = LoadAssets("");
  AssetStore& store = document->GetAssets();
  EXPECT_EQ(document->ReadAssetsFrom(store, u"more.xml"), 0);
  ASSERT_NE(store.GetBinary(u"x"), nullptr);
  // The path is the name of the document read, a slash, and the asset's own path: "more.xml" and
  // "sub" give "more.xml/sub".
  EXPECT_EQ(Utf8(store.FindContainer(u"x")->m_strPath.GetString()), "more.xml/sub");
  EXPECT_EQ(document->ReadAssetsFrom(store, u"noassets.xml"), 1);
  // The file exists, has assets and names a binary that exists as well, so being outside the
  // folder is the one reason left for the refusal.
  EXPECT_EQ(document->ReadAssetsFrom(store, u"../outside.xml"), 1) << "outside the document";
  EXPECT_EQ(document->ReadAssetsFrom(store, u"missing.xml"), 1);
  EXPECT_EQ(store.FindContainer(u"y"), nullptr);
}

TEST_F(AssetTest, RepointedBuffersBecomeViewsOfTheTarget) {
  ZorvikGL::ZGLImageInfo info{};
  info.format = ZorvikGL::formatARGB;
  info.depth = 32;
  info.width = 8;
  info.height = 8;
  ZGLImageBuffer* target = zglCreateImageBuffer(&info, 0);
  ZGLImageBuffer* other = zglCreateImageBuffer(&info, 0);
  ASSERT_NE(target, nullptr);
  // x, y, width and height: columns 2 to 5 and rows 3 to 6, inside the 8 x 8 buffer.
  const ZorvikGL::ZGLImageRect rect = {2, 3, 4, 4};
  ZGLImageBuffer* view = zglNewImageBufferView(target, &rect, ZorvikGL::stereoRight);
  ZGLImageBuffer* elsewhere = zglNewImageBufferView(other, &rect, ZorvikGL::stereoRight);
  SSystem::SArray<ZGLImageBuffer*> buffers;
  buffers.Add(target);
  buffers.Add(view);
  buffers.Add(elsewhere);
  // The list holds the target itself, a view of it, a view of another buffer and a null entry; the
  // call has to get past the first and the last without harm.
  buffers.Add(nullptr);
  AssetStore::RepointNestedBuffers(target, buffers);
  EXPECT_EQ(view->pParent, target);
  EXPECT_EQ(view->rcView.x, 2);
  EXPECT_EQ(view->rcView.y, 3);
  // The view's first pixel is found from the target: 3 rows down and 2 pixels of 4 bytes across,
  // which is 3 * pitchLine + 8.
  EXPECT_EQ(view->pPixels, target->pPixels + 3 * target->pitchLine + 2 * 4);
  EXPECT_EQ(elsewhere->pParent, other) << "not under the target";
  // Views go before the buffers they look into, as their pixels and parents belong to those.
  for (ZGLImageBuffer* buffer : {view, elsewhere, target, other}) {
    zglReleaseImageBuffer(buffer);
  }
}

}  // namespace
}  // namespace ComposerTest
