// ZorvikGL::S3DMaterial: what a mesh is drawn with: a front surface, a back
// surface used when enabled, and per side five texture slots, each an image
// (borrowed) known by a texture name, with a flag word whose low byte is
// the kind (main, normal, luminous, environment, alpha, height, specular,
// ambient-occlusion light map), an application factor and a parameter.
// Members are read and written directly; whoever changes them calls
// NotifyModified so that the referencers (state cached from the material)
// rebuild.
//
// The lock guards only the referencer list. The "material" element of
// material libraries, model files and scene documents is read and written
// here.
#pragma once

#include <cstdint>

#include "common/system/s_critical_section.h"
#include "common/system/s_object.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"

namespace SSystem {
class SXMLDocument;
}

namespace ZorvikGL {

class S3DTextureLibraryReferencer;
class ZGLImageObject;

// Texture kinds: the low byte of a slot's flag word.
inline constexpr uint32_t textureTypeMask = 0xFF;
inline constexpr uint32_t textureDiffusion = 0;
inline constexpr uint32_t textureMain = 0;
inline constexpr uint32_t textureSub = 1;
inline constexpr uint32_t textureNormal = 2;
inline constexpr uint32_t textureLuminous = 3;
inline constexpr uint32_t textureEnvironment = 4;
inline constexpr uint32_t textureAlpha = 5;
inline constexpr uint32_t textureHeight = 6;
inline constexpr uint32_t textureSpecular = 7;
inline constexpr uint32_t textureGlobalAO = 8;
inline constexpr int textureMaxCount = 5;

class ZORVIK_API S3DMaterial : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DMaterial, SSystem::SObject)

 public:
  struct Texture {
    ZGLImageObject* pImage = nullptr;  // borrowed
    SSystem::SString strName;          // the id in a texture library
    uint32_t flagsTexture = 0;         // the kind in the low byte
    float fpApply = 1.0f;
    float fpParam1 = 0.0f;
  };

  // Object that caches state derived from a material; the material sets
  // its modified flag on every change and deletes it with itself.
  class ZORVIK_API Referencer {
   public:
    virtual ~Referencer() = default;
    Referencer* m_pNext = nullptr;
    uint32_t m_flagModified = 0;
  };

  S3DMaterial() = default;
  explicit S3DMaterial(const S3DSurfaceAttribute& front);
  // A copy of the surfaces, slots and switches, with a lock and referencer
  // list of its own (empty).
  S3DMaterial(const S3DMaterial& source);
  // Copies the surfaces, slots and switches and notifies this material's
  // referencers; the lock and the list stay.
  S3DMaterial& operator=(const S3DMaterial& source);
  // Deletes the referencers.
  ~S3DMaterial() override;

  // Sets the modified flag of every referencer, under the lock.
  void NotifyModified();
  // Links referencer at the head of the list (the material owns it from
  // now on), under the lock.
  void AttachReferencer(Referencer* referencer);
  // Unlinks referencer without deleting it; false when it is not linked.
  bool DetachReferencer(Referencer* referencer);
  // The surface flag a texture kind switches on (0 for sub and unknown kinds).
  static uint64_t GetTextureFlag(uint32_t kind);

  // Reads a "material" element: the front surface and textures from
  // "face", the back ones from "back" (which enables the back surface).
  // 1 when "face", its "attribute" or the "attribute" of "back" is missing
  // (what was read before stays), else 0. At most five textures per side.
  int ReadXML(const SSystem::SXMLDocument& materialElement, S3DTextureLibraryReferencer& textures);
  // Writes the surfaces into found or appended "face" (and "back" when
  // enabled) elements and appends a "texture" element per used slot. 0.
  int WriteXML(SSystem::SXMLDocument& materialElement, S3DTextureLibraryReferencer& textures);

  // The slots of a side (the back ones when back is true).
  Texture* Textures(bool back) { return back ? backTextures : frontTextures; }
  const Texture* Textures(bool back) const { return back ? backTextures : frontTextures; }
  // The side drawn: the back one only when asked for and enabled.
  bool UsesBack(bool backSide) const { return backSide && m_flagBackSurface != 0; }
  const S3DSurfaceAttribute& Surface(bool backSide) const { return UsesBack(backSide) ? back : front; }
  // The first slot of the side drawn with an image of the kind, or null.
  const Texture* FindTexture(bool backSide, uint32_t kind) const;

  S3DSurfaceAttribute front;
  Texture frontTextures[textureMaxCount];
  float fpSubTextureZ = 1024.0f;
  uint8_t m_flagBackSurface = 0;
  S3DSurfaceAttribute back;
  Texture backTextures[textureMaxCount];

 private:
  void CopyContents(const S3DMaterial& source);

  mutable SSystem::SCriticalSection m_lock;
  Referencer* m_pFirstReferencer = nullptr;
};

}  // namespace ZorvikGL
