// QYSZorvik2::MaterialObject and the natives of "ZorvikGL::Material".
#include "common/script_vm/qys_material_object.h"

#include <cstring>
#include <utility>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_image_object.h"
#include "common/script_vm/qys_record_stream.h"
#include "common/script_vm/qys_render_context_object.h"
#include "common/script_vm/qys_vertex_buffer_object.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace QYSZorvik2 {

const VKLRuntimeClass MaterialObject::m_RuntimeClass = {"QYSZorvik2::MaterialObject",
                                                        &Object::m_RuntimeClass, nullptr};

const VKLRuntimeClass* MaterialObject::GetRuntimeClass() const { return &m_RuntimeClass; }

bool MaterialObject::IsKindOf(const VKLRuntimeClass* pClass) const {
  return VKLCastFrom(const_cast<MaterialObject*>(this), pClass) != nullptr;
}

void* MaterialObject::DynamicCast(const VKLRuntimeClass* pClass) { return VKLCastFrom(this, pClass); }

const char* MaterialObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* MaterialObject::GetScriptClassName() { return u"ZorvikGL::Material"; }

void MaterialObject::ForgetImage(const ZorvikGL::ZGLImageObject* image) {
  bool emptied = false;
  for (bool back : {false, true}) {
    for (int slot = 0; slot < ZorvikGL::textureMaxCount; ++slot) {
      Texture& texture = Textures(back)[slot];
      if (texture.pImage == image) {
        texture.pImage = nullptr;
        emptied = true;
      }
    }
  }
  if (emptied) {
    NotifyModified();
  }
}

void MaterialObject::OnRelease(StandardVM* machine, Context* context) {
  for (VKLObject* holder : m_holders.TakeLiving()) {
    if (auto* buffer = vkl_cast<VertexBufferObject>(holder)) {
      buffer->ForgetMaterial(this);
    } else if (auto* wrapper = vkl_cast<RenderContextObject>(holder)) {
      wrapper->FinishPending();
    }
  }
  Object::OnRelease(machine, context);
}

// ---- saved state ----

namespace {

uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float BitsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The handle of a slot's image when it is a script object, else 0.
uint32_t ImageHandle(ZorvikGL::ZGLImageObject* image) {
  auto* object = image != nullptr ? vkl_cast<Object>(static_cast<VKLObject*>(image)) : nullptr;
  return object != nullptr ? object->handle : 0;
}

}  // namespace

int MaterialObject::SaveObjectState(SSystem::SFileInterface* file, StandardVM*, Context*) {
  bool written = WriteRecordBytes(file, &front, sizeof front) &&
                 WriteRecordBytes(file, &back, sizeof back) &&
                 WriteRecordWord(file, m_flagBackSurface) &&
                 WriteRecordWord(file, FloatBits(fpSubTextureZ));
  for (bool side : {false, true}) {
    for (int slot = 0; written && slot < ZorvikGL::textureMaxCount; ++slot) {
      const Texture& texture = Textures(side)[slot];
      written = WriteRecordWord(file, ImageHandle(texture.pImage)) &&
                WriteRecordWord(file, texture.flagsTexture) &&
                WriteRecordWord(file, FloatBits(texture.fpApply)) &&
                WriteRecordWord(file, FloatBits(texture.fpParam1)) &&
                WriteRecordText(file, texture.strName);
    }
  }
  return written ? 0 : 1;
}

// Reads the whole record before changing anything, so a short file leaves
// the material as it was.
int MaterialObject::LoadObjectState(SSystem::SFileInterface* file, StandardVM*, Context*) {
  ZorvikGL::S3DSurfaceAttribute surfaces[2];
  uint32_t backFlag;
  uint32_t subTextureZ;
  if (!ReadRecordBytes(file, &surfaces[0], sizeof surfaces[0]) ||
      !ReadRecordBytes(file, &surfaces[1], sizeof surfaces[1]) || !ReadRecordWord(file, backFlag) ||
      !ReadRecordWord(file, subTextureZ)) {
    return 1;
  }
  Texture textures[2 * ZorvikGL::textureMaxCount];
  uint32_t images[2 * ZorvikGL::textureMaxCount];
  for (int i = 0; i < 2 * ZorvikGL::textureMaxCount; ++i) {
    uint32_t apply;
    uint32_t parameter;
    if (!ReadRecordWord(file, images[i]) || !ReadRecordWord(file, textures[i].flagsTexture) ||
        !ReadRecordWord(file, apply) || !ReadRecordWord(file, parameter) ||
        !ReadRecordText(file, textures[i].strName)) {
      return 1;
    }
    textures[i].fpApply = BitsFloat(apply);
    textures[i].fpParam1 = BitsFloat(parameter);
  }
  front = surfaces[0];
  back = surfaces[1];
  m_flagBackSurface = backFlag != 0 ? 1 : 0;
  fpSubTextureZ = BitsFloat(subTextureZ);
  for (int i = 0; i < 2 * ZorvikGL::textureMaxCount; ++i) {
    Textures(i >= ZorvikGL::textureMaxCount)[i % ZorvikGL::textureMaxCount] = textures[i];
    m_loadedImages[i] = images[i];
  }
  NotifyModified();
  return 0;
}

int MaterialObject::ResolveAfterLoad(StandardVM* machine, Context*) {
  for (int i = 0; i < 2 * ZorvikGL::textureMaxCount; ++i) {
    const uint32_t handle = std::exchange(m_loadedImages[i], 0);
    Object* object = nullptr;
    if (handle != 0 && machine != nullptr) {
      SSystem::SCriticalSection::Scope guard(machine->machine_lock);
      object = machine->GetObject(handle);
    }
    auto* image = object != nullptr ? vkl_cast<ZorvikGL::ZGLImageObject>(object) : nullptr;
    Textures(i >= ZorvikGL::textureMaxCount)[i % ZorvikGL::textureMaxCount].pImage = image;
    if (auto* scriptImage = object != nullptr ? vkl_cast<QYSImageObject>(object) : nullptr) {
      scriptImage->NoteHolder(this);
    }
  }
  NotifyModified();
  return 0;
}

}  // namespace QYSZorvik2

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2Processor::Context;
using ZorvikGL::S3DMaterial;
using ZorvikGL::S3DSurfaceAttribute;

const char16_t* const kMaterialNoError = nullptr;
// Scripts hold a surface attribute in 128 bytes; the last 4 are padding.
constexpr uint32_t kSurfaceRecordBytes = 128;

S3DSurfaceAttribute& SideSurface(S3DMaterial& material, bool back) {
  return back ? material.back : material.front;
}

const char16_t* GetSurface(Context* context, uint64_t* arguments, bool back,
                           const char16_t* thisError, const char16_t* pointerError) {
  return CallMethod<S3DMaterial>(
      context, arguments, thisError, [=](const BindingCall& call, S3DMaterial& material) {
        void* at = nullptr;
        if (!call.Address(1, kSurfaceRecordBytes, AddressKind::required, at, true)) {
          return pointerError;
        }
        std::memcpy(at, &SideSurface(material, back), sizeof(S3DSurfaceAttribute));
        return kMaterialNoError;
      });
}

const char16_t* SetSurface(Context* context, uint64_t* arguments, bool back,
                           const char16_t* thisError, const char16_t* pointerError) {
  return CallMethod<S3DMaterial>(
      context, arguments, thisError, [=](const BindingCall& call, S3DMaterial& material) {
        void* at = nullptr;
        if (!call.Address(1, kSurfaceRecordBytes, AddressKind::required, at)) {
          return pointerError;
        }
        std::memcpy(&SideSurface(material, back), at, sizeof(S3DSurfaceAttribute));
        material.NotifyModified();
        return kMaterialNoError;
      });
}

const char16_t* GetSideTexture(Context* context, uint64_t* arguments, bool back,
                               const char16_t* thisError) {
  return CallMethod<S3DMaterial>(
      context, arguments, thisError, [=](const BindingCall& call, S3DMaterial& material) {
        const uint32_t slot = call.Uint(1);
        ZorvikGL::ZGLImageObject* image =
            slot < ZorvikGL::textureMaxCount ? material.Textures(back)[slot].pImage : nullptr;
        VKLObject* object =
            image != nullptr ? vkl_cast<QYSZorvik2::Object>(static_cast<VKLObject*>(image)) : nullptr;
        call.SetObject(object);
        return kMaterialNoError;
      });
}

// A handle that is no image empties the slot; a script image notes the
// material so that deleting it empties the slot. A slot number outside 0-4
// changes nothing.
const char16_t* SetSideTexture(Context* context, uint64_t* arguments, bool back,
                               const char16_t* thisError) {
  return CallMethod<S3DMaterial>(
      context, arguments, thisError, [=](const BindingCall& call, S3DMaterial& material) {
        ZorvikGL::ZGLImageObject* image = call.As<ZorvikGL::ZGLImageObject>(1);
        const int32_t slot = call.Int(2);
        if (slot < 0 || slot >= ZorvikGL::textureMaxCount) {
          return kMaterialNoError;
        }
        S3DMaterial::Texture& texture = material.Textures(back)[slot];
        texture.pImage = image;
        if (auto* scriptImage = call.As<QYSZorvik2::QYSImageObject>(1)) {
          scriptImage->NoteHolder(call.ObjectAt(0));
        }
        texture.flagsTexture = call.Uint(3);
        texture.fpApply = static_cast<float>(call.Double(4));
        texture.fpParam1 = static_cast<float>(call.Double(5));
        texture.strName.Empty();
        material.NotifyModified();
        return kMaterialNoError;
      });
}

}  // namespace

QYSZorvik2::Object* qys_new_object_ZorvikGL_Material() { return new QYSZorvik2::MaterialObject; }

const char16_t* qys_nakedcall_ZorvikGL_Material_GetSurfaceAttribute(Context* context,
                                                                    uint64_t* arguments) {
  return GetSurface(context, arguments, false,
                    QYS_INVALID_THIS("Material::GetSurfaceAttribute"),
                    QYS_INVALID_POINTER_AT("Material::GetSurfaceAttribute"));
}

const char16_t* qys_nakedcall_ZorvikGL_Material_GetBackSurfaceAttribute(Context* context,
                                                                        uint64_t* arguments) {
  return GetSurface(context, arguments, true,
                    QYS_INVALID_THIS("Material::GetBackSurfaceAttribute"),
                    QYS_INVALID_POINTER_AT("Material::GetBackSurfaceAttribute"));
}

const char16_t* qys_nakedcall_ZorvikGL_Material_SetSurfaceAttribute(Context* context,
                                                                    uint64_t* arguments) {
  return SetSurface(context, arguments, false,
                    QYS_INVALID_THIS("Material::SetSurfaceAttribute"),
                    QYS_INVALID_POINTER_AT("Material::SetSurfaceAttribute"));
}

const char16_t* qys_nakedcall_ZorvikGL_Material_SetBackSurfaceAttribute(Context* context,
                                                                        uint64_t* arguments) {
  return SetSurface(context, arguments, true,
                    QYS_INVALID_THIS("Material::SetBackSurfaceAttribute"),
                    QYS_INVALID_POINTER_AT("Material::SetBackSurfaceAttribute"));
}

const char16_t* qys_nakedcall_ZorvikGL_Material_IsEnabledBackSurfaceAttribute(Context* context,
                                                                              uint64_t* arguments) {
  return CallMethod<S3DMaterial>(context, arguments,
                                 QYS_INVALID_THIS("Material::IsEnabledBackSurfaceAttribute"),
                                 [](const BindingCall& call, S3DMaterial& material) {
                                   call.SetBool(material.m_flagBackSurface != 0);
                                   return kMaterialNoError;
                                 });
}

const char16_t* qys_nakedcall_ZorvikGL_Material_EnableBackSurfaceAttribute(Context* context,
                                                                           uint64_t* arguments) {
  return CallMethod<S3DMaterial>(context, arguments,
                                 QYS_INVALID_THIS("Material::EnableBackSurfaceAttribute"),
                                 [](const BindingCall& call, S3DMaterial& material) {
                                   material.m_flagBackSurface = call.Bool(1) ? 1 : 0;
                                   material.NotifyModified();
                                   return kMaterialNoError;
                                 });
}

const char16_t* qys_nakedcall_ZorvikGL_Material_GetTexture(Context* context, uint64_t* arguments) {
  return GetSideTexture(context, arguments, false, QYS_INVALID_THIS("Material::GetTexture"));
}

const char16_t* qys_nakedcall_ZorvikGL_Material_GetBackTexture(Context* context,
                                                               uint64_t* arguments) {
  return GetSideTexture(context, arguments, true, QYS_INVALID_THIS("Material::GetBackTexture"));
}

const char16_t* qys_nakedcall_ZorvikGL_Material_SetTexture(Context* context, uint64_t* arguments) {
  return SetSideTexture(context, arguments, false, QYS_INVALID_THIS("Material::SetTexture"));
}

const char16_t* qys_nakedcall_ZorvikGL_Material_SetBackTexture(Context* context,
                                                               uint64_t* arguments) {
  return SetSideTexture(context, arguments, true, QYS_INVALID_THIS("Material::SetBackTexture"));
}

const char16_t* qys_nakedcall_ZorvikGL_Material_SetSubTextureZ(Context* context,
                                                               uint64_t* arguments) {
  return CallMethod<S3DMaterial>(context, arguments, QYS_INVALID_THIS("Material::SetSubTextureZ"),
                                 [](const BindingCall& call, S3DMaterial& material) {
                                   material.fpSubTextureZ = static_cast<float>(call.Double(1));
                                   return kMaterialNoError;
                                 });
}
