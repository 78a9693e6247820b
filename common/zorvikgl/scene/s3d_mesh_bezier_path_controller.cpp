/*
 * Repeats meshes of a reference model along a curve and bends them to it, with one output buffer
 * for each material. The parameter setters keep the model name, the path and a table of mesh names
 * by material and slot; Resolve turns the names into lists that point into the model and are
 * sorted by z. BuildMesh samples the path into frames, and for each material WalkUnits divides the
 * path into units, PlaceUnits groups these by slot and PlaceList bends each copy. The lists borrow
 * the model's data, so Resolve must run again after the model changes and before the next build.
 */
#include "common/zorvikgl/scene/s3d_mesh_bezier_path_controller.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_matrix_algorithms.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/zgl_bezier_curve.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DMeshBezierPathController, "ZorvikGL::S3DMeshBezierPathController",
                               &S3DMeshBufferItemSerializer::MeshController::m_RuntimeClass,
                               &S3DMeshBezierPathController::CreateObject)

namespace {

using Frame = S3DMeshBezierPathController::Frame;

// Channel by channel (alpha included): (s·⌊(1 − t)·256⌋ >> 8) + (r·⌊t·256⌋ >> 8), saturated.
uint32_t PathMeshBlendColour(uint32_t s, uint32_t r, double t) {
  // Both weights are rounded down, so a blend can come out slightly darker. At t 0.25 the weights
  // are 192 and 64, and two channels of 255 give 191 + 63 = 254. At t 0 the weight is 256 and the
  // first colour passes unchanged.
  const uint32_t ws = uint32_t(std::floor((1.0 - t) * 256.0));
  const uint32_t wr = uint32_t(std::floor(t * 256.0));
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t c = (((s >> shift) & 0xFF) * ws >> 8) + (((r >> shift) & 0xFF) * wr >> 8);
    out |= std::min(c, 255u) << shift;
  }
  return out;
}

// Both words of a vertex colour pair, channel by channel: ((frame + 1)·c) >> 8.
uint32_t PathMeshTint(uint32_t frame, uint32_t c) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // The added 1 makes a frame channel of 255 neutral, since 256·c >> 8 is c. A channel of 127
    // halves: 128·200 >> 8 is 100.
    out |= ((((frame >> shift) & 0xFF) + 1) * ((c >> shift) & 0xFF) >> 8) << shift;
  }
  return out;
}

float PathMeshLerp(float a, float b, double t) { return float(a + (b - a) * t); }

// The rotation of the normalised blend t·q2 + (1 − t)·q1, the weight of q1
// negated when the two lie on opposite sides.
void PathMeshBlend(const S3DFloatQuaternion& q1, const S3DFloatQuaternion& q2, double t, S3DFloatMatrix& out) {
  // A quaternion and its negative are the same rotation, so changing the sign makes the blend take
  // the shorter way round. It also keeps the sum of two unit quaternions at a length of at least
  // about 0.707, so the normalisation below has something to work on.
  const float dot = ((q1.q0 * q2.q0 + q1.q1 * q2.q1) + q1.q2 * q2.q2) + q1.q3 * q2.q3;
  const float w1 = float(dot < 0.0f ? -(1.0 - t) : 1.0 - t), w2 = float(t);
  S3DFloatQuaternion q{w2 * q2.q0 + w1 * q1.q0, w2 * q2.q1 + w1 * q1.q1, w2 * q2.q2 + w1 * q1.q2,
                       w2 * q2.q3 + w1 * q1.q3};
  S3DMatrixAlgorithms::NormalizeQuaternion(q);
  S3DMatrixAlgorithms::QuaternionToMatrix(out, q);
}

// Uses the 3×3 part only, so a translation in the matrix has no effect.
S3DFloatVector PathMeshTurn(const S3DFloatMatrix& m, const S3DFloatVector& v) {
  return {(m.m11 * v.x + m.m12 * v.y) + m.m13 * v.z, (m.m21 * v.x + m.m22 * v.y) + m.m23 * v.z,
          (m.m31 * v.x + m.m32 * v.y) + m.m33 * v.z};
}

// The orientation of F turned by the twist about its own z, as a quaternion.
S3DFloatQuaternion PathMeshTwisted(const S3DFloatMatrix& f, float twist) {
  // Works on a copy, so the caller's matrix stays untwisted. Only the x and y columns are mixed
  // and z stays the axis: at 90 degrees x becomes the old y, and y becomes the negated old x.
  S3DFloatMatrix g = f;
  const float c = std::cos(twist), s = -std::sin(twist);
  for (int r = 0; r < 3; ++r) {
    const float c1 = g.At(r, 0), c2 = g.At(r, 1);
    g.At(r, 0) = c1 * c - c2 * s;
    g.At(r, 1) = c1 * s + c2 * c;
  }
  S3DFloatQuaternion q;
  q.FromMatrix(g);
  return q;
}

}  // namespace

// The five fixed rows come first and the mesh rows follow from rowFirstMesh, because RebuildRows
// cuts off and remakes everything from there on. It starts with one material and one slot.
S3DMeshBezierPathController::S3DMeshBezierPathController() : MeshController(u"path_mesh") {
  using C = S3DSceneComposer;
  AddParameterDescriptor(u"ref_model", C::typeCommand, 0x15, u"参照モデル");
  AddParameterDescriptor(u"path_curve", C::typeBinary, 0x1, u"パス曲線");
  AddParameterDescriptor(u"unit_length", C::typeScalar, 0x1, u"ユニット長");
  AddParameterDescriptor(u"material_count", C::typeInteger, 0x11, u"出力マテリアル数");
  AddParameterDescriptor(u"mesh_count", C::typeInteger, 0x11, u"参照メッシュ数");
  RebuildRows(1, 1);
}

S3DMeshBezierPathController::~S3DMeshBezierPathController() = default;

VKLObject* S3DMeshBezierPathController::CreateObject() { return new S3DMeshBezierPathController; }

const S3DMeshBezierPathController::RefMesh* S3DMeshBezierPathController::GetRefMesh(uint32_t material,
                                                                                    uint32_t slot) const {
  // The table is stored material by material, and the product is made in 64 bits so it cannot
  // wrap. A slot with no usable mesh gives null just like a position outside the table, so callers
  // need a single test.
  const uint64_t i = uint64_t(material) * m_nMeshes + slot;
  if (material >= m_nMaterials || slot >= m_nMeshes || i >= m_refs.size() || m_refs[i].empty()) {
    return nullptr;
  }
  return &m_refs[i];
}

// Resizes the table of mesh names, keeping each name at its material and slot, then remakes the
// rows and resolves all names again. Returns false, with nothing changed, when the rows would pass
// the cap.
bool S3DMeshBezierPathController::RebuildRows(uint32_t materials, uint32_t meshes) {
  const uint64_t n = uint64_t(materials) * meshes;
  if (n > SSystem::kMaxDynamicParameterRows - rowFirstMesh) {
    SSystem::Trace("path_mesh: %u materials × %u meshes exceed the row cap, ignored", materials, meshes);
    return false;
  }
  TruncateParameterDescriptors(rowFirstMesh);
  std::vector<SSystem::SString> names(n);
  // Must run before the new counts are stored, because the old index is made with the old ones.
  // Going from 2×2 to 2×3, the name of material 1, slot 0 moves from index 2 to index 3.
  for (uint32_t m = 0; m < std::min(materials, m_nMaterials); ++m) {
    for (uint32_t s = 0; s < std::min(meshes, m_nMeshes); ++s) {
      const uint64_t old = uint64_t(m) * m_nMeshes + s;
      // Also covers the first call from the constructor, when there are no names to carry over.
      if (old < m_names.size()) {
        names[m * meshes + s] = m_names[old];
      }
    }
  }
  m_names.swap(names);
  m_nMaterials = materials;
  m_nMeshes = meshes;
  m_rowIds.assign(n, {});
  m_rowNames.assign(n, {});
  // With no meshes n is 0 and the loop does not run, so the division never sees a zero. The ids
  // are numbered straight through: with 3 meshes per material, index 3 is ref_mesh3, labelled
  // [1][0].
  for (uint32_t i = 0; i < n; ++i) {
    SSystem::SString text;
    m_rowIds[i] = text.Format(u"ref_mesh%d", i);
    m_rowNames[i] = text.Format(u"参照メッシュ[%d][%d]", i / meshes, i % meshes);
  }
  // Rows are added only once all the strings are in place. Each row is handed a raw pointer to its
  // text, and the two arrays are not refilled until the next call has cut the rows off.
  for (uint32_t i = 0; i < n; ++i) {
    AddParameterDescriptor(m_rowIds[i].c_str(), S3DSceneComposer::typeCommand, 0x5, m_rowNames[i].c_str());
  }
  Resolve();
  return true;
}

// All lists are dropped and remade, because they hold pointers into the previous model. If no
// model is found, each slot stays empty.
void S3DMeshBezierPathController::Resolve() {
  m_pModel = nullptr;
  m_refs.assign(m_names.size(), {});
  m_pModel = FindModel(m_strModel);
  for (uint32_t i = 0; i < m_names.size(); ++i) {
    ResolveSlot(i);
  }
}

// Fills one slot from its name and leaves the others alone. A slot stays empty when there is no
// model or no name, or when the name is not found; its units then leave gaps on the path.
void S3DMeshBezierPathController::ResolveSlot(uint32_t i) {
  RefMesh& mesh = m_refs[i];
  mesh.clear();
  if (m_pModel == nullptr || m_names[i].IsEmpty()) {
    return;
  }
  // The group is looked up by name in the naming model, but its mesh numbers are applied to the
  // arrays of m_pModel. That is why each number is checked against m_pModel's own length below.
  const S3DModelBuffer* named = NamingModel(*m_pModel);
  const int found = named->m_mapMeshGroup.Find(m_names[i]);
  if (found < 0) {
    return;
  }
  const S3DModelBuffer::MeshGroup& group = named->m_mapMeshGroup.GetValueAt(unsigned(found));
  const unsigned vertexArray = m_pModel->m_arrayVertex.GetLength();
  const unsigned normalArray = m_pModel->m_arrayNormal.GetLength();
  for (uint64_t k = group.iFirstMesh; k < uint64_t(group.iFirstMesh) + group.countMesh; ++k) {
    const S3DModelBuffer::MeshEntry* entry =
        k < m_pModel->m_arrayMesh.GetLength() ? m_pModel->m_arrayMesh[unsigned(k)] : nullptr;
    if (entry == nullptr || entry->typePrimitive != primitiveTriangle || entry->iFirstVertex < 0 ||
        uint64_t(entry->iFirstVertex) + entry->countVertex > vertexArray) {
      continue;  // only triangle lists inside the model's arrays bend
    }
    const uint32_t n = entry->countVertex;
    // Normals outside the model's array do not cost the mesh its place; it is kept without them,
    // and PlaceList writes zero normals.
    const bool normals = entry->iFirstNormal >= 0 && uint64_t(entry->iFirstNormal) + n <= normalArray;
    const uint32_t indexCount = std::min<uint64_t>(uint64_t(entry->countPrimitive) * 3, entry->arrayIndex.GetLength());
    const uint32_t* indices = entry->arrayIndex.GetData();
    // A mesh without vertices is dropped here, since zMin and zMax below read the first and last
    // entry of the order.
    if (n == 0 || std::any_of(indices, indices + indexCount, [n](uint32_t index) { return index >= n; })) {
      continue;
    }
    // Vertices and normals are borrowed from the model, not copied, so the list is good only while
    // the model keeps its arrays.
    RefList list{entry, m_pModel->m_arrayVertex.GetData() + entry->iFirstVertex,
                 normals ? m_pModel->m_arrayNormal.GetData() + entry->iFirstNormal : nullptr,
                 n, entry->countPrimitive * 3, 0.0f, 0.0f, {}};
    // The order by z lets PlaceList go through the frames once, forwards only. The vertices
    // themselves stay where they are, so the mesh's indices remain valid.
    list.order.resize(n);
    for (uint32_t v = 0; v < n; ++v) {
      list.order[v] = v;
    }
    // Equal z keep their index order.
    std::stable_sort(list.order.begin(), list.order.end(),
                     [&list](uint32_t a, uint32_t b) { return list.vertices[a].z < list.vertices[b].z; });
    list.zMin = list.vertices[list.order.front()].z;
    list.zMax = list.vertices[list.order.back()].z;
    mesh.push_back(std::move(list));
  }
}

// Samples each path segment at even steps of t into frames holding position, arc length, scale,
// colour, slot and orientation. A path of fewer than two records leaves the list empty, and
// BuildMaterial then places nothing.
void S3DMeshBezierPathController::BuildFrames(const S3DEncodedTransformArray& path, std::vector<Frame>& frames) {
  frames.clear();
  uint32_t count = path.GetCount();
  if (count < 2) {
    return;
  }
  if (count - 1 > SSystem::kMaxPathMeshSegments) {
    SSystem::Trace("path_mesh: %u segments exceed the cap, the first %u are bent", count - 1,
                   SSystem::kMaxPathMeshSegments);
    // A path of n segments has n + 1 records, hence the 1 added to the cap.
    count = SSystem::kMaxPathMeshSegments + 1;
  }
  frames.reserve(size_t(count - 1) * kStepsPerSegment + 1);
  S3DFloatMatrix f;
  f.SetIdentity();
  // Stands in when the very first tangent is too short to give a direction.
  S3DFloatVector previousTangent{0.0f, 0.0f, 1.0f};
  double arc = 0.0;
  for (uint32_t k = 0; k + 1 < count; ++k) {
    const S3DPathRecord& s = path[k];
    const S3DPathRecord& r = path[k + 1];
    S3DFloatVector segment[4];
    path.GetSegment(k, segment);
    // Only the first segment includes its start. Later ones begin at step 1, because the joint is
    // already there as the end of the segment before.
    for (uint32_t i = k == 0 ? 0 : 1; i <= kStepsPerSegment; ++i) {
      const double t = double(i) / kStepsPerSegment;
      Frame frame{};
      zglBezierSegmentPoint(segment, 4, t, &frame.point, 0);
      frame.scale[0] = PathMeshLerp(s.scale.x, r.scale.x, t);
      frame.scale[1] = PathMeshLerp(s.scale.y, r.scale.y, t);
      // WalkUnits and PlaceList divide by this scale, so it is made positive and kept at 1e-5 or
      // more.
      frame.scale[2] = std::max(std::fabs(PathMeshLerp(s.scale.z, r.scale.z, t)), 1e-5f);
      const float twist = float(PathMeshLerp(s.twist, r.twist, t) * float(M_PI / 180.0));
      frame.colour = PathMeshBlendColour(s.colour, r.colour, t);
      // The frame at a joint begins the next segment, so it takes the slot of the record there and
      // not that of the segment just finished.
      frame.slot = i < kStepsPerSegment ? s.slot : r.slot;
      if (!frames.empty()) {
        // Piece and direction run from a frame to the one after it, so they can be filled in only
        // now. The last frame keeps piece 0 and its own tangent as direction, and mesh parts
        // beyond the end of the path follow that tangent in a straight line.
        Frame& last = frames.back();
        const S3DFloatVector d{frame.point.x - last.point.x, frame.point.y - last.point.y,
                               frame.point.z - last.point.z};
        last.piece = d.Length();
        if (last.piece > 0.0) {
          d.NormalizeTo(last.direction);
        }
        arc += last.piece;
      }
      frame.arc = arc;
      S3DFloatVector tangent;
      zglBezierCurveTangent(segment, 4, t, &tangent);
      // Written as a negated test so that a tangent that is not a number is replaced as well.
      if (!(tangent.Length() >= 1e-5)) {
        tangent = previousTangent;
      }
      if (frames.empty()) {
        f.RotateFromDirection(tangent);
      } else {
        // Each orientation is the previous one turned by just the rotation between the two
        // tangents. This carries the frame along the curve without a sudden spin about its axis,
        // which aiming every frame afresh could bring.
        S3DFloatMatrix between;
        between.SetRotationBetween(previousTangent, tangent);
        between.MultiplyMatrix(f);
        f = between;
      }
      // The twist goes into the stored quaternion only. Were f twisted too, the twists of
      // successive frames would add up.
      frame.orientation = PathMeshTwisted(f, twist);
      tangent.NormalizeTo(frame.direction);
      previousTangent = tangent;
      frames.push_back(frame);
    }
  }
}

uint32_t S3DMeshBezierPathController::BuildMaterial(const std::vector<Frame>& frames, uint32_t m,
                                                    S3DVertexBufferInterface* buffer) const {
  // A fresh budget for this call, so in BuildMesh one material does not use up the share of
  // another.
  Budget budget;
  return BuildMaterial(frames, m, buffer, budget);
}

uint32_t S3DMeshBezierPathController::BuildMaterial(const std::vector<Frame>& frames, uint32_t m,
                                                    S3DVertexBufferInterface* buffer, Budget& budget) const {
  if (frames.empty() || buffer == nullptr || m >= m_nMaterials) {
    return 0;
  }
  // Negated so that a unit length that is not a number is refused too. A length of 0 would never
  // advance along the path.
  if (!(m_dUnitLength > 0.0)) {
    SSystem::Trace("path_mesh: unit length %g is not above 0, nothing placed", m_dUnitLength);
    return 0;
  }
  // The walk comes first because PlaceUnits must know how many units each slot has before it
  // allocates. The returned count includes units that were left empty.
  std::vector<Unit> units;
  const uint32_t walked = WalkUnits(frames, m, budget, units);
  PlaceUnits(frames, m, units, buffer);
  return walked;
}

// Cuts the path into consecutive units and notes the start of each one that has a mesh. The unit
// length is measured in mesh z, so on the path a unit covers its length times the local z scale.
uint32_t S3DMeshBezierPathController::WalkUnits(const std::vector<Frame>& frames, uint32_t m, Budget& budget,
                                                std::vector<Unit>& units) const {
  const double unit = m_dUnitLength;
  const double total = frames.back().arc;
  const uint32_t last = uint32_t(frames.size() - 1);
  uint32_t a = 0;
  double b = 0.0;
  for (uint32_t walked = 0;; ++walked) {
    // Bounds the work when the unit length or the scale is tiny compared with the path.
    if (walked == SSystem::kMaxPathMeshUnits) {
      SSystem::Trace("path_mesh: the unit cap (%u) is reached, the rest of the path stays empty", walked);
      return walked;
    }
    double remaining = unit;
    double position = b;
    uint32_t j = a;
    // Uses up the unit frame by frame. For unit length 1, starting at 0 with a first piece of 0.5
    // at scale 1, half is left; at scale 2 that half covers 1.0 more, so the unit ends at 1.5.
    while (j < last && remaining * frames[j].scale[2] > frames[j].arc + frames[j].piece - position) {
      remaining -= (frames[j].arc + frames[j].piece - position) / frames[j].scale[2];
      position = frames[++j].arc;
    }
    const double e = position + remaining * frames[j].scale[2];
    // The mesh is chosen by the frame in which the unit ends, so a unit that crosses a joint takes
    // the slot of the later segment. A negative slot places nothing, but the walk still moves on.
    const int32_t slot = frames[j].slot;
    const RefMesh* mesh = slot >= 0 ? GetRefMesh(m, uint32_t(slot)) : nullptr;
    if (mesh != nullptr) {
      uint64_t vertices = 0, indices = 0;
      for (const RefList& list : *mesh) {
        vertices += list.vertexCount;
        indices += list.indexCount;
      }
      // Tested before the unit is recorded, so the budget is spent on whole units and is never
      // overdrawn.
      if (vertices > budget.vertices || indices > budget.indices) {
        SSystem::Trace("path_mesh: the build's vertex or index cap is reached after %u units, the rest of the "
                       "path stays empty",
                       walked);
        return walked;
      }
      budget.vertices -= vertices;
      budget.indices -= indices;
      units.push_back({a, uint32_t(slot), b});
    }
    // The last unit may reach past the end: a path of 2.5 with units of 1 gets three, starting at
    // 0, 1 and 2. The negated test also stops the walk if e is not a number.
    if (!(e < total)) {
      return walked + 1;
    }
    a = j;
    b = e;
  }
}

void S3DMeshBezierPathController::PlaceUnits(const std::vector<Frame>& frames, uint32_t m,
                                             const std::vector<Unit>& units, S3DVertexBufferInterface* buffer) const {
  // The units of each slot in path order, slot after slot.
  std::vector<uint32_t> first(size_t(m_nMeshes) + 1, 0);
  // A counting sort that keeps path order within a slot. For slots 1, 0, 1 and two meshes, first
  // becomes 0, 1, 3 and order becomes 1, 0, 2.
  for (const Unit& unit : units) {
    ++first[unit.slot + 1];
  }
  for (uint32_t s = 0; s < m_nMeshes; ++s) {
    first[s + 1] += first[s];
  }
  std::vector<uint32_t> order(units.size());
  // The fill moves these copies forward; first itself must stay intact, as the ranges below are
  // read from it.
  std::vector<uint32_t> next(first.begin(), first.end() - 1);
  for (uint32_t u = 0; u < units.size(); ++u) {
    order[next[units[u].slot]++] = u;
  }
  for (uint32_t s = 0; s < m_nMeshes; ++s) {
    const uint32_t n = first[s + 1] - first[s];
    const RefMesh* mesh = n > 0 ? GetRefMesh(m, s) : nullptr;
    if (mesh == nullptr) {
      continue;
    }
    for (const RefList& list : *mesh) {
      // Within the build's budget, so no count below can wrap.
      const uint32_t vertexCount = n * list.vertexCount, indexCount = n * list.indexCount;
      S3DVertexBufferInterface::PrimitiveBuffer out;
      // All copies of one list share a single allocation. If it fails, only this list is left out
      // and the others are still placed.
      if (buffer->AllocatePrimitiveBuffer(out, primitiveTriangle, indexCount, vertexCount) != 0) {
        continue;
      }
      for (uint32_t k = 0; k < n; ++k) {
        // Copy k writes to its own stretch of vertices and indices, so copies never overlap.
        PlaceList(frames, list, units[order[first[s] + k]], out, k * list.vertexCount, k * list.indexCount);
      }
      buffer->AddPrimitiveBuffer(nullptr, 0, primitiveTriangle, out, indexCount, vertexCount);
    }
  }
}

void S3DMeshBezierPathController::PlaceList(const std::vector<Frame>& frames, const RefList& list, const Unit& unit,
                                            const S3DVertexBufferInterface::PrimitiveBuffer& out,
                                            uint32_t vertexBase, uint32_t indexBase) {
  // The frame boundary (z0, a0) below the smallest z: mesh z 0 sits at the
  // unit's start, a negative z reaches back over the previous frames with
  // their scales.
  uint32_t f = unit.frame;
  double z0 = 0.0, a0 = unit.start;
  if (list.zMin < 0.0f) {
    double back = -double(list.zMin);
    // Walks back from the unit's start. With zMin −1, start 4.5 in a frame beginning at 4 with
    // scale 2, the 0.5 uses up 0.25 of z; the other 0.75 at scale 1 in the previous frame gives a0
    // 3.25. Coming forwards again, mesh z 0 lands on 4.5.
    while (f > 0 && back * frames[f].scale[2] > a0 - frames[f].arc) {
      back -= (a0 - frames[f].arc) / frames[f].scale[2];
      a0 = frames[f].arc;
      --f;
    }
    z0 = list.zMin;
    a0 -= back * frames[f].scale[2];
  }
  const uint32_t last = uint32_t(frames.size() - 1);
  const S3DModelBuffer::MeshEntry& entry = *list.entry;
  const uint32_t colours = entry.arrayColor.GetLength();
  const uint32_t uvs = entry.arrayUV.GetLength();
  S3DVertexPosition* positions = out.pvVertex + vertexBase;
  S3DVertexPosition* normals = out.pvNormal + vertexBase;
  // Vertices of one z share their frame and blend: the orientation is made
  // once for each.
  S3DFloatMatrix rotation;
  rotation.SetIdentity();
  uint32_t rotationFrame = UINT32_MAX;
  double rotationT = -1.0;
  // f, z0 and a0 carry over from one vertex to the next and only move forwards, which works
  // because the order is by rising z.
  for (uint32_t v : list.order) {
    const S3DVertexPosition& vertex = list.vertices[v];
    double arc = (vertex.z - z0) * frames[f].scale[2] + a0;
    while (f < last && arc > frames[f + 1].arc) {
      z0 += (frames[f + 1].arc - a0) / frames[f].scale[2];
      a0 = frames[++f].arc;
      arc = (vertex.z - z0) * frames[f].scale[2] + a0;
    }
    const Frame& here = frames[f];
    const Frame& next = frames[std::min(f + 1, last)];
    const double along = arc - here.arc;
    // Only the blend is clamped, not along itself: parts before the first frame or past the last
    // go on in a straight line. A piece of 0, as in the last frame, gives t 0 and avoids the
    // division.
    const double t = here.piece > 0.0 ? std::clamp(along / here.piece, 0.0, 1.0) : 0.0;
    if (f != rotationFrame || t != rotationT) {
      PathMeshBlend(here.orientation, next.orientation, t, rotation);
      rotationFrame = f;
      rotationT = t;
    }
    // Only x and y are scaled and turned. The vertex's z has already been spent as distance along
    // the path, so it is 0 here and comes back through direction times along.
    const S3DFloatVector across{PathMeshLerp(here.scale[0], next.scale[0], t) * vertex.x,
                                PathMeshLerp(here.scale[1], next.scale[1], t) * vertex.y, 0.0f};
    const S3DFloatVector p = PathMeshTurn(rotation, across);
    // Written at the vertex's own index v, not at its place in the sorted order, so the mesh's
    // triangles still fit.
    positions[v] = {float(p.x + here.point.x + here.direction.x * along),
                    float(p.y + here.point.y + here.direction.y * along),
                    float(p.z + here.point.z + here.direction.z * along), 0.0f};
    S3DFloatVector normal{0.0f, 0.0f, 0.0f};
    if (list.normals != nullptr) {
      normal = PathMeshTurn(rotation, S3DFloatVector{list.normals[v].x, list.normals[v].y, list.normals[v].z});
    }
    normals[v] = {normal.x, normal.y, normal.z, 0.0f};
    // Texture coordinates and colours may be fewer than the vertices. Missing coordinates become
    // 0, and a missing colour takes the frame's colour with nothing added.
    out.pvUVMap[vertexBase + v] = v < uvs ? entry.arrayUV[v] : S2DVector{0.0f, 0.0f};
    if (v < colours) {
      out.pColor[vertexBase + v] = {PathMeshTint(here.colour, entry.arrayColor[v].rgbMul),
                                    PathMeshTint(here.colour, entry.arrayColor[v].rgbAdd)};
    } else {
      out.pColor[vertexBase + v] = {here.colour, 0};
    }
  }
  const uint32_t* indices = entry.arrayIndex.GetData();
  for (uint32_t k = 0; k < list.indexCount; ++k) {
    // Moves the index to this copy's vertices: in the third copy of a 24-vertex mesh, index 5
    // becomes 53.
    out.pIndexedList[indexBase + k] = indices[k] + vertexBase;
  }
}

double S3DMeshBezierPathController::GetScalarParameter(uint32_t index) {
  return index == rowUnitLength ? m_dUnitLength : 0.0;
}

int32_t S3DMeshBezierPathController::GetIntegerParameter(uint32_t index) {
  return index == rowMaterialCount ? int32_t(m_nMaterials) : index == rowMeshCount ? int32_t(m_nMeshes) : 0;
}

const char16_t* S3DMeshBezierPathController::GetCommandParameter(uint32_t index) {
  if (index == rowRefModel) {
    return m_strModel.GetString();
  }
  if (index == rowPath) {
    return m_path.GetText().GetString();
  }
  // For an index below rowFirstMesh this difference means nothing; the first test in the return
  // statement keeps it from being used. An unnamed slot gives null, not an empty text.
  const uint64_t i = uint64_t(index) - rowFirstMesh;
  return index >= rowFirstMesh && i < m_names.size() && !m_names[i].IsEmpty() ? m_names[i].GetString() : nullptr;
}

uint32_t S3DMeshBezierPathController::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  return index == rowPath ? m_path.GetBinary(buffer, bytes) : 0;
}

void S3DMeshBezierPathController::SetScalarParameter(uint32_t index, double value) {
  if (index == rowUnitLength) {
    // Stored unchecked; BuildMaterial is where a length not above 0 is turned away.
    m_dUnitLength = value;
  }
}

void S3DMeshBezierPathController::SetIntegerParameter(uint32_t index, int32_t value) {
  // Materials run from 1 up to kMaxMaterials, while the mesh count may be 0. Values below these
  // limits are ignored, and RebuildRows can still refuse a table that is too large.
  if (index == rowMaterialCount && value > 0) {
    RebuildRows(std::min(uint32_t(value), kMaxMaterials), m_nMeshes);
  } else if (index == rowMeshCount && value >= 0) {
    RebuildRows(m_nMaterials, uint32_t(value));
  }
}

void S3DMeshBezierPathController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == rowRefModel) {
    // Null means the empty name. An unchanged name is not resolved again, so a model replaced
    // under the same name is picked up through ResolveReferences.
    const char16_t* name = text != nullptr ? text : u"";
    if (SSystem::SString::Compare(m_strModel.GetString(), name) != 0) {
      m_strModel = name;
      Resolve();
    }
  } else if (index == rowPath) {
    // Nothing is resolved here, since the path is first read when the mesh is built.
    m_path.DecodeFromText(text);
  } else if (index >= rowFirstMesh && index - rowFirstMesh < m_names.size()) {
    m_names[index - rowFirstMesh] = text != nullptr ? text : u"";
    // The other slots do not depend on this name, so only this one is remade.
    ResolveSlot(index - rowFirstMesh);
  }
}

uint32_t S3DMeshBezierPathController::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  return index == rowPath ? m_path.SetBinary(data, bytes) : 0;
}

bool S3DMeshBezierPathController::GetParameterEnumeration(uint32_t index,
                                                          SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == rowRefModel) {
    ListModels(names);
    return true;
  }
  if (index < rowFirstMesh || index - rowFirstMesh >= m_names.size()) {
    return false;
  }
  ListMeshNames(m_pModel, names);
  return true;
}

uint32_t S3DMeshBezierPathController::ResolveReferences(S3DSceneComposer::Composition* composition,
                                                        ItemSerializer* item, uint32_t flags) {
  uint32_t result = MeshController::ResolveReferences(composition, item, flags);
  // Bit 1 asks for the model to be looked up again. The names stay and only the pointers behind
  // them are renewed; the same bit in the result reports that this was done.
  if ((flags & 2) != 0) {
    Resolve();
    result |= 2;
  }
  return result;
}

void S3DMeshBezierPathController::BuildMesh(void*, ItemSerializer*, S3DVertexBufferInterface* const* buffers,
                                            uint32_t count) {
  if (m_pModel == nullptr || m_path.GetCount() < 2 || count == 0) {
    return;
  }
  std::vector<Frame> frames;
  // The frames depend on the path alone, so they are sampled once and shared by all materials.
  BuildFrames(m_path, frames);
  // Materials without an output buffer are skipped, and BuildMaterial passes over a null buffer.
  for (uint32_t m = 0; m < std::min(m_nMaterials, count); ++m) {
    BuildMaterial(frames, m, buffers[m]);
  }
}

// Nothing is done per update: the bent mesh stays as BuildMesh left it until the next build.
void S3DMeshBezierPathController::UpdateMesh(void*, ItemSerializer*, S3DVertexBufferInterface* const*, uint32_t) {}

}  // namespace ZorvikGL
