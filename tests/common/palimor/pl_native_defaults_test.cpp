// The library's methods whose calls with fewer arguments than they list have
// a meaning (a missing number is 0, a missing flag false, a missing object
// none, as each method's own rules say) declare the defaults that let such a
// call through the dispatcher. For each class, every such method is found in
// its registered argument texts with a prototype that takes that many
// arguments, then called with them through the script: nothing is refused
// and nothing is raised. Every class the machine registers is walked: in a
// row, or named among the classes whose members need none, or among the
// language core's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/codec/zgl_media_file_audio_output_stream.h"
#include "common/codec/zgl_media_file_video_output_stream.h"
#include "common/codec/zgl_qvd_media_input_stream.h"
#include "common/palimor/classes/pl_media_stream_classes.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "pl_scene_test_support.h"
#include "pl_script_support.h"

namespace {

using Palimor::PLFunctionPrototype;

// The 3D objects a script makes use the software renderer while it lives.
class SoftwareRendererGuard {
 public:
  // The renderer in force is copied in the initializer, before the body overwrites the global, so
  // the destructor has the earlier choice to put back.
  SoftwareRendererGuard() : m_saved(ZorvikGL::g_typeDefaultRenderer) {
    ZorvikGL::g_typeDefaultRenderer = ZorvikGL::s3dRendererSoftware;
  }
  // Restoring in the destructor also covers a test body that a failed ASSERT leaves early; without
  // it the software renderer would stay set for the tests that run later in the same process.
  ~SoftwareRendererGuard() { ZorvikGL::g_typeDefaultRenderer = m_saved; }
  // A copy would carry the same saved value and put it back when it died, switching the renderer
  // while the first guard is still meant to hold it.
  SoftwareRendererGuard(const SoftwareRendererGuard&) = delete;
  SoftwareRendererGuard& operator=(const SoftwareRendererGuard&) = delete;

 private:
  // Holds whatever was set before the guard, which need not be the library's initial value, so
  // nested guards unwind in the right order.
  int32_t m_saved;
};

// One row of the walk: a class, the script that prepares an object of it, and the calls to try on
// that object. A class may have several rows, as String has, when a call needs an object made
// another way; each row gets its own machine.
struct ClassCalls {
  const char16_t* className;
  // The text must end as a complete statement, because CheckClass appends the assignment of 'made'
  // directly after it. Classes tried through static calls alone set `o` to null. Other variables
  // declared here can serve as arguments in the calls.
  const char* make;  // the script that sets `o` (single quotes: double quotes)
  // The calls share one `o` and run in list order, so an earlier call can change what a later one
  // meets. A static call is written with the prefix "static " and then the bare method name;
  // CheckClass puts the class name in front.
  std::vector<const char*> calls;  // `o.` and the call, or a static call
};

// Each call is checked twice: once against the registered prototypes, which shows whether the
// defaults are declared, and once by running it as script, which shows that the dispatcher and the
// native method accept it. A failure of the first check alone points at the declared argument
// text.
class PLNativeDefaultsTest : public PalimorTest::ScriptTest {
 protected:
  // Every library group.
  void SetUp() override { SetUpMachine(0xFF); }

  // The function of name that a call on the class reaches: a method of its
  // table, else a member of the class object itself (static functions).
  Palimor::PLFunctionObject* FunctionOf(Palimor::PLClass* type, const std::u16string& name) {
    // The method table is asked first, and the members of the class object only when it has
    // nothing, so a name present in both resolves to the method.
    Palimor::PLObject* found = type->FindFunction(name.c_str());
    if (found == nullptr) {
      found = type->GetMembers().FindValue(name.c_str());
    }
    // The type code is tested before the cast because a member of the class object can also be a
    // constant or a nested class. Such a value yields nullptr, the same as a name that is not
    // found, and the caller's ASSERT reports it.
    return found != nullptr && found->GetTypeCode() == Palimor::typeFunction
               ? static_cast<Palimor::PLFunctionObject*>(found)
               : nullptr;
  }

  // Whether a registered prototype of the function takes count arguments.
  static bool TakesCount(Palimor::PLFunctionObject* function, int32_t count) {
    // One fitting prototype among the overloads is enough. Just the number of arguments is
    // compared, not their types; whether the types suit is left to the script run in CheckClass.
    for (int32_t i = 0; i < function->GetPrototypeCount(); ++i) {
      PLFunctionPrototype* prototype = function->GetPrototype(i);
      const int32_t parameters = prototype->GetParameterCount();
      // More arguments than parameters fit only a variadic prototype. With 2 parameters and a
      // count of 3, covered starts false unless flagVariadic is set.
      bool covered = count <= parameters || (prototype->m_nFlags & PLFunctionPrototype::flagVariadic) != 0;
      // Each parameter the call leaves out must have a default. For 3 parameters and a count of 1,
      // the indexes 1 and 2 are tested, and one missing default rules the prototype out. When
      // count equals or exceeds the parameters the loop does not run and covered keeps its value.
      for (int32_t k = count; covered && k < parameters; ++k) {
        covered = prototype->GetDefault(k) != nullptr;
      }
      if (covered) {
        return true;
      }
    }
    // Reached when no overload covers the count, and also for a function with no prototypes at
    // all.
    return false;
  }

  // The method name and argument count of a call text "name(a, b)".
  static void ParseCall(const std::string& call, std::u16string& name, int32_t& count) {
    // The text must contain a parenthesis pair, and any "static " prefix must already be gone,
    // since everything before the first '(' becomes the name that is looked up.
    const size_t open = call.find('(');
    name = ZorvikTest::Utf16(call.substr(0, open)).GetString();
    // The last ')' closes the call, so parentheses of nested arguments stay inside: "read(new
    // ArrayBuffer(4), 1)" gives "new ArrayBuffer(4), 1".
    const std::string inside = call.substr(open + 1, call.rfind(')') - open - 1);
    count = 0;
    int depth = 0;
    bool any = false;
    for (char c : inside) {
      // Round and square brackets share one depth counter; an opening one adds 1 and a closing one
      // takes 1 away. Quotes are not tracked, so string arguments in the rows must contain no
      // commas or brackets.
      depth += (c == '(' || c == '[') - (c == ')' || c == ']');
      // Only commas outside nested brackets separate arguments of the call itself. In
      // "setMatrixTransformation(null, new Vector3D())" the single comma is met at depth 0 and
      // counts; one between the arguments of a nested constructor would be at depth 1 and would
      // not.
      count += c == ',' && depth == 0;
      // Zero commas can mean no argument or one, and this flag tells them apart: "charAt()" has
      // nothing inside, "decode(1)" has a character that is not a space.
      any = any || c != ' ';
    }
    // Arguments are one more than their separating commas, provided there is anything at all:
    // "setZoom(2)" gives 0 + 1 = 1, "prepareVideo(f, 1)" gives 1 + 1 = 2, and "setZoom()" stays 0.
    count += any ? 1 : 0;
  }

  // The calls of a class run one after the other on a fresh machine (which
  // prepare, when given, sets up further) after the row's script made `o`.
  void CheckClass(const ClassCalls& row, const std::function<void()>& prepare = nullptr) {
    // gtest has already run SetUp when a test body starts, so the first TearDown here pairs with
    // that one. The SetUp that follows leaves a live machine behind each row, and the last of
    // these is the one gtest's own TearDown takes down.
    TearDown();
    SetUp();
    // This has to come after SetUp, so that the globals land in the new machine, and before the
    // row's script, which reads them by name.
    if (prepare) {
      prepare();
    }
    // The lookup is repeated for each row because the classes belong to the machine just made. A
    // failed ASSERT leaves only CheckClass, so CheckRows still goes on to the remaining rows.
    Palimor::PLClass* type = context->FindClass(row.className);
    ASSERT_NE(type, nullptr) << ZorvikTest::Utf8(SSystem::SString(row.className));
    // The appended assignment is reached only if the whole preparation ran, so a constructor that
    // raises is reported here and not as a failure of the first call.
    ASSERT_EQ(Run(std::string(row.make) + " result = 'made';"), "made") << row.make;
    for (const char* call : row.calls) {
      std::string text = call;
      // Searching backwards from position 0 can match only at the very start, which makes this a
      // prefix test.
      const bool onClass = text.rfind("static ", 0) == 0;
      if (onClass) {
        // The prefix "static " is 7 characters long. It must go before ParseCall, which would
        // otherwise look for a function named "static decode".
        text = text.substr(7);
      }
      std::u16string name;
      int32_t count = 0;
      ParseCall(text, name, count);
      Palimor::PLFunctionObject* function = FunctionOf(type, name);
      // This has to be an ASSERT, since TakesCount dereferences the function. It ends the row at
      // the first unknown name, while the EXPECT checks around it let the later calls of the row
      // still run.
      ASSERT_NE(function, nullptr) << call;
      EXPECT_TRUE(TakesCount(function, count)) << ZorvikTest::Utf8(SSystem::SString(row.className)) << "." << call;
      const std::string owner = ZorvikTest::Utf8(SSystem::SString(row.className));
      // The class name doubles as script text for static calls. For String, "static decode(1)"
      // runs as "String.decode(1); result = 'called';", while "charAt()" runs as "o.charAt();
      // result = 'called';".
      EXPECT_EQ(Run((onClass ? owner + "." : "o.") + text + "; result = 'called';", false), "called")
          << owner << "." << call;
    }
  }
  void CheckRows(const std::vector<ClassCalls>& rows, const std::function<void()>& prepare = nullptr) {
    // The same prepare runs again for every row, because each row starts on a machine that has
    // none of the earlier globals.
    for (const ClassCalls& row : rows) {
      CheckClass(row, prepare);
    }
  }
};

// String has two rows: the second builds its object from a char array with an explicit length, and
// setString('x') is tried on that object. Helpers such as `p`, `a` and `b` are made in the
// preparation script so that the calls can pass real objects for the arguments that have no
// default.
std::vector<ClassCalls> ValueAndTextRows() {
  return {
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
      {u"Number", "var o = null;",
       {"static doubleToLongBits()", "static floatToIntBits()", "static longBitsToDouble()", "static intBitsToFloat()"}},
      {u"Integer", "var o = null;", {"static longBitsToDouble()", "static intBitsToFloat()"}},
  };
}

// The file and input stream rows write eight bytes and seek back to 0 before the calls start, so
// there is content from position 0 on. The cipher streams are built over null, and their calls
// must be accepted without an underlying stream.
std::vector<ClassCalls> ImageFileStreamAndDialogRows() {
  return {
      {u"Image", "var t = new Uint8Pointer(256); var o = new Image();",
       {"fillImage()", "static makeToneFilter(t)", "static makeToneFilter(t, 3)"}},
      {u"ImageComposition", "var o = new ImageComposition();",
       {"setCanvasInfo()", "setCanvasInfo(4)", "appendLayer()", "appendLayer('x')"}},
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
}

// The media streams come from hosts: the script finds them as globals
// (which the test sets up before each row).
std::vector<ClassCalls> MediaStreamRows() {
  // The names audioIn, videoIn, audioOut and videoOut must match those the media stream test
  // registers. Building the rows touches no machine, which is why AllRows can ask for them without
  // these globals existing.
  return {
      {u"AudioInputStream", "var o = audioIn; var p = new Uint8Pointer(4);", {"seekAudio()", "readAudio(p)"}},
      {u"VideoInputStream", "var o = videoIn;", {"seekFrame()"}},
      {u"AudioOutputStream", "var o = audioOut; var p = new Uint8Pointer(4);", {"writeAudio(p)"}},
      {u"VideoOutputStream", "var o = videoOut; var f = new Image.BufferInfo();",
       {"prepareVideo(f)", "prepareVideo(f, 1)"}},
  };
}

std::vector<ClassCalls> SpriteRows() {
  // The members every sprite class inherits are listed once and tried again on the derived
  // classes, so finding them through a derived class is tested too. The preparation scripts add no
  // child sprites, so 'x' names none that they made; the calls must still return without raising.
  const std::vector<const char*> sprite = {
      "setPosition()", "setPosition(3.0)", "setCenterPosition()", "setCenterPosition(1)", "setZoom()",
      "setZoom(2)", "setRotation()", "setTransparency()", "setVisible()", "modifyUIFlag()", "modifyUIFlag(4)",
      "setParameter()", "setEnable()", "createBuffer()", "createBuffer(4)", "setActionLinearTo()",
      "setActionLinearTo(10)", "addAction()", "setSpriteVisible('x')", "changeSpritePriority('x')",
      "setSpriteTransparency('x')", "setSpriteText('x')", "setSpriteTextFont('x')", "setSpriteImage('x')",
      "setSpriteEnable('x')", "setSpriteScrollPos('x')", "setSpriteScrollRange('x')",
      "setSpriteScrollPageSize('x')", "checkSpriteButton('x')"};
  // `own` is taken by value and extended, so the shared list is left unchanged. A class's own
  // calls come first and the inherited ones follow. The reference capture is sound because the
  // lambda is used only while this function builds its result.
  auto with = [&sprite](std::vector<const char*> own) {
    own.insert(own.end(), sprite.begin(), sprite.end());
    return own;
  };
  // SpriteAction and VirtualInput carry just their own calls. Adding the shared sprite list to a
  // class that does not inherit those members would fail at the name lookup in CheckClass.
  return {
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
}

// A window sprite's queries answer false without a record to fill.
std::vector<ClassCalls> WindowSpriteRows() {
  // Each call here passes no argument, so ParseCall yields 0 and some prototype of each method
  // must have a default for its every parameter.
  return {{u"WindowSprite", "var o = new WindowSprite();",
           {"getDisplaySize()", "getNormalWindowPosition()", "getWindowClientRect()", "postRenderingThread()",
            "postUIThread()", "getCursorPosition()", "enableChangePhysicalMode()", "enableZBuffer()",
            "showCursor()"}}};
}

// The 3D classes, with the inherited members reached through the classes
// that derive them. The render device is a host's: the script finds one
// as the global `device` (holding no engine device, so its members answer
// false or null once the dispatcher let the call through).
std::vector<ClassCalls> ThreeDimensionalRows() {
  // Several entries pass some arguments and omit the rest, to test the defaults from the middle of
  // a parameter list on. The constants are written as script names, such as
  // RenderBuffer.featureDepthMask, so they are resolved by the script when the call runs.
  const std::vector<const char*> renderBuffer = {
      "setShadingFlag()", "appendMatrixTransformation()", "appendMatrixTransformation(new Matrix3D())",
      "setMatrixTransformation()", "setMatrixTransformation(null, new Vector3D())", "getMatrixTransformation()",
      "getMatrixTransformation(new Matrix3D())", "setOptionalFeature()",
      "setOptionalFeature(RenderBuffer.featureFaceCulling, RenderBuffer.faceCullingBack)",
      "getOptionalFeature(RenderBuffer.featureDepthMask)", "addVertexBuffer(0, new VertexBuffer())"};
  // Used for VertexBuffer, ModelBuffer and RenderContext, whose rows run the RenderBuffer calls
  // after their own on the same object, and so on whatever state the own calls left.
  auto with = [&renderBuffer](std::vector<const char*> own) {
    own.insert(own.end(), renderBuffer.begin(), renderBuffer.end());
    return own;
  };
  // A VertexVariantBuffer comes from createVariantBuffer() of a vertex buffer and is not
  // constructed directly. In the RenderContext row begin3DRenderer() stands before
  // end3DRenderer(); the order matters because both act on the same `o`.
  return {
      {u"Material", "var img = new Image(); img.createImage(2, 2); var o = new Material();",
       {"enableBackSurfaceAttribute()", "setTexture()", "setTexture(img)", "setBackTexture(img, 1)", "getTexture()",
        "getBackTexture()", "getTextureFlags()", "getBackTextureType()", "getTextureApplication()",
        "getBackTextureParameter()"}},
      {u"TextureLibrary", "var o = new TextureLibrary();", {"addTextureAs('x')"}},
      {u"MaterialLibrary", "var o = new MaterialLibrary();", {"addMaterialAs('x')"}},
      {u"ModelPose", "var mb = new ModelBuffer(); var o = new ModelPose();",
       {"applyPoseTo(mb)", "applyPoseTo(mb, 0.5)", "productPoseTo(mb)"}},
      {u"RenderDevice", "var o = device;",
       {"procedure(null)", "waitUntilAsyncAllProcedures()", "commitDeviceImage(null)", "releaseDeviceImage(null)",
        "commitDeviceVertexBuffer(null)", "releaseDeviceVertexBuffer(null)"}},
      {u"RenderDevice.ShaderDesc", "var o = new RenderDevice.ShaderDesc();", {"parseDescriptor()"}},
      {u"RenderBuffer", "var o = new RenderBuffer();", renderBuffer},
      {u"VertexVariantBuffer",
       "var vb = new VertexBuffer(); var o = vb.createVariantBuffer(); var t = new Int32Pointer(4);"
       " var w = new Float32Pointer(4);",
       {"getMorphingApplication(0, t, w)", "enableToRenderMesh()", "enableToRenderMesh(1)"}},
      {u"VertexBuffer",
       "var other = new VertexBuffer(); var o = new VertexBuffer(); var info = new VertexBuffer.MeshInfo();"
       " var m = new Matrix4D();",
       with({"setBufferControlFlags()", "getMeshInfoAt(info, 0)", "updateVertexVariant(other.createVariantBuffer())",
             "enableMultiInstancingMode()", "addInstanceVariant(other.createVariantBuffer(), m)",
             "enableToRenderMesh()"})},
      {u"ModelBuffer", "var o = new ModelBuffer(); var info = new VertexBuffer.MeshInfo();",
       with({"loadModel('')", "readModel(null)", "writeModel(null)", "getMeshInfoAt(info, 0)",
             "enableMultiInstancingMode()"})},
      {u"RenderContext",
       "var o = new RenderContext(); var v = new Vector3D(1, 2, 3); var p = new Vector2D(); var m = new Matrix4D();",
       with({"setProjectionScreen(v)", "setProjectionScreen(v, 2.0)", "setPerspectiveMatrix(-1, m)",
             "enablePerspectiveMatrix()", "setInverseCameraTransformation()", "getProjectedPosition(p, v)",
             "setLightEntries(null)", "enableFog()", "selectParallaxView()", "begin3DRenderer()", "end3DRenderer()",
             "getRenderDevice()", "addTemporaryObject()"})},
  };
}

// The scene-document classes over a loaded composition ("comp", with the
// model "m"): a missing index is 0, a missing text empty, a missing
// structure or item none, a missing flag false.
std::vector<ClassCalls> SceneRows() {
  // SceneParameter, SceneProperty and SceneItem all take the item 'm' as `o`: the prototype check
  // uses the class named in the row, while the script call goes through the item itself. The
  // machine is new for each row but the native composition is one and the same, so changes made by
  // one row persist into the next. A call that removes 'm' would have to come after every row that
  // looks it up.
  return {
      {u"Scene.Space", "var s = new Scene(); var o = s.getRootSpace();", {"getChildAs()"}},
      {u"SceneComposer", "var o = new SceneComposer(new SceneManager());",
       {"getAssetImageAs()", "getAssetAudioAs()", "getAssetModelAs()", "getAssetPoseAs()", "getAssetMaterialAs()"}},
      {u"SceneParameter", "var o = comp.getSceneItemAs('m');",
       {"getMatrix4DParameter()", "getMatrixParameter()", "getVectorParameter()", "getVector4DParameter()",
        "getVector2DParameter()", "getScalarParameter()", "getIntegerParameter()", "getBooleanParameter()",
        "getCommandParameter()", "getBinaryParameter()", "getBinaryParameter(null, 8)", "setMatrix4DParameter()",
        "setMatrixParameter(0)", "setVectorParameter()", "setVector4DParameter(1)", "setVector2DParameter()",
        "setScalarParameter(3)", "setIntegerParameter()", "setBooleanParameter(6)", "setCommandParameter()",
        "setBinaryParameter()", "setBinaryParameter(3, null)", "static colorFromVector()", "static vectorFromColor()"}},
      {u"SceneSequencer", "var o = comp.getSceneItemAs('m').createParameterSequencer(0);",
       {"removeKeyFrame()", "orderKeyFrameIndex()", "findKeyFrame()", "getScalarParameter()"}},
      {u"SceneProperty", "var o = comp.getSceneItemAs('m');",
       {"findParameterID()", "getParameterID()", "getParameterFriendlyName()", "getParameterDescription()",
        "getParameterType()", "getParameterAttributes()", "isParameterValidation()", "getParameterSequencer()",
        "createParameterSequencer()", "removeParameterSequencer()"}},
      {u"SceneItem", "var o = comp.getSceneItemAs('m');",
       {"getSceneItemAs()", "getChildItemAt()", "getControllerAt()", "createController()", "createController(0)",
        "getControllerAs()", "getGlobalTransformation()", "setItemRotation()", "setItemZoom()", "setItemPosition()",
        "setItemVisible()"}},
      {u"SceneComposition", "var o = comp;",
       {"postTimelineFrame()", "createSpaceChild()", "createSpaceChild(o)", "removeSpaceChild()", "removeSpaceChild(o)",
        "delayRemoveItem()"}},
  };
}

// The classes whose members' rules give no call a meaning beyond what
// their argument texts declared as the classes were built (or that have no
// members of their own): walked, and in no row.
const char16_t* const kWalkedWithoutRows[] = {
    u"BasicFormParser", u"ButtonSprite.ButtonStyle", u"ButtonSprite.Listener", u"Color3D", u"CustomShader", u"Date",
    u"Dialog.ElementInfo", u"File", u"Float32Pointer", u"Float64Pointer", u"FontStyle", u"Image.BufferInfo",
    u"Image.BuildAtlasParam", u"Int16Pointer", u"Int32Pointer", u"Int64Pointer", u"Int8Pointer", u"JuxFileArchiver",
    u"JuxFileArchiver.FileInfo", u"LetteringContext", u"LetteringDecoration", u"Matrix4D", u"MediaOptionalInfo",
    u"MessageSprite.ViewActionStyle", u"ModelPoseLibrary", u"OutputStream", u"PaintContext.PaintParam", u"Point",
    u"Quaternion", u"RandomAccessFile", u"Rect", u"RectangleSprite.RectStyle", u"RenderBuffer.EnvMappingParam",
    u"RenderBuffer.OffsetBorderParam", u"RenderBuffer.OptionalContextSet", u"RenderContext.Light",
    u"RenderContext.ShadowMapInfo", u"RenderDevice.BuildShaderException", u"RenderDevice.DefaultShaderId",
    u"Runnable", u"Scene", u"SceneController", u"SceneManager", u"SceneSequencer.KeyFrameParam", u"Size", u"SkinManager", u"SoundPlayer.Listener", u"Sprite.Parameter", u"SpriteKeyListener",
    u"SpriteKeyListener.CompositionString", u"SpriteKeyListener.StartComposition", u"SpriteMouseListener",
    u"SpriteTimer", u"SurfaceAttribute", u"TextSprite.TextStyle", u"Uint16Pointer", u"Uint32Pointer",
    u"Uint8Pointer", u"Vector3D4", u"VertexBuffer.MeshInfo", u"VertexBuffer.PrimitiveBuffer", u"VirtualInput.Command",
    u"VirtualInput.InputEvent", u"Window", u"WindowSprite.Stereo3D", u"WindowSprite.UpdateParameter", u"boolean",
    u"byte", u"char", u"double", u"float", u"int", u"long", u"short",
};

// The language core's own classes, whose calls the core's tests hold:
// registered with the library, outside this walk.
const char16_t* const kLanguageCoreClasses[] = {
    u"Array", u"ArrayIndexOutOfBoundsException", u"Class", u"Console", u"Exception", u"FileNotFoundException",
    u"Function", u"HashMap", u"IOException", u"IllegalArgumentException", u"IllegalMonitorStateException",
    u"IndexOutOfBoundsException", u"Math", u"NativeObject", u"NullPointerException", u"Object", u"System",
    u"System.ShellResult", u"var",
};

std::vector<ClassCalls> AllRows() {
  std::vector<ClassCalls> all;
  // A new row function needs an entry here and a test that runs it. Without the entry its classes
  // are reported as not walked; without the test they would count as walked although no call was
  // made.
  for (auto rows : {ValueAndTextRows(), ImageFileStreamAndDialogRows(), MediaStreamRows(), SpriteRows(),
                    WindowSpriteRows(), ThreeDimensionalRows(), SceneRows()}) {
    // Repeated class names, such as the two String rows, are kept; the caller puts the names in a
    // set, which folds them.
    all.insert(all.end(), rows.begin(), rows.end());
  }
  return all;
}

// The name of every class the machine registered and of the classes nested
// in them, but for the array and map classes made from an element class.
void CollectClasses(Palimor::PLClass* type, const std::string& name, std::set<std::string>& names) {
  // Returning before the insertion also keeps the walk out of the members of such a class.
  if (name.find_first_of("[<") != std::string::npos) {
    return;
  }
  names.insert(name);
  Palimor::PLMemberTable& members = type->GetMembers();
  // Nested classes are found among the members of the class object that encloses them, so the walk
  // descends through the same table that FunctionOf searches for static functions.
  for (int32_t i = 0; i < members.GetCount(); ++i) {
    Palimor::PLMemberTable::Entry* entry = members.GetAt(i);
    Palimor::PLObject* value = entry->m_pValue;
    // An entry can have no value, and most kinds of value are not classes, so both are tested
    // before the cast. The last condition stops a class that lists itself as a member from
    // recursing without end.
    if (value != nullptr && value->GetTypeCode() == Palimor::typeClass && value != type) {
      // The outer name is carried down, so Parameter inside Sprite is recorded as
      // "Sprite.Parameter", the dotted form in which the rows and the name lists write nested
      // classes.
      CollectClasses(static_cast<Palimor::PLClass*>(value), name + "." + ZorvikTest::Utf8(entry->m_strName), names);
    }
  }
}

TEST_F(PLNativeDefaultsTest, ValueAndTextClassesTakeTheirShortCalls) {
  CheckRows(ValueAndTextRows());
}

TEST_F(PLNativeDefaultsTest, ImageFileStreamAndDialogClassesTakeTheirShortCalls) {
  CheckRows(ImageFileStreamAndDialogRows());
}

TEST_F(PLNativeDefaultsTest, MediaStreamsTakeTheirShortCalls) {
  // One reader on the stack stands behind both input globals. It must outlive every script object
  // that points to it, as those objects are told not to own it.
  ZorvikGL::ZGLQVDMediaInputStream reader;
  auto global = [&](const char16_t* name, const char16_t* className, SSystem::SObject* stream, bool owned) {
    Palimor::PLObject* object = Palimor::NewMediaStreamObject(context, className, stream, owned);
    // This ASSERT returns from the lambda only; the test itself goes on, and the row that needs
    // the global then fails in its preparation script.
    ASSERT_NE(object, nullptr);
    context->ReleaseObject(machine->CreateMember(context, name, object));
  };
  // The context and machine are read through the fixture each time this runs, so they are those of
  // the row's new machine and not of the one alive when the lambda was written down.
  auto streams = [&]() {
    // The casts select the audio or the video side of the reader before the conversion to SObject,
    // so each script object gets the pointer that fits its class.
    global(u"audioIn", u"AudioInputStream", static_cast<ZorvikGL::ZGLAudioInputStream*>(&reader), false);
    global(u"videoIn", u"VideoInputStream", static_cast<ZorvikGL::ZGLVideoInputStream*>(&reader), false);
    // The output streams are created anew for each row and handed over as owned, so the test keeps
    // no pointer to them and does not delete them.
    global(u"audioOut", u"AudioOutputStream", new ZorvikGL::ZGLMediaFileAudioOutputStream(nullptr, false), true);
    global(u"videoOut", u"VideoOutputStream", new ZorvikGL::ZGLMediaFileVideoOutputStream(nullptr, false), true);
  };
  CheckRows(MediaStreamRows(), streams);
  // The last row's machine still has globals that point to `reader`. Replacing it here ends them
  // while the reader is alive; gtest's own TearDown would come only after the body's locals are
  // destroyed.
  TearDown();
  SetUp();
}

TEST_F(PLNativeDefaultsTest, SpriteClassesTakeTheirShortCalls) {
  CheckRows(SpriteRows());
}

TEST_F(PLNativeDefaultsTest, WindowSpriteTakesItsShortCalls) {
  CheckRows(WindowSpriteRows());
  TearDown();
  SetUp();
  // The walk shows only that the calls are accepted, so the answers are checked here. The leading
  // '' turns each + into joining of text, which makes four false answers read as one string.
  EXPECT_EQ(Run("var w = new WindowSprite(); result = '' + w.getDisplaySize() + w.getWindowClientRect() +"
                " w.postUIThread() + w.getCursorPosition();"),
            "falsefalsefalsefalse");
}

TEST_F(PLNativeDefaultsTest, ThreeDimensionalClassesTakeTheirShortCalls) {
  // Declared first, so it is destroyed last among the locals and covers every row as well as the
  // final TearDown, in which the last row's 3D objects go.
  const SoftwareRendererGuard software;
  auto device = [&]() {
    // The class is looked up on each run because it belongs to the machine of the row. The null
    // second argument is the absent engine device that the rows rely on.
    auto* native = new Palimor::PLNativeObject(machine->FindClass(u"RenderDevice"), nullptr);
    context->ReleaseObject(machine->CreateMember(context, u"device", native));
  };
  CheckRows(ThreeDimensionalRows(), device);
  // Takes down the machine with the last row's objects while the guard still holds the software
  // renderer; the one set up next has made no 3D objects when the guard ends.
  TearDown();
  SetUp();
}

TEST_F(PLNativeDefaultsTest, SceneClassesTakeTheirShortCalls) {
  PalimorTest::SceneDocument scene("<model id='m'/>");
  // The lambda below reads the composition for every row, so a document that failed to load must
  // end the test here.
  ASSERT_NE(scene.composition, nullptr);
  auto composition = [&]() {
    Palimor::PLObject* object = Palimor::NewSceneScriptObject(
        context, static_cast<ZorvikGL::S3DSceneComposer::Parameter*>(scene.composition.get()));
    context->ReleaseObject(machine->CreateMember(context, u"comp", object));
  };
  CheckRows(SceneRows(), composition);
  // The global `comp` wraps a composition that `scene` holds. This machine is replaced before
  // `scene` is destroyed at the end of the body.
  TearDown();
  SetUp();
}

// What the shorter calls of the 3D classes do: each is the call with the
// defaults its rules give (a missing flag false, or true where the rules
// say so; a missing number 0; a missing structure none), next to the long
// call it stands for.
TEST_F(PLNativeDefaultsTest, ThreeDimensionalShortCallsAreTheirLongCallsWithTheDefaults) {
  const SoftwareRendererGuard software;
  // Each row is a script and the text expected in `result`; integers print plainly and floats with
  // a trailing point. In the third row the flag 6 and then the default 0 give "60". The matrix is
  // filled with 9 beforehand, so "1.0." proves that the read really wrote it, and "4.5.6." is the
  // position that the empty append left alone. In the first row setTexture() without arguments
  // resets the type to 0 but the application to 1, so not every missing number is 0.
  const Row rows[] = {
      {"var m = new Material(); var img = new Image(); img.createImage(2, 2); m.enableBackSurfaceAttribute(true);"
       "var a = m.isEnabledBackSurfaceAttribute(); m.enableBackSurfaceAttribute(); m.setTexture(img, 0, 3, 0.5);"
       "var b = '' + (m.getTexture() != null) + m.getTextureType(); m.setTexture(); result = '' + a +"
       " m.isEnabledBackSurfaceAttribute() + b + (m.getTexture() == null) + m.getTextureType() +"
       " m.getTextureApplication();",
       "truefalsetrue3true01."},
      {"result = '' + new TextureLibrary().addTextureAs('x') + new MaterialLibrary().addMaterialAs('x') +"
       " new RenderDevice.ShaderDesc().parseDescriptor();",
       "falsefalsefalse"},
      // The identity and zero position appended leave the transformation;
      // a read of the matrix alone writes the matrix alone.
      {"var rb = new RenderBuffer(); rb.setShadingFlag(6); var a = rb.getShadingFlag(); rb.setShadingFlag();"
       "rb.setMatrixTransformation(null, new Vector3D(4, 5, 6)); rb.appendMatrixTransformation();"
       "var m = new Matrix3D(); m.m[0] = 9; m.m[1] = 9; rb.getMatrixTransformation(m); var v = new Vector3D();"
       "rb.getMatrixTransformation(null, v); result = '' + a + rb.getShadingFlag() + ',' + m.m[0] + m.m[1] + ',' +"
       " v.x + v.y + v.z;",
       "60,1.0.,4.5.6."},
      {"var vb = new VertexBuffer(); vb.setBufferControlFlags(3); var a = vb.getBufferControlFlags();"
       "vb.setBufferControlFlags(); var pb = new VertexBuffer.PrimitiveBuffer();"
       "vb.allocatePrimitiveBuffer(pb, RenderBuffer.primitiveTriangle, 3, 3);"
       "vb.addPrimitiveBuffer(null, 0, RenderBuffer.primitiveTriangle, pb, 3, 3); var info = new VertexBuffer.MeshInfo();"
       "result = '' + a + vb.getBufferControlFlags() + vb.getMeshInfoAt(info, 0) + info.countVertex +"
       " info.countPrimitive + vb.addInstanceVariant(vb.createVariantBuffer(), new Matrix4D());",
       "30true31false"},
      // A perspective matrix set but left off is used once enabled without
      // an argument; the parallax view without an argument is view 0.
      {"var rc = new RenderContext(); var m = new Matrix4D(); m.m[0] = 7; rc.setPerspectiveMatrix(-1, m, false);"
       "var out = new Matrix4D(); rc.getPerspectiveMatrix(out); var off = out.m[0]; rc.enablePerspectiveMatrix();"
       "rc.getPerspectiveMatrix(out); result = '' + (off != 7) + out.m[0] + rc.selectParallaxView(1) +"
       " rc.currentParallaxView() + rc.selectParallaxView() + rc.currentParallaxView();",
       "true7.true1true0"},
      {"var rc = new RenderContext(); rc.enableFog(); rc.addTemporaryObject(); var l = new RenderContext.Light();"
       "rc.setLightEntries(l, 1); rc.setLightEntries(l); rc.setLightEntries(null); result = 1;",
       "1"},
  };
  // The array size is passed along because the rows reach RunRows without it. The perspective row
  // reads as follows: the matrix set with false is not yet returned, giving "true"; after
  // enabling, its first element is "7."; view 1 is selected, "true1"; and the call without an
  // argument goes back to view 0, "true0".
  RunRows(rows, std::size(rows));
}

// Every registered class is walked: in a row above, or among those whose
// rules give no call more than their texts declared, or it is the language
// core's. A class added to the library without its walk fails here.
TEST_F(PLNativeDefaultsTest, EveryRegisteredClassIsWalked) {
  std::set<std::string> registered;
  Palimor::PLMemberTable& registry = machine->GetRegistry();
  for (int32_t i = 0; i < registry.GetCount(); ++i) {
    Palimor::PLMemberTable::Entry* entry = registry.GetAt(i);
    // The registry can hold values that are not classes, and only classes are followed into their
    // members.
    if (entry->m_pValue != nullptr && entry->m_pValue->GetTypeCode() == Palimor::typeClass) {
      CollectClasses(static_cast<Palimor::PLClass*>(entry->m_pValue), ZorvikTest::Utf8(entry->m_strName),
                     registered);
    }
  }
  std::set<std::string> walked;
  for (const ClassCalls& row : AllRows()) {
    // The result of the insertion is ignored here on purpose of the repeated rows: a class may
    // have more than one.
    walked.insert(ZorvikTest::Utf8(SSystem::SString(row.className)));
  }
  for (const auto& names : {std::vector<const char16_t*>(std::begin(kWalkedWithoutRows), std::end(kWalkedWithoutRows)),
                            std::vector<const char16_t*>(std::begin(kLanguageCoreClasses),
                                                         std::end(kLanguageCoreClasses))}) {
    for (const char16_t* name : names) {
      // The insertion fails if the name is already there, so this catches a name listed twice and
      // also a class that has a row and still stands in one of the two lists. Moving a class from
      // a list into a row therefore means deleting it from the list.
      EXPECT_TRUE(walked.insert(ZorvikTest::Utf8(SSystem::SString(name))).second)
          << ZorvikTest::Utf8(SSystem::SString(name)) << " is named twice";
    }
  }
  std::vector<std::string> unwalked, unknown;
  // Both ranges come from std::set with the same ordering, which gives set_difference the sorted
  // input it requires. This direction finds classes added to the library without a row or a list
  // entry.
  std::set_difference(registered.begin(), registered.end(), walked.begin(), walked.end(),
                      std::back_inserter(unwalked));
  // The opposite direction finds names that no longer exist, such as those of a class that was
  // renamed or removed, and spelling mistakes in the lists.
  std::set_difference(walked.begin(), walked.end(), registered.begin(), registered.end(),
                      std::back_inserter(unknown));
  EXPECT_TRUE(unwalked.empty()) << "registered, not walked: " << ::testing::PrintToString(unwalked);
  EXPECT_TRUE(unknown.empty()) << "walked, not registered: " << ::testing::PrintToString(unknown);
  // The two differences would stay empty if classes vanished from the registry and from the lists
  // together; this lower bound, met from 141 names on, would still notice a large loss.
  EXPECT_GT(registered.size(), 140u);
}

}  // namespace

