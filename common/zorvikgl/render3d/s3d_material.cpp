// The material: copies, referencers, texture kinds and the "material"
// element.
#include "common/zorvikgl/render3d/s3d_material.h"

#include "common/system/s_platform_services.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_texture_library_referencer.h"

namespace ZorvikGL {

// Keeps the surface attributes and texture slots of a material's front and back, tells its
// referencers of changes, and converts the whole to and from XML. Referencers form a singly linked
// list guarded by m_lock; a change sets a flag in each and calls nothing. ReadXML turns texture
// names into images through the texture referencer, and WriteXML turns the images back into names.
// Code that changes the contents has to call NotifyModified afterwards, as assignment and ReadXML
// do.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DMaterial, "ZorvikGL::S3DMaterial", SSystem::SObject)

namespace {

using SSystem::SXMLDocument;

// Texture kinds by name; "main" is read as kind 0 too, and kind 0 is
// written "diffusion" (the first row of its value).
constexpr SXMLDocument::NAMED_VALUE kMaterialTextureKinds[] = {
    {u"diffusion", textureDiffusion}, {u"main", textureMain},       {u"normal", textureNormal},
    {u"luminous", textureLuminous},   {u"environment", textureEnvironment}, {u"alpha", textureAlpha},
    {u"height", textureHeight},       {u"specular", textureSpecular}, {u"global_ao", textureGlobalAO},
    {nullptr, 0},
};

// The first child element named tag, or null.
SXMLDocument* MaterialChild(const SXMLDocument& parent, const char16_t* tag) {
  const int index = parent.FindChild(SXMLDocument::nodeElement, tag);
  return index >= 0 ? parent.m_arrayChildren[unsigned(index)] : nullptr;
}

SXMLDocument* MaterialAppendChild(SXMLDocument& parent, const char16_t* tag) {
  SXMLDocument* element = parent.NewDocument();
  element->m_nKind = SXMLDocument::nodeElement;
  element->m_strTag = tag;
  parent.m_arrayChildren.Add(element);
  return element;
}

// Lets WriteXML fill an element that already has some of its children without adding a second one
// of the same tag.
SXMLDocument* MaterialProvideChild(SXMLDocument& parent, const char16_t* tag) {
  SXMLDocument* found = MaterialChild(parent, tag);
  return found != nullptr ? found : MaterialAppendChild(parent, tag);
}

}  // namespace

S3DMaterial::S3DMaterial(const S3DSurfaceAttribute& surface) : front(surface) {}

// Referencers are not copied: they stay with the source, and later changes to the copy do not flag
// them.
S3DMaterial::S3DMaterial(const S3DMaterial& source) : SSystem::SObject(source) { CopyContents(source); }

S3DMaterial& S3DMaterial::operator=(const S3DMaterial& source) {
  if (this != &source) {
    CopyContents(source);
    // The referencers of this material stay attached through the assignment and must learn that
    // its contents were replaced.
    NotifyModified();
  }
  return *this;
}

// The material owns the referencers still attached and deletes them here, so one that is to
// outlive it must be taken out with DetachReferencer first. The next pointer is read before the
// delete, as it lies in the deleted object.
S3DMaterial::~S3DMaterial() {
  SSystem::SCriticalSection::Scope scope(m_lock);
  while (m_pFirstReferencer != nullptr) {
    Referencer* next = m_pFirstReferencer->m_pNext;
    delete m_pFirstReferencer;
    m_pFirstReferencer = next;
  }
}

// Copies the back even when m_flagBackSurface is 0. Notifies nobody; that is left to the caller.
void S3DMaterial::CopyContents(const S3DMaterial& source) {
  front = source.front;
  back = source.back;
  for (int i = 0; i < textureMaxCount; ++i) {
    frontTextures[i] = source.frontTextures[i];
    backTextures[i] = source.backTextures[i];
  }
  fpSubTextureZ = source.fpSubTextureZ;
  m_flagBackSurface = source.m_flagBackSurface;
}

void S3DMaterial::NotifyModified() {
  SSystem::SCriticalSection::Scope scope(m_lock);
  for (Referencer* r = m_pFirstReferencer; r != nullptr; r = r->m_pNext) {
    r->m_flagModified = 1;
  }
}

// Puts referencer at the front and hands it to the material. It must not be null or already be in
// a list, since m_pNext is overwritten: attaching the first one again would make it point to
// itself, and NotifyModified would never end.
void S3DMaterial::AttachReferencer(Referencer* referencer) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  referencer->m_pNext = m_pFirstReferencer;
  m_pFirstReferencer = referencer;
}

bool S3DMaterial::DetachReferencer(Referencer* referencer) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  // link is the address of the pointer that leads to the current entry, so removing the first
  // entry needs no case of its own.
  for (Referencer** link = &m_pFirstReferencer; *link != nullptr; link = &(*link)->m_pNext) {
    if (*link == referencer) {
      *link = referencer->m_pNext;
      // Leaves the entry with no tie to the list. On true it belongs to the caller again; on false
      // it was not in this list and nothing has changed.
      referencer->m_pNext = nullptr;
      return true;
    }
  }
  return false;
}

// The shading flag that goes with a texture kind. An unknown kind gives 0, which adds nothing when
// combined with other flags.
uint64_t S3DMaterial::GetTextureFlag(uint32_t kind) {
  switch (kind) {
    case textureDiffusion:
      return shadingTextureMapping;
    case textureNormal:
      return shadingNormalTexture;
    case textureLuminous:
      return shadingLuminousTexture;
    case textureEnvironment:
      return shadingEnvironmentMapping;
    case textureAlpha:
      return shadingAlphaTexture;
    case textureHeight:
      return shadingHeightTexture;
    case textureSpecular:
      return shadingSpecularMapping;
    case textureGlobalAO:
      return shadingGlobalAOLightmap;
    default:
      return 0;
  }
}

const S3DMaterial::Texture* S3DMaterial::FindTexture(bool backSide, uint32_t kind) const {
  // Goes through every slot without stopping at an empty one, so gaps do no harm; of several
  // textures of one kind the first wins. A slot that has a name but no image counts as absent.
  for (const Texture* slot = Textures(UsesBack(backSide)); slot != Textures(UsesBack(backSide)) + textureMaxCount;
       ++slot) {
    // Other bits in flagsTexture are masked off before the comparison, so kind must be the bare
    // kind: with a bit outside textureTypeMask it would match no slot.
    if (slot->pImage != nullptr && (slot->flagsTexture & textureTypeMask) == kind) {
      return slot;
    }
  }
  return nullptr;
}

namespace {

// The "texture" children of side into slots, from the first slot on: at
// most five are taken, the rest are passed over. An unknown id leaves the
// slot's image null and keeps its name.
void MaterialReadTextures(S3DMaterial& material, S3DMaterial::Texture* slots, const SXMLDocument& side,
                          S3DTextureLibraryReferencer& textures) {
  int taken = 0;
  for (SXMLDocument* element : side.m_arrayChildren) {
    if (element == nullptr || element->m_nKind != SXMLDocument::nodeElement || element->m_strTag.Compare(u"texture") != 0) {
      continue;
    }
    if (taken == textureMaxCount) {
      continue;
    }
    // taken counts only texture elements, so the slots fill without gaps whatever stands between
    // those elements. Slots past the last one are not touched.
    S3DMaterial::Texture& slot = slots[taken++];
    // Up to its first zero unit, as every name of the model's tables: that
    // is the name written back.
    slot.strName = SSystem::SString(element->GetAttrString(u"id").GetString());
    // The fallback 0 is the diffusion kind.
    slot.flagsTexture = uint32_t(element->GetAttrEnum(u"flags", kMaterialTextureKinds, 0));
    slot.fpApply = float(element->GetAttrReal(u"apply", 1.0));
    slot.fpParam1 = float(element->GetAttrReal(u"param1", 0.0));
    slot.pImage = textures.GetTexture(slot.strName.GetString(), false);
    material.NotifyModified();
  }
}

// A "texture" element for every slot with an image or a name.
void MaterialWriteTextures(const S3DMaterial::Texture* slots, SXMLDocument& side,
                           S3DTextureLibraryReferencer& textures) {
  for (int i = 0; i < textureMaxCount; ++i) {
    const S3DMaterial::Texture& slot = slots[i];
    // The name the texture has in the referencer now wins over the one stored in the slot. A slot
    // read as "wood" whose texture has since been renamed "oak" is written as "oak". The stored
    // name serves when there is no image or the referencer does not know it, so an id that was not
    // found on reading survives a read and a write.
    SSystem::SString id = slot.strName;
    if (slot.pImage != nullptr) {
      const int index = textures.IndexOf(slot.pImage);
      const char16_t* known = index >= 0 ? textures.GetTextureNameAt(index) : nullptr;
      if (known != nullptr) {
        id = known;
      }
    }
    if (slot.pImage == nullptr && id.IsEmpty()) {
      continue;
    }
    // Appended without looking for an earlier one, since a side may hold several texture elements.
    SXMLDocument* element = MaterialAppendChild(side, u"texture");
    element->SetAttrString(u"id", id.GetString());
    element->SetAttrEnum(u"flags", kMaterialTextureKinds, slot.flagsTexture);
    element->SetAttrReal(u"apply", slot.fpApply);
    element->SetAttrReal(u"param1", slot.fpParam1);
  }
}

}  // namespace

// Returns 0, or 1 when a required element is missing. Without the face or its attribute element
// the material is unchanged; when only the attribute of the back is missing, the front has already
// been replaced. A material with no back element is valid.
int S3DMaterial::ReadXML(const SXMLDocument& materialElement, S3DTextureLibraryReferencer& textures) {
  SXMLDocument* face = MaterialChild(materialElement, u"face");
  if (face == nullptr) {
    SSystem::Trace("not found <face> tag at <materials><material>.\n");
    return 1;
  }
  SXMLDocument* attribute = MaterialChild(*face, u"attribute");
  if (attribute == nullptr) {
    SSystem::Trace("not found <attribute> tag at <materials><material><face>.\n");
    return 1;
  }
  S3DSurfaceAttribute surface;
  surface.ReadXMLAttributes(*attribute);
  front = surface;
  NotifyModified();
  MaterialReadTextures(*this, frontTextures, *face, textures);
  SXMLDocument* backElement = MaterialChild(materialElement, u"back");
  if (backElement == nullptr) {
    return 0;
  }
  attribute = MaterialChild(*backElement, u"attribute");
  if (attribute == nullptr) {
    SSystem::Trace("not found <attribute> tag at <materials><material><back>.\n");
    return 1;
  }
  // Starts afresh so that no value read for the face can carry over into the back.
  surface = S3DSurfaceAttribute();
  surface.ReadXMLAttributes(*attribute);
  back = surface;
  NotifyModified();
  // Set only once the back's attributes are in place, then announced again, because the flag is
  // itself a change the referencers have to see.
  m_flagBackSurface = 1;
  NotifyModified();
  MaterialReadTextures(*this, backTextures, *backElement, textures);
  return 0;
}

int S3DMaterial::WriteXML(SXMLDocument& materialElement, S3DTextureLibraryReferencer& textures) {
  SXMLDocument* face = MaterialProvideChild(materialElement, u"face");
  front.WriteXMLAttributes(*MaterialProvideChild(*face, u"attribute"));
  MaterialWriteTextures(frontTextures, *face, textures);
  // The back is left out when it is not in use, even if its fields hold values.
  if (m_flagBackSurface != 0) {
    SXMLDocument* backElement = MaterialProvideChild(materialElement, u"back");
    back.WriteXMLAttributes(*MaterialProvideChild(*backElement, u"attribute"));
    MaterialWriteTextures(backTextures, *backElement, textures);
  }
  return 0;
}

}  // namespace ZorvikGL
