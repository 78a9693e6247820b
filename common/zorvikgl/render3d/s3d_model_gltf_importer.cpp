// ZorvikGL::S3DModelGLTFImporter: loading, the build order, the reporting
// hooks, images, textures and materials.
#include "common/zorvikgl/render3d/s3d_model_gltf_importer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_gltf_document.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "common/zorvikgl/zgl_tone_functions.h"

namespace ZorvikGL {

// Reads a binary glTF stream into memory, parses it and builds an S3DModelBuffer from the
// resulting document. Load takes the bytes through ReadWholeStream and ParseGLB, then BuildModel
// walks the parsed document in dependency order: images, textures, materials, nodes and bones,
// then VRM data and animations. The steps share index-aligned arrays, so that a glTF index found
// in one record leads straight to the entry made by an earlier step. An image or texture that
// cannot be imported leaves an empty or absent entry, which IsValidTexture filters out before a
// material uses it.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DModelGLTFImporter, "ZorvikGL::S3DModelGLTFImporter", S3DModelLoaderInterface)

namespace {

// An allocator whose new elements are left uninitialised: the file's bytes
// are read into them at once (and only bytes read are ever parsed), so
// zeroing them first would be a pass over the whole file for nothing.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  // The rebind inherited from std::allocator, where the library still has one, would name
  // std::allocator itself and lose the construct below.
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  // Default-initialises, where the standard construct would value-initialise and so write zeros.
  // Only construction without arguments comes here, as when resize grows the vector.
  template <class U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
};
using FileBytes = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

// Reads a stream that cannot seek to its end in pieces: false past
// kMaxGLBFileBytes.
bool ReadUnseekableStream(SSystem::SFileInterface* stream, FileBytes& bytes, bool& tooLarge) {
  constexpr unsigned piece = 1u << 20;
  for (;;) {
    // The limit is tested before each further piece, so a stream of exactly the limit passes, and
    // the buffer can exceed the limit by at most about one piece before the read is given up.
    const size_t had = bytes.size();
    if (had > SSystem::kMaxGLBFileBytes) {
      tooLarge = true;
      return false;
    }
    bytes.resize(had + piece);
    const unsigned read = stream->Read(bytes.data() + had, piece);
    // A read may return less than a piece. Trimming to what arrived keeps uninitialised bytes out
    // of the result and makes the next piece follow on without a gap.
    bytes.resize(had + read);
    if (read == 0) {
      return true;
    }
  }
}

// Reads the rest of stream into bytes: false past kMaxGLBFileBytes or on a
// short read.
bool ReadWholeStream(SSystem::SFileInterface* stream, FileBytes& bytes, bool& tooLarge) {
  tooLarge = false;
  if (!stream->IsSeekable()) {
    return ReadUnseekableStream(stream, bytes, tooLarge);
  }
  const uint64_t length = stream->GetLength();
  const uint64_t position = stream->GetPosition();
  // A position at or past the end gives 0 rather than wrapping round to a huge unsigned count; the
  // result is then an empty buffer and true.
  const uint64_t rest = length > position ? length - position : 0;
  if (rest > SSystem::kMaxGLBFileBytes) {
    tooLarge = true;
    return false;
  }
  bytes.resize(size_t(rest));
  uint64_t done = 0;
  while (done < rest) {
    // Read takes an unsigned count, so the rest is requested in pieces of at most 16 MiB and the
    // loop goes on from wherever a partial read stopped.
    const unsigned piece = unsigned(std::min<uint64_t>(rest - done, 1u << 24));
    const unsigned read = stream->Read(bytes.data() + done, piece);
    if (read == 0) {
      // tooLarge stays false here, which is how Load tells a failed read from an oversized file
      // when it picks the message.
      return false;
    }
    done += read;
  }
  return true;
}

// Rounds to the nearest integer, ties to even (the current rounding mode).
int RoundEven(double value) { return int(std::nearbyint(value)); }

// Maps a factor of 0 to 1 onto a byte, clamping what lies outside: 0.5 gives 127.5, which rounds
// to the even 128.
uint32_t FactorByte(double value) {
  const double rounded = std::nearbyint(value * 255.0);
  // Written as a negated comparison so that NaN also ends up as 0; converting NaN to uint32_t
  // would be undefined.
  if (!(rounded >= 0.0)) {
    return 0;
  }
  return rounded >= 255.0 ? 255 : uint32_t(rounded);
}

}  // namespace

S3DModelGLTFImporter::Matrix4 S3DModelGLTFImporter::Matrix4::Identity() {
  return Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

S3DModelGLTFImporter::S3DModelGLTFImporter() : m_document(std::make_unique<tinygltf::Model>()) {
  // Negates y and z, so (1, 2, 3) becomes (1, -2, -3). This is a half turn about the x axis, not a
  // mirroring, so triangles keep their winding.
  m_matConvert = S3DMatrix{1.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, -1.0};
  const float convert[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  // The axis flip is its own inverse.
  std::copy(convert, convert + 16, m_matConvert4);
  std::copy(convert, convert + 16, m_matConvert4Inv);
}

// Defined here, where tinygltf::Model is a complete type, as deleting it through m_document
// requires.
S3DModelGLTFImporter::~S3DModelGLTFImporter() = default;

S3DModelLoaderInterface* S3DModelGLTFImporter::Make() { return new S3DModelGLTFImporter; }

bool S3DModelGLTFImporter::IsLoadableFileExtension(const char16_t* extension) {
  return extension != nullptr && (SSystem::SString::CompareNoCase(extension, u"glb") == 0 ||
                                  SSystem::SString::CompareNoCase(extension, u"vrm") == 0);
}

bool S3DModelGLTFImporter::IsLoadableMIMEType(const char16_t* mimeType) {
  return mimeType != nullptr && (SSystem::SString::CompareNoCase(mimeType, u"modle/gltf+binary") == 0 ||
                                 SSystem::SString::CompareNoCase(mimeType, u"model/gltf-binary") == 0);
}

void S3DModelGLTFImporter::SetImportOptions(int32_t, int32_t, int32_t) {}

// Does nothing with the text here; the import steps signal failure through their return values.
void S3DModelGLTFImporter::ReportError(const char16_t*) {}

void S3DModelGLTFImporter::ReportWarning(const char16_t*) {}

// Returns 0 on success and 1 on any failure. The file's bytes live only for this call, while the
// parsed document stays in the importer for BuildModel.
int S3DModelGLTFImporter::Load(S3DModelBuffer* model, SSystem::SFileInterface* stream) {
  if (model == nullptr || stream == nullptr) {
    return 1;
  }
  FileBytes bytes;
  bool tooLarge = false;
  if (!ReadWholeStream(stream, bytes, tooLarge)) {
    ReportError(tooLarge ? u"GLB ファイルが大きすぎます" : u"GLB ファイルを読み込めません");
    return 1;
  }
  if (ParseGLB(bytes.data(), bytes.size()) != 0) {
    return 1;
  }
  return BuildModel(model);
}

int S3DModelGLTFImporter::BuildModel(S3DModelBuffer* model) {
  // A successful parse must come first: m_document is allocated by the constructor, so its
  // presence alone does not show that it holds a file.
  if (!m_fParsed || model == nullptr) {
    return 1;
  }
  m_pModel = model;
  const tinygltf::Model& document = *m_document;
  // Images come before textures and textures before materials, since each kind looks up the
  // previous one by index. The return codes are dropped on purpose of the loop: one bad image does
  // not stop the model from being built.
  for (size_t i = 0; i < document.images.size(); ++i) {
    ImportImage(int(i), document.images[i]);
  }
  for (size_t i = 0; i < document.textures.size(); ++i) {
    ImportTexture(int(i), document.textures[i]);
  }
  for (size_t i = 0; i < document.materials.size(); ++i) {
    ImportMaterial(int(i), document.materials[i]);
  }
  // Clearing before the resize leaves every node record null, so that nothing from an earlier
  // build is found by GetNodeRecord.
  m_arrayNode.clear();
  m_mapBoneNode.clear();
  m_arrayNode.resize(document.nodes.size());
  m_arrayMeshNode.assign(document.meshes.size(), nullptr);
  // A document without a usable scene gives a model without bones and
  // meshes; the scene list is never read past its end.
  const int sceneIndex = document.defaultScene >= 0 ? document.defaultScene : 0;
  if (size_t(sceneIndex) < document.scenes.size()) {
    for (int root : document.scenes[size_t(sceneIndex)].nodes) {
      ImportNode(root, Matrix4::Identity(), &model->m_spaceBoneRoot, 1);
    }
  }
  S3DScene::Space& root = model->m_spaceBoneRoot;
  for (unsigned i = 0; i < root.GetChildSpaceCount(); ++i) {
    if (auto* bone = vkl_cast<S3DModelBoneSpace>(root.GetChildSpace(i))) {
      FinishBone(bone, 1);
    }
  }
  // The bones must be complete by now: ApplyBoneWeights walks the bone tree from m_spaceBoneRoot
  // to collect each mesh's bones, and UpdateBoneMatrices works from those collected lists.
  model->UpdateBoneNames();
  model->ApplyBoneWeights();
  model->UpdateBoneMatrices();
  ImportVRM();
  for (size_t i = 0; i < document.animations.size(); ++i) {
    ImportAnimation(int(i), document.animations[i]);
  }
  model->Flush();
  return 0;
}

SSystem::SString S3DModelGLTFImporter::DecodeName(const std::string& name) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
  size_t length = name.size();
  // Drops a leading UTF-8 byte order mark. A name made of nothing else becomes empty, and the
  // callers then use their fallback name.
  if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    bytes += 3;
    length -= 3;
  }
  SSystem::SString text;
  // DecodeText takes an int length, so a name too long for one yields an empty string instead of a
  // truncated count.
  if (length > 0 && length < size_t(INT32_MAX)) {
    text.DecodeText(SSystem::SString::CHARSET_UTF8, bytes, int(length));
  }
  return text;
}

// Packs a factor list as alpha, red, green, blue from the top byte down. One or two values give an
// opaque grey, three an opaque colour, and four include alpha: {1, 0.5, 0, 0.25} becomes
// 0x40FF8000.
uint32_t S3DModelGLTFImporter::ColorFactorToARGB(const std::vector<double>& factor, uint32_t defaultColor) {
  if (factor.empty()) {
    return defaultColor;
  }
  uint32_t r = FactorByte(factor[0]);
  uint32_t g = r;
  uint32_t b = r;
  uint32_t a = 255;
  if (factor.size() >= 3) {
    g = FactorByte(factor[1]);
    b = FactorByte(factor[2]);
  }
  if (factor.size() >= 4) {
    a = FactorByte(factor[3]);
  }
  return (a << 24) | (r << 16) | (g << 8) | b;
}

int S3DModelGLTFImporter::ImportImage(int index, const tinygltf::Image& image) {
  S3DModelBuffer* root = m_pModel->GetRootModel();
  SSystem::SString id = DecodeName(image.name);
  if (id.IsEmpty()) {
    id = u"texture";
  }
  root->m_libTexture.MakeUniqueID(id);
  uint32_t sourceFormat = 0;
  uint32_t format = 0;
  uint32_t depth = 0;
  switch (image.component) {
    case 1: sourceFormat = formatGray; format = formatGray; depth = 8; break;
    case 3: sourceFormat = formatBGR; format = formatRGB; depth = 24; break;
    case 4: sourceFormat = formatBGR | formatFlagAlpha; format = formatRGB | formatFlagAlpha; depth = 32; break;
    default: break;
  }
  // Negative sizes are raised to 0 before the cast, which would otherwise turn them into huge
  // values. The size test below also turns away images with more than one byte per component: a 4
  // by 4 RGBA image must hold exactly 64 bytes, and a 16-bit one holds 128.
  const uint64_t pixelBytes = uint64_t(std::max(image.width, 0)) * uint64_t(std::max(image.height, 0)) *
                              uint64_t(std::max(image.component, 0));
  if (depth == 0 || image.width <= 0 || image.height <= 0 || image.image.size() != pixelBytes) {
    ReportError(id + u"：未対応の画像形式のためインポートできません");
    return 1;
  }
  auto* picture = new ZGLImage;
  if (picture->CreateBuffer(image.width, image.height, format, depth) != 0) {
    delete picture;
    ReportError(id + u"：未対応の画像形式のためインポートできません");
    return 1;
  }
  // Up to this point a failure has to delete the picture; from here the library holds it and this
  // method no longer frees it.
  root->m_libTexture.AddTexture(id.GetString(), picture);
  ZGLImageInfo info{};
  info.format = sourceFormat;
  info.depth = depth;
  info.width = image.width;
  info.height = image.height;
  info.pitchPixel = int32_t(depth / 8);
  info.pitchLine = image.width * int32_t(depth / 8);
  ZGLImageBuffer source;
  source.InitFromInfo(info);
  // The source buffer borrows the document's pixels without copying. The const_cast is only to fit
  // the field's type, as the buffer serves as the conversion's source.
  source.pPixels = const_cast<uint8_t*>(image.image.data());
  if (ZGLImageBuffer* target = picture->GetImageBuffer()) {
    zglConvertImageBuffer(target, &source, 0, 0, nullptr);
    if (image.component == 4) {
      zglMultiplyImageRGBAlpha(target);
    }
  }
  // In the form every model file's reader gives its textures, so that the
  // model saves as it reads back.
  picture->NormalizeToTexture(0);
  if (size_t(index) >= m_arrayImage.size()) {
    m_arrayImage.resize(size_t(index) + 1);
  }
  m_arrayImage[size_t(index)] = std::make_unique<ImageEntry>(ImageEntry{id, picture});
  return 0;
}

int S3DModelGLTFImporter::ImportTexture(int index, const tinygltf::Texture& texture) {
  if (texture.source < 0 || size_t(texture.source) >= m_arrayImage.size()) {
    ReportError(DecodeName(texture.name) + u"：テクスチャソースが見つかりません");
    return 1;
  }
  // Each entry is allocated on its own, so the raw pointer kept in TextureEntry stays valid even
  // if m_arrayImage itself is reallocated.
  std::unique_ptr<ImageEntry>& slot = m_arrayImage[size_t(texture.source)];
  if (slot == nullptr) {
    slot = std::make_unique<ImageEntry>();  // a skipped image: an entry without image
  }
  TextureEntry entry;
  entry.pImage = slot.get();
  entry.nWidth = 1;
  entry.nHeight = 1;
  if (slot->pImage != nullptr) {
    entry.nWidth = slot->pImage->GetWidth();
    entry.nHeight = slot->pImage->GetHeight();
  }
  // Sampler flags: smoothing for linear filters, tiling unless a wrap clamps.
  const tinygltf::Model& document = *m_document;
  // These defaults stand for a texture with no sampler or an index out of range: no smoothing, and
  // tiling on.
  int minFilter = -1;
  int magFilter = -1;
  int wrapS = TINYGLTF_TEXTURE_WRAP_REPEAT;
  int wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
  if (texture.sampler >= 0 && size_t(texture.sampler) < document.samplers.size()) {
    const tinygltf::Sampler& sampler = document.samplers[size_t(texture.sampler)];
    minFilter = sampler.minFilter;
    magFilter = sampler.magFilter;
    wrapS = sampler.wrapS;
    wrapT = sampler.wrapT;
  }
  if (minFilter == 9729 || minFilter == 9985 || minFilter == 9987 || magFilter == 9729) {
    entry.flagsSampler |= shadingTextureSmoothing;
  }
  // One flag covers both axes, so a clamp on either S or T turns tiling off for both.
  if (wrapS != 33071 && wrapT != 33071) {
    entry.flagsSampler |= shadingTextureTiling;
  }
  if (size_t(index) >= m_arrayTexture.size()) {
    m_arrayTexture.resize(size_t(index) + 1);
  }
  m_arrayTexture[size_t(index)] = entry;
  return 0;
}

// Checks the whole chain from index to picture: the texture may be missing from the array, may
// have failed to import, or may refer to a skipped image. A true result is the precondition for
// setSlot in ImportMaterial.
bool S3DModelGLTFImporter::IsValidTexture(int index) const {
  return index >= 0 && size_t(index) < m_arrayTexture.size() && m_arrayTexture[size_t(index)].pImage != nullptr &&
         m_arrayTexture[size_t(index)].pImage->pImage != nullptr;
}

int S3DModelGLTFImporter::ImportMaterial(int index, const tinygltf::Material& source) {
  S3DModelBuffer* root = m_pModel->GetRootModel();
  SSystem::SString id = DecodeName(source.name);
  if (id.IsEmpty()) {
    id = u"material";
  }
  root->m_libMaterial.MakeUniqueID(id);
  auto* material = new S3DMaterial;
  root->m_libMaterial.AddMaterial(id.GetString(), material);
  // Edits are made on a copy, which is written back to material->front once all flags and colours
  // are settled; the final NotifyModified follows that write.
  S3DSurfaceAttribute surface = material->front;
  surface.flagsShading |= shadingMethodGouraud | shadingSingleSidePlane;
  surface.nDiffusion = 256;
  int slot = 0;
  MaterialEntry entry{material, 1.0f, 1.0f};
  auto setSlot = [&](int n, int textureIndex, uint32_t kind, float apply) {
    const TextureEntry& texture = m_arrayTexture[size_t(textureIndex)];
    S3DMaterial::Texture& target = material->frontTextures[n];
    target.pImage = texture.pImage->pImage;
    target.flagsTexture = kind;
    target.fpApply = apply;
    target.fpParam1 = 0.0f;
    target.strName = texture.pImage->strTextureId;
    // Sampler flags are gathered for the surface as a whole, so one smoothed or tiled texture sets
    // the flag for the material's other textures too.
    surface.flagsShading |= texture.flagsSampler;
    material->NotifyModified();
  };
  const tinygltf::PbrMetallicRoughness& pbr = source.pbrMetallicRoughness;
  if (IsValidTexture(pbr.baseColorTexture.index)) {
    surface.flagsShading |= shadingTextureMapping;
    setSlot(0, pbr.baseColorTexture.index, textureMain, 1.0f);
    slot = 1;
    const TextureEntry& texture = m_arrayTexture[size_t(pbr.baseColorTexture.index)];
    // Keeps the base colour image's size in pixels with the material; without a base colour
    // texture both scales stay 1.
    entry.uScale = float(texture.nWidth);
    entry.vScale = float(texture.nHeight);
  }
  const uint32_t color = ColorFactorToARGB(pbr.baseColorFactor, 0xFFFFFFFF);
  const uint32_t alpha = color >> 24;
  const uint32_t rgb = color & 0xFFFFFF;
  // With a base texture the factor multiplies the texel and alpha goes into nTransparency: 192
  // gives 64. Full alpha is skipped, since the subtraction would give 1 instead of 0.
  if ((surface.flagsShading & shadingTextureMapping) != 0) {
    surface.colorBase.rgbMul = rgb;
    surface.colorBase.rgbAdd = 0;
    if (alpha < 255) {
      surface.nTransparency = int32_t(256 - alpha);
    }
  } else {
    // Without a texture the colour is added whole, and the multiplier becomes a grey of 255 minus
    // alpha: an opaque material gets 0, and an alpha of 192 gets 63 in each channel. The
    // multiplier's top byte is preserved.
    const uint32_t keep = 255 - alpha;
    surface.colorBase.rgbMul = (surface.colorBase.rgbMul & 0xFF000000) | (keep << 16) | (keep << 8) | keep;
    surface.colorBase.rgbAdd = rgb;
  }
  const double metallic = std::clamp(pbr.metallicFactor, 0.0, 1.0);
  // Factors are scaled to 0 to 256, and reflection uses the square of metallic: 0.5 gives a
  // specular of 128 but a reflection of 64.
  surface.nSpecular = RoundEven(metallic * 256.0);
  surface.nReflection = RoundEven(metallic * metallic * 256.0);
  surface.nSpecularSize = RoundEven(std::clamp(pbr.roughnessFactor, 0.0, 1.0) * 256.0);
  const uint32_t emissive = ColorFactorToARGB(source.emissiveFactor, 0);
  if (IsValidTexture(source.emissiveTexture.index)) {
    surface.flagsShading |= shadingLuminousTexture;
    // Reduces the emissive colour to one strength, the mean of its channels: {1, 0.5, 0} gives
    // (255 + 128 + 0) / 765, about 0.5. The hue is not carried over.
    const float apply = float(((emissive >> 16) & 0xFF) + ((emissive >> 8) & 0xFF) + (emissive & 0xFF)) / 765.0f;
    // Slots are filled without gaps, so the emissive texture takes slot 0 when there is no base
    // colour texture and slot 1 otherwise.
    setSlot(slot, source.emissiveTexture.index, textureLuminous, apply);
    ++slot;
  }
  if (IsValidTexture(source.normalTexture.index)) {
    surface.flagsShading |= shadingNormalTexture;
    if (slot < textureMaxCount) {
      setSlot(slot, source.normalTexture.index, textureNormal, 1.0f);
    }
  }
  material->front = surface;
  material->NotifyModified();
  if (size_t(index) >= m_arrayMaterial.size()) {
    m_arrayMaterial.resize(size_t(index) + 1);
  }
  m_arrayMaterial[size_t(index)] = entry;
  return 0;
}

// Gives null both for an index out of range and for a node that has no record, so callers must
// test the result.
S3DModelGLTFImporter::NodeRecord* S3DModelGLTFImporter::GetNodeRecord(int nodeIndex) const {
  return nodeIndex >= 0 && size_t(nodeIndex) < m_arrayNode.size() ? m_arrayNode[size_t(nodeIndex)].get() : nullptr;
}

}  // namespace ZorvikGL
