// The library's methods whose calls with fewer arguments than they list have
// a meaning (a missing number is 0, a missing flag false, a missing object
// none, as each method's own rules say) declare the defaults that let such a
// call through the dispatcher. For each class, every such method is found in
// its registered argument texts with a prototype that takes that many
// arguments, then called with them through the script: nothing is refused
// and nothing is raised.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/codec/zgl_media_file_audio_output_stream.h"
#include "common/codec/zgl_media_file_video_output_stream.h"
#include "common/codec/zgl_qvd_media_input_stream.h"
#include "common/palimor/classes/pl_media_stream_classes.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "pl_script_support.h"

namespace {

using Palimor::PLFunctionPrototype;

struct ClassCalls {
  const char16_t* className;
  const char* make;  // the script that sets `o` (single quotes: double quotes)
  std::vector<const char*> calls;  // `o.` and the call, or a static call
};

class PLNativeDefaultsTest : public PalimorTest::ScriptTest {
 protected:
  // Every library group.
  void SetUp() override { SetUpMachine(0xFF); }

  // The function of name that a call on the class reaches: a method of its
  // table, else a member of the class object itself (static functions).
  Palimor::PLFunctionObject* FunctionOf(Palimor::PLClass* type, const std::u16string& name) {
    Palimor::PLObject* found = type->FindFunction(name.c_str());
    if (found == nullptr) {
      found = type->GetMembers().FindValue(name.c_str());
    }
    return found != nullptr && found->GetTypeCode() == Palimor::typeFunction
               ? static_cast<Palimor::PLFunctionObject*>(found)
               : nullptr;
  }

  // Whether a registered prototype of the function takes count arguments.
  static bool TakesCount(Palimor::PLFunctionObject* function, int32_t count) {
    for (int32_t i = 0; i < function->GetPrototypeCount(); ++i) {
      PLFunctionPrototype* prototype = function->GetPrototype(i);
      const int32_t parameters = prototype->GetParameterCount();
      bool covered = count <= parameters || (prototype->m_nFlags & PLFunctionPrototype::flagVariadic) != 0;
      for (int32_t k = count; covered && k < parameters; ++k) {
        covered = prototype->GetDefault(k) != nullptr;
      }
      if (covered) {
        return true;
      }
    }
    return false;
  }

  // The method name and argument count of a call text "name(a, b)".
  static void ParseCall(const std::string& call, std::u16string& name, int32_t& count) {
    const size_t open = call.find('(');
    name = ZorvikTest::Utf16(call.substr(0, open)).GetString();
    const std::string inside = call.substr(open + 1, call.rfind(')') - open - 1);
    count = 0;
    int depth = 0;
    bool any = false;
    for (char c : inside) {
      depth += (c == '(' || c == '[') - (c == ')' || c == ']');
      count += c == ',' && depth == 0;
      any = any || c != ' ';
    }
    count += any ? 1 : 0;
  }

  // The calls of a class run one after the other on a fresh machine (which
  // prepare, when given, sets up further) after the row's script made `o`.
  void CheckClass(const ClassCalls& row, const std::function<void()>& prepare = nullptr) {
    TearDown();
    SetUp();
    if (prepare) {
      prepare();
    }
    Palimor::PLClass* type = context->FindClass(row.className);
    ASSERT_NE(type, nullptr) << ZorvikTest::Utf8(SSystem::SString(row.className));
    ASSERT_EQ(Run(std::string(row.make) + " result = 'made';"), "made") << row.make;
    for (const char* call : row.calls) {
      std::string text = call;
      const bool onClass = text.rfind("static ", 0) == 0;
      if (onClass) {
        text = text.substr(7);
      }
      std::u16string name;
      int32_t count = 0;
      ParseCall(text, name, count);
      Palimor::PLFunctionObject* function = FunctionOf(type, name);
      ASSERT_NE(function, nullptr) << call;
      EXPECT_TRUE(TakesCount(function, count)) << ZorvikTest::Utf8(SSystem::SString(row.className)) << "." << call;
      const std::string owner = ZorvikTest::Utf8(SSystem::SString(row.className));
      EXPECT_EQ(Run((onClass ? owner + "." : "o.") + text + "; result = 'called';", false), "called")
          << owner << "." << call;
    }
  }
};

TEST_F(PLNativeDefaultsTest, ValueAndTextClassesTakeTheirShortCalls) {
  const ClassCalls rows[] = {
      {u"String", "var o = 'text';",
       {"charAt()", "charCodeAt()", "substring()", "encodeTo()", "static getEncodingName()",
        "static getEncodingType()", "static analyzeEncoding()", "static decode()", "static decode(1)", "setString()"}},
      {u"String", "var chars = (char[]) [97, 98, 99]; var o = new String(chars, 1);", {"setString('x')"}},
      {u"StringParser", "var o = new StringParser(' a b');",
       {"passExpression()", "getExpression()", "hasToComeChar()", "hasToComeString()", "hasToComeNoCaseString()"}},
      {u"UsageMatcher", "var o = new UsageMatcher('a');", {"setUsage()", "parse()"}},
      {u"Structure", "var o = null;", {"static sizeof()"}},
      {u"ArrayBuffer", "var p = new Uint8Pointer(4); var o = null;",
       {"static memset(p)", "static memset(p, 7)"}},
      {u"RGBColor", "var o = new RGBColor(1, 2, 3);", {"setInt()"}},
      {u"Vector2D", "var o = new Vector2D(1, 2);", {"equals()", "mul()", "div()"}},
      {u"Affine", "var a = new Vector2D(1, 2); var b = new Vector2D(3, 4); var o = new Affine();",
       {"transformVectors(a, b)"}},
      {u"Vector3D", "var o = new Vector3D(1, 2, 3);", {"equals()"}},
      {u"Matrix3D", "var v = new Vector3D(1, 2, 3); var w = new Vector3D(); var o = new Matrix3D();",
       {"rotateOnX()", "rotateOnY(0.5)", "rotateOnZ()", "rotateOnVectorOf(v)", "rotateOnVectorOf(v, 1)",
        "transformVectors(w, v)"}},
      {u"Randomizer", "var o = new Randomizer();", {"initSeed()", "randomize()", "quickInt()", "quickFloat()"}},
      {u"CRC32Context", "var p = new Uint8Pointer(4); var o = new CRC32Context();", {"stream(p)"}},
      {u"MD5DigestContext", "var p = new Uint8Pointer(4); var o = new MD5DigestContext();", {"stream(p)"}},
      {u"Thread", "var o = null;", {"static sleep()"}},
  };
  for (const ClassCalls& row : rows) {
    CheckClass(row);
  }
}

TEST_F(PLNativeDefaultsTest, ImageFileStreamAndDialogClassesTakeTheirShortCalls) {
  const ClassCalls rows[] = {
      {u"Image", "var t = new Uint8Pointer(256); var o = new Image();",
       {"fillImage()", "static makeToneFilter(t)", "static makeToneFilter(t, 3)"}},
      {u"ImageComposition", "var o = new ImageComposition();", {"setCanvasInfo()", "setCanvasInfo(4)"}},
      {u"ImageComposition.Layer", "var o = new ImageComposition.Layer();",
       {"setName()", "setPosition()", "setPosition(3)", "setBlendMode()"}},
      {u"PaintContext", "var o = new PaintContext();", {"setPaintFlags()"}},
      {u"SmartBufferFile", "var o = new SmartBufferFile(); o.write(new Uint8Pointer(8), 0, 8); o.seek(0);",
       {"setLength()", "read(new Uint8Pointer(4))", "read(new ArrayBuffer(4), 1)", "write(new Uint8Pointer(2))"}},
      {u"InputStream", "var f = new SmartBufferFile(); f.write(new Uint8Pointer(8), 0, 8); f.seek(0);"
                       " var o = f.getInputStream(null);",
       {"skip()", "read(new Uint8Pointer(4))"}},
      {u"HttpInputStream", "var o = new HttpInputStream();", {"setSendData(new Uint8Pointer(2))"}},
      {u"Encrypt32OutputStream", "var o = new Encrypt32OutputStream(null);", {"initialize()"}},
      {u"Decrypt32InputStream", "var o = new Decrypt32InputStream(null);", {"initialize()", "setDecryptKey()"}},
      {u"EncryptRSA96OutputStream", "var o = new EncryptRSA96OutputStream(null);", {"initialize()"}},
      {u"DecryptRSA96InputStream", "var o = new DecryptRSA96InputStream(null);", {"initialize()"}},
      {u"Dialog", "var o = new Dialog();", {"setCaption()", "enableItemAs('x')", "endDialog()"}},
      {u"SoundPlayer", "var p = new Uint8Pointer(4); var v = new float[2]; var o = new SoundPlayer();",
       {"open()", "writeStatic(p)", "write(p)", "getVolume(v)", "setVolume(v)", "seekPosition()"}},
      {u"SoundPlayer.Format", "var o = new SoundPlayer.Format();",
       {"samplesToBytes()", "bytesToSamples()", "samplesToMilliSec()", "milliSecToSamples()"}},
      {u"AudioPlayer", "var v = new float[2]; var o = new AudioPlayer();",
       {"getVolume(v)", "setVolume(v)", "beginFadeVolume(v)", "beginFadeVolume(v, 0)", "seekPosition()",
        "setVolumeLineMask()"}},
  };
  for (const ClassCalls& row : rows) {
    CheckClass(row);
  }
}

// The media streams come from hosts: the script finds them as globals.
TEST_F(PLNativeDefaultsTest, MediaStreamsTakeTheirShortCalls) {
  ZorvikGL::ZGLQVDMediaInputStream reader;
  auto global = [&](const char16_t* name, const char16_t* className, SSystem::SObject* stream, bool owned) {
    Palimor::PLObject* object = Palimor::NewMediaStreamObject(context, className, stream, owned);
    ASSERT_NE(object, nullptr);
    context->ReleaseObject(machine->CreateMember(context, name, object));
  };
  auto streams = [&]() {
    global(u"audioIn", u"AudioInputStream", static_cast<ZorvikGL::ZGLAudioInputStream*>(&reader), false);
    global(u"videoIn", u"VideoInputStream", static_cast<ZorvikGL::ZGLVideoInputStream*>(&reader), false);
    global(u"audioOut", u"AudioOutputStream", new ZorvikGL::ZGLMediaFileAudioOutputStream(nullptr, false), true);
    global(u"videoOut", u"VideoOutputStream", new ZorvikGL::ZGLMediaFileVideoOutputStream(nullptr, false), true);
  };
  const ClassCalls rows[] = {
      {u"AudioInputStream", "var o = audioIn; var p = new Uint8Pointer(4);", {"seekAudio()", "readAudio(p)"}},
      {u"VideoInputStream", "var o = videoIn;", {"seekFrame()"}},
      {u"AudioOutputStream", "var o = audioOut; var p = new Uint8Pointer(4);", {"writeAudio(p)"}},
      {u"VideoOutputStream", "var o = videoOut; var f = new Image.BufferInfo();",
       {"prepareVideo(f)", "prepareVideo(f, 1)"}},
  };
  for (const ClassCalls& row : rows) {
    CheckClass(row, streams);
  }
  TearDown();
  SetUp();
}

TEST_F(PLNativeDefaultsTest, SpriteClassesTakeTheirShortCalls) {
  const std::vector<const char*> sprite = {
      "setPosition()", "setPosition(3.0)", "setCenterPosition()", "setCenterPosition(1)", "setZoom()",
      "setZoom(2)", "setRotation()", "setTransparency()", "setVisible()", "modifyUIFlag()", "modifyUIFlag(4)",
      "setParameter()", "setEnable()", "createBuffer()", "createBuffer(4)", "setActionLinearTo()",
      "setActionLinearTo(10)", "addAction()", "setSpriteVisible('x')", "changeSpritePriority('x')",
      "setSpriteTransparency('x')", "setSpriteText('x')", "setSpriteTextFont('x')", "setSpriteImage('x')",
      "setSpriteEnable('x')", "setSpriteScrollPos('x')", "setSpriteScrollRange('x')",
      "setSpriteScrollPageSize('x')", "checkSpriteButton('x')"};
  auto with = [&sprite](std::vector<const char*> own) {
    own.insert(own.end(), sprite.begin(), sprite.end());
    return own;
  };
  const ClassCalls rows[] = {
      {u"Sprite", "var o = new Sprite();", sprite},
      {u"SpriteAction", "var s = new Sprite(); var o = new SpriteAction();",
       {"setActionType()", "setDuration()", "setTransparencyTo(s)", "setFilterTo(s)", "setFilter2To(s)"}},
      {u"RectangleSprite", "var o = new RectangleSprite();",
       with({"setRectStyle()", "setRectangleSize()", "setRectangleSize(3)", "setRectangleColor()"})},
      {u"TextSprite", "var o = new TextSprite();", with({"setTextStyle()"})},
      {u"MessageSprite", "var o = new MessageSprite();",
       with({"setTextStyle()", "setMessageSpeedRatio()", "addMessageText()"})},
      {u"ButtonSprite", "var o = new ButtonSprite();",
       with({"setButtonStatus()", "newButtonImageReference()", "setButtonRepeat()", "setButtonRepeat(true, 5)",
             "setRightClickNotify()", "setStatusNotification(true)", "enableDrag()"})},
      {u"MovieSprite", "var v = new float[2]; var o = new MovieSprite();",
       with({"getVolume(v)", "setVolume(v)", "setVolumeLine()", "seekMovie()"})},
      {u"RenderableSprite", "var o = new RenderableSprite();", with({"setErrorMode()"})},
      {u"VirtualInput", "var o = new VirtualInput();", {"setInputQueueLimit()"}},
  };
  for (const ClassCalls& row : rows) {
    CheckClass(row);
  }
}

// A window sprite's queries answer false without a record to fill.
TEST_F(PLNativeDefaultsTest, WindowSpriteTakesItsShortCalls) {
  const ClassCalls row = {
      u"WindowSprite", "var o = new WindowSprite();",
      {"getDisplaySize()", "getNormalWindowPosition()", "getWindowClientRect()", "postRenderingThread()",
       "postUIThread()", "getCursorPosition()", "enableChangePhysicalMode()", "enableZBuffer()", "showCursor()"}};
  CheckClass(row);
  TearDown();
  SetUp();
  EXPECT_EQ(Run("var w = new WindowSprite(); result = '' + w.getDisplaySize() + w.getWindowClientRect() +"
                " w.postUIThread() + w.getCursorPosition();"),
            "falsefalsefalsefalse");
}

}  // namespace
