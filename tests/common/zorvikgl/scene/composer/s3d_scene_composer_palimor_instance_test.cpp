// Scene-script instances: a "palimor_instance" controller in a document
// written by the tests binds a class of the document's script, shows its
// typed members as parameters, keeps their values and sequencers across a
// recompile, and keeps the document loading when the script fails, throws,
// runs too long or reaches for what the document policy refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_import_entry.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_palimor_instance.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "composer_recording_support.h"
#include "composer_test_support.h"
#include "support/temp_directory.h"

namespace ComposerTest {
namespace ScriptInstanceTest {

using ZorvikGL::S3DCompositionManager;
using ZorvikTest::TempDirectory;
using PalimorInstance = S3DSceneComposer::PalimorInstance;
using Composition = S3DSceneComposer::Composition;
using ItemSerializer = S3DSceneComposer::ItemSerializer;
using Sequencer = S3DSceneComposer::Sequencer;

// Makes whatever the manager creates through CreateComposer a RecordingComposer as well, so such
// documents gather their errors like the ones the tests construct by hand.
class RecordingManager : public S3DCompositionManager {
 public:
  S3DSceneComposer* CreateComposer() override { return new RecordingComposer(this); }
};

// Each test writes its script and document with Load, then calls Instantiate to build the
// composition and get the bound controller. Load alone only parses and reports; the script
// instance is reached through the composition, which the fixture keeps alive for the rest of the
// test.
class PalimorInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "writable");
    // The folder has to exist before the manager is given it. A fatal failure here keeps the test
    // body from running at all, so no test goes on with a manager that has no writable folder.
    ASSERT_TRUE(manager.SetWritableFolder(SSystem::SString(std::string(dir / "writable").c_str()).GetString()));
  }
  // A document of one composition "c" holding the space "a" with the
  // controller element given, beside the script asset of text (doc.pl for
  // doc.xml: each script file compiles once per machine).
  std::unique_ptr<RecordingComposer> Load(const std::string& script, const std::string& controller,
                                          const std::string& name = "doc.xml") {
    // The script takes the document's name with its ending replaced: "loop.xml" gives "loop.pl". A
    // name without a dot is kept whole, since substr up to npos copies everything. Both files land
    // in the folder doc, so src can be a bare file name.
    const std::string source = name.substr(0, name.rfind('.')) + ".pl";
    WriteText(dir / ("doc/" + source).c_str(), script);
    // The controller text is pasted in unchanged, so a caller may pass no element, one, or
    // several. The endless-script test passes an empty text to run the asset alone, and the
    // failing-script test passes two controllers.
    WriteText(dir / ("doc/" + name).c_str(),
              "<scene><assets><script_palimor id='s' src='" + source + "'/></assets><compositions>"
              "<composition id='c'><space><children><space id='a'><controllers>" +
                  controller + "</controllers></space></children></space></composition></compositions></scene>");
    auto document = std::make_unique<RecordingComposer>(&manager);
    // An EXPECT, because ASSERT macros return without a value and do not compile in a function
    // that returns one. After a failed load the caller still gets the document and can print its
    // errors.
    EXPECT_EQ(document->Load(SSystem::SString(std::string(dir / ("doc/" + name).c_str()).c_str()).GetString()), 0);
    return document;
  }
  // The composition "c" of document, and the first controller of its
  // item "a" as a script instance.
  PalimorInstance* Instantiate(RecordingComposer& document) {
    // Replaces the composition of any earlier call, so an instance pointer or item taken from that
    // one must not be used afterwards. A null result is passed on, and the tests stop on it with
    // ASSERT_NE.
    composition.reset(document.CreateComposition(document.FindComposition(u"c", false), nullptr, false));
    if (composition == nullptr) {
      return nullptr;
    }
    item = composition->FindItem(u"a");
    // An item without controllers leaves here, so GetController(0) is asked only when there is a
    // first one. The member item stays set in that case and may be looked at after a null return.
    if (item == nullptr || item->GetControllerCount() == 0) {
      return nullptr;
    }
    return vkl_cast<PalimorInstance>(item->GetController(0));
  }

  // Members are destroyed in reverse order: the composition goes first, while the manager and its
  // script machine still stand, then the manager, the folder with the files, and the engine last.
  // Keep new members that need the engine or the manager below them.
  EngineScope engine;
  TempDirectory dir;
  RecordingManager manager;
  std::unique_ptr<Composition> composition;
  // Not owned: it is found in composition by Instantiate, is null before the first call, and must
  // not be used once composition is reset or replaced.
  ItemSerializer* item = nullptr;
};

// A class with a member of every row type, members without rows (an
// object, a structure of another kind), annotations and a method the host
// calls.
const char kMover[] =
    "class Mover {\n"
    "  /** <name>速さ</name><desc>一秒の移動量</desc><range max='10'/> */\n"
    "  double speed = 1.5;\n"
    "  int count;\n"
    "  /** <selector><enum name='walk' num='3'/><enum name='stand'/><enum num='9'/><other/></selector> */\n"
    "  int mode = 3;\n"
    "  boolean on = true;\n"
    "  String label = \"start\";\n"
    "  Vector3D4 at = new Vector3D4();\n"
    "  Vector3D dir = new Vector3D();\n"
    "  Quaternion turn = new Quaternion(1.0, 0.0, 0.0, 0.0);\n"
    "  Matrix3D frame = new Matrix3D();\n"
    "  RGBColor tint = new RGBColor();\n"
    "  Vector2D uv = new Vector2D();\n"
    "  Matrix4D whole = new Matrix4D();\n"
    "  Point corner;\n"
    "  Object other;\n"
    "  Mover() { count = 3; }\n"
    "  int hit(int n) { count += n; return count; }\n"
    "  double reach() { return speed * 2 + at.x; }\n"
    "}\n";

// Gives no member values, so whatever a test reads first comes from the initializers and the
// constructor of Mover.
const std::string kBound = "<palimor_instance id='p'><prototype value='Mover'/></palimor_instance>";

// The row of id, or -1.
int32_t Row(PalimorInstance& instance, const char16_t* id) { return instance.FindParameterID(id); }

// Row 0 is the prototype itself and members follow from row 1, which is why the lookups below
// demand an index above 0. A failed lookup gives -1 and is caught by the same check.
TEST_F(PalimorInstanceTest, MembersBecomeRowsByType) {
  auto document = Load(kMover, kBound);
  EXPECT_TRUE(document->errors.empty()) << ::testing::PrintToString(document->errors);
  PalimorInstance* instance = Instantiate(*document);
  ASSERT_NE(instance, nullptr);
  ASSERT_NE(instance->GetInstance(), nullptr);
  struct Case {
    const char16_t* id;
    int32_t type;
    uint32_t attributes;
  };
  // Every member of Mover that gets a row, with the type its declaration leads to. Note label: a
  // plain String is shown as a selector although it has no list of entries, while mode is a
  // selector only through its annotation and is an int underneath.
  const Case cases[] = {
      {u"speed", S3DSceneComposer::typeScalar, 0x1040},   {u"count", S3DSceneComposer::typeInteger, 0x1000},
      {u"mode", S3DSceneComposer::typeSelector, 0x100C},  {u"on", S3DSceneComposer::typeBoolean, 0x1000},
      {u"label", S3DSceneComposer::typeSelector, 0x1000}, {u"at", S3DSceneComposer::typePosition, 0x1000},
      {u"dir", S3DSceneComposer::typeDirection, 0x1000},  {u"turn", S3DSceneComposer::typeRotation, 0x1000},
      {u"frame", S3DSceneComposer::typeMatrix, 0x1000},   {u"tint", S3DSceneComposer::typeColor, 0x1000},
      {u"uv", S3DSceneComposer::typeVector2, 0x1000},     {u"whole", S3DSceneComposer::typeMatrix4, 0x1000},
  };
  for (const Case& row : cases) {
    const int32_t index = Row(*instance, row.id);
    ASSERT_GT(index, 0) << Utf8(row.id);
    EXPECT_EQ(instance->GetParameterType(index), row.type) << Utf8(row.id);
    EXPECT_EQ(instance->GetParameterAttributes(index), row.attributes) << Utf8(row.id);
  }
  // Mover declares 14 members; corner and other get no row, which leaves the 12 of the table, and
  // the prototype row makes 13. A member added to Mover needs a line in the table or this count
  // fails.
  EXPECT_EQ(instance->GetParameterCount(), 1u + std::size(cases)) << "no rows for the object and the Point";
  EXPECT_EQ(Row(*instance, u"corner"), -1);
  EXPECT_EQ(Row(*instance, u"other"), -1);
  EXPECT_EQ(instance->GetParameterType(0), S3DSceneComposer::typeSelector);
  EXPECT_EQ(instance->GetParameterAttributes(0), 0x15u);
  // Row 1 stands for the member rows, which share a category; the prototype row has none and gives
  // null, not an empty text.
  EXPECT_EQ(Utf8(instance->GetCategoryName(1)), "メンバ変数");
  EXPECT_EQ(instance->GetCategoryName(0), nullptr);
  EXPECT_EQ(instance->GetFlags(), 0u) << "no hooks";

  // The annotation: name, description, a range with only a maximum.
  const int32_t speed = Row(*instance, u"speed");
  EXPECT_EQ(Utf8(instance->GetParameterFriendlyName(speed)), "速さ");
  EXPECT_EQ(Utf8(instance->GetParameterDescription(speed)), "一秒の移動量");
  // Both start at -1, a value the range cannot give, so the checks show that the call wrote both:
  // 10 from the annotation, and 0 for the minimum it leaves out.
  double minimum = -1.0, maximum = -1.0;
  EXPECT_TRUE(instance->GetParameterRange(speed, minimum, maximum));
  EXPECT_EQ(minimum, 0.0);
  EXPECT_EQ(maximum, 10.0);
  // Without an annotation the friendly name falls back to the member's own name, but the
  // description has no such fallback and is null. Callers must be ready for that null.
  EXPECT_EQ(Utf8(instance->GetParameterFriendlyName(Row(*instance, u"count"))), "count");
  EXPECT_EQ(instance->GetParameterDescription(Row(*instance, u"count")), nullptr);

  // The constructor ran; values read from the script object.
  EXPECT_EQ(instance->GetIntegerParameter(Row(*instance, u"count")), 3);
  // The member's initializer supplies 1.5, while the 3 of count can only come from the constructor
  // body, since count is declared without a value. Together they show that both parts of the
  // construction ran.
  EXPECT_EQ(instance->GetScalarParameter(speed), 1.5);
  EXPECT_TRUE(instance->GetBooleanParameter(Row(*instance, u"on")));
  EXPECT_EQ(Utf8(instance->GetCommandParameter(Row(*instance, u"label"))), "start")
      << "a String member reads the script's text until a set";
  EXPECT_EQ(Utf8(instance->GetCommandParameter(0)), "Mover");
}

// The annotation of mode has four children: walk with number 3, stand without a number and so 0,
// one without a name, and one that is no enum. Only the first two become entries. The row's text
// is found by matching the member's integer against those numbers.
TEST_F(PalimorInstanceTest, SelectorEntriesInOrderWithMissingNumbersZero) {
  auto document = Load(kMover, kBound);
  PalimorInstance* instance = Instantiate(*document);
  ASSERT_NE(instance, nullptr);
  const int32_t mode = Row(*instance, u"mode");
  SSystem::SObjectArray<SSystem::SString> names;
  ASSERT_TRUE(instance->GetParameterEnumeration(mode, names));
  ASSERT_EQ(names.GetLength(), 2u) << "an enum without name and other children are ignored";
  EXPECT_EQ(Utf8(names[0]->GetString()), "walk");
  EXPECT_EQ(Utf8(names[1]->GetString()), "stand");
  // The initializer sets mode to 3, which is the number of walk; nothing was set through the row
  // yet.
  EXPECT_EQ(Utf8(instance->GetCommandParameter(mode)), "walk");
  // Setting by name stores the number of that entry. Since stand has none, the member goes from 3
  // to 0, and reading it back finds stand again.
  instance->SetCommandParameter(mode, u"stand");
  EXPECT_EQ(instance->GetIntegerParameter(mode), 0);
  EXPECT_EQ(Utf8(instance->GetCommandParameter(mode)), "stand");
  EXPECT_EQ(instance->GetParameterSequencer(mode), nullptr) << "a selector set makes no sequencer";
  instance->SetCommandParameter(mode, u"run");
  EXPECT_EQ(instance->GetIntegerParameter(mode), 0) << "an unknown name changes nothing";
  // An integer set is not held to the entries. 5 matches neither 3 nor 0, so there is no name to
  // give and the text is null.
  instance->SetIntegerParameter(mode, 5);
  EXPECT_EQ(instance->GetCommandParameter(mode), nullptr);
  SSystem::SObjectArray<SSystem::SString> none;
  // A plain int row reports that it has no choices by returning false, which differs from an empty
  // list.
  EXPECT_FALSE(instance->GetParameterEnumeration(Row(*instance, u"count"), none));
}

// Sets go through the rows and are checked twice: by reading the row again, and by letting the
// script read or change its own members. The second way shows that the value is in the script
// object and not merely kept beside it.
TEST_F(PalimorInstanceTest, TypedValuesReachTheScriptObject) {
  auto document = Load(kMover, kBound);
  PalimorInstance* instance = Instantiate(*document);
  ASSERT_NE(instance, nullptr);
  instance->SetVectorParameter(Row(*instance, u"at"), {1.0, 2.0, 3.0});
  instance->SetVectorParameter(Row(*instance, u"dir"), {0.5, -1.0, 4.0});
  instance->SetVectorParameter(Row(*instance, u"tint"), {255.0, 128.0, 300.0});
  const S3DVector at = instance->GetVectorParameter(Row(*instance, u"at"));
  EXPECT_EQ(at.x, 1.0);
  EXPECT_EQ(at.y, 2.0);
  EXPECT_EQ(at.z, 3.0);
  EXPECT_EQ(instance->GetVectorParameter(Row(*instance, u"dir")).y, -1.0);
  const S3DVector tint = instance->GetVectorParameter(Row(*instance, u"tint"));
  EXPECT_EQ(tint.x, 255.0);
  EXPECT_EQ(tint.y, 128.0);
  EXPECT_EQ(tint.z, 255.0) << "channels clamp to 255";

  // A quarter turn about z, kept as a quaternion and read back as a matrix.
  const S3DMatrix quarter = {0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
  instance->SetMatrixParameter(Row(*instance, u"turn"), quarter);
  const S3DMatrix turn = instance->GetMatrixParameter(Row(*instance, u"turn"));
  // The way through a quaternion computes the elements anew, so they are compared with a
  // tolerance. For a quarter turn about z the matrix has -1 in m12, 1 in m21 and m33, and 0 in
  // m11.
  EXPECT_NEAR(turn.m12, -1.0, 1e-6);
  EXPECT_NEAR(turn.m21, 1.0, 1e-6);
  EXPECT_NEAR(turn.m11, 0.0, 1e-6);
  EXPECT_NEAR(turn.m33, 1.0, 1e-6);
  // Nine different numbers that form no rotation. A Matrix3D row has to keep them as they are, so
  // the comparisons below are exact, unlike those for the Quaternion row.
  const S3DMatrix frame = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.5};
  instance->SetMatrixParameter(Row(*instance, u"frame"), frame);
  EXPECT_EQ(instance->GetMatrixParameter(Row(*instance, u"frame")).m33, 9.5);
  EXPECT_EQ(instance->GetMatrixParameter(Row(*instance, u"frame")).m12, 2.0);

  // Binary rows: exact sizes only; a 64-byte request for a Matrix4D falls
  // back to the sequencer (none: 0).
  double whole[16];
  // Sixteen doubles of 8 bytes make the 128 bytes used below. Each slot gets its own value, the
  // last being 15 + 0.5 = 15.5, so a short or shifted copy would show in back[15].
  for (int i = 0; i < 16; ++i) {
    whole[i] = i + 0.5;
  }
  const int32_t wholeRow = Row(*instance, u"whole");
  EXPECT_EQ(instance->SetBinaryParameter(wholeRow, whole, 128), 128u);
  double back[16] = {};
  EXPECT_EQ(instance->GetBinaryParameter(back, 128, wholeRow), 128u);
  EXPECT_EQ(back[15], 15.5);
  EXPECT_EQ(instance->GetBinaryParameter(back, 64, wholeRow), 0u);
  const double uv[2] = {0.25, 0.75};
  // A Vector2D row takes two doubles, 2 * 8 = 16 bytes; the return value is the number of bytes
  // taken.
  EXPECT_EQ(instance->SetBinaryParameter(Row(*instance, u"uv"), uv, 16), 16u);
  double uvBack[2] = {};
  EXPECT_EQ(instance->GetBinaryParameter(uvBack, 16, Row(*instance, u"uv")), 16u);
  EXPECT_EQ(uvBack[1], 0.75);
  EXPECT_EQ(instance->GetBinaryParameter(uvBack, 16, wholeRow), 0u) << "a Vector2D request of a Matrix4D row";

  // Scalars, integers, truths and texts, read back by the script itself.
  instance->SetScalarParameter(Row(*instance, u"speed"), 4.0);
  instance->SetBooleanParameter(Row(*instance, u"on"), false);
  instance->SetCommandParameter(Row(*instance, u"label"), u"moved");
  EXPECT_FALSE(instance->GetBooleanParameter(Row(*instance, u"on")));
  // This is where a String row parts from an annotated selector: setting mode by name makes no
  // sequencer, setting label does, and the text is then held there as well as in the script
  // member.
  EXPECT_NE(instance->GetParameterSequencer(Row(*instance, u"label")), nullptr) << "a String set keeps its text";
  EXPECT_EQ(Utf8(instance->GetCommandParameter(Row(*instance, u"label"))), "moved");
  Palimor::PLContext* context = manager.GetScriptMachine()->GetMainContext();
  // Read by the script context straight from the object, past the row and its sequencer, so it
  // shows that the set reached the member too.
  EXPECT_EQ(context->GetMemberString(instance->GetInstance(), u"label"), u"moved");
  // The call returns a reference that belongs to the caller. It is released below once the number
  // has been taken out of it.
  Palimor::PLObject* reach = context->CallMethod(instance->GetInstance(), u"reach", nullptr, 0, true, nullptr);
  ASSERT_NE(reach, nullptr);
  double value = 0.0;
  EXPECT_TRUE(reach->GetReal(value));
  EXPECT_EQ(value, 9.0) << "speed 4 twice, plus at.x 1";
  context->ReleaseObject(reach);
  Palimor::PLObject* four = context->NewInteger64(4);
  // The constructor left count at 3 and hit adds 4, so the row must read 7 afterwards without
  // being told of the change. The argument is released only after the call, because the argument
  // list points at the caller's variable.
  Palimor::PLObject* count = context->CallMethod(instance->GetInstance(), u"hit", &four, 1, true, nullptr);
  context->ReleaseObject(four);
  context->ReleaseObject(count);
  EXPECT_EQ(instance->GetIntegerParameter(Row(*instance, u"count")), 7) << "the method changed the member";

  // Every getter of a member row reads the object; no sequencer is asked.
  EXPECT_EQ(item->GetScriptInstance(u"Mover"), instance->GetInstance());
  Palimor::PLObject::Release(instance->GetInstance());  // the reference GetScriptInstance added
  EXPECT_EQ(item->GetScriptInstance(u"Other"), nullptr);
}

// A sequencer on speed serves as a marker. If the rows are kept it is still there, and if they are
// built anew it is gone, even though the row count looks the same in both cases.
TEST_F(PalimorInstanceTest, PrototypeChangesKeepOrClearTheRows) {
  auto document = Load(kMover, kBound);
  PalimorInstance* instance = Instantiate(*document);
  ASSERT_NE(instance, nullptr);
  const int32_t speed = Row(*instance, u"speed");
  ASSERT_NE(instance->CreateParameterSequencer(speed), nullptr);
  // Kept only to compare addresses. Once the prototype changes, the instance lets go of the
  // object, so this pointer must not be followed from there on.
  Palimor::PLObject* bound = instance->GetInstance();
  const uint32_t rows = instance->GetParameterCount();
  instance->SetCommandParameter(0, u"Mover");
  EXPECT_EQ(instance->GetInstance(), bound) << "the same prototype keeps the instance";
  EXPECT_EQ(instance->GetParameterCount(), rows);
  EXPECT_NE(instance->GetParameterSequencer(speed), nullptr);

  // Nothing declares this class. The instance drops its object, its class and every row but the
  // prototype, yet keeps the name, so a class of that name can still be asked for.
  instance->SetCommandParameter(0, u"Nowhere");
  EXPECT_EQ(instance->GetParameterCount(), 1u);
  EXPECT_EQ(instance->GetInstance(), nullptr);
  EXPECT_EQ(instance->GetScriptClass(), nullptr);
  EXPECT_EQ(Utf8(instance->GetCommandParameter(0)), "Nowhere");
  // The index speed now lies past the only row left. Getters answer such an index with a zero
  // value and do not touch the missing object.
  EXPECT_EQ(instance->GetScalarParameter(speed), 0.0) << "no row, no instance";
  EXPECT_TRUE(document->errors.empty()) << "an unknown class is no error";

  // Binding the same class again gives its members the same row numbers, so the index speed found
  // at the start is valid once more for the last check.
  instance->SetCommandParameter(0, u"Mover");
  EXPECT_EQ(instance->GetParameterCount(), rows);
  EXPECT_NE(instance->GetInstance(), nullptr);
  EXPECT_EQ(instance->GetParameterSequencer(speed), nullptr) << "a new binding starts without sequencers";
}

// The document's values and sequencers reach the script, and what the
// document holds is written back and read again alike.
TEST_F(PalimorInstanceTest, DocumentValuesAndSequencersDriveTheScript) {
  auto document = Load(kMover,
                       "<palimor_instance id='p'><prototype value='Mover'/><count value='11'/>"
                       "<at value='1 2 3'/><mode value='stand'/><label value='named'/>"
                       "<speed><sequencer interpolation='linear'><keyframe frame='0' value='1'/>"
                       "<keyframe frame='10' value='3'/></sequencer></speed>"
                       "<missing value='kept'/></palimor_instance>");
  EXPECT_TRUE(document->errors.empty()) << ::testing::PrintToString(document->errors);
  PalimorInstance* instance = Instantiate(*document);
  ASSERT_NE(instance, nullptr);
  // The constructor sets count to 3, so 11 shows that the document's values are applied after
  // construction. In the other order the constructor would overwrite them.
  EXPECT_EQ(instance->GetIntegerParameter(Row(*instance, u"count")), 11) << "the document's value after the constructor";
  EXPECT_EQ(instance->GetIntegerParameter(Row(*instance, u"mode")), 0);
  EXPECT_EQ(Utf8(instance->GetCommandParameter(Row(*instance, u"label"))), "named");
  ASSERT_NE(instance->GetParameterSequencer(Row(*instance, u"speed")), nullptr);
  // Frame 5 lies halfway between the keys at 0 and 10, so linear interpolation gives 1 + (3 - 1) *
  // 5 / 10 = 2. Until this call the sequencer is only held; applying it writes the value into the
  // script object, where reach reads it.
  instance->ApplySequencers(5.0, S3DSceneComposer::seekJump);
  Palimor::PLContext* context = manager.GetScriptMachine()->GetMainContext();
  Palimor::PLObject* reach = context->CallMethod(instance->GetInstance(), u"reach", nullptr, 0, true, nullptr);
  ASSERT_NE(reach, nullptr);
  double value = 0.0;
  EXPECT_TRUE(reach->GetReal(value));
  context->ReleaseObject(reach);
  EXPECT_DOUBLE_EQ(value, 2.0 * 2.0 + 1.0) << "the sequenced speed (2 at frame 5), as the script sees it";
  ASSERT_EQ(instance->GetUnrecognisedElements().GetLength(), 1u) << "an element without a row is kept";

  SSystem::SXMLDocument written;
  // Writes, reads into a fresh instance and writes again. Comparing the two texts covers in one
  // step the values, the keyframes and the element without a row.
  ASSERT_EQ(instance->WriteXML(nullptr, written, 0), 0);
  const std::string text = XMLText(written);
  EXPECT_NE(text.find("<prototype value=\"Mover\""), std::string::npos) << text;
  // The order matters to a reader: member rows exist only after a class is bound, so the prototype
  // has to come before the values meant for those rows.
  EXPECT_LT(text.find("prototype"), text.find("count")) << "the prototype is written first: " << text;
  EXPECT_NE(text.find("<missing value=\"kept\""), std::string::npos) << text;
  auto* again = new PalimorInstance;
  // Has to come before ReadXML. An instance without an owner has no manager to find classes with
  // and keeps only the prototype's name, as the end of StructureClassPrototype shows.
  item->AddController(again);  // the item owns it
  ASSERT_EQ(again->ReadXML(document.get(), composition.get(), written), 0);
  SSystem::SXMLDocument rewritten;
  ASSERT_EQ(again->WriteXML(nullptr, rewritten, 0), 0);
  EXPECT_EQ(XMLText(rewritten), text);
  EXPECT_EQ(again->GetIntegerParameter(Row(*again, u"count")), 11);
}

// A recompiled class: the reference pass with bit 8 binds the new class
// and carries the values and sequencers of the members that remain.
TEST_F(PalimorInstanceTest, RecompiledClassKeepsValuesAndSequencersOfRemainingMembers) {
  // The values differ from what either class sets by itself: count is 3 in the old constructor and
  // 1 in the new one, and label starts as "start" and then as an empty text. A value that was lost
  // rather than carried over would therefore be noticed.
  auto document = Load(kMover,
                       "<palimor_instance id='p'><prototype value='Mover'/><count value='11'/>"
                       "<on value='false'/><label value='named'/>"
                       "<speed><sequencer interpolation='linear'><keyframe frame='0' value='1'/>"
                       "<keyframe frame='10' value='3'/></sequencer></speed></palimor_instance>");
  PalimorInstance* instance = Instantiate(*document);
  ASSERT_NE(instance, nullptr);
  Palimor::PLClass* before = instance->GetScriptClass();
  Palimor::PLVirtualMachine* machine = manager.GetScriptMachine();
  // A context of its own on the same machine: the class declared through it is visible to the
  // instance, while its exception state stays apart from the main context.
  Palimor::PLContext context(machine);
  // The old declaration goes, as a host that recompiles the script drops it.
  context.ReleaseObject(machine->DeleteMember(&context, u"Mover"));
  // Drops whatever the removal may have left pending, so that the exception check below speaks for
  // the new script alone.
  context.ClearException();
  // Against the old class this one lacks on, gains added and keeps speed, count and label under
  // the same names. It covers the three cases at once: a member removed, a member new, and members
  // that remain.
  machine->RunScriptText(&context,
                         u"class Mover {\n double speed = 0.5;\n int count;\n String label = \"\";\n int added = 4;\n"
                         u" Mover() { count = 1; }\n}\n",
                         u"mover2.pl");
  ASSERT_EQ(context.GetException(), nullptr);
  // 2 has no bit in common with 8, so this pass must leave the old binding in place although the
  // machine already holds another class named Mover.
  EXPECT_EQ(instance->ResolveReferences(composition.get(), item, 2), 0u);
  EXPECT_EQ(instance->GetScriptClass(), before) << "without bit 8 the binding stays";
  instance->ResolveReferences(composition.get(), item, 8);
  ASSERT_NE(instance->GetScriptClass(), before);
  ASSERT_NE(instance->GetInstance(), nullptr);
  // The new object is constructed first, which gives 1, and the old value is set over it
  // afterwards.
  EXPECT_EQ(instance->GetIntegerParameter(Row(*instance, u"count")), 11) << "over the new constructor's 1";
  EXPECT_EQ(Utf8(instance->GetCommandParameter(Row(*instance, u"label"))), "named");
  Sequencer* speed = instance->GetParameterSequencer(Row(*instance, u"speed"));
  // The keys at frames 0 and 10 must both have come along; the row is a new one, so its sequencer
  // has to be carried over explicitly.
  ASSERT_NE(speed, nullptr) << "a clone of the old sequencer";
  EXPECT_EQ(speed->GetKeyFrameCount(), 2u);
  EXPECT_EQ(instance->GetIntegerParameter(Row(*instance, u"added")), 4) << "a new member starts as the script says";
  EXPECT_EQ(Row(*instance, u"on"), -1) << "a removed member loses its row";
  EXPECT_EQ(instance->GetParameterSequencer(Row(*instance, u"added")), nullptr);
}

// A structure class as prototype: its data members become rows, in their
// order; the prototype's choices are the structure classes of the root
// namespace.
TEST_F(PalimorInstanceTest, StructureClassPrototype) {
  auto document = Load("struct Knob { float turn; int steps; };\n",
                       "<palimor_instance id='p'><prototype value='Knob'/><steps value='6'/></palimor_instance>");
  PalimorInstance* instance = Instantiate(*document);
  ASSERT_NE(instance, nullptr);
  // The prototype row plus turn and steps. The fixed indexes 1 and 2 used below rely on rows
  // following the order of declaration.
  ASSERT_EQ(instance->GetParameterCount(), 3u);
  EXPECT_EQ(Utf8(instance->GetParameterID(1)), "turn");
  EXPECT_EQ(instance->GetParameterType(1), S3DSceneComposer::typeScalar);
  EXPECT_EQ(Utf8(instance->GetParameterID(2)), "steps");
  EXPECT_EQ(instance->GetParameterType(2), S3DSceneComposer::typeInteger);
  ASSERT_NE(instance->GetInstance(), nullptr);
  EXPECT_EQ(instance->GetIntegerParameter(2), 6);
  // The member is a float while the row works with double. 0.25 is a power of two and has an exact
  // value in both, so the comparison can be exact; 0.1 would come back changed.
  instance->SetScalarParameter(1, 0.25);
  EXPECT_EQ(instance->GetScalarParameter(1), 0.25);
  SSystem::SObjectArray<SSystem::SString> choices;
  ASSERT_TRUE(instance->GetParameterEnumeration(0, choices));
  // The root namespace may hold other structure classes too, so the test looks for Knob among the
  // choices and does not fix their number or order.
  bool knob = false;
  for (unsigned i = 0; i < choices.GetLength(); ++i) {
    knob = knob || Utf8(choices[i]->GetString()) == "Knob";
  }
  EXPECT_TRUE(knob) << ::testing::PrintToString(choices.GetLength());

  PalimorInstance alone;
  SSystem::SObjectArray<SSystem::SString> none;
  EXPECT_FALSE(alone.GetParameterEnumeration(0, none)) << "no owner, no manager";
  // Without an owner the name is stored but nothing is bound: no object, and no row beyond the
  // prototype.
  alone.SetCommandParameter(0, u"Knob");
  EXPECT_EQ(Utf8(alone.GetCommandParameter(0)), "Knob");
  EXPECT_EQ(alone.GetInstance(), nullptr);
  EXPECT_EQ(alone.GetParameterCount(), 1u);
}

// Scripts that fail: none of them fails the document or leaves an exception
// pending in the manager's machine; each problem is reported.
TEST_F(PalimorInstanceTest, FailingScriptsAreReportedAndTheDocumentLoads) {
  // Runs one failing script per entry. A script that does not compile yields no class and so no
  // instance, whereas a constructor that throws still leaves the object it was working on, and the
  // controller keeps it.
  struct Case {
    const char* what;
    std::string script;
    std::string reported;  // a part of one report, empty: none
    bool instance;
  };
  // Inside the temporary folder, so it goes away with the test, but beside the writable folder and
  // not in it. The same path is the text expected in the report of the last entry.
  const std::string outside = dir / "outside.txt";
  const Case cases[] = {
      {"does not compile", "var = ;\nclass Mover { int count; }\n", "", false},
      {"constructor throws", "class Mover { int count; Mover() { throw new Exception(\"no mover\"); } }\n",
       "no mover", true},
      {"starts a program",
       "class Mover { int count; Mover() { if (!System.shellOpenFile(\"/bin/true\")) "
       "throw new Exception(\"no program\"); } }\n",
       "no program", true},
      {"opens a socket",
       "class Mover { int count; Mover() { var s = new HttpInputStream(); "
       "if (!s.openURL(\"http://127.0.0.1:9/x\", null)) throw new Exception(\"no network\"); } }\n",
       "no network", true},
      {"writes outside",
       "class Mover { int count; Mover() { var o = new OutputStream(\"" + outside +
           "\"); o.writeInt(1); o.close(); } }\n",
       outside, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& test = cases[i];
    SCOPED_TRACE(test.what);
    // Each case declares its own class (a class is declared once per
    // machine) in its own script file.
    const std::string name = "Mover" + std::to_string(i);
    std::string script = test.script;
    // The new name contains the text searched for, so the search goes on behind it; starting at
    // the same place would find it again without end. "class Mover {" has it at 6, becomes "class
    // Mover0 {", and the search resumes at 12. The match is case-sensitive, so the message "no
    // mover" stays as the table expects it.
    for (size_t at = script.find("Mover"); at != std::string::npos; at = script.find("Mover", at + name.size())) {
      script.replace(at, 5, name);
    }
    const std::string bound = "<prototype value='" + name + "'/>";
    auto document = Load(script,
                         "<palimor_instance id='p'>" + bound + "</palimor_instance><palimor_instance id='q'>" + bound +
                             "</palimor_instance>",
                         "doc" + std::to_string(i) + ".xml");
    // Each document names its own script file, so each compiles.
    PalimorInstance* instance = Instantiate(*document);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(document->GetCompositionCount(), 1u);
    // An exception left here would meet the next script run in the main context, which has nothing
    // to do with this document.
    EXPECT_EQ(manager.GetScriptMachine()->GetMainContext()->GetException(), nullptr);
    EXPECT_EQ(instance->GetInstance() != nullptr, test.instance);
    // For the script that does not compile only the presence of an error is checked, not its
    // wording.
    if (!test.reported.empty()) {
      EXPECT_GE(document->CountErrors(test.reported), 1) << ::testing::PrintToString(document->errors);
    } else {
      EXPECT_FALSE(document->errors.empty());
    }
    // Checked in every turn, not just in the one that tries to write, which costs nothing because
    // no entry may create the file.
    EXPECT_FALSE(std::filesystem::exists(outside));
    // The second controller of the same class works as the first.
    ASSERT_EQ(item->GetControllerCount(), 2u);
    EXPECT_EQ(vkl_cast<PalimorInstance>(item->GetController(1))->GetInstance() != nullptr, test.instance);
    // Released while its document is still alive: document is local to the loop body and ends with
    // it, whereas the composition belongs to the fixture and would otherwise last into the next
    // turn.
    composition.reset();
  }
}

// A script that never ends is stopped at the manager's time limit, in a
// script asset and in a constructor; the machine runs scripts again after.
TEST_F(PalimorInstanceTest, EndlessScriptsStopAtTheTimeLimit) {
  // Must be set before Load, since the script of the asset runs during loading and would otherwise
  // use the limit in force before.
  manager.SetScriptTimeLimit(100);
  // No controller is given, so the only script that runs is the asset's own loop.
  auto document = Load("var spins = 0;\nwhile (true) { spins++; }\n", "");
  EXPECT_EQ(document->CountErrors("doc.pl : スクリプトが時間内に終わらず停止しました"), 1)
      << ::testing::PrintToString(document->errors);
  // A second document name gives a second script file; doc.pl was already taken by this machine.
  // Here the script compiles normally, and the endless loop sits in the constructor, so the report
  // names the class instead of the file.
  auto looping = Load("class Mover { int count; Mover() { while (true) { count++; } } }\n", kBound, "loop.xml");
  PalimorInstance* instance = Instantiate(*looping);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(looping->CountErrors("Mover : スクリプトが時間内に終わらず停止しました"), 1)
      << ::testing::PrintToString(looping->errors);
  // The member starts at 0, so a larger number shows that the object survives the stop with what
  // the constructor had done so far.
  EXPECT_GT(instance->GetIntegerParameter(Row(*instance, u"count")), 0) << "the constructor ran until stopped";
  Palimor::PLContext* context = manager.GetScriptMachine()->GetMainContext();
  EXPECT_EQ(context->GetControlState(), Palimor::controlNone) << "the stop is cleared";
  // A small expression with a known result proves that the stop is not carried into later runs in
  // the same context.
  Palimor::PLObject* sum = context->EvaluateSource(u"1 + 2", nullptr, nullptr);
  ASSERT_NE(sum, nullptr);
  int64_t three = 0;
  EXPECT_TRUE(sum->GetInteger(three));
  EXPECT_EQ(three, 3);
  context->ReleaseObject(sum);
}

// An import entry holds one use of its document: clearing the importing
// document gives it back, and the cache drops the document at its last use.
TEST_F(PalimorInstanceTest, ImportEntriesGiveTheirDocumentBack) {
  WriteText(dir / "doc/lib.xml", "<scene><compositions><composition id='lib'/></compositions></scene>");
  WriteText(dir / "doc/one.xml", "<scene><imports><import src='lib.xml'/></imports></scene>");
  // These two are built directly and not through the manager's cache, so the cache holds only
  // lib.xml, which both import. That is why the count below is 1 and not 3.
  auto first = std::make_unique<RecordingComposer>(&manager);
  auto second = std::make_unique<RecordingComposer>(&manager);
  const SSystem::SString one(std::string(dir / "doc/one.xml").c_str());
  ASSERT_EQ(first->Load(one.GetString()), 0);
  ASSERT_EQ(second->Load(one.GetString()), 0);
  ASSERT_EQ(manager.GetCachedCount(), 1u);
  ASSERT_EQ(first->GetImportCount(), 1u);
  S3DSceneComposer* lib = first->GetImport(0)->m_pComposer;
  ASSERT_NE(lib, nullptr);
  // One use for each of the two import entries; the cache adds none of its own, or the document
  // could not leave it with its last importer.
  EXPECT_EQ(lib->GetUseCount(), 2);
  // Gives the import back while the composer itself lives on. The second document still uses lib,
  // so the pointer may be read until second is reset, and not after.
  first->Clear();
  EXPECT_EQ(manager.GetCachedCount(), 1u);
  EXPECT_EQ(lib->GetUseCount(), 1);
  second.reset();
  EXPECT_EQ(manager.GetCachedCount(), 0u) << "the last use gone, the document goes";

  // A manager that ends with cached documents importing each other: the
  // end of "z.xml" gives "a.xml" back, which leaves the cache meanwhile.
  WriteText(dir / "doc/a.xml", "<scene/>");
  WriteText(dir / "doc/z.xml", "<scene><imports><import src='a.xml'/></imports></scene>");
  // A manager of its own, so that it can be ended inside the test while the fixture's manager
  // remains. The document loaded next is not given back, which leaves both files cached when the
  // manager goes.
  auto ending = std::make_unique<RecordingManager>();
  ASSERT_NE(ending->LoadComposer(SSystem::SString(std::string(dir / "doc/z.xml").c_str()).GetString(), nullptr),
            nullptr);
  EXPECT_EQ(ending->GetCachedCount(), 2u);
  // No check follows because the ending itself is under test: the manager has to get through its
  // documents although one of them disappears from the cache along the way.
  ending.reset();
}

// A class past the caps: the rows stop at the controller's row cap, a
// selector's entries at the enumeration cap; the document loads.
TEST_F(PalimorInstanceTest, MembersAndSelectorEntriesPastTheirCapsAreLeftOut) {
  std::string script = "class Huge {\n  /** <selector>";
  // Ten entries more than the cap, numbered from 0. The annotation belongs to the member declared
  // right after it, so a0 carries them all, and as the first member it has its row long before the
  // row cap is reached.
  for (uint32_t i = 0; i < SSystem::kMaxScriptInstanceEnumEntries + 10; ++i) {
    script += "<enum name='e" + std::to_string(i) + "' num='" + std::to_string(i) + "'/>";
  }
  script += "</selector> */\n  int a0;\n";
  // Starts at 1 because a0 is already declared above, so the class ends up with exactly ten
  // members more than the cap.
  for (uint32_t i = 1; i < SSystem::kMaxScriptInstanceMembers + 10; ++i) {
    script += "  int a" + std::to_string(i) + ";\n";
  }
  script += "}\n";
  auto document = Load(script, "<palimor_instance id='p'><prototype value='Huge'/></palimor_instance>");
  PalimorInstance* instance = Instantiate(*document);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(document->GetCompositionCount(), 1u);
  EXPECT_LE(instance->GetParameterCount(), 1u + SSystem::kMaxScriptInstanceMembers);
  // Together with the line above this allows one row either side of the cap, so the test does not
  // depend on whether the prototype row counts towards it. It still fails if going past the cap
  // costs the class its rows altogether.
  EXPECT_GE(instance->GetParameterCount(), SSystem::kMaxScriptInstanceMembers - 1);
  const PalimorInstance::EnumTable* table = instance->GetEnumTable(Row(*instance, u"a0"));
  ASSERT_NE(table, nullptr);
  // Here the count is exact: the table is filled up to the cap and the ten entries after it are
  // dropped.
  EXPECT_EQ(table->size(), SSystem::kMaxScriptInstanceEnumEntries);
}

}  // namespace ScriptInstanceTest
}  // namespace ComposerTest
