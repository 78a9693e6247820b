// ZorvikGL::S3DSceneComposer: the loaders of images, sounds, movies, models,
// pose and material libraries, shader definitions and basic forms. Every
// file, and every file a model or form names, opens through OpenAssetFile,
// so an asset reads nothing outside its document.
#include <memory>
#include <string>

#include "common/quillasteen/qgl_module_ptr.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_file.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_material_library.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_qgl_sub_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_user_shader.h"
#include "common/zorvikgl/window/zgl_abstract_window.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_media_player.h"
#include "common/zorvikgl/zgl_packed_pixel.h"
#include "common/zorvikglx/sprite/zglx_basic_form_parser.h"
#include "opengl/zorvikgl/s3d_render_device.h"

namespace ZorvikGL {

namespace {

// Both suffixes begin with " : " because ReportAsset joins them straight onto the asset's src,
// giving "path : message".
constexpr const char16_t* kCannotOpen = u" : 開けませんでした";
constexpr const char16_t* kCannotLoad = u" : 読み込みに失敗しました";

using FileHolder = std::unique_ptr<SSystem::SFileInterface>;

// One name and the value it stands for. In the flag tables values are ORed together; in kFormats
// they are alternatives, of which ReadFormatName returns one whole.
struct FlagName {
  const char16_t* name;
  uint32_t value;
};

constexpr FlagName kTextureFlags[] = {
    {u"mipmap", 0x20}, {u"3d_texture", 0x1000}, {u"compressed", 0x800}, {u"tiling", 0x20000}};
constexpr FlagName kNormalizeFlags[] = {
    {u"merge_animation", 0x1}, {u"straight_pixel", 0x10}, {u"no_dithering", 0x10000}};
constexpr FlagName kFormats[] = {{u"argb", 0x04000001},
                                 {u"rgb", 0x1},
                                 {u"grayscale", 0x2},
                                 {u"s3tc_dxt1_rgb", 0x1103},
                                 {u"s3tc_dxt1_rgba", 0x04001103}};

// Must stay equal to the "mipmap" entry of kTextureFlags: LoadImage tests flags read through that
// table against this bit, and a mismatch would skip the mipmap step.
constexpr uint32_t kTextureFlagMipmap = 0x20;

bool IsFlagSeparator(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u',' || c == u'|'; }

// The flags named in text (names unknown to table are passed over).
template <size_t N>
uint32_t ReadFlagNames(const SSystem::SString& text, const FlagName (&table)[N]) {
  // Splits a copy of the text at separators and ORs the values of exact, case-sensitive matches.
  // "mipmap|tiling" gives 0x20 | 0x20000 = 0x20020. Two separators in a row, as in "mipmap,
  // tiling", yield an empty name that matches no entry.
  const std::u16string all(text.GetString());
  uint32_t flags = 0;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = start;
    while (end < all.size() && !IsFlagSeparator(all[end])) {
      ++end;
    }
    const std::u16string name = all.substr(start, end - start);
    for (const FlagName& flag : table) {
      if (name == flag.name) {
        flags |= flag.value;
      }
    }
    // Steps over the separator. At the end of the text start becomes size + 1, which ends the loop
    // before substr could be given a position out of range.
    start = end + 1;
  }
  return flags;
}

uint32_t ReadFormatName(const SSystem::SString& text) {
  for (const FlagName& format : kFormats) {
    if (text == format.name) {
      return format.value;
    }
  }
  // An empty or unknown name gives 0, which LoadImage hands on to NormalizeFormat as the requested
  // format.
  return 0;
}

// A decimal or hexadecimal attribute; 0 when it is missing or not a number
// of that base, and never past 32 bits.
uint32_t ReadNumber(const SSystem::SXMLDocument& options, const char16_t* name, int base) {
  const std::u16string text(options.GetAttrString(name).GetString());
  std::string digits;
  for (char16_t c : text) {
    // Any character past ASCII rejects the whole attribute. The narrowing cast below would
    // otherwise turn U+0131 into 0x31, the digit 1.
    if (c > 0x7F) {
      return 0;
    }
    digits.push_back(static_cast<char>(c));
  }
  const char* begin = digits.c_str();
  // Hexadecimal values may be written with or without the prefix: "0xFF8000" and "FF8000" give the
  // same number.
  if (base == 16 && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    begin += 2;
  }
  char* end = nullptr;
  const unsigned long long value = std::strtoull(begin, &end, base);
  // end only has to move, so "12px" reads as 12. Values past 32 bits become 0 rather than being
  // cut: 4294967296 gives 0, and so does "-1", which strtoull wraps to the largest 64-bit value.
  return end != begin && value <= 0xFFFFFFFFull ? static_cast<uint32_t>(value) : 0;
}

// Whether some window's render device samples block-compressed textures.
bool AnyDeviceTakesCompressedTextures() {
  // The global mutex is held over the whole walk of the window list and is released by either
  // return.
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  for (ZGLAbstractWindow* window = ZGLAbstractWindow::m_pFirstWindow; window != nullptr;
       window = window->GetNextWindow()) {
    S3DRenderDevice* device = vkl_cast<S3DRenderDevice>(window);
    // Cleared for each window, so flags filled in for one device cannot be taken for those of the
    // next.
    S3DRenderDevice::DeviceCapability capability{};
    // Windows that are not render devices, or whose capability query fails, are passed over. One
    // capable device is enough; with no windows at all the answer is false.
    if (device != nullptr && device->GetDeviceCapability(&capability) == 0 &&
        (capability.flags & S3DRenderDevice::DeviceCapability::kS3TC) != 0) {
      return true;
    }
  }
  return false;
}

// pixel (straight alpha) painted in front of back.
uint32_t InFrontOf(uint32_t pixel, uint32_t back) {
  const uint32_t alpha = pixel >> 24;
  const uint32_t backAlpha = back >> 24;
  // alpha + (alpha >> 7) stretches 0..255 to 0..256, so that 255 becomes the full weight 256 while
  // 127 stays 127. The mixed alpha is masked off because outAlpha is worked out separately.
  const uint32_t mixed = MixPixel(back, pixel, alpha + (alpha >> 7)) & 0x00FFFFFFu;
  // The back shows through the part the pixel leaves open, rounded to nearest. Alpha 128 over 128
  // gives 128 + (128 * 127 + 127) / 255 = 128 + 64 = 192. The sum stays within 255, so the shift
  // below loses no bits.
  const uint32_t outAlpha = alpha + (backAlpha * (255 - alpha) + 127) / 255;
  return mixed | (outAlpha << 24);
}

// Pixels 0 become back, pixels not fully opaque are put in front of it.
void FillBackColor(ZGLImageObject& image, uint32_t back) {
  ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, lockReadWrite, nullptr);
  if (pixels == nullptr) {
    return;
  }
  // Built only once LockBuffer has given a buffer, so the format check below can return without
  // leaving the image locked.
  ZGLImageObject::ReleaseLock lock(&image, lockReadWrite);
  // The loop reads and writes four bytes per pixel, so an image in any other layout is left as it
  // is.
  if (info.depth != 32 || info.pitchPixel != 4) {
    return;
  }
  for (int32_t y = 0; y < info.height; ++y) {
    // The row offset is computed in 64 bits, since y times the pitch of a large image could
    // overflow 32.
    uint8_t* line = pixels + static_cast<int64_t>(y) * info.pitchLine;
    for (int32_t x = 0; x < info.width; ++x) {
      const uint32_t pixel = LoadPixel(line + 4 * x);
      if (pixel == 0) {
        StorePixel(line + 4 * x, back);
      } else if ((pixel >> 24) != 0xFF) {
        StorePixel(line + 4 * x, InFrontOf(pixel, back));
      }
    }
  }
}

// The folder part of src, with its separator ("" when it has none).
SSystem::SString FolderWithSeparatorOf(const char16_t* src) {
  const std::u16string path(src != nullptr ? src : u"");
  // Either separator counts, whichever comes last: "models/hero.mdl" gives "models/", and
  // "hero.mdl" gives "", so names beside it are used unprefixed.
  const size_t slash = path.find_last_of(u"/\\");
  return SSystem::SString(slash == std::u16string::npos ? u"" : path.substr(0, slash + 1).c_str());
}

// The opener of the files a model or form names: beside the asset file, in
// the document's folder or archive, through the document's OpenAssetFile.
// Names that would leave the folder are refused.
class AssetFolderOpener : public SSystem::SFileOpener {
 public:
  AssetFolderOpener(S3DSceneComposer* document, const char16_t* src) : m_pDocument(document), m_strFolder(FolderWithSeparatorOf(src)) {}

  SSystem::SFileInterface* OpenFile(const char16_t* path, unsigned flags) override {
    // The name is checked as given, before the folder is put in front. For an asset
    // "models/hero.mdl", "tex/skin.png" opens "models/tex/skin.png". Requests to write are refused
    // too.
    if ((flags & SSystem::modeWrite) != 0 || path == nullptr || !SSystem::SOffsetFileOpener::IsConfinedPath(path)) {
      return nullptr;
    }
    SSystem::SString full(m_strFolder);
    full += path;
    return m_pDocument->OpenAssetFile(full.GetString());
  }
  bool IsExistingFile(const char16_t* path) override {
    // Existence is tested by really opening the file, so the answer follows the same refusals as
    // OpenFile; the holder closes it again.
    const FileHolder file(OpenFile(path, SSystem::modeRead | SSystem::shareRead));
    return file != nullptr;
  }
  // No state is offered: the result is non-zero and FILE_STATE is left unfilled, so a caller has
  // to check the result before using it.
  int QueryFileState(const char16_t*, SSystem::FILE_STATE*) override { return 1; }
  // Listing adds nothing to the array, so the files of the folder can be opened by name but not
  // enumerated.
  void ListFiles(SSystem::SObjectArray<SSystem::SString>&, const char16_t*) override {}
  void ListDirectories(SSystem::SObjectArray<SSystem::SString>&, const char16_t*) override {}

 private:
  // Borrowed and used on every OpenFile, so the composer must outlive whatever still opens files
  // through this object.
  S3DSceneComposer* m_pDocument;
  SSystem::SString m_strFolder;
};

}  // namespace

void S3DSceneComposer::ImageOptions::Read(const SSystem::SXMLDocument* options) {
  *this = ImageOptions{};
  // The reset above has already run, so a reused object keeps nothing from its last read, and null
  // options mean all defaults.
  if (options == nullptr) {
    return;
  }
  textureFlags = ReadFlagNames(options->GetAttrString(u"texture_flags"), kTextureFlags);
  normalizeFlags = ReadFlagNames(options->GetAttrString(u"normalize_flags"), kNormalizeFlags);
  format = ReadFormatName(options->GetAttrString(u"format"));
  depth = ReadNumber(*options, u"depth", 10);
  // Masking the top bit keeps the signed size from going negative: 4294967295 becomes 2147483647,
  // and 2147483648 becomes 0.
  width = static_cast<int32_t>(ReadNumber(*options, u"width", 10) & 0x7FFFFFFF);
  height = static_cast<int32_t>(ReadNumber(*options, u"height", 10) & 0x7FFFFFFF);
  // InFrontOf reads the top byte as alpha, so the six digits "FF8000" describe a back colour of
  // alpha 0, while "FFFF8000" is opaque. A result of 0 switches the fill off in LoadImage.
  backColor = ReadNumber(*options, u"back_color", 16);
}

uint32_t S3DSceneComposer::TextureFormatForDevices(uint32_t format) {
  // The flag is tested first, so the locked walk over the windows happens only for
  // block-compressed formats. Only that flag is dropped; the other bits of the request stay.
  if ((format & formatFlagBlock4x4) != 0 && !AnyDeviceTakesCompressedTextures()) {
    format &= ~formatFlagBlock4x4;
  }
  return format;
}

void S3DSceneComposer::ReportAsset(const char16_t* src, const char16_t* suffix) {
  ReportError((SSystem::SString(src != nullptr ? src : u"") + suffix).GetString(), nullptr, 0, nullptr);
}

// A null result has already been reported, so loaders just return nullptr without a second
// message. The caller owns the stream.
SSystem::SFileInterface* S3DSceneComposer::OpenAssetOrReport(const char16_t* src) {
  SSystem::SFileInterface* file = OpenAssetFile(src);
  if (file == nullptr) {
    ReportAsset(src, kCannotOpen);
  }
  return file;
}

VKLObject* S3DSceneComposer::LoadImage(ResourceAssets&, const char16_t* id, const char16_t* src,
                                       SSystem::SXMLDocument* options) {
  ImageOptions read;
  read.Read(options);
  const FileHolder file(OpenAssetOrReport(src));
  if (file == nullptr) {
    return nullptr;
  }
  auto image = std::make_unique<ZGLImage>();
  // Decoding failure ends the load here; the image is still held by unique_ptr and is freed on
  // return.
  if (image->DecodeImageFile(file.get(), src) != 0) {
    ReportAsset(src, kCannotLoad);
    return nullptr;
  }
  const uint32_t format = TextureFormatForDevices(read.format);
  image->NormalizeFormat(format, read.depth, read.normalizeFlags, read.width, read.height);
  // Tests the format the image really has after NormalizeFormat, not the requested one. The fill
  // must precede the texture and mipmap steps so that they work on the filled pixels.
  if (read.backColor != 0 && (image->GetFormat() & formatFlagAlpha) != 0) {
    FillBackColor(*image, read.backColor);
  }
  image->NormalizeToTexture(read.textureFlags);
  if ((read.textureFlags & kTextureFlagMipmap) != 0) {
    image->NormalizeToMipmapTexture(0);
  }
  image->SetBufferName(id);
  return image.release();
}

namespace {

// How a sound or movie asset is held and which volume line it joins.
struct PlayerOptions {
  int64_t load;
  int32_t volumeLine;
};

// dynamicMode is what "dynamic" means to the caller: held in memory for sounds, read while playing
// for movies. A missing or unknown "load" keeps defaultLoad.
PlayerOptions ReadPlayerOptions(const SSystem::SXMLDocument* options, int64_t dynamicMode, int64_t defaultLoad,
                                int32_t defaultLine) {
  PlayerOptions read{defaultLoad, defaultLine};
  if (options == nullptr) {
    return read;
  }
  const SSystem::SString load = options->GetAttrString(u"load");
  if (load == u"static") {
    read.load = ZGLAudioPlayerInterface::modeOpenStatic;
  } else if (load == u"auto_static") {
    read.load = ZGLAudioPlayerInterface::modeOpenAutoStatic;
  } else if (load == u"dynamic") {
    read.load = dynamicMode;
  }
  if (options->FindAttribute(u"volume_line") != nullptr) {
    read.volumeLine = static_cast<int32_t>(ReadNumber(*options, u"volume_line", 10) & 0x7FFFFFFF);
  }
  return read;
}

// The name a player may open the sound by when the stream fails: the full
// path of a plain file (which the document may read, since it opened),
// else none: a name inside an archive would be looked for outside it.
SSystem::SString DiskNameOf(SSystem::SFileInterface* file) {
  auto* plain = vkl_cast<SSystem::SFile>(file);
  return plain != nullptr ? plain->GetPath() : SSystem::SString();
}

}  // namespace

VKLObject* S3DSceneComposer::LoadAudio(ResourceAssets&, const char16_t*, const char16_t* src,
                                       SSystem::SXMLDocument* options) {
  const PlayerOptions read = ReadPlayerOptions(options, ZGLAudioPlayerInterface::modeOpenDynamicOnMemory,
                                               ZGLAudioPlayerInterface::modeOpenAutoStatic, 4);
  FileHolder file(OpenAssetOrReport(src));
  if (file == nullptr) {
    return nullptr;
  }
  // Taken before the stream is released to the player, after which the file must no longer be
  // touched here.
  const SSystem::SString name = DiskNameOf(file.get());
  auto player = std::make_unique<ZGLAudioPlayer>();
  // The player takes the stream over, whether it opens or not.
  if (player->Create(file.release(), true, read.load) != 0 &&
      (name.IsEmpty() || player->Open(name.GetString(), read.load, nullptr) != 0)) {
    ReportAsset(src, kCannotLoad);
    return nullptr;
  }
  // The sound joins both total lines and its own. The modulo keeps the shift below lineCount, so a
  // large volume_line wraps round to another line.
  player->m_nLineMask = (1u << ZGLAudioPlayer::lineTotal) | (1u << ZGLAudioPlayer::lineTotal2nd) |
                        (1u << (static_cast<uint32_t>(read.volumeLine) % ZGLAudioPlayer::lineCount));
  // Comes after the mask is set, so the volume is applied with the new lines.
  player->ApplyVolume();
  return player.release();
}

VKLObject* S3DSceneComposer::LoadMovie(ResourceAssets&, const char16_t*, const char16_t* src,
                                       SSystem::SXMLDocument* options) {
  const PlayerOptions read = ReadPlayerOptions(options, ZGLAudioPlayerInterface::modeOpenDynamicRead,
                                               ZGLAudioPlayerInterface::modeOpenDynamicRead, 2);
  FileHolder file(OpenAssetOrReport(src));
  if (file == nullptr) {
    return nullptr;
  }
  const SSystem::SString name = DiskNameOf(file.get());
  auto player = std::make_unique<ZGLMediaPlayer>();
  // A movie player takes the stream over only when it opens.
  if (player->Create(file.get(), true, read.load) == 0) {
    file.release();
  } else {
    // Closes the stream before the same file is opened again by its path.
    file.reset();
    if (name.IsEmpty() || player->Open(name.GetString(), read.load, nullptr) != 0) {
      ReportAsset(src, kCannotLoad);
      return nullptr;
    }
  }
  // Stored as read, without the wrapping LoadAudio does for its mask.
  player->m_nVolumeLine = read.volumeLine;
  return player.release();
}

VKLObject* S3DSceneComposer::LoadModel(ResourceAssets&, const char16_t*, const char16_t* src,
                                       SSystem::SXMLDocument*) {
  const FileHolder file(OpenAssetOrReport(src));
  if (file == nullptr) {
    return nullptr;
  }
  auto model = std::make_unique<S3DModelBuffer>();
  // The opener has to be set before reading, since the files the model names are opened through
  // it.
  model->SetDocumentOpener(new AssetFolderOpener(this, src), true);
  if (model->ReadModelNamed(file.get(), src) != 0) {
    ReportAsset(src, kCannotLoad);
    return nullptr;
  }
  // The first of the model's two engine bases stands for it.
  return static_cast<S3DRenderBufferInterface*>(model.release());
}

int S3DSceneComposer::ReadAssetXML(const char16_t* src, SSystem::SFileInterface* file, SSystem::SXMLDocument& xml) {
  // The parser's own errors stay in this local tracer; what gets reported is the general load
  // message with src.
  SSystem::SParserErrorTracer errors;
  const int result = xml.ReadDocument(file, &errors);
  if (result != 0) {
    ReportAsset(src, kCannotLoad);
  }
  return result;
}

SSystem::SXMLDocument* S3DSceneComposer::FindAssetElement(const char16_t* src, SSystem::SXMLDocument& xml,
                                                          const char16_t* tag, const char16_t* missing) {
  // Looks only at the direct children of xml. The element returned still belongs to xml, so it
  // must not be used after the document is gone.
  const int found = xml.FindChild(SSystem::SXMLDocument::nodeElement, tag);
  if (found < 0) {
    ReportAsset(src, missing);
    return nullptr;
  }
  return xml.m_arrayChildren[static_cast<unsigned>(found)];
}

VKLObject* S3DSceneComposer::LoadPoseLibrary(ResourceAssets&, const char16_t*, const char16_t* src,
                                             SSystem::SXMLDocument*) {
  const FileHolder file(OpenAssetOrReport(src));
  if (file == nullptr) {
    return nullptr;
  }
  auto library = std::make_unique<S3DModelPoseLibrary>();
  // Remembered because a failed binary read may leave the position anywhere, and the XML parser
  // has to start from the same place.
  const uint64_t start = file->GetPosition();
  // Failure here is not reported: it only means the file is tried as XML next.
  if (library->LoadBinaryFile(file.get()) == 0) {
    return library.release();
  }
  // Not the binary form: the XML one.
  file->Seek(static_cast<int64_t>(start), SSystem::SFileInterface::SeekBegin);
  SSystem::SXMLDocument xml;
  if (ReadAssetXML(src, file.get(), xml) != 0) {
    return nullptr;
  }
  SSystem::SXMLDocument* element = FindAssetElement(src, xml, u"library", u" : <library> タグが見つかりません");
  if (element == nullptr) {
    return nullptr;
  }
  // A fresh library, so nothing a failed binary attempt had already filled in mixes with the XML
  // poses.
  auto poses = std::make_unique<S3DModelPoseLibrary>();
  if (poses->ReadXML(*element) != 0) {
    ReportAsset(src, kCannotLoad);
    return nullptr;
  }
  return poses.release();
}

VKLObject* S3DSceneComposer::LoadMaterialLibrary(ResourceAssets& store, const char16_t*, const char16_t* src,
                                                 SSystem::SXMLDocument*) {
  const FileHolder file(OpenAssetOrReport(src));
  if (file == nullptr) {
    return nullptr;
  }
  SSystem::SXMLDocument xml;
  if (ReadAssetXML(src, file.get(), xml) != 0) {
    return nullptr;
  }
  SSystem::SXMLDocument* element = FindAssetElement(src, xml, u"materials", u" : <materials> タグが見つかりません");
  if (element == nullptr) {
    return nullptr;
  }
  auto library = std::make_unique<S3DMaterialLibrary>();
  // Materials look up their textures in the store's texture library, the same one
  // RunPendingProcedures binds against later.
  if (library->ReadXML(*element, store.TextureLibrary()) != 0) {
    ReportAsset(src, kCannotLoad);
    return nullptr;
  }
  return library.release();
}

VKLObject* S3DSceneComposer::LoadShaderDefinition(ResourceAssets&, const char16_t* id, const char16_t* src,
                                                  SSystem::SXMLDocument*) {
  const FileHolder file(OpenAssetOrReport(src));
  if (file == nullptr) {
    return nullptr;
  }
  SSystem::SXMLDocument xml;
  if (ReadAssetXML(src, file.get(), xml) != 0) {
    return nullptr;
  }
  SSystem::SXMLDocument* element = FindAssetElement(src, xml, u"shader", u" : <shader> タグが見つかりません");
  if (element == nullptr) {
    return nullptr;
  }
  // The program is built by each device on its first draw with it, under
  // the asset's id.
  auto shader = std::make_unique<UserShader>();
  shader->SetName(id);
  // A descriptor error is reported but the shader is still returned, so the id keeps its object,
  // unlike in the library loaders above.
  if (shader->ReadDescriptor(element) != 0) {
    ReportAsset(src, kCannotLoad);
  }
  return shader.release();
}

VKLObject* S3DSceneComposer::LoadBasicForm(ResourceAssets& store, const char16_t*, const char16_t* src,
                                           SSystem::SXMLDocument*) {
  const FileHolder file(OpenAssetOrReport(src));
  if (file == nullptr) {
    return nullptr;
  }
  // A plain pointer is enough because every path from here returns the parser. Opener and parent
  // producer are set before ReadFile, which may need both to resolve what the form names.
  auto* parser = new ZGLBasicFormParser;
  parser->SetFileOpener(new AssetFolderOpener(this, src));
  parser->SetParentProducer(&store.TextureLibrary());
  if (parser->ReadFile(file.get()) != 0) {
    // The parser stays the asset's object: what it read before is kept.
    ReportAsset(src, kCannotLoad);
  }
  return parser;
}

VKLObject* S3DSceneComposer::LoadQuillasteenModule(ResourceAssets& store, const char16_t*, const char16_t* src,
                                                   SSystem::SXMLDocument*) {
  // No stream is opened here: the store's module manager finds the module by src. Whatever it
  // returns is wrapped together with the manager, and this loader reports nothing itself.
  QGLSubManager& modules = store.GetModuleManager();
  return new QuillasteenGL::QGLModulePtr(modules.LoadModule(src), &modules);
}

}  // namespace ZorvikGL
