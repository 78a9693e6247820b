// The scene-document classes through scripts over documents the tests
// write and load through a composition manager: scenes and their spaces,
// managers and documents, the composition's own members (timeline posts,
// items created and removed at once or at the next frame), parameters of
// every kind, keyframes, descriptors, items and their controllers and
// transforms.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "common/palimor/pl_native_object.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_space_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "pl_scene_test_support.h"

namespace SceneClassesTest {

using PalimorTest::SceneDocument;
using ZorvikGL::S3DScene;
using ZorvikGL::S3DSceneComposer;

// Two spaces and three items under the root, a space with an item and a
// light inside the first space.
const char kChildren[] =
    "<space id='a'><children><model id='m1'><model value='box'/><position value='-8 0 40'/></model>"
    "<light id='l1'/></children></space>"
    "<space id='b'/>"
    "<model id='m2'><model value='box'/><position value='8 0 40'/></model>"
    "<model id='m3'/>";

// Each RunOn starts over, so script variables from an earlier run are gone; a later Run with false
// as its second argument continues on the same machine and still sees them. Tests use the pair to
// set a case up and then probe it further.
class PLSceneClassesTest : public PalimorTest::SceneScriptTest {
 protected:
  // A fresh machine with the document's globals.
  std::string RunOn(SceneDocument& scene, const std::string& source) {
    // The restart has to come first: the globals belong to the machine, and a restart after
    // setting them would throw them away.
    Restart();
    SetDocumentGlobals(scene);
    return Run(source);
  }
};

// ---- scenes and spaces

TEST_F(PLSceneClassesTest, ASceneHandsOutItsRootSpaceAndSpacesFindDirectChildrenByExactName) {
  ZorvikTest::SceneMapper engine;
  // Whole answers are compared as joined text, so "truetrue" is two checks: the root space exists,
  // and a name no child bears gives null rather than an exception.
  EXPECT_EQ(Run("var s = new Scene(); var r = s.getRootSpace(); result = '' + (r != null) + (r.getChildAs('x') == null);"),
            "truetrue");
  // Spaces of a document are named by their identity; plain scene spaces
  // have no name.
  S3DScene scene;
  S3DSceneComposer::SpaceSerializer first, second, lower;
  S3DScene::Space plain;
  first.SetItemIdentity(u"twin");
  second.SetItemIdentity(u"twin");
  lower.SetItemIdentity(u"a");
  // The order of this list is the order of adding, which the pointer check below relies on: first
  // goes in before second, though both are called 'twin'.
  for (S3DScene::Space* space : std::initializer_list<S3DScene::Space*>{&plain, &first, &second, &lower}) {
    ASSERT_EQ(scene.GetRootSpace().AddChildSpace(space), 0);
  }
  Restart();
  SetSceneGlobal(u"scene", &scene);
  // Reads in order: 'twin' is found; 'A' does not match 'a', so case counts; 'a' is found; the
  // empty name finds nothing although the plain space has no name; and a search from inside 'twin'
  // finds neither the space itself nor its sibling of that name.
  EXPECT_EQ(Run("var r = scene.getRootSpace(); var t = r.getChildAs('twin'); result = '' + (t != null) +"
                "(r.getChildAs('A') == null) + (r.getChildAs('a') != null) + (r.getChildAs('') == null) +"
                "(t.getChildAs('twin') == null);"),
            "truetruetruetruetrue");
  EXPECT_EQ(EngineOf<S3DScene::Space>(u"t"), static_cast<S3DScene::Space*>(&first)) << "the child added first";
  // The child spaces are locals declared after the scene, so they are destroyed before it.
  // Detaching them here keeps the scene from holding pointers to destroyed children in between.
  scene.GetRootSpace().DetachAllChildSpaces();
}

TEST_F(PLSceneClassesTest, SpacesOfAFinalisedSceneAndWrongThisRaise) {
  ZorvikTest::SceneMapper engine;
  // Setting s to null gives up the script's reference to the scene while r still names its root
  // space. The script object in r outlives the space behind it, so the member call must notice
  // that and raise instead of reaching into it.
  EXPECT_EQ(Run("var s = new Scene(); var r = s.getRootSpace(); s = null; r.getChildAs('a');"),
            "!this が Scene.Space ではありません");
  Restart();
  Palimor::PLObject* text = context->NewString(u"no scene");
  // CallDirectly hands the member a `this` of the test's choosing, here a String, so the member's
  // own check of its object is what answers.
  EXPECT_EQ(CallDirectly(u"Scene", u"getRootSpace", text, {}), "raised: this が Scene ではありません");
  context->ReleaseObject(text);
}

// ---- managers and documents
// The machine a composition manager runs its documents' scripts on knows
// the scene classes: a script there walks the composition it is handed.
TEST_F(PLSceneClassesTest, TheManagersOwnMachineRunsSceneScripts) {
  SceneDocument scene(kChildren);
  ASSERT_NE(scene.composition, nullptr);
  // This is the manager's machine, not the fixture's: it needs a context of its own, and the
  // objects made through that context are released through it too.
  Palimor::PLVirtualMachine* own = scene.manager.GetScriptMachine();
  ASSERT_NE(own, nullptr);
  Palimor::PLContext local(own);
  Palimor::PLObject* comp =
      Palimor::NewSceneScriptObject(&local, static_cast<S3DSceneComposer::Parameter*>(scene.composition.get()));
  ASSERT_NE(comp, nullptr);
  local.ReleaseObject(own->CreateMember(&local, u"comp", comp));
  // Expected is "6true". The six are a, b, m2 and m3 from kChildren plus eye and sun, which the
  // document brings along; m1 and l1 lie inside space a and are not counted at this level.
  own->RunScriptText(&local, u"var walked = \"\" + comp.getChildItemCount() + comp.getSceneItemAs(\"m2\").isItemVisible();",
                     u"walk.txt");
  // The script's exception is turned into the test's failure message. It is released before FAIL,
  // because FAIL returns from the test at once.
  if (Palimor::PLObject* exception = local.TakeException()) {
    SSystem::SString message;
    exception->ToString(message);
    local.ReleaseObject(exception);
    FAIL() << PalimorTest::U8(message.GetString());
  }
  Palimor::PLObject* walked = own->GetMember(&local, u"walked");
  SSystem::SString text;
  ASSERT_TRUE(walked != nullptr && walked->ToString(text));
  EXPECT_EQ(PalimorTest::U8(text.GetString()), "6true");
  local.ReleaseObject(walked);
  // The global is emptied while the composition still exists, so the manager's machine is not left
  // with a script object for it when the document is torn down.
  local.ReleaseObject(own->CreateMember(&local, u"comp", nullptr));
}


TEST_F(PLSceneClassesTest, ADocumentNeedsAManagerAndKeepsItAlive) {
  ZorvikTest::SceneMapper engine;
  // Nothing has been loaded into this document, so each look-up of an asset has to answer null
  // without raising.
  EXPECT_EQ(Run("var m = new SceneManager(); var c = new SceneComposer(m); result = '' +"
                "(c.getAssetImageAs('x') == null) + (c.getAssetModelAs('x') == null) + (c.getAssetPoseAs('x') == null);"),
            "truetruetrue");
  EXPECT_EQ(Run("new SceneComposer();", false), "!SceneComposer.<init> の引数が SceneManager ではありません");
  // The manager's only script reference is the document's: it lives as
  // long as the document.
  Restart();
  // The manager is created inside the argument list and never stored in a variable, so after this
  // statement no script variable keeps it.
  EXPECT_EQ(Run("var c = new SceneComposer(new SceneManager()); result = '' + (c.getAssetMaterialAs('x') == null);"), "true");
  // EngineOf gives the engine object behind a script variable, which lets the manager be examined
  // from C++ without the script taking another reference to it.
  auto* document = EngineOf<S3DSceneComposer>(u"c");
  ASSERT_NE(document, nullptr);
  ASSERT_NE(document->GetCompositionManager(), nullptr);
  EXPECT_EQ(document->GetCompositionManager()->GetCachedCount(), 0u) << "the manager is alive";
  // Dropping c ends the document, and with it the last thing that kept the manager. The run has to
  // finish normally, which "1" shows.
  EXPECT_EQ(Run("c = null; result = 1;", false), "1");
}

TEST_F(PLSceneClassesTest, AssetsComeOutByIdAndKind) {
  SceneDocument scene(kChildren);
  ASSERT_NE(scene.composition, nullptr);
  // The id 'box' belongs to a model, so asking for it as an image or as audio gives null: both the
  // id and the kind must match. The closing 1 is the mesh count of that model.
  EXPECT_EQ(RunOn(scene, "result = '' + (doc.getAssetModelAs('box') != null) + (doc.getAssetImageAs('box') == null) +"
                         "(doc.getAssetAudioAs('box') == null) + (doc.getAssetModelAs('nothing') == null) +"
                         "doc.getAssetModelAs('box').getMeshCount();"),
            "truetruetruetrue1");
  EXPECT_EQ(RunOn(scene, "result = '' + (comp.getComposer().getAssetModelAs('box') != null);"), "true")
      << "a document handed out by an item serves the same";
}

// ---- the composition

TEST_F(PLSceneClassesTest, CreatedItemsGetUniqueIdsAndUnknownTagsGiveNull) {
  SceneDocument scene(kChildren);
  ASSERT_NE(scene.composition, nullptr);
  // Taken before the script runs, so the check at the end measures what the script added and does
  // not depend on how many items the document brings.
  const unsigned named = scene.composition->GetNamedItemCount();
  // Space a starts with m1 and l1. The two lights asked for as 'n' become n and n1, and the
  // unnamed one makes five children. The unknown tag and the attempt to create inside m2, which is
  // no space, both give null; they come after the count is read.
  EXPECT_EQ(RunOn(scene, "var a = comp.getSceneItemAs('a'); var n1 = comp.createSpaceChild(a, 'light', 'n');"
                         "var n2 = comp.createSpaceChild(a, 'light', 'n'); var u = comp.createSpaceChild(a, 'light', '');"
                         "result = n1.getItemIdentity() + ',' + n2.getItemIdentity() + ',' + (u != null) + ',' +"
                         "(comp.getSceneItemAs('n1') != null) + ',' + a.getChildItemCount() + ',' +"
                         "(comp.createSpaceChild(a, 'no_such_item', 'x') == null) + ',' +"
                         "(comp.createSpaceChild(comp.getSceneItemAs('m2'), 'light', 'x') == null);"),
            "n,n1,true,true,5,true,true");
  EXPECT_EQ(scene.composition->GetNamedItemCount(), named + 2) << "the unnamed item is the space's own";
}

TEST_F(PLSceneClassesTest, RemovedItemsGoAtOnceFromTheSpaceThatHoldsThem) {
  SceneDocument scene(kChildren);
  ASSERT_NE(scene.composition, nullptr);
  // Built from the same text, so both compositions have an 'm2'. A refusal further down therefore
  // cannot come from the id being unknown; it has to come from where the item lives.
  SceneDocument other(kChildren);
  ASSERT_NE(other.composition, nullptr);
  SetSceneGlobal(u"unused", &scene.scene);
  // m1 lies in a but is removed by way of b, and the unnamed light by way of the composition, so
  // the space passed need not be the direct holder. The second removal of m1 answers false. Of m1,
  // l1 and the new light, one child is left in a.
  EXPECT_EQ(RunOn(scene, "var a = comp.getSceneItemAs('a'); var b = comp.getSceneItemAs('b');"
                         "var m1 = comp.getSceneItemAs('m1'); var u = comp.createSpaceChild(a, 'light', '');"
                         "var first = comp.removeSpaceChild(b, m1); var again = comp.removeSpaceChild(b, m1);"
                         "var unnamed = comp.removeSpaceChild(comp, u);"
                         "result = '' + first + again + unnamed + a.getChildItemCount() + (comp.getSceneItemAs('m1') == null);"),
            "truefalsetrue1true");
  // The variable m1 still holds its script object after the removal, so the call reaches the
  // member, which finds no item behind it and raises.
  EXPECT_EQ(Run("m1.getItemIdentity();", false), "!this が SceneProperty ではありません")
      << "the item was deleted at once";
  // An item of another composition is no item of this one: nothing goes.
  SetSceneGlobal(u"theirs", static_cast<S3DSceneComposer::Parameter*>(other.composition.get()));
  // Both removals answer false: m2 is foreign, and the composition cannot be removed from itself.
  // m2 is then found in its own composition and still answers its identity, so the refusal did it
  // no harm.
  EXPECT_EQ(Run("var m2 = theirs.getSceneItemAs('m2'); result = '' + comp.removeSpaceChild(comp, m2) +"
                "comp.removeSpaceChild(comp, comp) + (theirs.getSceneItemAs('m2') != null) + m2.getItemIdentity();",
                false),
            "falsefalsetruem2");
}

TEST_F(PLSceneClassesTest, QueuedRemovalsHappenOnceAtTheNextFrame) {
  SceneDocument scene(kChildren);
  ASSERT_NE(scene.composition, nullptr);
  const unsigned named = scene.composition->GetNamedItemCount();
  // Four requests are queued: m1 twice, then a, the space that holds m1, and then one with a null
  // space. None may raise, and m1 can still be found because a request alone removes nothing.
  EXPECT_EQ(RunOn(scene, "var a = comp.getSceneItemAs('a'); var m1 = comp.getSceneItemAs('m1');"
                         "comp.delayRemoveItem(a, m1); comp.delayRemoveItem(a, m1); comp.delayRemoveItem(comp, a);"
                         "comp.delayRemoveItem(null, m1); result = '' + (comp.getSceneItemAs('m1') != null);"),
            "true");
  // Drawing a frame is what carries the queue out. The repeated request for m1 and the removal of
  // its parent meet here, so the work must cope with an item that has already gone.
  scene.DrawFrame();
  // The count falls by two although four requests were made. Directly under the composition one
  // child is missing, a, so six become five.
  EXPECT_EQ(scene.composition->GetNamedItemCount(), named - 2);
  EXPECT_EQ(Run("result = '' + (comp.getSceneItemAs('m1') == null) + (comp.getSceneItemAs('a') == null) +"
                "comp.getChildItemCount();",
                false),
            "truetrue5");
}

TEST_F(PLSceneClassesTest, APostedFrameResumesAPausedTimelineAtThatFrame) {
  SceneDocument scene(kChildren);
  ASSERT_NE(scene.composition, nullptr);
  PalimorTest::SceneComposition& composition = *scene.composition;
  // The paused state and a wait of 3 are set by hand, so that the post has something to undo; on a
  // fresh composition the checks below could hold without it.
  composition.m_flagPlaying = true;
  composition.m_flagPaused = true;
  composition.m_nWaitCounter = 3;
  // The three seek constants print as 0, 2 and 3, run together. The post itself is seen in the
  // engine fields that follow.
  EXPECT_EQ(RunOn(scene, "comp.postTimelineFrame(12.5); result = '' + SceneComposition.seekStream +"
                         "SceneComposition.seekJump + SceneComposition.seekJumpReset;"),
            "023");
  // Checked before any frame is drawn: posting records the frame, lifts the pause and clears the
  // wait, while the jump itself is left to the next frame.
  EXPECT_TRUE(composition.m_flagPosted);
  EXPECT_FALSE(composition.m_flagPaused);
  EXPECT_EQ(composition.m_nWaitCounter, 0);
  EXPECT_EQ(composition.m_dPostedFrame, 12.5);
  scene.DrawFrame();
  EXPECT_FALSE(composition.m_flagPosted);
  // A lower bound rather than equality, since a playing timeline may already have moved on within
  // the drawn frame.
  EXPECT_GE(composition.m_dCurrentFrame, 12.5);
  EXPECT_EQ(Run("comp.postTimelineFrame(); result = 0;", false), "0");
  EXPECT_EQ(composition.m_dPostedFrame, 0.0) << "no frame posts frame 0";
}

// ---- parameters

// A parameter that answers binary reads with what it holds and keeps what
// binary writes give it; other types are the base's.
class BinaryParameter : public S3DSceneComposer::Parameter {
 public:
  // Answers only for index 7 and only when the size asked for equals the size held; otherwise it
  // returns 0 and leaves the buffer alone. With 32 bytes held, a read of 16 or 128 bytes fails,
  // which is how the tests provoke the default values.
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override {
    if (index != 7 || bytes != held.size() || buffer == nullptr) {
      return 0;
    }
    std::memcpy(buffer, held.data(), bytes);
    return bytes;
  }
  // Unlike the read, a write is accepted at any index and replaces the held bytes entirely. The
  // size of held afterwards tells how wide the last write was, and lastIndex where it went.
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override {
    lastIndex = index;
    held.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    return bytes;
  }
  std::vector<uint8_t> held;
  uint32_t lastIndex = 0;
};

// Taking the array by reference keeps its length, so sizeof covers all elements; as a pointer
// parameter it would give the size of a pointer. Four doubles give 32 bytes.
template <size_t N>
std::vector<uint8_t> DoubleBytes(const double (&values)[N]) {
  std::vector<uint8_t> bytes(sizeof values);
  std::memcpy(bytes.data(), values, sizeof values);
  return bytes;
}

TEST_F(PLSceneClassesTest, FourVectorsAreAlwaysPointsAndMissingBinaryFormsAreTheIdentity) {
  ZorvikTest::SceneMapper engine;
  BinaryParameter parameter;
  SetSceneGlobal(u"p", &parameter);
  // Read: whatever the fourth double, w is 1; a size the parameter does
  // not hold gives zeros (and the identity for a four-by-four matrix).
  parameter.held = DoubleBytes({1.5, -2.0, 3.25, 9.0});
  // v comes from the 32 held bytes with 9 replaced by 1 in w. Index 6 is refused, so z is zeros
  // with w at 1. The matrix and the two-element vector ask for other sizes, giving the identity
  // and 0. Whole doubles print with a bare point, so "1.0.1.1." is four numbers.
  EXPECT_EQ(Run("var v = p.getVector4DParameter(7); var z = p.getVector4DParameter(6); var m = p.getMatrix4DParameter(7);"
                "var two = p.getVector2DParameter(7);"
                "result = '' + v.x + ',' + v.y + ',' + v.z + ',' + v.w + ';' + z.x + ',' + z.w + ';' + m.m[0] + m.m[1] +"
                "m.m[5] + m.m[15] + ';' + two.x;"),
            "1.5,-2.,3.25,1.;0.,1.;1.0.1.1.;0.");
  // Written: the structure's w is not read.
  EXPECT_EQ(Run("var w = new Vector3D4(); w.x = 4; w.y = 5; w.z = 6; w.w = 7; p.setVector4DParameter(3, w);"
                "p.setVector4DParameter(4, null); result = 1;",
                false),
            "1");
  // Four doubles of 8 bytes. The bytes are copied out with memcpy because the vector holds plain
  // bytes, not doubles.
  ASSERT_EQ(parameter.held.size(), 32u);
  double written[4];
  std::memcpy(written, parameter.held.data(), sizeof written);
  EXPECT_EQ(written[0], 4.0);
  EXPECT_EQ(written[2], 6.0);
  EXPECT_EQ(written[3], 1.0);
  // Still 3 and not 4: the call with a null vector at index 4 never reached the parameter.
  EXPECT_EQ(parameter.lastIndex, 3u);
  // Matrix4D and Vector2D are widened element by element.
  EXPECT_EQ(Run("var m4 = new Matrix4D(); for (var i = 0; i < 16; i++) { m4.m[i] = i + 0.5; } p.setMatrix4DParameter(2, m4);"
                "result = 1;",
                false),
            "1");
  // Sixteen doubles of 8 bytes. The first and last elements, 0.5 and 15.5, show that the order of
  // the elements is kept.
  ASSERT_EQ(parameter.held.size(), 128u);
  double matrix[16];
  std::memcpy(matrix, parameter.held.data(), sizeof matrix);
  EXPECT_EQ(matrix[0], 0.5);
  EXPECT_EQ(matrix[15], 15.5);
  // Cleared so that the size checked below can only come from the next run: 16 bytes are the two
  // doubles of the vector, whereas a matrix written for null would have replaced them.
  parameter.held.clear();
  EXPECT_EQ(Run("p.setVector2DParameter(2, new Vector2D(1, 2)); p.setMatrix4DParameter(2, null); result = 1;", false),
            "1");
  EXPECT_EQ(parameter.held.size(), 16u) << "no matrix: nothing written";
}

TEST_F(PLSceneClassesTest, ItemParametersOfEveryKindReadBackAndBinaryCopiesNeedTheExactSize) {
  SceneDocument scene(kChildren);
  ASSERT_NE(scene.composition, nullptr);
  // The matrix has -1 and 1 mirrored across its diagonal, so a transposed copy would show. In the
  // answer, "01" is the ids of position and rotation, and "16" is two types, 1 and 6, side by
  // side. An unknown name gives id -1, and reading the scalar as an integer gives 0.
  EXPECT_EQ(RunOn(scene, "var m = comp.getSceneItemAs('m2'); var pos = m.findParameterID(SceneItem.paramPosition);"
                         "var rot = m.findParameterID(SceneItem.paramRotation);"
                         "var tr = m.findParameterID(SceneItem.paramTransparency);"
                         "var vis = m.findParameterID(SceneItem.paramVisible);"
                         "var model = m.findParameterID('model');"
                         "m.setVectorParameter(pos, new Vector3D(1, 2, 3)); var v = m.getVectorParameter(pos);"
                         "var r = new Matrix3D(); r.m[1] = -1; r.m[3] = 1; r.m[8] = 1; m.setMatrixParameter(rot, r);"
                         "var rr = m.getMatrixParameter(rot); m.setScalarParameter(tr, 0.5);"
                         "m.setBooleanParameter(vis, false); var hidden = m.getBooleanParameter(vis);"
                         "m.setBooleanParameter(vis, true);"
                         "result = '' + pos + rot + ',' + v.x + v.y + v.z + ',' + rr.m[1] + rr.m[3] + rr.m[0] + ',' +"
                         "m.getScalarParameter(tr) + ',' + hidden + m.getBooleanParameter(vis) + ',' +"
                         "m.getCommandParameter(model) + ',' + m.getParameterType(pos) + m.getParameterType(tr) + ',' +"
                         "m.findParameterID('no such') + ',' + m.getIntegerParameter(tr);"),
            "01,1.2.3.,-1.1.0.,0.5,falsetrue,box,16,-1,0");
  // A scalar is 8 bytes: a buffer of 8 taking 8 gets the double, taking 4
  // gets nothing and stays as it was.
  EXPECT_EQ(Run("var b = new ArrayBuffer(8); var bytes = new Uint8Pointer(b); var d = new Float64Pointer(b); d[0] = 42;"
                "var four = m.getBinaryParameter(bytes, 4, tr); var kept = '' + d[0];"
                "var eight = m.getBinaryParameter(bytes, 8, tr);"
                "result = '' + four + ',' + kept + ',' + eight + ',' + d[0] + ',' + m.getBinaryParameter(bytes, 16, tr) +"
                "',' + m.getBinaryParameter(null, 8, tr);",
                false),
            "0,42.,8,0.5,0,0");
  // d and bytes view the same buffer, so storing 0.25 through d prepares the 8 bytes that are
  // written. A size of 9 is refused with 0 even though the parameter itself takes binary writes.
  EXPECT_EQ(Run("d[0] = 0.25; result = '' + m.setBinaryParameter(tr, bytes, 8) + ',' + m.getScalarParameter(tr) + ',' +"
                "m.setBinaryParameter(tr, bytes, 9);",
                false),
            "8,0.25,0");
}

TEST_F(PLSceneClassesTest, ColoursPackAndUnpackAsRedGreenBlueBytes) {
  // Channels are clamped to 0..255 and rounded: 300, -5 and 127.4 become 255, 0 and 127, packed as
  // 0xFF007F = 16711807. Then 254.6, 0.4 and 0.5 become 255, 0 and 1, which is 0xFF0001 =
  // 16711681; a half rounds up. A null vector gives 0.
  EXPECT_EQ(Run("result = '' + SceneParameter.colorFromVector(new Vector3D(300, -5, 127.4)) + ',' +"
                "SceneParameter.colorFromVector(new Vector3D(254.6, 0.4, 0.5)) + ',' + SceneParameter.colorFromVector(null);"),
            "16711807,16711681,0");
  // 258 is 0x000102, so red is 0, green 1 and blue 2. For 0x7FABCDEF the top byte is ignored and
  // 0xAB, 0xCD and 0xEF come out as 171, 205 and 239.
  EXPECT_EQ(Run("var v = SceneParameter.vectorFromColor(258); var w = SceneParameter.vectorFromColor(0x7FABCDEF);"
                "result = '' + v.x + ',' + v.y + ',' + v.z + ';' + w.x + ',' + w.y + ',' + w.z;",
                false),
            "0.,1.,2.;171.,205.,239.");
  // Missing arguments count as nothing given: colour 0 and a vector of zeros, printed together as
  // "00.", with no exception.
  EXPECT_EQ(Run("result = '' + SceneParameter.colorFromVector() + SceneParameter.vectorFromColor().z;", false), "00.");
}

TEST_F(PLSceneClassesTest, MembersOnARemovedItemRaiseTheirClassesThisTexts) {
  SceneDocument scene(kChildren);
  ASSERT_NE(scene.composition, nullptr);
  // The message names the class that declares the member, not the class of the object: the same
  // removed light is reported as a SceneParameter, a SceneProperty or a SceneItem depending on the
  // call.
  const Row rows[] = {
      {"m.getScalarParameter(0);", "!this が SceneParameter ではありません"},
      {"m.getParameterCount();", "!this が SceneProperty ではありません"},
      {"m.getChildItemCount();", "!this が SceneItem ではありません"},
      {"result = m.isItemVisible();", "!this が SceneItem ではありません"},
  };
  // Every row gets a machine and an item of its own, since the run deletes the item it creates.
  for (const Row& row : rows) {
    EXPECT_EQ(RunOn(scene, "var m = comp.createSpaceChild(comp, 'light', 'gone'); comp.removeSpaceChild(comp, m);" +
                               std::string(row.source)),
              row.expected)
        << row.source;
  }
  // An item is no composition.
  Restart();
  Palimor::PLObject* item = Palimor::NewSceneScriptObject(context, scene.composition->FindItem(u"m2"));
  // m2 is a live scene item, so this refusal concerns its kind alone: a member of the composition
  // must not accept just any item.
  EXPECT_EQ(CallDirectly(u"SceneComposition", u"postTimelineFrame", item, {}), "raised: this が SceneComposition ではありません");
  context->ReleaseObject(item);
  Palimor::PLObject* text = context->NewString(u"no item");
  // This member gives an answer, false, and also leaves its exception pending. The text therefore
  // has to be fetched separately, and taking it clears the exception as well.
  EXPECT_EQ(CallDirectly(u"SceneItem", u"isItemVisible", text, {}), "false");
  EXPECT_EQ(TakeMessage(), "this が SceneItem ではありません");
  context->ReleaseObject(text);
}

// ---- keyframes

TEST_F(PLSceneClassesTest, KeyframesAreEditedSearchedAndCheckedThroughTheirRecord) {
  SceneDocument scene(kChildren);
  ASSERT_NE(scene.composition, nullptr);
  // Keys lie at frames 0, 10 and 20. The ordering index is the first key not before the frame: 10
  // gives 1, 15 gives 2, 25 gives 3 and -5 gives 0, while an exact search for 15 gives -1. Index
  // 100 appends. Reusing k works because insertion copies it, and the failed read at 9 leaves back
  // unchanged.
  EXPECT_EQ(RunOn(scene, "var m = comp.getSceneItemAs('m2'); var s = m.createParameterSequencer(0);"
                         "var k = new SceneSequencer.KeyFrameParam();"
                         "for (var f = 0; f < 3; f++) { k.iFrame = f * 10; k.nFlags = f == 1 ? SceneSequencer.keyframeCorner : 0;"
                         "k.speedIn = 0.5; k.speedOut = f; s.insertKeyFrame(f, k); }"
                         "var ordered = '' + s.orderKeyFrameIndex(10) + s.orderKeyFrameIndex(15) + s.orderKeyFrameIndex(25) +"
                         "s.orderKeyFrameIndex(-5) + s.findKeyFrame(10) + ',' + s.findKeyFrame(15);"
                         "k.iFrame = 30; s.insertKeyFrame(100, k); var back = new SceneSequencer.KeyFrameParam();"
                         "var got = s.getKeyFrameParameter(1, back); var past = s.getKeyFrameParameter(9, back);"
                         "result = ordered + ';' + s.getKeyFrameCount() + ',' + got + ',' + back.iFrame + ',' + back.nFlags +"
                         "',' + back.speedIn + ',' + back.speedOut + ',' + past + ',' + (m.getParameterSequencer(0) != null) +"
                         "',' + (m.createParameterSequencer(0) != null);"),
            "12301,-1;4,true,10,1,0.5,1.,false,true,true");
  // The rows run in order on one machine and share m and s. The refused calls must leave the four
  // keys alone: removing index 9 does nothing, removing index 0 leaves three, and frame 10 is then
  // at index 0, hence "30". The last row deletes the sequencer, so it has to stay last.
  const Row rows[] = {
      {"s.getKeyFrameParameter(0);", "!SceneSequencer.getKeyFrameParameter 関数の引数が不正です"},
      {"s.getKeyFrameParameter(0, null);", "!SceneSequencer.getKeyFrameParameter 関数の引数が不正です"},
      {"s.insertKeyFrame(0);", "!SceneSequencer.insertKeyFrame 関数の引数が不正です"},
      {"s.setKeyFrameParameter(0, null);", "!SceneSequencer.setKeyFrameParameter 関数の引数が不正です"},
      {"s.insertKeyFrame(0, null);", "!SceneSequencer.insertKeyFrame 関数の引数が不正です"},
      {"s.removeKeyFrame(9); s.removeKeyFrame(0); result = '' + s.getKeyFrameCount() + s.findKeyFrame(10);", "30"},
      {"m.removeParameterSequencer(0); s.getKeyFrameCount();", "!this が SceneSequencer ではありません"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Run(row.source, false), row.expected) << row.source;
  }
  // After the removal the parameter has no sequencer any more. A new one is created as t, because
  // s now refers to a deleted one and would fail on its `this` before the arguments are looked at.
  EXPECT_EQ(Run("result = '' + (m.getParameterSequencer(0) == null); var t = m.createParameterSequencer(0);", false),
            "true");
  // A caller that gives the index alone reaches the member, which refuses
  // it.
  Palimor::PLObject* sequencer = machine->GetMember(context, u"t");
  EXPECT_EQ(CallDirectly(u"SceneSequencer", u"getKeyFrameParameter", sequencer->Dereference(),
                         {context->NewInteger(0, Palimor::integerInt64)}),
            "raised: SceneSequencer.getKeyFrameParameter 関数の引数が不正です");
  context->ReleaseObject(sequencer);
}

TEST_F(PLSceneClassesTest, InsertionsBeyondTheKeyframeCapChangeNothing) {
  SceneDocument scene(kChildren);
  ASSERT_NE(scene.composition, nullptr);
  auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(scene.composition->FindItem(u"m2"));
  ASSERT_NE(item, nullptr);
  S3DSceneComposer::Sequencer* sequencer = item->CreateParameterSequencer(3);
  ASSERT_NE(sequencer, nullptr);
  S3DSceneComposer::Sequencer::KeyFrameParam key{0, 0, 0.0f, 0.0f};
  // Filled from C++ up to the cap, each key's frame equal to its index, so the first key is known
  // to be at frame 0.
  for (uint32_t i = 0; i < SSystem::kMaxSequencerKeyFrames; ++i) {
    key.iFrame = int32_t(i);
    sequencer->InsertKeyFrame(i, key);
  }
  ASSERT_EQ(sequencer->GetKeyFrameCount(), SSystem::kMaxSequencerKeyFrames);
  // The extra key would go in at the front with frame -7. Had it been taken in any form, by
  // growing the list or by pushing a key out, the count or the first frame would differ from the
  // cap and 0.
  EXPECT_EQ(RunOn(scene, "var s = comp.getSceneItemAs('m2').getParameterSequencer(3); var k = new SceneSequencer.KeyFrameParam();"
                         "k.iFrame = -7; s.insertKeyFrame(0, k); var first = new SceneSequencer.KeyFrameParam();"
                         "s.getKeyFrameParameter(0, first); result = '' + s.getKeyFrameCount() + ',' + first.iFrame;"),
            std::to_string(SSystem::kMaxSequencerKeyFrames) + ",0");
}

// ---- descriptors, controllers and pose values

// A controller with an integer row whose attributes have the top bit and a
// pose row that keeps what it is given.
class ProbeController : public S3DSceneComposer::Controller {
 public:
  // The order of these calls fixes the indices the scripts use: 0 is 'extended' and 1 is 'pose'.
  ProbeController() : Controller(u"probe") {
    AddParameterDescriptor(u"extended", S3DSceneComposer::typeInteger, 0x80000000u, nullptr);
    AddParameterDescriptor(u"pose", S3DSceneComposer::typePose, 0, nullptr);
  }
  // Getter and setter both ignore the index and share one field, so the tests can read in C++
  // exactly what a script's write delivered.
  S3DSceneComposer::POSE_PARAMETER GetPoseParameter(uint32_t) override { return pose; }
  void SetPoseParameter(uint32_t, const S3DSceneComposer::POSE_PARAMETER& value) override { pose = value; }
  S3DSceneComposer::POSE_PARAMETER pose{};
};

TEST_F(PLSceneClassesTest, AttributesAreUnsignedAndTheTopBitConstantIsSigned) {
  ZorvikTest::SceneMapper engine;
  ProbeController probe;
  SetSceneGlobal(u"c", &probe);
  // The same bit, 0x80000000, prints as 2147483648 when read as an attribute and as -2147483648 as
  // a constant. Index 2 is past the two rows, so its id is null and its type is -1, the value of
  // typeInvalid.
  EXPECT_EQ(Run("result = '' + c.getParameterAttributes(0) + ',' + SceneProperty.attrAppExtension8 + ',' +"
                "SceneProperty.attrAppExtension1 + ',' + SceneProperty.attrNoSerializeFlags + ',' +"
                "SceneProperty.attrCategoryMask + ',' + SceneProperty.typeInvalid + ',' + SceneProperty.typeVector2 + ',' +"
                "c.getParameterID(1) + ',' + c.getParameterID(2) + ',' + c.getParameterType(2) + ',' +"
                "c.getParameterCount() + ',' + c.isParameterValidation(0) + ',' + (c instanceof SceneController);"),
            "2147483648,-2147483648,16777216,1280,61440,-1,15,pose,null,-1,2,true,true");
}

TEST_F(PLSceneClassesTest, PoseValuesWrittenAsBytesKeepOnlyHandlesOfLivePoses) {
  ZorvikTest::SceneMapper engine;
  ProbeController probe;
  ZorvikGL::S3DModelPose pose;
  const uint32_t live = S3DSceneComposer::POSE_PARAMETER::HandleOf(&pose);
  // A live handle must not be 0, or the later check that the invented handle became 0 would tell
  // nothing apart.
  ASSERT_NE(live, 0u);
  SetSceneGlobal(u"c", &probe);
  // Three views share one 32-byte buffer: the two handles fill bytes 0 to 7 as 32-bit values, and
  // d[1] is the double at bytes 8 to 15. The second handle is a number derived from the live one
  // for which no pose was made.
  const std::string write = "var b = new ArrayBuffer(32); var h = new Uint32Pointer(b); var d = new Float64Pointer(b);"
                            "h[0] = " + std::to_string(live) + "; h[1] = " + std::to_string(live + 977) +
                            "; d[1] = 0.5; result = c.setBinaryParameter(1, new Uint8Pointer(b), 32);";
  // The full size is answered although one of the handles is dropped: a dead handle is cleared
  // within the value and does not make the write fail.
  EXPECT_EQ(Run(write), "32");
  EXPECT_EQ(probe.pose.hPose, live);
  EXPECT_EQ(probe.pose.hNextPose, 0u) << "a made-up number is no pose";
  EXPECT_EQ(probe.pose.dTime, 0.5);
}

TEST_F(PLSceneClassesTest, ControllersAreCreatedByTagAtAPositionAndFoundByTheirFirstId) {
  SceneDocument scene(kChildren);
  ASSERT_NE(scene.composition, nullptr);
  // Position 100 is past the end and appends, so c1 and c2 first sit at 0 and 1. Inserting 'front'
  // at 0 moves them to 1 and 2, which the C++ checks below count on. The unknown tag gives null
  // and adds nothing, so the count stays 3 and index 3 is null.
  EXPECT_EQ(RunOn(scene, "var m = comp.getSceneItemAs('m2'); var c1 = m.createController(100, 'collider_controller', 'c');"
                         "var c2 = m.createController(100, 'collider_controller', 'c');"
                         "var c0 = m.createController(0, 'collider_controller', 'front');"
                         "var none = m.createController(0, 'no_such_controller', 'x');"
                         "result = '' + m.getControllerCount() + ',' + (none == null) + ',' +"
                         "m.getControllerAt(0).getItemIdentity() + ',' + (m.getControllerAt(3) == null) + ',' +"
                         "(m.getControllerAs('nothing') == null) + ',' + (c1 instanceof SceneController);"),
            "3,true,front,true,true,true");
  auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(scene.composition->FindItem(u"m2"));
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->GetControllerCount(), 3u);
  EXPECT_EQ(EngineOf<S3DSceneComposer::Controller>(u"c1"), item->GetController(1));
  EXPECT_EQ(EngineOf<S3DSceneComposer::Controller>(u"c2"), item->GetController(2));
  EXPECT_EQ(item->GetControllerByID(u"c"), item->GetController(1)) << "the first of the two";
  EXPECT_EQ(Run("result = '' + (m.getControllerAs('c').getItemIdentity());", false), "c");
}

// ---- items

TEST_F(PLSceneClassesTest, ItemsWalkTheDocumentSpacesFirst) {
  SceneDocument scene(kChildren);
  ASSERT_NE(scene.composition, nullptr);
  // The names show the order of the walk: the spaces a and b, then the other items, and null at
  // index n, one past the last. m2 is no space and reports no children, and the composition, being
  // the outermost, has no parent space.
  EXPECT_EQ(RunOn(scene, "var names = ''; var n = comp.getChildItemCount();"
                         "for (var i = 0; i < n; i++) { names = names + comp.getChildItemAt(i).getItemIdentity() + ' '; }"
                         "var m1 = comp.getSceneItemAs('m1'); var a = m1.getParentSpace();"
                         "result = names + (comp.getChildItemAt(n) == null) + ',' + m1.getItemIdentity() + ',' +"
                         "a.getItemIdentity() + ',' + (a.getParentSpace().getComposition() != null) + ',' +"
                         "comp.getSceneItemAs('m2').getChildItemCount() + ',' + (comp.getSceneItemAs('nothing') == null) +"
                         "',' + (m1.getComposition() instanceof SceneComposition) + ',' + (m1.getScene() != null) + ',' +"
                         "(m1.getManager() != null) + ',' + (m1.getComposer().getAssetModelAs('box') != null) + ',' +"
                         "(comp.getParentSpace() == null);"),
            "a b eye sun m2 m3 true,m1,a,true,0,true,true,true,true,true,true");
  // Paths: a leading backslash starts at the enclosing composition (none
  // here: this one); a plain space is no composition to descend into.
  EXPECT_EQ(Run("result = '' + comp.getSceneItemAs('\\\\m2').getItemIdentity() + ',' +"
                "(comp.getSceneItemAs('a\\\\m1') == null) + ',' + (comp.getSceneItemAs('m2\\\\') == null) + ',' +"
                "comp.getSceneItemAs('m1').getSceneItemAs('m2').getItemIdentity();",
                false),
            "m2,true,true,m2");
  EXPECT_EQ(EngineOf<S3DScene>(u"scene"), &scene.scene);
  EXPECT_EQ(Run("result = '' + (comp.getScene().getRootSpace() != null);", false), "true");
}

TEST_F(PLSceneClassesTest, TransformsAndVisibilityReachTheSceneItem) {
  SceneDocument scene(kChildren);
  ASSERT_NE(scene.composition, nullptr);
  // The zoom of 2 along x shows up in the global matrix as g.m[0] = 2, while the item's own
  // rotation still reads 1. Either output of getGlobalTransformation may be null; gp loses its 9s,
  // and kept, which is never passed, stays at 7. Setting a null zoom or rotation changes nothing,
  // so the zoom still reads 2.
  EXPECT_EQ(RunOn(scene, "var m = comp.getSceneItemAs('m2'); var r = new Matrix3D(); r.m[0] = 1; r.m[4] = 1; r.m[8] = 1;"
                         "m.setItemRotation(r); m.setItemZoom(new Vector3D(2, 1, 1)); m.setItemPosition(new Vector3D(1, 2, 3));"
                         "var z = m.getItemZoom(); var p = m.getItemPosition(); var rr = m.getItemRotation();"
                         "var g = new Matrix3D(); var gp = new Vector3D(9, 9, 9); m.getGlobalTransformation(g, gp);"
                         "var only = new Matrix3D(); var kept = new Vector3D(7, 7, 7); m.getGlobalTransformation(only, null);"
                         "m.getGlobalTransformation(null, null);"
                         "var was = m.isItemVisible(); m.setItemVisible(false); var now = m.isItemVisible();"
                         "m.setItemZoom(null); m.setItemRotation(null);"
                         "result = '' + z.x + z.y + ',' + p.x + p.y + p.z + ',' + rr.m[0] + rr.m[1] + ',' + g.m[0] + g.m[3] + ',' +"
                         "gp.x + gp.y + gp.z + ',' + only.m[0] + ',' + kept.x + ',' + was + now + ',' + m.getItemZoom().x;"),
            "2.1.,1.2.3.,1.0.,2.0.,1.2.3.,2.,7.,truefalse,2.");
  auto* item = vkl_cast<S3DScene::Item>(scene.composition->FindItem(u"m2"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->m_flags & S3DScene::Item::flagDraw, 0u);
  // The flag is set again by hand so that the next call has something to clear; it was already off
  // from the script above.
  item->m_flags |= S3DScene::Item::flagDraw;
  EXPECT_EQ(Run("m.setItemVisible(); m.getGlobalTransformation(); result = m.isItemVisible();", false), "false")
      << "no argument hides the item";
  // The engine keeps rotation and zoom multiplied into one matrix, so code reading matRotation
  // directly sees the zoom in it: an identity rotation with zoom 2, 1, 1 gives m11 = 2 and m22 =
  // 1.
  const ZorvikGL::S3DMatrix& local = item->m_transform.matRotation;
  EXPECT_EQ(local.m11, 2.0) << "the first column doubled";
  EXPECT_EQ(local.m21, 0.0);
  EXPECT_EQ(local.m22, 1.0);
  EXPECT_EQ(item->m_transform.vPosition.z, 3.0);
  EXPECT_EQ(item->m_flags & S3DScene::Item::flagDraw, 0u);
}

}  // namespace SceneClassesTest
