// The classes "ModelBuffer", "ModelPose" and "ModelPoseLibrary" through
// scripts: a model the test writes with the engine's model writer and a
// pose library it writes with the pose writer, loaded by path and by stream,
// poses applied and multiplied onto the model's bones exactly as the same
// engine calls do, the weight edge cases, the loader chosen by MIME type or
// extension, the libraries of an instance, and paths the machine's policy
// refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "common/system/s_chunk_file.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_script_policy.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "pl_3d_render_test_support.h"
#include "support/temp_directory.h"

namespace ModelClassesTest {

using namespace ZorvikGL;

// A quarter turn about z.
const S3DQuaternion kQuarterTurn{std::sqrt(0.5), 0.0, 0.0, std::sqrt(0.5)};

// Copies everything the buffer holds, whatever position it was left at. The vector is sized from
// the buffer's length before the read, so one Read fills it, and the buffer's position has moved
// when the function returns.
std::vector<uint8_t> BytesOf(SSystem::SSmartBuffer& buffer) {
  std::vector<uint8_t> bytes(static_cast<size_t>(buffer.GetLength()));
  // The buffer has just been written to, so reading without this rewind would start wherever the
  // writer stopped.
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  buffer.Read(bytes.data(), unsigned(bytes.size()));
  return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Binary mode keeps line-end bytes from being translated on Windows. The stream is a temporary,
  // so it is flushed and closed at the end of this statement and the file can be opened by path as
  // soon as the function returns.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Two triangles of the library material "skin" (a mesh the file names by
// its material) and the bones "hip" and "leg" under the bone root.
void BuildModel(S3DModelBuffer& model) {
  auto* skin = new S3DMaterial;
  model.m_libMaterial.AddMaterial(u"skin", skin);
  const S3DVertexPosition positions[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}};
  // The quad is split along the edge from vertex 1 to vertex 2, and both triangles wind the same
  // way. Two triangles use six indices over four vertices, which are the 2 and the 4 in the call
  // below.
  const uint32_t indices[] = {0, 1, 2, 1, 3, 2};
  ASSERT_EQ(model.AddIndexedTriangleList(skin, 0, 2, 4, positions, positions, nullptr, nullptr, indices), 0);
  for (const char16_t* name : {u"hip", u"leg"}) {
    auto* bone = new S3DModelBoneSpace;
    // Each bone is entered twice: in the name map, where BoneOf looks it up, and under the root
    // space, which makes it part of the skeleton. The names are updated only after both bones are
    // in place.
    model.m_mapBone.Insert(name, bone);
    model.m_spaceBoneRoot.AddChildSpace(bone);
  }
  model.UpdateBoneNames();
}

// Makes a new pose on each call, which the callers hand to a library's AddPose. Only "hip" gets a
// joint, so "leg" is the bone the pose says nothing about.
S3DModelPose* TurnPose() {
  auto* pose = new S3DModelPose;
  auto* joint = new S3DModelPose::Joint;
  joint->params.rotation = kQuarterTurn;
  joint->params.offset = {2.0, 0.0, 0.0};
  pose->SetJoint(u"hip", joint);
  pose->m_nDuration = 1500;
  // The rate is counted in 1/65536ths of a frame per second: 30 * 65536 reads back through
  // getFramePerSec as "30.".
  pose->m_nFrameRatio = 30 * 65536;
  return pose;
}

// Serializes the library in memory, behind a file header of the pose library type. Failures are
// reported with EXPECT because ASSERT can only be used in functions that return void.
std::vector<uint8_t> PoseLibraryBytes(S3DModelPoseLibrary& library) {
  SSystem::SSmartBuffer buffer;
  SSystem::SChunkFile::FILE_HEADER header;
  header.Set(kModelPoseLibraryFileType, "poses");
  SSystem::SChunkFile writer;
  EXPECT_EQ(writer.Open(&buffer, false, SSystem::modeCreate | SSystem::modeWrite, &header), 0);
  EXPECT_EQ(library.WriteRecords(writer), 0);
  // The chunk file is closed before the bytes are taken, so that anything it still writes on
  // closing is part of the result.
  writer.Close();
  return BytesOf(buffer);
}

// Find gives a negative index for an unknown name, which becomes nullptr here; callers check for
// it before they read the bone.
S3DModelBoneSpace* BoneOf(S3DModelBuffer& model, const char16_t* name) {
  const int index = model.m_mapBone.Find(name);
  return index >= 0 ? model.m_mapBone.GetValueAt(unsigned(index)) : nullptr;
}

// The bone's local matrix and position offset, as text of full precision.
std::string BoneText(S3DModelBoneSpace* bone) {
  S3DMatrix m;
  bone->GetLocalMatrix(m);
  char text[256];
  // Seventeen significant digits tell any two different doubles apart, so equal text means equal
  // values and no tolerance hides a small deviation. The upper-left 2x2 part and the x offset are
  // enough for a pose that turns about z and moves along x.
  std::snprintf(text, sizeof text, "%.17g %.17g %.17g %.17g | %.17g", m.m11, m.m12, m.m21, m.m22,
                bone->m_vPositionOffset.x);
  return text;
}

class PLModelClassesTest : public PalimorTest::Render3DScriptTest {
 protected:
  void SetUp() override {
    Render3DScriptTest::SetUp();
    S3DModelBuffer model;
    BuildModel(model);
    ASSERT_EQ(model.SaveModel(Utf16(modelPath).GetString(), nullptr, nullptr), 0);
    S3DModelPoseLibrary library;
    library.AddPose(u"turn", TurnPose());
    // A pose without joints, there to show that a lookup by name finds it all the same.
    library.AddPose(u"idle", new S3DModelPose);
    WriteFile(posePath, PoseLibraryBytes(library));
  }
  static SSystem::SString Utf16(const std::string& text) { return ZorvikTest::Utf16(text); }
  // The first call passes true to Run and sets the flag by the assignment inside the condition;
  // later calls pass false and go on with the globals already there. A test that calls Restart
  // resets the flag, so that its next script counts as a first one again.
  std::string RunHere(const std::string& source) { return Run(source, !m_bDeclared && (m_bDeclared = true)); }
  // The script's loaded model `mb` and the same model loaded by the engine
  // with the same pose applied in C++.
  S3DModelBuffer* ScriptModel() { return EngineOf<S3DModelBuffer>(u"mb"); }

  // Must stay declared before the two paths, because members are initialized in declaration order
  // and both paths are built from it.
  ZorvikTest::TempDirectory folder;
  const std::string modelPath = folder / "figure.mdfx";
  const std::string posePath = folder / "figure.poses";
  bool m_bDeclared = false;
};

TEST_F(PLModelClassesTest, PosesAppliedByScriptsMoveBonesAsTheEngineCallsDo) {
  // A call without a weight is expected to equal weight 1.0. The row with 0.25 and 0.5 expects
  // only the 0.25 to matter, since the engine call it is compared with gets 0.0 as its last
  // argument.
  const struct {
    const char* call;
    double weight;
    bool product;
  } cases[] = {{"applyPoseTo(mb, 0.5)", 0.5, false},         {"applyPoseTo(mb)", 1.0, false},
               {"productPoseTo(mb, 0.25, 0.5)", 0.25, true}, {"productPoseTo(mb)", 1.0, true},
               {"applyPoseTo(mb, 0.0)", 0.0, false},         {"productPoseTo(mb, 1e-9)", 1e-9, true}};
  S3DModelPoseLibrary library;
  S3DModelPose* pose = library.AddPose(u"turn", TurnPose()) == 0 ? library.GetPoseAt(0) : nullptr;
  ASSERT_NE(pose, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    Restart();
    m_bDeclared = false;
    ASSERT_EQ(RunHere("var mb = new ModelBuffer(); var lib = new ModelPoseLibrary(); result = '' + mb.loadModel('" +
                      modelPath + "') + lib.loadLibrary('" + posePath +
                      "'); var pose = lib.getPoseAs('turn');"
                      "mb.getMeshCount(); pose." +
                      c.call + "; pose." + c.call +
                      "; result += pose.getAnimationTime() +"
                      "',' + pose.getFramePerSec();"),
              "truetrue1500,30.");
    // Loaded from the same file as the script's model, not built in memory, so both sides start
    // from identical data.
    S3DModelBuffer expected;
    ASSERT_EQ(expected.LoadModel(Utf16(modelPath).GetString(), nullptr), 0);
    // Twice, as in the script: the second round starts from bones the first has already moved, so
    // a difference in how results build up shows as well.
    for (int round = 0; round < 2; ++round) {
      c.product ? pose->ApplyRelativeTo(&expected, c.weight, 0.0) : pose->ApplyTo(&expected, c.weight, 0.0);
    }
    S3DModelBuffer* model = ScriptModel();
    ASSERT_NE(model, nullptr);
    ASSERT_NE(BoneOf(*model, u"hip"), nullptr);
    EXPECT_EQ(BoneText(BoneOf(*model, u"hip")), BoneText(BoneOf(expected, u"hip")));
    // The pose has no joint for this bone, so this checks that both sides treat a bone without a
    // joint alike.
    EXPECT_EQ(BoneText(BoneOf(*model, u"leg")), BoneText(BoneOf(expected, u"leg")));
  }
}

TEST_F(PLModelClassesTest, PoseAndLibraryEdgeCases) {
  const std::string load = "var lib = new ModelPoseLibrary(); var ok = lib.loadLibrary('" + posePath + "');";
  // An expected text that starts with "!" is the message of the raised exception. The two rows
  // without a usable pose differ: after the library is disposed the time reads 0 but the rate
  // still 30, while a new ModelPose reads 0 for both.
  const std::pair<std::string, std::string> rows[] = {
      // A model file is no pose library; a missing file opens nothing.
      {"var lib = new ModelPoseLibrary(); result = '' + lib.loadLibrary('" + modelPath + "') + lib.loadLibrary('" +
           (folder / "none.poses") + "') + lib.loadLibrary('') + (lib.getPoseAs('turn') == null);",
       "falsefalsefalsetrue"},
      {load + "result = '' + ok + (lib.getPoseAs('idle') != null) + (lib.getPoseAs('walk') == null);", "truetruetrue"},
      // A pose of a library that went reads as no pose.
      {load + "var pose = lib.getPoseAs('turn'); lib.dispose(); result = '' + pose.getAnimationTime() + ',' +"
              "pose.getFramePerSec(); pose.applyPoseTo(null);",
       "0,30."},
      {"var pose = new ModelPose(); result = '' + pose.getAnimationTime() + ',' + pose.getFramePerSec(); "
       "pose.applyPoseTo(null);"
       "pose.productPoseTo(null, 1.0);",
       "0,0."},
      {"var lib = new ModelPoseLibrary(); lib.dispose(); lib.loadLibrary('x');",
       "!ModelPoseLibrary.loadLibrary の this が null です"},
      {"var lib = new ModelPoseLibrary(); lib.dispose(); lib.getPoseAs('x');",
       "!ModelPoseLibrary.getPoseAs の this が null です"},
      // Read from a stream, which stays open.
      {"var lib = new ModelPoseLibrary(); var s = new InputStream('" + posePath +
           "'); result = '' + lib.readLibrary(s) +"
           "(lib.getPoseAs('turn') != null); s.close(); result += lib.readLibrary(s);",
       "truetruefalse"},
  };
  for (const auto& [source, expected] : rows) {
    Restart();
    m_bDeclared = false;
    EXPECT_EQ(RunHere(source), expected) << source;
  }
  // The rows compare messages only, so the exception's class is checked separately here.
  Restart();
  EXPECT_EQ(RunForExceptionClass("var lib = new ModelPoseLibrary(); lib.dispose(); lib.readLibrary(null);"),
            "NullPointerException");
}

// The pose found only in a library that the engine linked to the script's.
TEST_F(PLModelClassesTest, PosesOfLinkedLibrariesAreFound) {
  S3DModelPoseLibrary linked;
  linked.AddPose(u"wave", TurnPose());
  ASSERT_EQ(RunHere("var lib = new ModelPoseLibrary(); result = 1;"), "1");
  auto* library = EngineOf<S3DModelPoseLibrary>(u"lib");
  ASSERT_NE(library, nullptr);
  ASSERT_GE(library->AddLibrary(&linked), 0);
  // No Restart comes in between, so this script sees the same `lib` that the engine has just
  // linked.
  EXPECT_EQ(RunHere("result = '' + lib.getPoseAs('wave').getAnimationTime() + (lib.getPoseAs('nowhere') == null);"),
            "1500true");
  // `linked` is a local that ends with this function while the script's library lives on in the
  // machine, so the link is cut first.
  library->RemoveAllLibraries();
}

TEST_F(PLModelClassesTest, ModelsLoadByMimeTypeOrExtensionAndSave) {
  // Both copies hold the same bytes as the standard model, so a different outcome can only come
  // from the loader chosen.
  std::filesystem::copy_file(modelPath, folder / "figure.vrm");
  std::filesystem::copy_file(modelPath, folder / "figure.unknown");
  // A MIME type outranks the extension: figure.vrm fails by its extension but loads as
  // application/x-mdfx, and the standard file fails once a glTF type is given. The save rows load
  // each file back and expect its one mesh. The stream row seeks to 0 because writing left the
  // position at the end, and expects false from the closed file.
  const std::pair<std::string, std::string> rows[] = {
      // "vrm" takes the glTF loader, which refuses the standard model file;
      // an extension or MIME type the table lacks reads the standard one.
      {"var mb = new ModelBuffer(); result = '' + mb.loadModel('" + (folder / "figure.vrm") +
           "') +"
           "mb.loadModel('" +
           (folder / "figure.unknown") +
           "') + mb.getMeshCount() +"
           "mb.loadModel('" +
           (folder / "figure.vrm") +
           "', 'application/x-mdfx') +"
           "mb.loadModel('" +
           modelPath + "', 'modle/gltf+binary') + mb.loadModel('" + modelPath + "', 'text/plain');",
       "falsetrue1truefalsetrue"},
      {"var mb = new ModelBuffer(); mb.loadModel('" + modelPath + "'); result = '' + mb.saveModel('" +
           (folder / "copy.xml") + "', 'application/x-xmlmdf') + mb.saveModel('" + (folder / "sub/copy.mdfx") +
           "'); var back = new ModelBuffer();"
           "result += '' + back.loadModel('" +
           (folder / "copy.xml") +
           "', 'application/x-xmlmdf') + back.getMeshCount();"
           "var third = new ModelBuffer(); result += '' + third.loadModel('" +
           (folder / "sub/copy.mdfx") + "') + third.getMeshCount();",
       "truetruetrue1true1"},
      {"var mb = new ModelBuffer(); var f = new RandomAccessFile('" + (folder / "raf.mdfx") +
           "', 'rw');"
           "mb.loadModel('" +
           modelPath +
           "'); result = '' + mb.writeModel(f); f.seek(0); var back = new ModelBuffer();"
           "result += '' + back.readModel(f) + back.getMeshCount(); f.close(); result += '' + back.readModel(f) +"
           "back.readModel(new InputStream('" +
           modelPath + "'), 'application/x-mdfx');",
       "truetrue1falsetrue"},
      {"var mb = new ModelBuffer(); result = '' + (mb.getTextureLibrary() != null) + (mb.getMaterialLibrary() != null) "
       "+"
       "(mb.getPoseLibrary() != null) + mb.getMaterialLibrary().addMaterialAs('skin', new Material()) +"
       "(mb.getMaterialLibrary().getMaterialAs('skin') != null);",
       "truetruetruetruetrue"},
      {"var mb = new ModelBuffer(); var t = mb.getTextureLibrary(); mb.dispose(); mb = null; t.removeAllTexture();",
       "!this が TextureLibrary ではありません"},
      {"var mb = new ModelBuffer(); mb.dispose(); mb.loadModel('x');", "!this が ModelBuffer ではありません"},
  };
  for (const auto& [source, expected] : rows) {
    Restart();
    m_bDeclared = false;
    EXPECT_EQ(RunHere(source), expected) << source;
  }
}

// An instance's libraries are those of the model it was made from.
TEST_F(PLModelClassesTest, AnInstancesLibrariesAreItsSourceModels) {
  S3DModelBuffer master;
  BuildModel(master);
  // Added to the master alone, so finding it through the instance proves which library the script
  // was given.
  master.m_libMaterial.AddMaterial(u"only-master", new S3DMaterial);
  S3DModelBuffer instance;
  ASSERT_EQ(instance.InstantiateFrom(&master), 0);
  SetBorrowedGlobal(u"inst", u"ModelBuffer", static_cast<S3DRenderBufferInterface*>(&instance));
  EXPECT_EQ(RunHere("result = '' + (inst.getMaterialLibrary().getMaterialAs('only-master') != null);"), "true");
  // The machine is restarted while both models still exist, because the global `inst` refers to a
  // local of this test.
  Restart();
}

TEST_F(PLModelClassesTest, PathsThePolicyRefusesAreFalse) {
  ZorvikTest::TempDirectory writable;
  // Set after SetUp has written the model and pose files, so both exist and their refusal comes
  // from the policy. The last save goes into the permitted folder and succeeds, although `mb` is
  // empty because its load was refused.
  machine->SetPolicy(
      SSystem::SScriptPolicy::ForDocument(Utf16(writable.Path()).GetString(), Utf16(writable.Path()).GetString()));
  EXPECT_EQ(
      RunHere("var mb = new ModelBuffer(); var lib = new ModelPoseLibrary(); var d = new RenderDevice.ShaderDesc();"
              "result = '' + mb.loadModel('" +
              modelPath + "') + lib.loadLibrary('" + posePath +
              "') +"
              "d.loadDescriptor('" +
              (folder / "shader.xml") + "') + mb.saveModel('" + (folder / "out.mdfx") +
              "') +"
              "mb.saveModel('" +
              (writable / "in.mdfx") + "');"),
      "falsefalsefalsefalsetrue");
  // A refused save must not leave even an empty file behind, which the false result alone would
  // not show.
  EXPECT_FALSE(std::filesystem::exists(folder / "out.mdfx"));
}

}  // namespace ModelClassesTest
