// Importing GLB files from memory: two files built here, a mesh of
// 1,000,000 triangles (the model file benchmarks' grid: positions, normals,
// indexed triangles) and a skinned avatar (64 bones, a mesh of 20,000
// vertices with four joint weights each and two morph targets, and 60 s of
// animation keyed at 30 Hz: a rotation and a translation for every bone and
// the morph weights), read by the engine's importer into a new model (the
// avatar's animation sampled into a pose at 60 frames a second) against
// assimp reading the same bytes with no post-processing step. The engine
// samples the animation on the stock threads it may use, so every case is
// timed by the clock on the wall rather than by the calling thread's
// processor time.
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/render3d/gltf_test_support.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "model_grid.h"

namespace {

// Bones take node indices 0 to 63 and the mesh's node comes right after them, at index kBones.
// Joint indices are stored in one byte, which limits this to 256.
constexpr int kBones = 64;
constexpr int kAvatarColumns = 100;
constexpr int kAvatarRows = 200;
constexpr int kAvatarVertices = kAvatarColumns * kAvatarRows;
constexpr double kAnimationSeconds = 60.0;
constexpr int kKeysPerSecond = 30;
// The extra key closes the range: 60 * 30 + 1 = 1801 keys, the first at 0 s and the last at
// exactly 60 s.
constexpr int kKeys = int(kAnimationSeconds) * kKeysPerSecond + 1;
// 60 s at 60 frames is 3600, without the closing extra that kKeys has. HoldsAvatar demands exactly
// this length.
constexpr unsigned kSampledFrames = unsigned(kAnimationSeconds * 60.0);

std::string Number(int value) { return std::to_string(value); }

// Flattens the shared grid into plain float arrays and writes the smallest scene around it. The
// builder calls return accessor indices, which the JSON text then refers to, so the data must be
// added before the mesh is described.
std::vector<uint8_t> GridFile() {
  const model_grid::Mesh& grid = model_grid::Grid();
  std::vector<float> positions;
  std::vector<float> normals;
  for (size_t i = 0; i < grid.positions.size(); ++i) {
    positions.insert(positions.end(), {grid.positions[i].x, grid.positions[i].y, grid.positions[i].z});
    normals.insert(normals.end(), {grid.normals[i].x, grid.normals[i].y, grid.normals[i].z});
  }
  gltf_test::GlbBuilder b;
  const int position = b.Floats(positions, "VEC3", 3);
  const int normal = b.Floats(normals, "VEC3", 3);
  const int indices = b.Accessor(grid.indices, 5125, "SCALAR", grid.indices.size());
  b.Set("materials", "[{\"name\":\"grid\"}]");
  // The primitive names no mode, which in glTF means a list of triangles.
  b.Set("meshes", "[{\"name\":\"grid\",\"primitives\":[{\"attributes\":{\"POSITION\":" + Number(position) +
                      ",\"NORMAL\":" + Number(normal) + "},\"indices\":" + Number(indices) + ",\"material\":0}]}]");
  b.Set("nodes", "[{\"name\":\"grid\",\"mesh\":0}]");
  b.Set("scenes", "[{\"nodes\":[0]}]");
  b.Set("scene", "0");
  return b.Build();
}

// Bone i hangs from bone (i - 1) / 2, one unit along an axis that turns
// with i; the bind pose is the rest pose.
int ParentOf(int bone) { return bone == 0 ? -1 : (bone - 1) / 2; }

// The root sits at (0, 1, 0); the others rise 0.25 and step sideways by bone % 3: bone 3 gives
// (0.5, 0.25, 0), bone 4 (0, 0.25, 0.5), bone 5 (0, 0.25, 0). The nodes, the inverse bind matrices
// and the animation all call this, so they agree on the rest pose.
void BoneOffset(int bone, float (&offset)[3]) {
  offset[0] = bone == 0 ? 0.0f : float(bone % 3 == 0) * 0.5f;
  offset[1] = bone == 0 ? 1.0f : 0.25f;
  offset[2] = bone == 0 ? 0.0f : float(bone % 3 == 1) * 0.5f;
}

// Parallel arrays, one entry a vertex: three floats for a position, normal or morph offset, four
// joints and four weights. smile and blink hold displacements from the base position, not
// positions.
struct AvatarMesh {
  std::vector<float> positions, normals, weights, smile, blink;
  std::vector<uint8_t> joints;
  std::vector<uint32_t> indices;
};

// Builds an upright tube of radius 1: 200 rings of 100 vertices, 0.05 apart in height.
AvatarMesh MakeAvatarMesh() {
  AvatarMesh m;
  for (int r = 0; r < kAvatarRows; ++r) {
    // Spreads the bones evenly up the rows: row 0 follows bone 0, row 100 bone 32, row 199 bone
    // 63.
    const int bone = r * kBones / kAvatarRows;
    for (int c = 0; c < kAvatarColumns; ++c) {
      const double angle = 2.0 * M_PI * c / kAvatarColumns;
      const float x = float(std::cos(angle));
      const float z = float(std::sin(angle));
      m.positions.insert(m.positions.end(), {x, float(r) * 0.05f, z});
      m.normals.insert(m.normals.end(), {x, 0.0f, z});
      for (int k = 0; k < 4; ++k) {
        // Each vertex follows its row's bone and the next three. Without the clamp the top rows
        // would ask for joints up to 66, past the skin's last, 63.
        m.joints.push_back(uint8_t(std::min(kBones - 1, bone + k)));
      }
      // The weights add up to 1, as glTF requires of a vertex.
      m.weights.insert(m.weights.end(), {0.4f, 0.3f, 0.2f, 0.1f});
      // smile lifts only the rows above 150 by 0.01; blink widens the whole tube from radius 1 to
      // 1.01.
      m.smile.insert(m.smile.end(), {0.0f, r > kAvatarRows * 3 / 4 ? 0.01f : 0.0f, 0.0f});
      m.blink.insert(m.blink.end(), {x * 0.01f, 0.0f, z * 0.01f});
    }
  }
  // Two triangles for each cell between neighbouring rows and columns: 199 * 99 * 2 = 39,402.
  // Column 99 is not joined back to column 0, so the tube stays open along that seam.
  for (int r = 0; r + 1 < kAvatarRows; ++r) {
    for (int c = 0; c + 1 < kAvatarColumns; ++c) {
      const uint32_t a = uint32_t(r * kAvatarColumns + c);
      const uint32_t b = a + kAvatarColumns;
      m.indices.insert(m.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
  }
  return m;
}

// The inverse bind matrices (translations by minus each bone's global
// position, column after column).
std::vector<float> InverseBindMatrices() {
  std::vector<float> global(3 * kBones, 0.0f);
  std::vector<float> out;
  // One pass is enough because a parent's index is always below its child's, so its global
  // position is ready. Bone 1 adds (0, 0.25, 0.5) to the root's (0, 1, 0) and gets (0, 1.25, 0.5).
  for (int bone = 0; bone < kBones; ++bone) {
    float offset[3];
    BoneOffset(bone, offset);
    const int parent = ParentOf(bone);
    for (int k = 0; k < 3; ++k) {
      global[size_t(3 * bone + k)] = offset[k] + (parent >= 0 ? global[size_t(3 * parent + k)] : 0.0f);
    }
    const float* g = &global[size_t(3 * bone)];
    // The rest pose has no rotation or scale, so the inverse is a plain negative translation, held
    // in elements 12 to 14 of the column-major matrix. Bone 1 ends in 0, -1.25, -0.5, 1.
    out.insert(out.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -g[0], -g[1], -g[2], 1});
  }
  return out;
}

// A rotation and a translation channel for every bone and one for the
// morph weights, all on the same key times.
std::string AddAnimation(gltf_test::GlbBuilder& b, int weightNode) {
  std::vector<float> times;
  for (int k = 0; k < kKeys; ++k) {
    times.push_back(float(k) / kKeysPerSecond);
  }
  const int input = b.Floats(times, "SCALAR", 1);
  std::string samplers;
  std::string channels;
  // Appends one sampler and the one channel that uses it, keeping the two lists in step. In the
  // end there are 2 * 64 + 1 = 129 of each.
  auto add = [&](int output, int node, const char* path) {
    // The new sampler's index is the number of samplers so far, found by counting opening braces.
    // This holds only while each sampler's text has exactly one.
    const int sampler = int(std::count(samplers.begin(), samplers.end(), '{'));
    samplers += std::string(samplers.empty() ? "" : ",") + "{\"input\":" + Number(input) + ",\"output\":" +
                Number(output) + "}";
    channels += std::string(channels.empty() ? "" : ",") + "{\"sampler\":" + Number(sampler) +
                ",\"target\":{\"node\":" + Number(node) + ",\"path\":\"" + path + "\"}}";
  };
  for (int bone = 0; bone < kBones; ++bone) {
    std::vector<float> rotation;
    std::vector<float> translation;
    float offset[3];
    BoneOffset(bone, offset);
    for (int k = 0; k < kKeys; ++k) {
      // Each bone swings up to 0.3 radians about the y axis, at its own rate: bone 0 at 1 radian a
      // second, bone 10 at 2.
      const double angle = 0.3 * std::sin(times[size_t(k)] * (1.0 + 0.1 * bone));
      // A quaternion in glTF's x, y, z, w order, built from half the angle, so it has unit length.
      rotation.insert(rotation.end(), {0.0f, float(std::sin(angle / 2)), 0.0f, float(std::cos(angle / 2))});
      // An animated translation replaces the node's own, so the rest offset has to be included;
      // the bobbing of 0.01 alone would pull every bone onto its parent.
      translation.insert(translation.end(),
                         {offset[0], offset[1] + 0.01f * float(std::sin(times[size_t(k)])), offset[2]});
    }
    add(b.Floats(rotation, "VEC4", 4), bone, "rotation");
    add(b.Floats(translation, "VEC3", 3), bone, "translation");
  }
  std::vector<float> weights;
  for (int k = 0; k < kKeys; ++k) {
    // Two values a key, in the order of the morph targets: smile swings between 0 and 1, blink is
    // 1 for keys 0 to 5 of every 60, that is 0.2 s in every 2 s.
    weights.insert(weights.end(), {0.5f + 0.5f * float(std::sin(times[size_t(k)])), float(k % 60 < 6)});
  }
  // Stored as single scalars, so the accessor holds 2 * 1801 = 3602 elements, twice the number of
  // keys.
  add(b.Floats(weights, "SCALAR", 1), weightNode, "weights");
  return "[{\"name\":\"dance\",\"samplers\":[" + samplers + "],\"channels\":[" + channels + "]}]";
}

std::vector<uint8_t> AvatarFile() {
  const AvatarMesh mesh = MakeAvatarMesh();
  gltf_test::GlbBuilder b;
  const int position = b.Floats(mesh.positions, "VEC3", 3);
  const int normal = b.Floats(mesh.normals, "VEC3", 3);
  // The count is in elements of four joints: 20,000 for 80,000 bytes.
  const int joints = b.Accessor(mesh.joints, 5121, "VEC4", kAvatarVertices);
  const int weights = b.Floats(mesh.weights, "VEC4", 4);
  const int smile = b.Floats(mesh.smile, "VEC3", 3);
  const int blink = b.Floats(mesh.blink, "VEC3", 3);
  const int indices = b.Accessor(mesh.indices, 5125, "SCALAR", mesh.indices.size());
  // One matrix a bone in index order, which must match the order of jointList below.
  const int inverse = b.Floats(InverseBindMatrices(), "MAT4", 16);
  std::string nodes = "[";
  std::string jointList;
  for (int bone = 0; bone < kBones; ++bone) {
    float offset[3];
    BoneOffset(bone, offset);
    std::string children;
    // The reverse of ParentOf: bone 0 has children 1 and 2. Bone 31 keeps 63 but not 64, which is
    // past the bones and is the body's node.
    for (int child : {2 * bone + 1, 2 * bone + 2}) {
      if (child < kBones) {
        children += std::string(children.empty() ? "" : ",") + Number(child);
      }
    }
    // Written in index order, so a bone's number is also its node index. The trailing comma is
    // right after every bone because the body's node follows.
    nodes += "{\"name\":\"bone" + Number(bone) + "\",\"translation\":[" + std::to_string(offset[0]) + "," +
             std::to_string(offset[1]) + "," + std::to_string(offset[2]) + "],\"children\":[" + children + "]},";
    jointList += std::string(jointList.empty() ? "" : ",") + Number(bone);
  }
  nodes += "{\"name\":\"body\",\"mesh\":0,\"skin\":0}]";
  b.Set("nodes", nodes);
  b.Set("skins", "[{\"name\":\"armature\",\"joints\":[" + jointList + "],\"inverseBindMatrices\":" + Number(inverse) +
                     "}]");
  b.Set("materials", "[{\"name\":\"skin\"}]");
  // The targets are listed smile first, then blink; the default weights, the target names and the
  // animated weights all rely on that order.
  b.Set("meshes", "[{\"name\":\"body\",\"primitives\":[{\"attributes\":{\"POSITION\":" + Number(position) +
                      ",\"NORMAL\":" + Number(normal) + ",\"JOINTS_0\":" + Number(joints) + ",\"WEIGHTS_0\":" +
                      Number(weights) + "},\"indices\":" + Number(indices) +
                      ",\"material\":0,\"targets\":[{\"POSITION\":" + Number(smile) + "},{\"POSITION\":" +
                      Number(blink) + "}]}],\"weights\":[0,0],\"extras\":{\"targetNames\":[\"smile\",\"blink\"]}}]");
  // kBones is the body's node index; morph weights are animated on the node that carries the mesh.
  b.Set("animations", AddAnimation(b, kBones));
  // Two roots: bone 0, which brings in the other bones as descendants, and the body.
  b.Set("scenes", "[{\"nodes\":[0," + Number(kBones) + "]}]");
  b.Set("scene", "0");
  return b.Build();
}

// Built once, on the first call. Callers pass the result as an argument, so the building is over
// before any timing loop starts, and both importers read the same bytes.
const std::vector<uint8_t>& Grid() {
  static const std::vector<uint8_t> file = GridFile();
  return file;
}

const std::vector<uint8_t>& Avatar() {
  static const std::vector<uint8_t> file = AvatarFile();
  return file;
}

// Whether the engine's model holds the avatar: its bones, one skinned mesh
// with its morph targets, and the animation sampled over 60 s.
bool HoldsAvatar(ZorvikGL::S3DModelBuffer& model) {
  // Looks the pose up by the name AddAnimation gives the animation.
  ZorvikGL::S3DModelPose* pose = model.m_libPose.FindPose(u"dance", true);
  // The order of the tests matters: the mesh count is checked before entry 0 is read, and the pose
  // for null before its joints are.
  return model.m_mapBone.GetLength() == kBones + 1 && model.GetMeshEntryCount() == 1 &&
         model.GetMeshEntry(0)->arrayMorphTarget.GetLength() == 2 && pose != nullptr &&
         pose->GetJointCount() == kBones && pose->GetJoint(0)->trackMatrix.GetLength() == kSampledFrames;
}

// The input, model and importer are made and destroyed in each iteration, so their cost is timed
// too. holds checks every import, so one that comes out incomplete stops the run instead of giving
// a fast figure.
void TimeEngine(benchmark::State& state, const std::vector<uint8_t>& file, bool (*holds)(ZorvikGL::S3DModelBuffer&)) {
  state.counters["bytes"] = double(file.size());
  for (auto _ : state) {
    // The cast only drops const to fit the parameter. The bytes must stay unchanged, since later
    // iterations and the other importer read them again.
    SSystem::SMemoryReferenceFile input(const_cast<uint8_t*>(file.data()), unsigned(file.size()));
    ZorvikGL::S3DModelBuffer model;
    ZorvikGL::S3DModelGLTFImporter importer;
    if (importer.Load(&model, &input) != 0 || !holds(model)) {
      state.SkipWithError("the engine did not import the file");
      break;
    }
    benchmark::DoNotOptimize(model.GetVertexArrayLength());
  }
}

void TimeAssimp(benchmark::State& state, const std::vector<uint8_t>& file, bool (*holds)(const aiScene&)) {
  state.counters["bytes"] = double(file.size());
  for (auto _ : state) {
    Assimp::Importer importer;
    // Zero flags ask for no post-processing, and "glb" names the format because there is no file
    // name to tell it from. The scene belongs to the importer and goes with it at the end of the
    // iteration.
    const aiScene* scene = importer.ReadFileFromMemory(file.data(), file.size(), 0, "glb");
    if (scene == nullptr || !holds(*scene)) {
      state.SkipWithError("assimp did not read the file");
      break;
    }
    benchmark::DoNotOptimize(scene->mMeshes[0]->mVertices);
  }
}

void BM_Mesh_Engine(benchmark::State& state) {
  // The lambda captures nothing, so it converts to the plain function pointer TimeEngine takes.
  TimeEngine(state, Grid(), [](ZorvikGL::S3DModelBuffer& model) {
    return model.GetMeshEntryCount() == 1 && model.GetMeshEntry(0)->countPrimitive == model_grid::kTriangles;
  });
}
BENCHMARK(BM_Mesh_Engine)->Name("ImportMesh<Engine>")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mesh_Assimp(benchmark::State& state) {
  TimeAssimp(state, Grid(), [](const aiScene& scene) {
    // The same test as for the engine, in assimp's terms: one mesh with every triangle present.
    return scene.mNumMeshes == 1 && scene.mMeshes[0]->mNumFaces == model_grid::kTriangles;
  });
}
BENCHMARK(BM_Mesh_Assimp)->Name("ImportMesh<Assimp>")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Avatar_Engine(benchmark::State& state) { TimeEngine(state, Avatar(), &HoldsAvatar); }
BENCHMARK(BM_Avatar_Engine)->Name("ImportAvatar<Engine>")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Avatar_Assimp(benchmark::State& state) {
  // Expects one bone channel for each of the 64 bones and a separate channel for the morph
  // weights.
  TimeAssimp(state, Avatar(), [](const aiScene& scene) {
    // assimp keeps one channel a node (rotation and translation together).
    return scene.mNumMeshes == 1 && scene.mMeshes[0]->mNumBones == kBones && scene.mNumAnimations == 1 &&
           scene.mAnimations[0]->mNumChannels == kBones && scene.mAnimations[0]->mNumMorphMeshChannels == 1;
  });
}
BENCHMARK(BM_Avatar_Assimp)->Name("ImportAvatar<Assimp>")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
