// The classes "VertexBuffer", "VertexBuffer.MeshInfo" and
// "VertexBuffer.PrimitiveBuffer".
#include "common/palimor/classes/pl_vertex_buffer_class.h"

#include <iterator>
#include <memory>
#include <vector>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/classes/pl_material_class.h"
#include "common/palimor/classes/pl_primitive_buffer_hold.h"
#include "common/palimor/classes/pl_vertex_variant_buffer_class.h"
#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_typed_array_pointer.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/scene/s4d_matrix.h"

namespace Palimor {

// Lets scripts fill, inspect and modify an engine vertex buffer. Natives resolve self to the
// engine interface, fit the script's arrays to the stated counts, call the engine and turn its
// status into a script value. A record passed to allocatePrimitiveBuffer receives views of engine
// memory and a hidden hold; a later add or free through that record ends the allocation and
// removes the hold. getMeshInfoAt works the other way, copying engine data into arrays the script
// has supplied. Variants made from a buffer are kept by that buffer.
VKL_IMPLEMENT_RUNTIME_CLASS(PLVertexBufferClass, "Palimor::PLVertexBufferClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLVertexBufferClass::MeshInfoClass, "Palimor::PLVertexBufferClass::MeshInfoClass", PLClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLVertexBufferClass::PrimitiveBufferClass,
                            "Palimor::PLVertexBufferClass::PrimitiveBufferClass", PLClass)

namespace VertexBufferNatives {

using namespace Class3D;
using ZorvikGL::S2DVector;
using ZorvikGL::S3DMaterial;
using ZorvikGL::S3DVertexBufferInterface;
using ZorvikGL::S3DVertexColorPair;
using ZorvikGL::S3DVertexPosition;
using ZorvikGL::S3DVertexVariantBuffer;
using ZorvikGL::S4DMatrix;
using Kind = PLNativeMethodKind;
using MeshInfo = S3DVertexBufferInterface::MeshInfo;
using PrimitiveBuffer = S3DVertexBufferInterface::PrimitiveBuffer;

// The hidden member of a "VertexBuffer.PrimitiveBuffer" that holds its
// allocation while it lasts.
constexpr char16_t kHoldMember[] = u"@primitiveBufferHold";

const Constant kConstants[] = {
    {u"bufferAutoMerge", ZorvikGL::bufferAutoMerge},
    {u"bufferKeepDeviceBuffer", ZorvikGL::bufferKeepDeviceBuffer},
};

// Gives the natives the one signature that the method table needs. Bodies that take no script
// arguments cast args and count to void to keep the compiler quiet about unused parameters.
#define VERTEX_NATIVE(name) \
  PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

// Null means self gave no vertex buffer. Natives then return null, which keeps this case apart
// from the false they return for a refused or failed operation.
S3DVertexBufferInterface* ThisBuffer(PLContext* context, PLObject* self) {
  return PLVertexBufferClass::GetVertexBuffer(context, self);
}

// The indices one primitive of a type takes (types 0 to 5); 0 outside.
uint32_t IndicesPerPrimitive(int64_t type) {
  // Indexed by type: 10 primitives of type 4 take 3 × 10 = 30 indices. The range test uses the
  // full 64-bit value, so a type such as 2^32 + 4 is not cut down to 4.
  static constexpr uint32_t kIndices[] = {1, 1, 2, 2, 3, 3};
  return type >= 0 && type < int64_t(std::size(kIndices)) ? kIndices[type] : 0;
}

VERTEX_NATIVE(Construct) {
  (void)args;
  (void)count;
  if (PLNativeObject* native = CheckNativeConstructorThis(context, self, u"VertexBuffer")) {
    // The new buffer is handed over through its S3DRenderBufferInterface base, and no other
    // pointer to it is kept here.
    native->AttachNativeObject(static_cast<ZorvikGL::S3DRenderBufferInterface*>(new ZorvikGL::S3DVertexBuffer));
  }
  return nullptr;
}

// ---- the buffer

VERTEX_NATIVE(GetBufferControlFlags) {
  (void)args;
  (void)count;
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  return buffer != nullptr ? context->NewInteger(buffer->GetBufferControlFlags(), integerInt64) : nullptr;
}

VERTEX_NATIVE(SetBufferControlFlags) {
  if (S3DVertexBufferInterface* buffer = ThisBuffer(context, self)) {
    // The script's signed value becomes an unsigned mask, so -1 sets all 32 bits.
    buffer->SetBufferControlFlags(static_cast<uint32_t>(PLArguments(args, count).GetInt(0)));
  }
  return nullptr;
}

VERTEX_NATIVE(GetDefaultMaterial) {
  (void)args;
  (void)count;
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  return buffer != nullptr ? PLMaterialClass::NewBorrowedMaterial(context, buffer->GetDefaultMaterial()) : nullptr;
}

VERTEX_NATIVE(AttachDefaultMaterial) {
  if (S3DVertexBufferInterface* buffer = ThisBuffer(context, self)) {
    buffer->AttachDefaultMaterial(MaterialArgument(PLArguments(args, count), 0));
  }
  return nullptr;
}

// ---- primitive buffers

// A view of count elements over engine memory at address as member name of
// object (a structure of structureClass, or with none a 32-bit unsigned
// typed pointer); the hold detaches it when the allocation ends.
void SetArrayMember(PLContext* context, PLObject* object, PLPrimitiveBufferHold* hold, const char16_t* name,
                    void* address, uint64_t bytes, const char16_t* structureClass) {
  // The hold learns of the memory object before any script object does, so a view cannot exist
  // that the hold is unable to detach. The extra reference keeps the memory object alive through
  // the whole call, even when creating the view or setting the member fails; the Release at the
  // end gives it back.
  auto* memory = new PLExternalMemory(address, static_cast<uint32_t>(bytes));
  hold->KeepView(memory);
  memory->AddRef();
  if (structureClass != nullptr) {
    object->SetExternalBufferMember(context, name, memory, context->FindClass(structureClass));
  } else {
    PLArrayBuffer* buffer = NewExternalArrayBuffer(context, memory);
    PLObject* view = buffer != nullptr ? context->NewTypedArrayPointer(buffer, elementUint32, 0, -1) : nullptr;
    if (view != nullptr) {
      PLObject::FinishNativeSet(context, object->SetMember(context, name, view));
    }
    // A failure to create or set the view is dropped here, so one member that cannot be set does
    // not stop the others from being filled.
    context->ClearException();
  }
  memory->Release();
}

// The hold of a PrimitiveBuffer object, or null.
PLPrimitiveBufferHold* HoldOf(PLContext* context, PLObject* object) {
  // A record without the hidden member is an ordinary case, so whatever the lookup raised is
  // cleared and the answer is simply null.
  PLObject* member = object != nullptr ? object->GetMember(context, kHoldMember) : nullptr;
  context->ClearException();
  // The engine pointer is taken while the member reference is still held. After the release it is
  // the record's own member that keeps the hold, so the returned pointer is not owned and must not
  // be used once ForgetHold has run.
  SSystem::SObject* engine = GetNativeEngineObject(member);
  context->ReleaseObject(member);
  // The checked cast turns away any other engine object stored under the same member name.
  return engine != nullptr ? vkl_cast<PLPrimitiveBufferHold>(engine) : nullptr;
}

void ForgetHold(PLContext* context, PLObject* object) {
  // DeleteMember returns the removed value, and releasing it drops the reference the record had.
  // Call this only after the last use of a hold obtained from the record.
  context->ReleaseObject(object->DeleteMember(context, kHoldMember));
  context->ClearException();
}

// What keeps the buffer of `this` alive: the holder that owns it, or the
// buffer itself.
SSystem::SObject* KeepTargetOf(PLObject* self) {
  // self is dereferenced without a null test, so the caller must have resolved it with ThisBuffer
  // first.
  auto* native = vkl_cast<PLNativeObject>(self->Dereference());
  return native != nullptr ? native->GetEngineReferenceTarget() : nullptr;
}

VERTEX_NATIVE(AllocatePrimitiveBuffer) {
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  PLObject* record = arguments.GetObject(0);
  // A buffer that is already held is refused before the engine is asked, so a second allocation
  // cannot disturb the arrays lent out by the first.
  if (record == nullptr || PLPrimitiveBufferHold::IsHolding(buffer)) {
    return context->NewBoolean(false);
  }
  const int32_t type = arguments.GetInt(1);
  const auto indices = static_cast<uint32_t>(arguments.GetInt(2));
  const auto vertices = static_cast<uint32_t>(arguments.GetInt(3));
  PrimitiveBuffer arrays{};
  // Nonzero is a failure. No hold exists yet at this point, so there is nothing to undo.
  if (buffer->AllocatePrimitiveBuffer(arrays, type, indices, vertices) != 0) {
    return context->NewBoolean(false);
  }
  // From here the allocation has a hold, which frees it whatever happens.
  auto* hold = new PLPrimitiveBufferHold(buffer, KeepTargetOf(self), arrays, indices, vertices);
  // The hold is wrapped in a native object because a record can store only script objects as
  // members.
  auto* holder = new PLNativeObject(context->GetBuiltins().pNativeObject);
  holder->AttachNativeObject(hold);
  // The record may still carry a hold from a different buffer; that one has to go before the new
  // hold takes the same member name.
  ForgetHold(context, record);
  // A record that takes no members (a value of another kind) cannot keep the
  // hold: the allocation is given back and the answer is false.
  holder->AddRef();
  PLObject::FinishNativeSet(context, record->CreateMember(context, kHoldMember, holder));
  context->ClearException();
  // Exceptions from setting the member were cleared above, so reading the hold back is the test of
  // whether the record took it. Only the pointers are compared, so this stays valid whatever
  // became of the member.
  const bool kept = HoldOf(context, record) == hold;
  // Drops this function's own reference. If the record kept the holder it lives on there; hold may
  // be used below only because kept was found true.
  context->ReleaseObject(holder);
  if (!kept) {
    return context->NewBoolean(false);
  }
  const uint64_t positionBytes = uint64_t{vertices} * sizeof(S3DVertexPosition);
  // UV coordinates and colors both take 8 bytes a vertex, so they share this size. With 100
  // vertices and 30 indices the views cover 1600 bytes for positions and normals each, 800 for UVs
  // and colors each, and 120 for the index list.
  const uint64_t pairBytes = uint64_t{vertices} * sizeof(S2DVector);
  SetArrayMember(context, record, hold, u"pvVertex", arrays.pvVertex, positionBytes, u"Vector3D4");
  SetArrayMember(context, record, hold, u"pvNormal", arrays.pvNormal, positionBytes, u"Vector3D4");
  SetArrayMember(context, record, hold, u"pvUVMap", arrays.pvUVMap, pairBytes, u"Vector2D");
  SetArrayMember(context, record, hold, u"pColor", arrays.pColor, pairBytes, u"Color3D");
  SetArrayMember(context, record, hold, u"pIndexedList", arrays.pIndexedList, uint64_t{indices} * sizeof(uint32_t),
                 nullptr);
  return context->NewBoolean(true);
}

// One array of the record read back for an add: the engine's own when the
// member still views it, else the member's bytes copied into it; false when
// the member does not hold bytes.
bool ReadBackArray(PLContext* context, PLObject* record, const char16_t* name, void* engine, uint64_t bytes) {
  // An empty array succeeds before the member is looked up, so a count of zero indices needs no
  // index list in the record.
  if (bytes == 0) {
    return true;
  }
  void* script = record->GetMemberBufferPointer(context, name, static_cast<uint32_t>(bytes));
  if (script == nullptr) {
    return false;
  }
  // A different address means the script put an array of its own into the record. memmove is used
  // because that array may be a shifted view of the same engine memory, and the ranges could then
  // overlap.
  if (script != engine) {
    std::memmove(engine, script, static_cast<size_t>(bytes));
  }
  return true;
}

VERTEX_NATIVE(AddPrimitiveBuffer) {
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  PLObject* record = arguments.GetObject(3);
  PLPrimitiveBufferHold* hold = record != nullptr ? HoldOf(context, record) : nullptr;
  // A record without a hold, or with one that does not fit this buffer, is refused and left as it
  // is; its allocation is not freed here.
  if (hold == nullptr || !hold->IsUsableFor(buffer)) {
    return context->NewBoolean(false);
  }
  const auto indices = static_cast<uint32_t>(arguments.GetInt(4));
  const auto vertices = static_cast<uint32_t>(arguments.GetInt(5));
  // This is a local copy of the array pointers, so clearing some of them below does not alter what
  // the hold remembers.
  PrimitiveBuffer arrays = hold->GetArrays();
  // More than was allocated, or no positions (or no indices where the
  // counts ask for them): nothing is added and the allocation is freed.
  bool usable = vertices <= hold->GetVertexCount() && indices <= hold->GetIndexCount() &&
                ReadBackArray(context, record, u"pvVertex", arrays.pvVertex, uint64_t{vertices} * 16) &&
                ReadBackArray(context, record, u"pIndexedList", arrays.pIndexedList, uint64_t{indices} * 4);
  // Normals, UVs and colors are optional. One that cannot be read back is passed to the engine as
  // null, and the rest of the primitive is still added.
  if (usable) {
    if (!ReadBackArray(context, record, u"pvNormal", arrays.pvNormal, uint64_t{vertices} * 16)) {
      arrays.pvNormal = nullptr;
    }
    if (!ReadBackArray(context, record, u"pvUVMap", arrays.pvUVMap, uint64_t{vertices} * 8)) {
      arrays.pvUVMap = nullptr;
    }
    if (!ReadBackArray(context, record, u"pColor", arrays.pColor, uint64_t{vertices} * 8)) {
      arrays.pColor = nullptr;
    }
  }
  // The comma expression frees the allocation and then yields 1, a status other than the zero of
  // success. With 100 vertices allocated, adding 80 can go ahead, while 101 ends up in this
  // branch.
  const int result = usable ? hold->Add(MaterialArgument(arguments, 0), static_cast<uint32_t>(arguments.GetInt(1)),
                                        arguments.GetInt(2), arrays, indices, vertices)
                            : (hold->Free(), 1);
  // Done whether or not the add worked, so the same record cannot be added or freed twice; it
  // needs a new allocation first.
  ForgetHold(context, record);
  return NewStatusResult(context, result);
}

VERTEX_NATIVE(FreePrimitiveBuffer) {
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLObject* record = PLArguments(args, count).GetObject(0);
  PLPrimitiveBufferHold* hold = record != nullptr ? HoldOf(context, record) : nullptr;
  // Freeing the same record again ends here with false, because the first call removed its hold.
  if (hold == nullptr || !hold->IsUsableFor(buffer)) {
    return context->NewBoolean(false);
  }
  // The status is taken before ForgetHold, which may end the life of the hold.
  const int result = hold->Free();
  ForgetHold(context, record);
  return NewStatusResult(context, result);
}

// ---- meshes

VERTEX_NATIVE(GetMeshCount) {
  (void)args;
  (void)count;
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  return buffer != nullptr ? context->NewInteger(buffer->GetMeshCount(), integerInt64) : nullptr;
}

// A typed-pointer member's view: its address and the bytes it holds.
struct MemberView {
  uint8_t* address = nullptr;
  uint64_t bytes = 0;
};

// Gives an empty view, null address and zero bytes, when the member is missing, is not a typed
// pointer, or points nowhere. Callers need only compare lengths and never see an exception.
MemberView ViewOf(PLContext* context, PLObject* object, const char16_t* name) {
  PLObject* member = object->GetMember(context, name);
  context->ClearException();
  PLTypedArrayPointer* pointer = AsTypedArrayPointer(member != nullptr ? member->Dereference() : nullptr);
  MemberView view;
  if (pointer != nullptr && pointer->GetAddress() != nullptr) {
    view = {pointer->GetAddress(), pointer->GetByteLength()};
  }
  // The address outlives this release only because the record still refers to the member. The
  // member must therefore stay in place until the data has been copied.
  context->ReleaseObject(member);
  return view;
}

// A destination of count elements of T in the member's view, when it holds
// them; null otherwise.
template <class T>
std::unique_ptr<ArrayOut<T>> Destination(const MemberView& view, uint64_t count) {
  uint64_t bytes = 0;
  // Each array is judged by itself: for 10 positions of 16 bytes, a view of 159 bytes gets a null
  // destination while the other arrays can still be filled. RequiredByteLength reports whether the
  // multiplication is valid before its result is compared.
  const bool fits = RequiredByteLength(static_cast<int64_t>(count), sizeof(T), bytes) && view.bytes >= bytes;
  return std::make_unique<ArrayOut<T>>(fits ? view.address : nullptr, static_cast<int64_t>(count));
}

// The engine copies a triangle list's whole index list, whatever the record
// says of it: it goes into a scratch list of the mesh's own length, and the
// script's array receives what its view holds.
struct IndexDestination {
  MemberView view;
  std::vector<uint32_t> scratch;

  // Set view first, and call this while the buffer is locked, since the length read here has to
  // remain true during the engine's copy. Null asks for no indices and is the answer for a missing
  // view or mesh, for a mesh that is not a triangle list, and for one without indices.
  uint32_t* Prepare(ZorvikGL::S3DRenderBuffer* cpu, unsigned mesh) {
    const ZorvikGL::S3DRenderMesh* list = cpu != nullptr ? cpu->GetMesh(mesh) : nullptr;
    if (view.address == nullptr || list == nullptr || list->kind != ZorvikGL::primitiveTriangle || list->indexed == 0) {
      return nullptr;
    }
    // At least one element is reserved, because data() of an empty vector may be null and would
    // then look like a request for no indices.
    scratch.resize(std::max<size_t>(list->indexCount, 1));
    return scratch.data();
  }
  void Commit(const uint32_t* filled) {
    if (filled != nullptr && view.address != nullptr) {
      // The smaller size wins: a mesh with 300 indices fills 1200 bytes of scratch, and a view of
      // 600 bytes receives the first 150 of them.
      std::memcpy(view.address, scratch.data(), std::min<uint64_t>(view.bytes, uint64_t{scratch.size()} * 4));
    }
  }
};

void WriteMeshInfo(PLContext* context, PLObject* info, const MeshInfo& mesh) {
  PLObject* material = PLMaterialClass::NewBorrowedMaterial(context, mesh.pMaterial);
  // A mesh without a material is reported as a null pointer of class Material, so the member keeps
  // its type.
  if (material == nullptr) {
    material = context->NewPointer(nullptr, context->FindClass(u"Material"));
  }
  PLObject::FinishNativeSet(context, info->SetMember(context, u"pMaterial", material));
  context->ClearException();
  Structure2D::SetIntegerMember(context, info, u"typeMesh", mesh.typeMesh);
  Structure2D::SetIntegerMember(context, info, u"countPrimitive", mesh.countPrimitive);
  Structure2D::SetIntegerMember(context, info, u"countVertex", mesh.countVertex);
  // The center is written into the object the record already refers to; none is created. A script
  // that wants it must put a vector there beforehand, otherwise this part is skipped.
  PLObject* centre = info->GetMember(context, u"vCenter");
  context->ClearException();
  PLObject* target = centre != nullptr ? centre->Dereference() : nullptr;
  if (target != nullptr) {
    Structure2D::SetRealMember(context, target, u"x", mesh.vCenter[0]);
    Structure2D::SetRealMember(context, target, u"y", mesh.vCenter[1]);
    Structure2D::SetRealMember(context, target, u"z", mesh.vCenter[2]);
  }
  // target is reached through centre, so the reference is given back only after the last write.
  context->ReleaseObject(centre);
  Structure2D::SetRealMember(context, info, u"fpRadius", mesh.fpRadius);
}

VERTEX_NATIVE(GetMeshInfoAt) {
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  PLObject* info = arguments.GetObject(0);
  if (info == nullptr) {
    return context->NewBoolean(false);
  }
  const auto mesh = static_cast<unsigned>(arguments.GetInt(1));
  const auto copied = static_cast<uint32_t>(arguments.GetInt(2));
  auto positions = Destination<S3DVertexPosition>(ViewOf(context, info, u"pvVertex"), copied);
  auto normals = Destination<S3DVertexPosition>(ViewOf(context, info, u"pvNormal"), copied);
  auto coordinates = Destination<S2DVector>(ViewOf(context, info, u"pvUVMap"), copied);
  auto colors = Destination<S3DVertexColorPair>(ViewOf(context, info, u"pColor"), copied);
  // The record's own counts say how long its index list is; a type outside
  // 0 to 5 passes none.
  IndexDestination indices;
  // The primitive count is taken as unsigned 32-bit and multiplied in 64 bits. A negative count
  // thus becomes a very large length that no ordinary view satisfies, instead of wrapping to a
  // small one.
  const uint64_t recordIndices = IndicesPerPrimitive(Structure2D::GetIntegerMember(context, info, u"typeMesh")) *
                                 uint64_t(uint32_t(Structure2D::GetIntegerMember(context, info, u"countPrimitive")));
  const MemberView indexView = ViewOf(context, info, u"pIndexedList");
  // A new record has type 0 and count 0, so its first call passes no index list but does fill in
  // typeMesh and countPrimitive. The script can then attach a list and call again: 12 primitives
  // of type 4 need 36 indices, or 144 bytes.
  if (recordIndices > 0 && indexView.bytes >= recordIndices * 4) {
    indices.view = indexView;
  }
  MeshInfo record{};
  record.pvVertex = positions->Get();
  record.pvNormal = normals->Get();
  record.pvUVMap = coordinates->Get();
  record.pColor = colors->Get();
  int result;
  {
    // The mesh cannot change between measuring its index list and copying.
    ZorvikGL::S3DRenderBuffer* cpu = ZorvikGL::S3DRenderBufferOf(buffer);
    // The lock is held through a pointer because it is taken only when a render buffer was found.
    // It ends with this block, before anything is copied to the script.
    std::unique_ptr<SSystem::SCriticalSection::Scope> lock;
    if (cpu != nullptr) {
      lock = std::make_unique<SSystem::SCriticalSection::Scope>(cpu->GetBufferLock());
    }
    // Without a render buffer this gives null, so indices are never requested for a list that
    // could not be measured.
    record.pIndexedList = indices.Prepare(cpu, mesh);
    result = buffer->GetMeshInfoAt(record, mesh, copied, 0, 0);
  }
  // On failure the scratch indices are thrown away, and the record's counts, material, center and
  // radius keep their former values.
  if (result != 0) {
    return context->NewBoolean(false);
  }
  // The copies go to addresses taken from the record earlier, so they are made before
  // WriteMeshInfo starts changing that record.
  positions->Commit();
  normals->Commit();
  coordinates->Commit();
  colors->Commit();
  indices.Commit(record.pIndexedList);
  WriteMeshInfo(context, info, record);
  return context->NewBoolean(true);
}

VERTEX_NATIVE(UpdatePrimitiveList) {
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // The counts are read ahead of the arrays because they set the lengths: vertices sizes the four
  // vertex arrays, indices sizes the index list.
  const auto indices = static_cast<uint32_t>(arguments.GetInt(2));
  const auto vertices = static_cast<uint32_t>(arguments.GetInt(3));
  const ArrayIn<S3DVertexPosition> positions(arguments, 4, vertices);
  const ArrayIn<S3DVertexPosition> normals(arguments, 5, vertices);
  const ArrayIn<S2DVector> coordinates(arguments, 6, vertices);
  const ArrayIn<S3DVertexColorPair> colors(arguments, 7, vertices);
  const ArrayIn<uint32_t> list(arguments, 8, indices, true);
  return NewStatusResult(context, buffer->UpdateIndexedPrimitiveList(static_cast<unsigned>(arguments.GetInt(0)),
                                                                     static_cast<uint32_t>(arguments.GetInt(1)),
                                                                     indices, vertices, positions.Get(), normals.Get(),
                                                                     coordinates.Get(), colors.Get(), list.Get()));
}

// The vertex count of a mesh, or false when it has none.
bool MeshVertexCount(S3DVertexBufferInterface* buffer, unsigned mesh, uint32_t& vertices) {
  // Asks for zero vertices with all array pointers null, so the engine has nothing to copy and
  // only reports its figures. A nonzero status is how a bad mesh index shows up.
  MeshInfo probe{};
  if (buffer->GetMeshInfoAt(probe, mesh, 0, 0, 0) != 0) {
    return false;
  }
  vertices = probe.countVertex;
  return true;
}

VERTEX_NATIVE(SetBoneWeightMap) {
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  const auto mesh = static_cast<unsigned>(arguments.GetInt(0));
  const int32_t maps = arguments.GetInt(1);
  uint32_t vertices = 0;
  uint64_t floats = 0;
  // The sign is tested before the cast, as a negative count would otherwise turn into a large
  // unsigned one. RequiredByteLength serves here as a checked multiplication whose result is a
  // number of floats, not bytes: 4 maps for 100 vertices need 400 floats.
  if (!MeshVertexCount(buffer, mesh, vertices) || maps < 0 || uint32_t(maps) > SSystem::kMaxDeformMapsPerList ||
      !RequiredByteLength(maps, vertices, floats)) {
    return context->NewBoolean(false);
  }
  const ArrayIn<float> weights(arguments, 2, static_cast<int64_t>(floats));
  if (weights.Get() == nullptr) {
    return context->NewBoolean(false);
  }
  std::vector<const float*> pointers(static_cast<size_t>(maps));
  for (int32_t i = 0; i < maps; ++i) {
    // The maps lie one after another in the script's array, each one vertices long. With 100
    // vertices, map 2 starts at float 200.
    pointers[size_t(i)] = weights.Get() + size_t(i) * vertices;
  }
  return NewStatusResult(context, buffer->SetBoneWeightMap(mesh, uint32_t(maps), pointers.data()));
}

VERTEX_NATIVE(SetBoneJointMap) {
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  const auto mesh = static_cast<unsigned>(arguments.GetInt(0));
  const int32_t bones = arguments.GetInt(1);
  const int32_t joints = arguments.GetInt(2);
  // entries counts the indices handed to the engine, held those the script's array must contain.
  // With 4 joints, 100 vertices and 3 bones they are 400 and 1200.
  uint32_t vertices = 0;
  uint64_t entries = 0, held = 0;
  // The view must hold nJointCount × v × nBoneCount indices (and at least
  // the nJointCount × v the engine reads, when nBoneCount is 0).
  if (!MeshVertexCount(buffer, mesh, vertices) || joints < 0 || uint32_t(joints) > SSystem::kMaxDeformMapsPerList ||
      bones < 0 || !RequiredByteLength(joints, vertices, entries) ||
      !RequiredByteLength(static_cast<int64_t>(entries), std::max<int32_t>(bones, 1), held)) {
    return context->NewBoolean(false);
  }
  // Checks the larger extent only; the returned address is not kept, since the indices are taken
  // below using the smaller count.
  if (ArrayBytes(arguments, 3, static_cast<int64_t>(held), sizeof(uint32_t)) == nullptr) {
    return context->NewBoolean(false);
  }
  const ArrayIn<uint32_t> maps(arguments, 3, static_cast<int64_t>(entries), true);
  std::vector<const uint32_t*> pointers(static_cast<size_t>(joints));
  for (int32_t i = 0; i < joints; ++i) {
    // Joint map i begins at i × vertices, so all the pointers stay within the entries taken above.
    pointers[size_t(i)] = maps.Get() + size_t(i) * vertices;
  }
  return NewStatusResult(context, buffer->SetBoneJointMap(mesh, uint32_t(bones), uint32_t(joints), pointers.data()));
}

VERTEX_NATIVE(AllocateMorphing) {
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // Neither value is checked here. A negative one reaches the engine as a large unsigned number,
  // and the engine's status decides the answer.
  return NewStatusResult(context, buffer->AllocateMorphing(static_cast<unsigned>(arguments.GetInt(0)),
                                                           static_cast<uint32_t>(arguments.GetInt(1))));
}

VERTEX_NATIVE(SetMorphingTargetMesh) {
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // The vertex count comes third in the script's list but is read first, as it sets the length of
  // all four arrays that follow it.
  const auto vertices = static_cast<uint32_t>(arguments.GetInt(2));
  const ArrayIn<S3DVertexPosition> positions(arguments, 3, vertices);
  const ArrayIn<S3DVertexPosition> normals(arguments, 4, vertices);
  const ArrayIn<S2DVector> coordinates(arguments, 5, vertices);
  const ArrayIn<S3DVertexColorPair> colors(arguments, 6, vertices);
  return NewStatusResult(
      context, buffer->SetMorphingTargetMesh(static_cast<unsigned>(arguments.GetInt(0)),
                                             static_cast<uint32_t>(arguments.GetInt(1)), vertices, positions.Get(),
                                             normals.Get(), coordinates.Get(), colors.Get()));
}

VERTEX_NATIVE(SetMorphingTargetWeight) {
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  const auto vertices = static_cast<uint32_t>(arguments.GetInt(2));
  // One weight is expected for each vertex, so the count given by the script is also the length of
  // this array.
  const ArrayIn<float> weights(arguments, 3, vertices);
  return NewStatusResult(
      context, buffer->SetMorphingTargetWeight(static_cast<unsigned>(arguments.GetInt(0)),
                                               static_cast<uint32_t>(arguments.GetInt(1)), vertices, weights.Get()));
}

// ---- variants

// A variant state or reference buffer made from this buffer: kept by the
// vertex buffer that made it (it goes with it); null when this buffer
// cannot keep it.
template <class Made>
Made* KeptByBuffer(S3DVertexBufferInterface* buffer, Made* made, SSystem::SObject* object) {
  // made and object are the same instance, seen once as the type to return and once as the base to
  // be owned. Only an S3DVertexBuffer can keep dependents, so the concrete type is needed here.
  auto* facade = vkl_cast<ZorvikGL::S3DVertexBuffer>(buffer);
  if (made == nullptr || facade == nullptr) {
    // A null made comes with a null object, for which delete does nothing. Otherwise the new
    // object has nobody to own it and is destroyed at once, so nothing leaks and the caller gets
    // null.
    delete object;
    return nullptr;
  }
  // From here the buffer owns the object, so neither the caller nor the script's wrapper may
  // delete the returned pointer.
  facade->KeepDependent(object);
  return made;
}

VERTEX_NATIVE(CreateVariantBuffer) {
  (void)args;
  (void)count;
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  S3DVertexVariantBuffer* variant = buffer->CreateVariantBuffer();
  return PLVertexVariantBufferClass::NewBorrowedVariant(context, KeptByBuffer(buffer, variant, variant));
}

VERTEX_NATIVE(NewReferenceVariantBuffer) {
  (void)args;
  (void)count;
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  S3DVertexBufferInterface* made = buffer->NewReferenceVariantBuffer();
  // The conversion to SObject goes by way of S3DRenderBufferInterface, the same base under which
  // Construct attaches a buffer.
  S3DVertexBufferInterface* reference =
      KeptByBuffer(buffer, made, static_cast<ZorvikGL::S3DRenderBufferInterface*>(made));
  return PLVertexVariantBufferClass::NewBorrowedVariant(context, reference);
}

VERTEX_NATIVE(UpdateVertexVariant) {
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  S3DVertexVariantBuffer* variant = PLVertexVariantBufferClass::GetVariantArg(arguments.Get(0));
  if (variant == nullptr) {
    return context->NewBoolean(false);
  }
  // The defaults 0 and -1 repeat those in the method's declared parameter list; change both places
  // together.
  return NewStatusResult(context,
                         buffer->UpdateVertexVariant(variant, arguments.GetInt(1, 0), arguments.GetInt(2, -1)));
}

VERTEX_NATIVE(ClearBuffer) {
  (void)args;
  (void)count;
  if (S3DVertexBufferInterface* buffer = ThisBuffer(context, self)) {
    buffer->ClearBuffer();
  }
  return nullptr;
}

VERTEX_NATIVE(GetCircumscribedParallelepiped) {
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // Either vector may be absent. Its corner is then computed but not stored, and the call still
  // reports whether a box was found.
  uint8_t* low = ArrayBytes(arguments, 0, 1, kVector3DBytes);
  uint8_t* high = ArrayBytes(arguments, 1, 1, kVector3DBytes);
  float minimum[3] = {}, maximum[3] = {};
  // The locals start with the script's own values, so if the engine leaves them untouched, copying
  // them back changes nothing.
  if (low != nullptr) {
    std::memcpy(minimum, low, sizeof minimum);
  }
  if (high != nullptr) {
    std::memcpy(maximum, high, sizeof maximum);
  }
  const bool found = buffer->GetCircumscribedParallelepiped(minimum, maximum);
  if (low != nullptr) {
    std::memcpy(low, minimum, sizeof minimum);
  }
  if (high != nullptr) {
    std::memcpy(high, maximum, sizeof maximum);
  }
  return context->NewBoolean(found);
}

// One body serves both counts. The flag picks the engine call: true counts polygons, false counts
// vertices.
template <bool Polygons>
VERTEX_NATIVE(CountOfTotal) {
  (void)args;
  (void)count;
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  const uint64_t total = Polygons ? buffer->CountOfTotalPolygons() : buffer->CountOfTotalVertices();
  return context->NewInteger(static_cast<int64_t>(total), integerInt64);
}

VERTEX_NATIVE(EnableMultiInstancingMode) {
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  return buffer != nullptr
             ? NewStatusResult(context, buffer->EnableMultiInstancingMode(PLArguments(args, count).GetTruth(0)))
             : nullptr;
}

VERTEX_NATIVE(IsMultiInstancingMode) {
  (void)args;
  (void)count;
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  return buffer != nullptr ? context->NewBoolean(buffer->IsMultiInstancingMode()) : nullptr;
}

VERTEX_NATIVE(ClearAllInstance) {
  (void)args;
  (void)count;
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  return buffer != nullptr ? NewStatusResult(context, buffer->ClearAllInstance()) : nullptr;
}

VERTEX_NATIVE(AddInstanceVariant) {
  S3DVertexBufferInterface* buffer = ThisBuffer(context, self);
  if (buffer == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  S3DVertexVariantBuffer* variant = PLVertexVariantBufferClass::GetVariantArg(arguments.Get(0));
  const uint8_t* matrixBytes = ArrayBytes(arguments, 1, 1, kMatrix4DBytes);
  const uint8_t* colorBytes = ArrayBytes(arguments, 2, 1, kColor3DBytes);
  if (variant == nullptr || matrixBytes == nullptr || colorBytes == nullptr) {
    return context->NewBoolean(false);
  }
  // The values are loaded from the script's bytes into typed locals, and the engine is given their
  // addresses. These are valid only for the length of this call.
  const auto matrix = LoadValue<S4DMatrix>(matrixBytes);
  const auto color = LoadValue<S3DVertexColorPair>(colorBytes);
  return NewStatusResult(context, buffer->AddInstanceVariant(variant, &matrix, &color));
}

// The natives fetch arguments by position, so the parameter order in these strings is binding. In
// addPrimitiveBuffer, for example, prmbuf stands fourth and is read with index 3. Moving a
// parameter means changing the native as well.
const PLNativeMethod kMethods[] = {
    {u"getBufferControlFlags", u"int", u"", &GetBufferControlFlags, Kind::constMethod, nullptr},
    {u"setBufferControlFlags", nullptr, u"int nFlags = 0", &SetBufferControlFlags, Kind::method, nullptr},
    {u"getDefaultMaterial", u"Material", u"", &GetDefaultMaterial, Kind::constMethod, nullptr},
    {u"attachDefaultMaterial", nullptr, u"Material material", &AttachDefaultMaterial, Kind::method, nullptr},
    {u"allocatePrimitiveBuffer", u"boolean",
     u"VertexBuffer.PrimitiveBuffer prmbuf, int typePrimitive, int countIndex, int countVertex",
     &AllocatePrimitiveBuffer, Kind::method, nullptr},
    {u"addPrimitiveBuffer", u"boolean",
     u"Material material, int nFlags, int typePrimitive, VertexBuffer.PrimitiveBuffer prmbuf, int countIndex, "
     u"int countVertex",
     &AddPrimitiveBuffer, Kind::method, nullptr},
    {u"freePrimitiveBuffer", u"boolean", u"VertexBuffer.PrimitiveBuffer prmbuf", &FreePrimitiveBuffer, Kind::method,
     nullptr},
    {u"getMeshCount", u"int", u"", &GetMeshCount, Kind::constMethod, nullptr},
    {u"getMeshInfoAt", u"boolean", u"VertexBuffer.MeshInfo info, int iMesh, int nCopyVerteics = 0", &GetMeshInfoAt,
     Kind::constMethod, nullptr},
    {u"updatePrimitiveList", u"boolean",
     u"int iMesh, int nFlags, int countIndex, int countVertex, Vector3D4 vVertex, Vector3D4 vNormal, "
     u"Vector2D vUVMap, Color3D pColor, Uint32Pointer pIndex",
     &UpdatePrimitiveList, Kind::method, nullptr},
    {u"setBoneWeightMap", u"boolean", u"int iMesh, int nCount, Float32Pointer pWeightMaps", &SetBoneWeightMap,
     Kind::method, nullptr},
    {u"setBoneJointMap", u"boolean", u"int iMesh, int nBoneCount, int nJointCount, Uint32Pointer pJointMaps",
     &SetBoneJointMap, Kind::method, nullptr},
    {u"allocateMorphing", u"boolean", u"int iMesh, int nTargetCount", &AllocateMorphing, Kind::method, nullptr},
    {u"setMorphingTargetMesh", u"boolean",
     u"int iMesh, int iMorphTarget, int countVertex, Vector3D4 vVertex, Vector3D4 vNormal, Vector2D vUVMap, "
     u"Color3D pColor",
     &SetMorphingTargetMesh, Kind::method, nullptr},
    {u"setMorphingTargetWeight", u"boolean", u"int iMesh, int iMorphTarget, int countVertex, Float32Pointer pWeight",
     &SetMorphingTargetWeight, Kind::method, nullptr},
    {u"createVariantBuffer", u"VertexVariantBuffer", u"", &CreateVariantBuffer, Kind::method, nullptr},
    {u"newReferenceVariantBuffer", u"VertexVariantBuffer", u"", &NewReferenceVariantBuffer, Kind::method, nullptr},
    {u"updateVertexVariant", u"boolean", u"VertexVariantBuffer vvb, int iFirst = 0, int iEnd = -1",
     &UpdateVertexVariant, Kind::method, nullptr},
    {u"clearBuffer", nullptr, u"", &ClearBuffer, Kind::method, nullptr},
    {u"getCircumscribedParallelepiped", u"boolean", u"Vector3D vMin, Vector3D vMax", &GetCircumscribedParallelepiped,
     Kind::constMethod, nullptr},
    {u"countOfTotalPolygons", u"int", u"", &CountOfTotal<true>, Kind::constMethod, nullptr},
    {u"countOfTotalVertices", u"int", u"", &CountOfTotal<false>, Kind::constMethod, nullptr},
    {u"enableMultiInstancingMode", u"boolean", u"boolean flagEnable = false", &EnableMultiInstancingMode, Kind::method,
     nullptr},
    {u"isMultiInstancingMode", u"boolean", u"", &IsMultiInstancingMode, Kind::constMethod, nullptr},
    {u"clearAllInstance", u"boolean", u"", &ClearAllInstance, Kind::method, nullptr},
    {u"addInstanceVariant", u"boolean", u"VertexVariantBuffer vvb, Matrix4D matrix, Color3D color = null",
     &AddInstanceVariant, Kind::method, nullptr},
};

// Pointer members of the nested classes: typed nulls of the named class.
void DefinePointerMember(PLContext* context, PLGenericObject* instance, const char16_t* name,
                         const char16_t* className) {
  // The value returned by CreateMember is released here, because the instance is what keeps the
  // member. The class is looked up by name at this moment, so it should be registered before the
  // nested classes are defined.
  context->ReleaseObject(
      instance->CreateMember(context, name, context->NewPointer(nullptr, context->FindClass(className))));
}

}  // namespace VertexBufferNatives

void PLVertexBufferClass::MeshInfoClass::DefineMembers(PLContext* context) {
  using VertexBufferNatives::DefinePointerMember;
  // The zeros set below matter to getMeshInfoAt: with type 0 and no primitives it works out an
  // index list of length 0 and passes none.
  auto* instance = new PLGenericObject(this, typeGenericObject);
  SetTemplate(instance);
  DefinePointerMember(context, instance, u"pMaterial", u"Material");
  instance->DefineIntegerMember(context, u"typeMesh", 0, 0);
  instance->DefineIntegerMember(context, u"countPrimitive", 0, 0);
  instance->DefineIntegerMember(context, u"countVertex", 0, 0);
  DefinePointerMember(context, instance, u"vCenter", u"Vector3D");
  instance->DefineRealMember(context, u"fpRadius", 0, 0.0);
  DefinePointerMember(context, instance, u"pvVertex", u"Vector3D4");
  DefinePointerMember(context, instance, u"pvNormal", u"Vector3D4");
  DefinePointerMember(context, instance, u"pvUVMap", u"Vector2D");
  DefinePointerMember(context, instance, u"pColor", u"Color3D");
  DefinePointerMember(context, instance, u"pIndexedList", u"Uint32Pointer");
}

// The member names must match those that allocatePrimitiveBuffer sets and addPrimitiveBuffer reads
// back. The hidden hold is not part of the template; a record has it only while an allocation is
// tied to it.
void PLVertexBufferClass::PrimitiveBufferClass::DefineMembers(PLContext* context) {
  using VertexBufferNatives::DefinePointerMember;
  auto* instance = new PLGenericObject(this, typeGenericObject);
  SetTemplate(instance);
  DefinePointerMember(context, instance, u"pvVertex", u"Vector3D4");
  DefinePointerMember(context, instance, u"pvNormal", u"Vector3D4");
  DefinePointerMember(context, instance, u"pvUVMap", u"Vector2D");
  DefinePointerMember(context, instance, u"pColor", u"Color3D");
  DefinePointerMember(context, instance, u"pIndexedList", u"Uint32Pointer");
}

void PLVertexBufferClass::Initialize(PLContext* context) {
  // A base chosen earlier is respected, and if RenderBuffer cannot be found the class goes on
  // without one.
  if (m_pBaseClass == nullptr) {
    if (PLClass* base = context->FindClass(u"RenderBuffer")) {
      SetBaseClass(context, base);
    }
  }
  // newReferenceVariantBuffer wraps a vertex buffer interface as a variant, so the two classes are
  // related here. The step is skipped when the variant class is not registered.
  if (PLClass* variant = context->FindClass(u"VertexVariantBuffer")) {
    AddInterface(context, variant);
  }
  DefineMembers(context);
  // Set last, so the class does not count as defined while its members are still being added.
  m_bDefined = 1;
}

void PLVertexBufferClass::DefineMembers(PLContext* context) {
  using namespace VertexBufferNatives;
  SetTemplate(new PLNativeObject(this));
  PLClass* classClass = context->GetBuiltins().pClass;
  // The nested classes are added before the methods, whose parameter lists refer to them as
  // VertexBuffer.MeshInfo and VertexBuffer.PrimitiveBuffer.
  AddNestedClass(context, this, new MeshInfoClass(classClass, u"MeshInfo"));
  AddNestedClass(context, this, new PrimitiveBufferClass(classClass, u"PrimitiveBuffer"));
  DefineConstants(context, this, kConstants, std::size(kConstants));
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

// Tests for the interface rather than for S3DVertexBuffer, so other implementations can be wrapped
// too; KeptByBuffer, however, needs the concrete class. Null is rejected.
bool PLVertexBufferClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && vkl_cast<ZorvikGL::S3DVertexBufferInterface>(object) != nullptr;
}

ZorvikGL::S3DVertexBufferInterface* PLVertexBufferClass::GetVertexBuffer(PLContext* context, PLObject* self) {
  return CheckNativeThis<ZorvikGL::S3DVertexBufferInterface>(context, self, u"VertexBuffer");
}

PLClass* MakeVertexBufferClass(PLClass* classClass, const char16_t* name) {
  return new PLVertexBufferClass(classClass, name);
}

}  // namespace Palimor
