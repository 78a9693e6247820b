// The mesh and variant calls of "ZorvikGL::VertexBuffer": reading meshes
// back into script memory, updating them, bones and morphing.
//
// Every array the engine reads or writes is translated for the length the
// mesh or the call's counts give. GetMeshInfoAt asks the mesh for the
// length of each array first (under the buffer's lock, so the mesh cannot
// change between asking and copying) and hands the engine only
// destinations that hold that much; the others reach it as null and their
// addresses come back as 0.
#include <cstring>
#include <memory>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_render_buffer_calls.h"
#include "common/script_vm/qys_vertex_buffer_object.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_vector.h"

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2::kScriptIndexBytes;
using QYSZorvik2::kScriptPairBytes;
using QYSZorvik2::kScriptPositionBytes;
using QYSZorvik2::kScriptTriangleBytes;
using QYSZorvik2::ScriptArrays;
using QYSZorvik2::ScriptStreams;
using QYSZorvik2Processor::Context;
using ZorvikGL::S3DVertexBufferInterface;

using Buffer = S3DVertexBufferInterface;
using MeshInfo = S3DVertexBufferInterface::MeshInfo;
// A typed null rather than a bare nullptr: the lambdas below have no declared return type, so each
// return in one must deduce the same type. In GetMeshInfoAt a bare nullptr would deduce a
// different type from the error text returned beside it, and the lambda would not compile.
const char16_t* const kMeshCallNoError = nullptr;

// Common entry of the script calls below. CallMethod resolves the buffer and runs the operation
// with the call and that buffer; thisError is the text for a call whose object is not valid. An
// operation reports in two ways: a returned text is a script error, while an ordinary failure is a
// nonzero number set as the call's result with kMeshCallNoError returned.
template <class Operation>
const char16_t* OnMeshBuffer(Context* context, uint64_t* arguments, const char16_t* thisError, Operation operation) {
  return CallMethod<Buffer>(context, arguments, thisError, operation);
}

// ---- the mesh record of scripts
constexpr uint64_t kScriptMeshRecordBytes = 152;
// Byte offsets in the script's mesh record. Addresses take 8 bytes and counts 4, so the last
// field, an address at 144, ends exactly at the record size of 152. Scripts lay the record out
// themselves, so moving an offset breaks them. Bytes 24 to 27 belong to no field here and keep
// what the script had in them.
constexpr size_t kAtMaterial = 0;
constexpr size_t kAtType = 8;
constexpr size_t kAtPrimitives = 16;
constexpr size_t kAtVertices = 20;
constexpr size_t kAtCenter = 28;
constexpr size_t kAtRadius = 40;
constexpr size_t kAtPositions = 48;
constexpr size_t kAtNormals = 56;
constexpr size_t kAtTextureCoordinates = 64;
constexpr size_t kAtColors = 72;
constexpr size_t kAtIndices = 80;
// The first of four consecutive addresses, at 88, 96, 104 and 112; they end at 120, where the
// reserved bytes start.
constexpr size_t kAtSubIndices = 88;
constexpr size_t kAtReserved = 120;
constexpr size_t kAtDensity = 136;
constexpr size_t kAtExtendCount = 140;
constexpr size_t kAtExtend = 144;
// ReadMesh also spells out four sub-list rows in its destination table and takes the places after
// them by fixed index, so this number cannot change alone.
constexpr int kSubLists = 4;

// Copies the bytes instead of storing through a cast pointer, because the record is a plain byte
// array with no alignment promised for T. Callers name T explicitly: it fixes how many bytes are
// written, whatever type the value had, and must match the width of the field at that offset.
template <class T>
void Put(uint8_t* record, size_t at, T value) {
  std::memcpy(record + at, &value, sizeof value);
}

// Reads one 8-byte script address. It is a number in the script's address space, not a host
// pointer, and must be translated before use.
uint64_t AddressIn(const uint8_t* record, size_t at) {
  uint64_t address;
  std::memcpy(&address, record + at, sizeof address);
  return address;
}

// Element counts of the arrays GetMeshInfoAt may copy for a mesh.
struct MeshLengths {
  // The counts are 64 bits wide so that the byte sizes ReadMesh multiplies out of them do not wrap
  // at 32 bits. A count of 0 means the array is not requested from the engine at all.
  uint64_t vertices = 0;  // copied vertices
  uint64_t indices = 0;
  uint64_t subIndices[kSubLists] = {};
  uint64_t extendWords = 0;
};

// What the engine would copy for count vertices from first; without the
// CPU render buffer behind it, the lengths of the vertex streams alone.
MeshLengths LengthsOf(ZorvikGL::S3DRenderBuffer* cpu, const MeshInfo& probe, uint32_t count, uint32_t first,
                      unsigned mesh) {
  // Starts with every length at 0, so each early exit below leaves the remaining arrays
  // unrequested.
  MeshLengths lengths;
  // The test on first also keeps the subtraction from wrapping. With 100 vertices, first 95 and
  // count 10, the result is min(10, 5) = 5; with first 100 nothing is left and the length stays 0.
  if (count != 0 && first < probe.countVertex) {
    lengths.vertices = std::min<uint64_t>(count, probe.countVertex - first);
  }
  const ZorvikGL::S3DRenderMesh* list = cpu != nullptr ? cpu->GetMesh(mesh) : nullptr;
  // Without a mesh to ask, or with no vertex to copy, the index lists and the extended attributes
  // keep length 0, so the engine gets null for them.
  if (list == nullptr || lengths.vertices == 0) {
    return lengths;
  }
  // Only an indexed triangle mesh gets a main index length. The length is that of the whole list,
  // not of the part that belongs to the requested vertices, so a script reading 5 vertices still
  // needs room for all indices.
  if (list->kind == ZorvikGL::primitiveTriangle && list->indexed != 0) {
    lengths.indices = list->indexCount;
  }
  for (int k = 0; k < kSubLists; ++k) {
    // A sub-list that does not exist counts as 0, whatever its stored count says.
    lengths.subIndices[k] = list->extraIndices[k] != nullptr ? list->extraIndexCounts[k] : 0;
  }
  // The attributes follow the copied vertices, not the whole mesh: 5 vertices with 3 words each
  // give 15 words, for which ReadMesh asks 60 bytes.
  lengths.extendWords = lengths.vertices * list->extendedCount;
  return lengths;
}

// The destination of one array: the script's address, and where the engine
// writes (null when it does not hold the length).
struct Destination {
  // Offset in the record of the field that holds the script's address; the same field is cleared
  // afterwards if the array was not filled.
  size_t at;
  // Size the destination must hold; 0 skips the translation and leaves the engine's pointer null.
  uint64_t bytes;
};

// Fills the caller's copy of the record. The steps are: probe the mesh, compute the lengths,
// translate the addresses the script put into the record, let the engine copy, then write the
// results back. Returns the engine's result, and every nonzero return happens before the first
// write to the record.
int ReadMesh(const BindingCall& call, Buffer& buffer, uint8_t* record) {
  const unsigned mesh = call.Uint(2);
  const uint32_t count = call.Uint(3);
  const uint32_t first = call.Uint(4);
  ZorvikGL::S3DRenderBuffer* cpu = ZorvikGL::S3DRenderBufferOf(&buffer);
  // Held through a pointer because the lock is taken only if there is a CPU buffer, yet must last
  // until the function returns. A scope inside the if block would release it before the lengths
  // are used.
  std::unique_ptr<SSystem::SCriticalSection::Scope> lock;
  if (cpu != nullptr) {
    lock = std::make_unique<SSystem::SCriticalSection::Scope>(cpu->GetBufferLock());
  }
  // A probe with no destinations and a count of 0 brings back only the mesh's own figures, such as
  // countVertex. A mesh the engine refuses ends the call here, before any script address is looked
  // at.
  MeshInfo probe{};
  const int known = buffer.GetMeshInfoAt(probe, mesh, 0, 0, 0);
  if (known != 0) {
    return known;
  }
  const MeshLengths lengths = LengthsOf(cpu, probe, count, first, mesh);
  // The order of the rows is a contract: places and filled below use the same indices, with 0 to 3
  // for the vertex streams, 4 for the indices, 5 to 8 for the sub-lists and 9 for the extended
  // attributes. A row added or moved here must be added or moved in all three.
  const Destination destinations[] = {
      {kAtPositions, lengths.vertices * kScriptPositionBytes},
      {kAtNormals, lengths.vertices * kScriptPositionBytes},
      {kAtTextureCoordinates, lengths.vertices * kScriptPairBytes},
      {kAtColors, lengths.vertices * kScriptPairBytes},
      {kAtIndices, lengths.indices * kScriptIndexBytes},
      {kAtSubIndices, lengths.subIndices[0] * kScriptIndexBytes},
      {kAtSubIndices + 8, lengths.subIndices[1] * kScriptIndexBytes},
      {kAtSubIndices + 16, lengths.subIndices[2] * kScriptIndexBytes},
      {kAtSubIndices + 24, lengths.subIndices[3] * kScriptIndexBytes},
      {kAtExtend, lengths.extendWords * 4},
  };
  ScriptArrays arrays(call);
  void* places[std::size(destinations)] = {};
  for (size_t i = 0; i < std::size(destinations); ++i) {
    const Destination& d = destinations[i];
    // The addresses come from the record as the script passed it in, so this must run before any
    // field of the record is overwritten.
    places[i] = d.bytes != 0 ? arrays.Out(AddressIn(record, d.at), d.bytes) : nullptr;
  }
  // Zeroed first, so that a field the engine leaves alone reads back as 0 and not as stack
  // contents.
  MeshInfo info{};
  info.pvVertex = static_cast<ZorvikGL::S3DVertexPosition*>(places[0]);
  info.pvNormal = static_cast<ZorvikGL::S3DVertexPosition*>(places[1]);
  info.pvUVMap = static_cast<ZorvikGL::S2DVector*>(places[2]);
  info.pColor = static_cast<ZorvikGL::S3DVertexColorPair*>(places[3]);
  info.pIndexedList = static_cast<uint32_t*>(places[4]);
  for (int k = 0; k < kSubLists; ++k) {
    info.pSubIndexedList[k] = static_cast<uint32_t*>(places[5 + k]);
  }
  info.pExtendAttr = static_cast<uint32_t*>(places[9]);
  const int result = buffer.GetMeshInfoAt(info, mesh, count, first, call.Uint(5));
  if (result != 0) {
    return result;
  }
  // Reached only after the engine succeeded; a failed call returns above with the output arrays
  // uncommitted.
  arrays.Commit();
  // Taken from info after the call, in the order of the destination rows, so a pointer the engine
  // itself cleared counts as not filled too.
  const void* filled[] = {info.pvVertex,          info.pvNormal,          info.pvUVMap,
                          info.pColor,            info.pIndexedList,      info.pSubIndexedList[0],
                          info.pSubIndexedList[1], info.pSubIndexedList[2], info.pSubIndexedList[3],
                          info.pExtendAttr};
  Put<uint64_t>(record, kAtMaterial, 0);
  Put<int64_t>(record, kAtType, info.typeMesh);
  Put<uint32_t>(record, kAtPrimitives, info.countPrimitive);
  Put<uint32_t>(record, kAtVertices, info.countVertex);
  std::memcpy(record + kAtCenter, info.vCenter, sizeof info.vCenter);
  Put<float>(record, kAtRadius, info.fpRadius);
  // Clears the reserved bytes 120 to 135, up to the density at 136.
  std::memset(record + kAtReserved, 0, 16);
  Put<float>(record, kAtDensity, info.fpSubMeshDensity);
  Put<uint32_t>(record, kAtExtendCount, info.nExtendAttrCount);
  // Copying no vertex, the engine clears nothing: only the addresses that
  // lie in no script block read back as 0.
  for (size_t i = 0; i < std::size(destinations); ++i) {
    // With a count of 0 every place is null, so the filled pointers cannot tell a good address
    // from a bad one. Each address is therefore translated for a single byte, just to see whether
    // it lies in a script block.
    void* host = nullptr;
    if (count == 0) {
      call.AddressOf(AddressIn(record, destinations[i].at), 1, AddressKind::unchecked, host, true);
    }
    // A nonzero count goes by what was handed to the engine. For a mesh without an index list, the
    // index address reads back as 0 even if the script gave a good one; with a count of 0 that
    // same address would be kept.
    if ((count == 0 ? host : filled[i]) == nullptr) {
      Put<uint64_t>(record, destinations[i].at, 0);
    }
  }
  return 0;
}

}  // namespace

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshCount(Context* context, uint64_t* arguments) {
  return OnMeshBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::GetMeshCount"),
                  [](const BindingCall& call, Buffer& buffer) {
                    call.SetUint(buffer.GetMeshCount());
                    return kMeshCallNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshInfoAt(Context* context, uint64_t* arguments) {
  return OnMeshBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::GetMeshInfoAt"),
                  [](const BindingCall& call, Buffer& buffer) {
                    void* at = nullptr;
                    // The record itself must be there in full, all 152 bytes. Its absence is a
                    // script error, unlike a mesh the engine refuses, which comes back as a
                    // nonzero result.
                    if (!call.Address(1, kScriptMeshRecordBytes, AddressKind::required, at, true)) {
                      return QYS_INVALID_POINTER_AT("VertexBuffer::GetMeshInfoAt");
                    }
                    // Worked on a copy: the arrays may overlap the record.
                    uint8_t record[kScriptMeshRecordBytes];
                    std::memcpy(record, at, sizeof record);
                    const int result = ReadMesh(call, buffer, record);
                    // On failure the script's record keeps its addresses, so the script can call
                    // again with the same record.
                    if (result == 0) {
                      std::memcpy(at, record, sizeof record);
                    }
                    call.SetInt(result);
                    return kMeshCallNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_UpdateIndexedTriangleList(Context* context, uint64_t* arguments) {
  return OnMeshBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::UpdateIndexedTriangleList"),
                  [](const BindingCall& call, Buffer& buffer) {
                    const uint32_t triangles = call.Uint(3);
                    const uint32_t vertices = call.Uint(4);
                    ScriptArrays arrays(call);
                    // The streams start at argument 5, sized by the vertex count, while the index
                    // list is sized by the triangle count. The arrays object must outlive the
                    // engine call, since the stream pointers were obtained through it.
                    const ScriptStreams s = ReadStreams(arrays, 5, vertices, triangles * kScriptTriangleBytes);
                    call.SetInt(buffer.UpdateIndexedTriangleList(call.Uint(1), call.Uint(2), triangles, vertices,
                                                                 s.positions, s.normals, s.textureCoordinates,
                                                                 s.colors, s.indices));
                    return kMeshCallNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_UpdateTriangleStrip(Context* context, uint64_t* arguments) {
  return OnMeshBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::UpdateTriangleStrip"),
                  [](const BindingCall& call, Buffer& buffer) {
                    const uint32_t triangles = call.Uint(3);
                    ScriptArrays arrays(call);
                    // A strip of n triangles uses n + 2 vertices, so 4 triangles read 6. The sum
                    // is made in 64 bits: in 32 bits a count of 0xFFFFFFFF would wrap to 1 vertex
                    // and the streams would be checked for far too little. A strip has no index
                    // list, hence the 0.
                    const ScriptStreams s = ReadStreams(arrays, 4, uint64_t{triangles} + 2, 0);
                    call.SetInt(buffer.UpdateTriangleStrip(call.Uint(1), call.Uint(2), triangles, s.positions,
                                                           s.normals, s.textureCoordinates, s.colors));
                    return kMeshCallNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_UpdateIndexedPrimitiveList(Context* context,
                                                                               uint64_t* arguments) {
  return OnMeshBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::UpdateIndexedPrimitiveList"),
                  [](const BindingCall& call, Buffer& buffer) {
                    // This count is already in indices, so it is multiplied by the size of one
                    // index and not of a triangle as in UpdateIndexedTriangleList.
                    const uint32_t indices = call.Uint(3);
                    const uint32_t vertices = call.Uint(4);
                    ScriptArrays arrays(call);
                    const ScriptStreams s = ReadStreams(arrays, 5, vertices, indices * kScriptIndexBytes);
                    call.SetInt(buffer.UpdateIndexedPrimitiveList(call.Uint(1), call.Uint(2), indices, vertices,
                                                                  s.positions, s.normals, s.textureCoordinates,
                                                                  s.colors, s.indices));
                    return kMeshCallNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_UpdateSubIndexedTriangleList(Context* context,
                                                                                 uint64_t* arguments) {
  return OnMeshBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::UpdateSubIndexedTriangleList"),
                  [](const BindingCall& call, Buffer& buffer) {
                    const uint32_t triangles = call.Uint(4);
                    ScriptArrays arrays(call);
                    // The list is argument 9; arguments 5 to 8 are not read by this call. The
                    // final true asks for a copy, as for the indices in SetMorphingApplication, so
                    // a script thread cannot change the list while the engine works on it.
                    const auto* list = static_cast<const uint32_t*>(
                        arrays.In(9, triangles * kScriptTriangleBytes, AddressKind::unchecked, nullptr, true));
                    call.SetInt(
                        buffer.UpdateSubIndexedTriangleList(call.Uint(1), call.Uint(2), call.Uint(3), triangles, list));
                    return kMeshCallNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_SetSubMeshDensity(Context* context, uint64_t* arguments) {
  return OnMeshBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::SetSubMeshDensity"),
                  [](const BindingCall& call, Buffer& buffer) {
                    // Scripts pass the density as a double; the engine takes a float, so precision
                    // beyond that is lost here.
                    call.SetInt(buffer.SetSubMeshDensity(call.Uint(1), static_cast<float>(call.Double(2)),
                                                         call.Int(3)));
                    return kMeshCallNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_SetExtendVertexAttribute(Context* context, uint64_t* arguments) {
  return OnMeshBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::SetExtendVertexAttribute"),
                  [](const BindingCall& call, Buffer& buffer) {
                    const uint32_t perVertex = call.Uint(2);
                    const uint32_t vertices = call.Uint(3);
                    ScriptArrays arrays(call);
                    bool ok = false;
                    // One block of 4-byte words for all vertices: 3 words for each of 100 vertices
                    // need 1200 bytes. If the block is not there, the call results in 1 and the
                    // engine is not asked.
                    const void* words =
                        arrays.In(4, uint64_t{perVertex} * vertices * 4, AddressKind::required, &ok);
                    call.SetInt(ok ? buffer.SetExtendVertexAttribute(call.Uint(1), perVertex, vertices,
                                                                     static_cast<const uint32_t*>(words))
                                   : 1);
                    return kMeshCallNoError;
                  });
}

// Each weight map holds one float per vertex of the mesh; a map address that
// does not hold that many refuses the call before the engine reads any.
const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_SetBoneWeightMap(Context* context, uint64_t* arguments) {
  return OnMeshBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::SetBoneWeightMap"),
                  [](const BindingCall& call, Buffer& buffer) {
                    const unsigned mesh = call.Uint(1);
                    const uint32_t maps = call.Uint(2);
                    ScriptArrays arrays(call);
                    bool ok = false;
                    // Argument 3 is a table of 8-byte script addresses, one for each map. Both the
                    // table and the maps it points to need translating.
                    const void* table = arrays.In(3, uint64_t{maps} * 8, AddressKind::required, &ok);
                    MeshInfo probe{};
                    // The script passes no vertex count, so the length each map must have comes
                    // from the mesh. This also turns away a mesh the engine does not know before
                    // any map is translated.
                    if (!ok || buffer.GetMeshInfoAt(probe, mesh, 0, 0, 0) != 0) {
                      call.SetInt(1);
                      return kMeshCallNoError;
                    }
                    // At least one entry is allocated, so the engine gets a non-null table even
                    // for 0 maps. The table is freed when the call returns.
                    std::unique_ptr<const float*[]> pointers(new const float*[maps == 0 ? 1 : maps]);
                    for (uint32_t i = 0; i < maps; ++i) {
                      uint64_t address;
                      std::memcpy(&address, static_cast<const uint8_t*>(table) + i * 8, sizeof address);
                      // With a mesh of 200 vertices each map must hold 800 bytes. The flag is
                      // tested in every round, because the next translation reuses it.
                      pointers[i] = static_cast<const float*>(
                          arrays.InAt(address, uint64_t{probe.countVertex} * 4, AddressKind::required, &ok));
                      if (!ok) {
                        call.SetInt(1);
                        return kMeshCallNoError;
                      }
                    }
                    call.SetInt(buffer.SetBoneWeightMap(mesh, maps, pointers.get()));
                    return kMeshCallNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_AllocateMorphing(Context* context, uint64_t* arguments) {
  return OnMeshBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::AllocateMorphing"),
                  [](const BindingCall& call, Buffer& buffer) {
                    call.SetInt(buffer.AllocateMorphing(call.Uint(1), call.Uint(2)));
                    return kMeshCallNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_SetMorphingTargetMesh(Context* context, uint64_t* arguments) {
  return OnMeshBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::SetMorphingTargetMesh"),
                  [](const BindingCall& call, Buffer& buffer) {
                    const uint32_t vertices = call.Uint(3);
                    ScriptArrays arrays(call);
                    // A target brings vertex streams only, so the index size is 0; its streams
                    // start at argument 4.
                    const ScriptStreams s = ReadStreams(arrays, 4, vertices, 0);
                    call.SetInt(buffer.SetMorphingTargetMesh(call.Uint(1), call.Uint(2), vertices, s.positions,
                                                             s.normals, s.textureCoordinates, s.colors));
                    return kMeshCallNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_SetMorphingTargetWeight(Context* context, uint64_t* arguments) {
  return OnMeshBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::SetMorphingTargetWeight"),
                  [](const BindingCall& call, Buffer& buffer) {
                    const uint32_t count = call.Uint(3);
                    ScriptArrays arrays(call);
                    const auto* weights = static_cast<const float*>(arrays.In(4, uint64_t{count} * 4));
                    call.SetInt(buffer.SetMorphingTargetWeight(call.Uint(1), call.Uint(2), count, weights));
                    return kMeshCallNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_GetCircumscribedSphere(Context* context, uint64_t* arguments) {
  return OnMeshBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::GetCircumscribedSphere"),
                  [](const BindingCall& call, Buffer& buffer) {
                    void* at = nullptr;
                    if (!call.Address(1, 12, AddressKind::required, at, true)) {
                      return QYS_INVALID_POINTER_AT("VertexBuffer::GetCircumscribedSphere");
                    }
                    // Starts at the origin, so a centre the engine does not fill in reaches the
                    // script as zeros.
                    ZorvikGL::S3DVector centre{0, 0, 0};
                    const double radius = buffer.GetCircumscribedSphere(&centre);
                    // The script's vector is three floats, the 12 bytes translated above, so the
                    // components are converted one by one rather than copying the engine's vector
                    // whole.
                    const float written[3] = {static_cast<float>(centre.x), static_cast<float>(centre.y),
                                              static_cast<float>(centre.z)};
                    std::memcpy(at, written, sizeof written);
                    call.SetDouble(radius);
                    return kMeshCallNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_SetBoneMatrix(Context* context, uint64_t* arguments) {
  return OnMeshBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::SetBoneMatrix"),
                  [](const BindingCall& call, Buffer& buffer) {
                    const uint32_t bones = call.Uint(2);
                    // The byte sizes below are written as numbers and the script's memory is then
                    // read as these engine types. If either type changed its size, every bone
                    // after the first would be read from the wrong place, so the build stops
                    // instead.
                    static_assert(sizeof(ZorvikGL::S3DFloatMatrix) == 48 && sizeof(ZorvikGL::S3DFloatVector) == 12,
                                  "scripts pass bones as 48 and 12 bytes");
                    ScriptArrays arrays(call);
                    bool matricesOk = false;
                    bool vectorsOk = false;
                    const void* matrices = arrays.In(3, uint64_t{bones} * 48, AddressKind::required, &matricesOk);
                    const void* vectors = arrays.In(4, uint64_t{bones} * 12, AddressKind::required, &vectorsOk);
                    // Without bones both arrays are empty and their addresses do not matter, so a
                    // script may pass any; the engine still gets the call. With bones, one bad
                    // array is enough to refuse with 1.
                    if (bones != 0 && (!matricesOk || !vectorsOk)) {
                      call.SetInt(1);
                      return kMeshCallNoError;
                    }
                    call.SetInt(buffer.SetBoneMatrix(call.Uint(1), bones,
                                                     static_cast<const ZorvikGL::S3DFloatMatrix*>(matrices),
                                                     static_cast<const ZorvikGL::S3DFloatVector*>(vectors)));
                    return kMeshCallNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_SetMorphingApplication(Context* context, uint64_t* arguments) {
  return OnMeshBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::SetMorphingApplication"),
                  [](const BindingCall& call, Buffer& buffer) {
                    const uint32_t count = call.Uint(4);
                    ScriptArrays arrays(call);
                    bool targetsOk = false;
                    bool weightsOk = false;
                    // The indices are copied: the engine checks each before it
                    // stores it, and a script thread could change them between.
                    const void* targets =
                        arrays.In(2, uint64_t{count} * 4, AddressKind::required, &targetsOk, true);
                    const void* weights = arrays.In(3, uint64_t{count} * 4, AddressKind::required, &weightsOk);
                    // The same rule as in SetBoneMatrix: a count of 0 reaches the engine whatever
                    // the addresses are. For a count of 3, each array must hold 12 bytes.
                    if (count != 0 && (!targetsOk || !weightsOk)) {
                      call.SetInt(1);
                      return kMeshCallNoError;
                    }
                    // The order differs between the two sides: scripts pass the count as argument
                    // 4, as here the engine takes it last after both arrays.
                    call.SetInt(buffer.SetMorphingApplication(call.Uint(1), static_cast<const int32_t*>(targets),
                                                              static_cast<const float*>(weights), count));
                    return kMeshCallNoError;
                  });
}

// The values are stored only when the engine found the entry: a failed
// call leaves the script's values as they were.
const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_GetMorphingApplication(Context* context, uint64_t* arguments) {
  return OnMeshBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::GetMorphingApplication"),
                  [](const BindingCall& call, Buffer& buffer) {
                    int32_t target = 0;
                    float weight = 0;
                    // The engine writes to locals, so the script's addresses are translated only
                    // once there is something to store. The two numbers that select the entry are
                    // arguments 1 and 4, around the two output addresses.
                    const int result = buffer.GetMorphingApplication(call.Uint(1), &target, &weight, call.Uint(4));
                    if (result == 0) {
                      void* targetAt = nullptr;
                      void* weightAt = nullptr;
                      // Each output is optional: an address that does not translate leaves its
                      // pointer null and that value is skipped, while the other is still stored
                      // and the result stays 0.
                      call.Address(2, sizeof target, AddressKind::unchecked, targetAt, true);
                      call.Address(3, sizeof weight, AddressKind::unchecked, weightAt, true);
                      if (targetAt != nullptr) {
                        std::memcpy(targetAt, &target, sizeof target);
                      }
                      if (weightAt != nullptr) {
                        std::memcpy(weightAt, &weight, sizeof weight);
                      }
                    }
                    call.SetInt(result);
                    return kMeshCallNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_EnableToRenderMesh(Context* context, uint64_t* arguments) {
  return OnMeshBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::EnableToRenderMesh"),
                  [](const BindingCall& call, Buffer& buffer) {
                    // The mesh number is read as unsigned and then converted, so a script's
                    // 0xFFFFFFFF arrives at the engine as -1.
                    call.SetInt(buffer.EnableToRenderMesh(static_cast<int>(call.Uint(1)), call.Int(2), call.Bool(3)));
                    return kMeshCallNoError;
                  });
}

const char16_t* qys_nakedcall_ZorvikGL_VertexBuffer_IsEnabledToRenderMesh(Context* context, uint64_t* arguments) {
  return OnMeshBuffer(context, arguments, QYS_INVALID_THIS("VertexBuffer::IsEnabledToRenderMesh"),
                  [](const BindingCall& call, Buffer& buffer) {
                    call.SetBool(buffer.IsEnabledToRenderMesh(call.Uint(1)));
                    return kMeshCallNoError;
                  });
}
