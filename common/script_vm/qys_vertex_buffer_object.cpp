// QYSZorvik2::VertexBufferObject, its constructor, NewBuffer and the calls
// over the render buffer. The mesh and variant calls are in
// qys_vertex_buffer_mesh_calls.cpp.
#include "common/script_vm/qys_vertex_buffer_object.h"

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_render_context_object.h"
#include "common/script_vm/qys_render_buffer_calls.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/s4d_matrix.h"

namespace QYSZorvik2 {

// The record names Object's record as the base. The engine side, S3DVertexBuffer, does not appear
// here; it is listed as the third argument of VKL_DECLARE_RUNTIME_CLASS in the class.
const VKLRuntimeClass VertexBufferObject::m_RuntimeClass = {"QYSZorvik2::VertexBufferObject",
                                                            &Object::m_RuntimeClass, nullptr};

const VKLRuntimeClass* VertexBufferObject::GetRuntimeClass() const { return &m_RuntimeClass; }

bool VertexBufferObject::IsKindOf(const VKLRuntimeClass* pClass) const {
  // Uses the same lookup as DynamicCast, so both give the same answer for a class. The const_cast
  // is there because that lookup is given a mutable object; the result is merely compared with
  // null and nothing is written through it.
  return VKLCastFrom(const_cast<VertexBufferObject*>(this), pClass) != nullptr;
}

// With two base classes, the engine part need not start at the same address as the script object.
// Callers should therefore use the returned address as the class they asked for and not
// reinterpret the object pointer themselves.
void* VertexBufferObject::DynamicCast(const VKLRuntimeClass* pClass) { return VKLCastFrom(this, pClass); }

VertexBufferObject::VertexBufferObject(int32_t kind) : S3DVertexBuffer(nullptr) {
  // The base starts with no inner buffer and receives it here. The true hands over ownership, so
  // the render buffer lives and dies with this facade.
  ReplaceInnerBuffer(ZorvikGL::S3DRenderVertexBuffer::Create(kind), true);
}

const char* VertexBufferObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* VertexBufferObject::GetScriptClassName() { return u"ZorvikGL::VertexBuffer"; }

// Breaks the links from other objects before the base release runs, because ForgetSource needs the
// inner buffer's address to find the lists that refer to it. Another vertex buffer has those lists
// redirected, a render context finishes its pending work while the buffer still exists, and a
// holder of neither kind is passed over.
void VertexBufferObject::OnRelease(StandardVM* machine, Context* context) {
  for (VKLObject* holder : m_holders.TakeLiving()) {
    if (auto* buffer = vkl_cast<VertexBufferObject>(holder)) {
      // Recorded lists keep the address of the inner buffer, not of this facade, so the inner one
      // is what has to be compared.
      buffer->ForgetSource(GetInnerBuffer());
    } else if (auto* wrapper = vkl_cast<RenderContextObject>(holder)) {
      wrapper->FinishPending();
    }
  }
  Object::OnRelease(machine, context);
}

void VertexBufferObject::ClearBuffer() {
  S3DVertexBuffer::ClearBuffer();
  // The empty source was a temporary object and went with the clear above. Without this reset, the
  // next ForgetSource would take the old pointer for a live buffer and store it in lists; with it,
  // a new one is created on demand.
  m_pEmptySource = nullptr;
}

void VertexBufferObject::ForgetMaterial(const ZorvikGL::S3DMaterial* material) {
  ZorvikGL::S3DRenderBuffer* lists = ZorvikGL::S3DRenderBufferOf(this);
  if (lists == nullptr) {
    return;
  }
  // Held over the whole walk, so the mesh count read once at the start stays valid against other
  // threads that take the same lock.
  SSystem::SCriticalSection::Scope scope(lists->GetBufferLock());
  for (unsigned mesh = 0, count = lists->GetMeshCount(); mesh < count; ++mesh) {
    if (lists->GetMaterialToRenderMesh(mesh) == material) {
      lists->SetMaterialToRenderMesh(mesh, lists->GetDefaultMaterial());
    }
  }
}

// Redirects lists in place and removes none, so mesh numbers that scripts already hold keep their
// meaning. The null test on source matters: a null would otherwise match lists that have no source
// buffer, and those would be hidden.
void VertexBufferObject::ForgetSource(const ZorvikGL::S3DVertexBufferInterface* source) {
  ZorvikGL::S3DRenderBuffer* lists = ZorvikGL::S3DRenderBufferOf(this);
  if (lists == nullptr || source == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope scope(lists->GetBufferLock());
  for (unsigned mesh = 0, count = lists->GetMeshCount(); mesh < count; ++mesh) {
    ZorvikGL::S3DRenderMesh* list = lists->GetMesh(mesh);
    if (list == nullptr || list->source != source) {
      continue;
    }
    // Created at the first match and shared by later ones. If meshes 1 and 3 of five refer to the
    // source, mesh 1 creates the buffer and mesh 3 reuses it; with no match nothing is allocated.
    if (m_pEmptySource == nullptr) {
      m_pEmptySource = ZorvikGL::S3DRenderVertexBuffer::Create(0);
      AddTemporaryObject(static_cast<ZorvikGL::S3DRenderBufferInterface*>(m_pEmptySource));
    }
    // The list keeps a valid source to point at, and hiding it keeps the emptied mesh from being
    // drawn.
    list->source = m_pEmptySource;
    list->visible = false;
  }
}

}  // namespace QYSZorvik2

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2::ScriptArrays;
using QYSZorvik2Processor::Context;
using ZorvikGL::S3DVertexBufferInterface;

using Buffer = S3DVertexBufferInterface;
// A typed null: the lambdas below that return it deduce const char16_t* as their result, which a
// bare nullptr would not give.
const char16_t* const kVertexBufferNoError = nullptr;

template <class Operation>
const char16_t* OnBuffer(Context* context, uint64_t* arguments, const char16_t* thisError, Operation operation) {
  return CallMethod<Buffer>(context, arguments, thisError, operation);
}

}  // namespace

QYSZorvik2::Object* qys_new_object_ZorvikGL_VertexBuffer() {
  // An object made this way takes the default renderer kind as it stands at this moment; NewBuffer
  // lets the script choose the kind.
  return new QYSZorvik2::VertexBufferObject(ZorvikGL::g_typeDefaultRenderer);
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_NewBuffer(Context* context, uint64_t* arguments) {
  const BindingCall call(context, arguments);
  // There is no receiver here, so slot 0 holds the renderer kind. In the method calls below slot 0
  // is the receiver and the arguments start at slot 1.
  call.RegisterResult(new QYSZorvik2::VertexBufferObject(call.Int(0)));
  return kVertexBufferNoError;
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_AddMatrixTransformation(Context* context, uint64_t* arguments) {
  // The error texts say AppendMatrixTransformation although the native is called
  // AddMatrixTransformation; search for both names when tracing a message.
  return OnBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::AppendMatrixTransformation"),
                  [](const BindingCall& call, Buffer& buffer) {
                    // The flag is what separates this call from SetMatrixTransformation, which
                    // passes false to the same helper.
                    return QYSZorvik2::PutTransformation(
                        call, buffer, true, QYS_INVALID_POINTER_AT("VertexBuffer::AppendMatrixTransformation"));
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_SetMatrixTransformation(Context* context, uint64_t* arguments) {
  return OnBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::SetMatrixTransformation"),
                  [](const BindingCall& call, Buffer& buffer) {
                    return QYSZorvik2::PutTransformation(
                        call, buffer, false, QYS_INVALID_POINTER_AT("VertexBuffer::SetMatrixTransformation"));
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_GetMatrixTransformation(Context* context, uint64_t* arguments) {
  return OnBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::GetMatrixTransformation"),
                  [](const BindingCall& call, Buffer& buffer) {
                    return QYSZorvik2::ReadTransformation(
                        call, buffer, QYS_INVALID_POINTER_AT("VertexBuffer::GetMatrixTransformation"));
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_PushTransformation(Context* context, uint64_t* arguments) {
  return OnBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::PushTransformation"),
                  [](const BindingCall& call, Buffer& buffer) {
                    // The engine's result goes to the script as a plain int. The returned text
                    // stays null whatever that value is, so a script has to test the int to notice
                    // a refused push.
                    call.SetInt(buffer.PushTransformation());
                    return kVertexBufferNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_PopTransformation(Context* context, uint64_t* arguments) {
  return OnBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::PopTransformation"),
                  [](const BindingCall& call, Buffer& buffer) {
                    // The depth of the stack is not checked here; a pop without a matching push
                    // gets whatever the buffer answers.
                    call.SetInt(buffer.PopTransformation());
                    return kVertexBufferNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_ResetTransformation(Context* context, uint64_t* arguments) {
  return OnBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::ResetTransformation"),
                  [](const BindingCall& call, Buffer& buffer) {
                    call.SetInt(buffer.ResetTransformation());
                    return kVertexBufferNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_AddIndexedTriangleList(Context* context, uint64_t* arguments) {
  return OnBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::AddIndexedTriangleList"),
                  [](const BindingCall& call, Buffer& buffer) {
                    return QYSZorvik2::PutIndexedTriangleList(
                        call, buffer, QYS_INVALID_OBJECT("VertexBuffer::AddIndexedTriangleList"));
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_AddTriangleStrip(Context* context, uint64_t* arguments) {
  return OnBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::AddTriangleStrip"),
                  [](const BindingCall& call, Buffer& buffer) {
                    return QYSZorvik2::PutTriangleStrip(call, buffer,
                                                        QYS_INVALID_OBJECT("VertexBuffer::AddTriangleStrip"));
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_AddIndexedPrimitiveList(Context* context, uint64_t* arguments) {
  return OnBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::AddIndexedPrimitiveList"),
                  [](const BindingCall& call, Buffer& buffer) {
                    return QYSZorvik2::PutIndexedPrimitiveList(
                        call, buffer, QYS_INVALID_OBJECT("VertexBuffer::AddIndexedPrimitiveList"));
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_AddVertexBuffer(Context* context, uint64_t* arguments) {
  return OnBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::AddVertexBuffer"),
                  [](const BindingCall& call, Buffer& buffer) {
                    auto* material = call.As<ZorvikGL::S3DMaterial>(1);
                    auto* source = call.As<Buffer>(3);
                    // Both objects are checked before either is noted, so a rejected call leaves
                    // no holder links behind.
                    if (material == nullptr || source == nullptr) {
                      return QYS_INVALID_OBJECT("VertexBuffer::AddVertexBuffer");
                    }
                    // Noted before the list is recorded, so a later release of the material or the
                    // source can find this buffer and have ForgetMaterial or ForgetSource repair
                    // its lists.
                    QYSZorvik2::NoteListObject(call, 1);
                    QYSZorvik2::NoteListObject(call, 3);
                    call.SetInt(buffer.AddVertexBuffer(material, call.Uint(2), source, static_cast<int>(call.Uint(4)),
                                                       call.Int(5), 0, nullptr, nullptr));
                    return kVertexBufferNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_Flush(Context* context, uint64_t* arguments) {
  return OnBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::Flush"),
                  [](const BindingCall& call, Buffer& buffer) {
                    call.SetInt(buffer.Flush());
                    return kVertexBufferNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_ClearBuffer(Context* context, uint64_t* arguments) {
  return OnBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::ClearBuffer"),
                  [](const BindingCall&, Buffer& buffer) {
                    // For a VertexBufferObject this reaches its own override, which also resets
                    // the empty source. No result is set for the script.
                    buffer.ClearBuffer();
                    return kVertexBufferNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_SetBufferUnitSize(Context* context, uint64_t* arguments) {
  return OnBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::SetBufferUnitSize"),
                  [](const BindingCall& call, Buffer& buffer) {
                    buffer.SetBufferUnitSize(call.Uint(1));
                    return kVertexBufferNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_RenderBufferTo(Context* context, uint64_t* arguments) {
  return OnBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::RenderBufferTo"),
                  [](const BindingCall& call, Buffer& buffer) -> const char16_t* {
                    auto* target = call.As<ZorvikGL::S3DRenderContextInterface>(1);
                    if (target == nullptr) {
                      return QYS_INVALID_OBJECT("VertexBuffer::RenderBufferTo");
                    }
                    // The roles are the reverse of AddVertexBuffer: this buffer, slot 0, is the
                    // object referred to and the render context in slot 1 is the holder. That link
                    // is what lets OnRelease make the context finish its pending work first.
                    QYSZorvik2::NoteListObject(call, 0, 1);
                    const uint64_t mask = call.Slot(2);
                    // Read before the arrays, because both array sizes are computed from it.
                    const uint32_t instances = call.Uint(5);
                    ScriptArrays arrays(call);
                    bool matricesOk = false;
                    bool colorsOk = false;
                    // The count is widened before multiplying so the byte size cannot wrap at 32
                    // bits. For the 8-byte colour pairs below, 0x20000000 instances need
                    // 4294967296 bytes, which would become 0 in 32 bits.
                    const void* matrices = arrays.In(6, uint64_t{instances} * sizeof(ZorvikGL::S4DMatrix),
                                                     AddressKind::optional, &matricesOk);
                    const void* colors = arrays.In(7, uint64_t{instances} * QYSZorvik2::kScriptPairBytes,
                                                   AddressKind::optional, &colorsOk);
                    // Both arrays may be absent, so a null pointer alone does not show an error;
                    // the two flags tell a missing array from a bad address.
                    if (!matricesOk || !colorsOk) {
                      return QYS_INVALID_POINTER_AT("VertexBuffer::RenderBufferTo");
                    }
                    // The 64-bit exclusion mask is passed as two halves, low first:
                    // 0x0000000100000002 becomes 2 and then 1.
                    call.SetInt(buffer.RenderBufferTo(
                        static_cast<ZorvikGL::S3DRenderBufferInterface*>(target), static_cast<uint32_t>(mask),
                        static_cast<uint32_t>(mask >> 32), static_cast<int>(call.Uint(3)), call.Int(4), instances,
                        static_cast<const ZorvikGL::S4DMatrix*>(matrices),
                        static_cast<const ZorvikGL::S3DVertexColorPair*>(colors)));
                    return kVertexBufferNoError;
                  });
}
