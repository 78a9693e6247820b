// The class "PaintContext" through scripts: constants and paint records,
// targets, transformations, the edge cases of its drawing members, images
// kept while attached, a painter without the draw interface, and pixels
// drawn by scripts compared byte for byte with the same engine calls made
// directly on the same images.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/palimor/classes/pl_image_class.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/zgl_draw_context_interface.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_paint_context.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "pl_image_test_support.h"
#include "pl_script_support.h"

namespace PaintContextClassTest {

using PalimorTest::MakePattern;
using PalimorTest::PixelBytes;
using ZorvikGL::S2DVector;
using ZorvikGL::ZGLImage;
using ZorvikGL::ZGLImageInfo;
using ZorvikGL::ZGLImageObject;
using ZorvikGL::ZGLPaintContext;
using ZorvikGL::ZGLPaintParam;

// Script helpers: the floats of a structure pointer set from a list.
constexpr const char* kFill =
    "function fill(p, values) { var f = new Float32Pointer(p); for (var i = 0; i < values.length(); i++) {"
    "f[i] = values[i]; } return p; }";

// Runs short scripts against the script class for painting and compares their text results, or the
// pixels they leave behind, with what the engine gives. Rows of script and expected text cover
// constants, targets, transformations and argument errors; an expected text that starts with an
// exclamation mark stands for a raised message. Other tests place engine objects in script globals
// as borrowed views, so the C++ side keeps ownership and can read the pixels directly. Pixels are
// read after the painter has detached, because an attached target stays locked. Tests that need a
// clean machine for each case call TearDown and SetUp themselves.
class PLPaintContextClassTest : public PalimorTest::ScriptTest {
 protected:
  // Builds machine, classes and context in this order: the classes must be registered before
  // SetGlobal can look one up by name. Two tests also call it between cases, each time after
  // TearDown.
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x11));
    context = new Palimor::PLContext(machine);
  }
  // A script global holding a borrowed view of an engine object as className.
  void SetGlobal(const char16_t* global, const char16_t* className, SSystem::SObject* object) {
    // The wrapper only refers to the engine object; whoever calls SetGlobal keeps ownership and
    // decides when it is deleted.
    auto* native = new Palimor::PLNativeObject(machine->FindClass(className), object);
    // CreateMember hands back an object that the test has no use for, so it is released at once.
    context->ReleaseObject(machine->CreateMember(context, global, native));
  }
  // The caller gets a reference it must account for, as the test below does when it releases pc
  // through the context.
  Palimor::PLObject* Global(const char16_t* name) { return machine->GetMember(context, name); }
};

TEST_F(PLPaintContextClassTest, ConstantsAndPaintRecords) {
  // The signed constant is its twin minus 2^32: 2281701376 - 4294967296 = -2013265920. A floating
  // field prints with a trailing point, so zOrder gives "0." where the integer fields give "0". In
  // the flag row 0x123456789A needs more than 32 bits and comes back whole as 78187493530.
  const Row rows[] = {
      // The one sign-extended constant and its unsigned twin share their low 32 bits.
      {"result = '' + PaintContext.paintNoBlendAlpha + ',' + PaintContext.paintFunctionMove + ',' +"
       "PaintContext.paintMaskFunction + ',' + PaintContext.paintApplyColorMask + ',' + PaintContext.paintDstAlphaMask +"
       "',' + PaintContext.paintOrderNoCare + ',' + PaintContext.paintFunctionShifter + ',' + PaintContext.clearTargetZBuffer;",
       "-2013265920,2281701376,4278190080,8978432,2315255808,512,24,2"},
      {"var p = new PaintContext.PaintParam(); result = '' + p.nFlags + ',' + p.ptPaint.x + ',' + p.ptPaint.y + ',' +"
       "p.nTransparency + ',' + p.zOrder + ',' + p.rgbColorParam + ',' + (p.pAffine == null) + ',' + p.countVertex +"
       "',' + p.pVertices.length();",
       "0,0,0,0,0.,0,true,0,0"},
      // Each record has a point of its own.
      {"var a = new PaintContext.PaintParam(); var b = new PaintContext.PaintParam(); a.ptPaint.x = 5;"
       "result = '' + a.ptPaint.x + b.ptPaint.x;",
       "50"},
      // All 64 flag bits are kept.
      {"var pc = new PaintContext(); pc.setPaintFlags(PaintContext.paintNoBlendAlpha); var a = pc.getPaintFlags();"
       "pc.setPaintFlags(0x123456789A); result = '' + a + ',' + pc.getPaintFlags();",
       "-2013265920,78187493530"},
  };
  RunRows(rows, std::size(rows));
}

// Covers what a painter reports before, during and after a target is attached, and how its
// transformation stack grows and shrinks.
TEST_F(PLPaintContextClassTest, TargetsViewPortsAndTransformations) {
  // Cleared pixels are read as raw words: 4278190080 is 0xFF000000 and 2130706432 is 0x7F000000. A
  // view port is clipped to the image, so x 2 with width 50 on a 20 pixel wide image leaves 18,
  // and one starting at x 30 makes the attach fail. Transparencies combine as opacities out of
  // 256: 10 leaves 246, 128 halves that to 123, and 256 - 123 = 133. Popping brings back 10 and an
  // a22 of 1.
  const Row rows[] = {
      // Without arguments both the colour and the z-buffer are cleared, with opaque black and the farthest depth.
      {"var img = new Image(); img.createImage(4, 4); img.fillImage(0x12345678); var z = new Image(); z.createImage(4, 4);"
       "z.fillImage(0); var pc = new PaintContext(); result = '' + pc.attachTargetImage(img, z) + pc.fillClearTarget();"
       "pc.detachTargetImage(); var p = new Uint32Pointer(img.lockBuffer(new Image.BufferInfo()));"
       "var q = new Uint32Pointer(z.lockBuffer(new Image.BufferInfo())); result += '' + p[0] + ',' + p[15] + ',' + q[5];",
       "truetrue4278190080,4278190080,2130706432"},
      {"var img = new Image(); img.createImage(4, 4); var z = new Image(); z.createImage(4, 4); z.fillImage(0);"
       "var pc = new PaintContext(); pc.attachTargetImage(img, z); pc.fillClearTarget(0xFF00FF00, PaintContext.clearTargetColor);"
       "pc.detachTargetImage(); var p = new Uint32Pointer(img.lockBuffer(new Image.BufferInfo()));"
       "var q = new Uint32Pointer(z.lockBuffer(new Image.BufferInfo())); result = '' + p[3] + ',' + q[3];",
       "4278255360,0"},
      {"var img = new Image(); img.createImage(20, 10); var pc = new PaintContext();"
       "pc.attachTargetImage(img, null, new Rect(2, 3, 50, 4)); var r = new Rect();"
       "result = '' + pc.getViewPort(r) + r.x + ',' + r.y + ',' + r.w + ',' + r.h;",
       "true2,3,18,4"},
      {"var r = new Rect(1, 1, 1, 1); result = '' + new PaintContext().getViewPort(r) + r.x + r.w;", "true00"},
      {"new PaintContext().getViewPort(null);", "!PaintContext.getViewPort の引数が null です"},
      // The target as attached; an empty image before and after.
      {"var img = new Image(); img.createImage(20, 10); var pc = new PaintContext();"
       "result = '' + pc.getTargetImage().getImageSize().w + pc.attachTargetImage(img, null) +"
       "pc.getTargetImage().getImageSize().w + (pc.getTargetZBuffer() == null);"
       "pc.detachTargetImage(); result += pc.getTargetImage().getImageSize().w;",
       "0true20false0"},
      {"var img = new Image(); img.createImage(20, 10); var pc = new PaintContext();"
       "result = '' + pc.attachTargetImage(null, null) + pc.attachTargetImage(img, null, new Rect(30, 0, 4, 4));",
       "falsefalse"},
      // The top of the stack combines with what is appended (applied first).
      {"var pc = new PaintContext(); var a = new Affine(); a.a11 = 2; a.a13 = 5; var b = new Affine(); b.a22 = 3;"
       "var c = new Affine(); result = '' + pc.setTransformation(a, 10) + pc.pushTransformation() +"
       "pc.appendTransformation(b, 128) + pc.currentAffine(c) + c.a11 + ',' + c.a22 + ',' + c.a13 + ',' +"
       "pc.currentTransparency(); pc.popTransformation(); pc.currentAffine(c); result += ',' + c.a22 + ',' +"
       "pc.currentTransparency() + pc.resetTransformation(); pc.currentAffine(c); result += c.a11;",
       "truetruetruetrue2.,3.,5.,133,1.,10true2."},
      // Without a transformation the engine call fails and the argument is not looked at.
      {"result = new PaintContext().currentAffine(null);", "false"},
      {"new PaintContext().setTransformation(null, 0);", "!PaintContext.setTransformation の引数が null です"},
      {"new PaintContext().appendTransformation(null, 0);", "!PaintContext.appendTransformation の引数が null です"},
      {"var pc = new PaintContext(); pc.setTransformation(new Affine(), 0); pc.currentAffine(null);",
       "!PaintContext.currentAffine の引数が null です"},
      {"var pc = new PaintContext(); result = '' + pc.flush() + pc.finish() + pc.popTransformation();", "truetruefalse"},
  };
  RunRows(rows, std::size(rows));
}

// Feeds the drawing members with views that are null, too short or at odds with the given count,
// and tells apart three outcomes: a raised message, a null answer and a plain false from the
// painter.
TEST_F(PLPaintContextClassTest, DrawingEdgeCases) {
  // Runs ahead of each row: a 16 x 16 target, a 4 x 4 source, a view of seven points and a fresh
  // paint record. Rows change pp and may raise, so none may see what another left behind.
  const std::string setup = std::string(kFill) +
                            "var img = new Image(); img.createImage(16, 16); var src = new Image(); src.createImage(4, 4);"
                            "var pc = new PaintContext(); pc.attachTargetImage(img, null); var v = new Vector2D(7);"
                            "var pp = new PaintContext.PaintParam();";
  // A curve takes four points and three more for each further piece, so 4 and 7 pass and 3 is
  // refused. A view shorter than its count is reported with the same message as null. A 1 x 1 mesh
  // has 2 x 2 corners, so three points are too few and give null. Grid sizes of 0x7FFFFFFF would
  // overflow a 32-bit corner count and must come back as false. The shaped image has three
  // vertices, so a countVertex of 4 is refused and 3 is drawn.
  const Row rows[] = {
      {"result = '' + pc.drawBezier(v, 3, -1) + pc.drawBezier(v, 4, -1) + pc.drawBezier(v, 7, -1);", "falsetruetrue"},
      {"pc.drawBezier(new Vector2D(3), 4, -1);", "!PaintContext.drawBezier の引数が null です"},
      {"pc.drawThinLines(new Vector2D(2), 3, -1);", "!PaintContext.drawThinLines の引数が null です"},
      {"pc.fillPolygon(null, 3, -1);", "!PaintContext.fillPolygon の引数が null です"},
      {"pc.fillPolygon(v, -1, -1);", "!PaintContext.fillPolygon の引数が null です"},
      // Counts the view holds but the painter refuses.
      {"result = '' + pc.drawThinLines(new Vector2D(3), 3, -1) + pc.fillPolygon(v, 0, -1) + pc.fillPolygon(v, 2, -1);",
       "truefalsefalse"},
      {"pc.drawImage(null, src);", "!PaintContext.drawImage の引数が null です"},
      {"pc.drawMesh(v, null, 1, 1, null, src);", "!PaintContext.drawMesh の引数が null です"},
      // A destination view shorter than its grid is no mesh: null, not false.
      {"result = '' + (pc.drawMesh(new Vector2D(3), null, 1, 1, pp, src) == null) + pc.drawMesh(v, null, 1, 1, pp, src);",
       "truetrue"},
      {"result = '' + pc.drawMesh(v, null, -1, 1, pp, src) + pc.drawMesh(v, null, 0x7FFFFFFF, 0x7FFFFFFF, pp, src);",
       "falsefalse"},
      // More vertices than "pVertices" views are refused; none counted means none used.
      {"pp.nFlags = PaintContext.paintPolygonShaped; pp.pVertices = new Float32Pointer(fill(new Vector2D(3), [0, 0, 4, 0, 0, 4]));"
       "pp.countVertex = 4; result = '' + pc.drawImage(pp, src); pp.countVertex = 3; result += pc.drawImage(pp, src);"
       "pp.countVertex = 0; result += pc.drawImage(pp, src);",
       "falsetruetrue"},
      {"result = '' + pc.drawImage(pp, null) + pc.drawImage(pp, src, new Rect(1, 1, 2, 2));", "falsetrue"},
  };
  for (const Row& row : rows) {
    // Starts each row on a new machine. The first pass discards the one made by the fixture, and
    // the last one made here is left for the fixture to tear down.
    TearDown();
    SetUp();
    EXPECT_EQ(Run(setup + row.source), row.expected) << row.source;
  }
}

// The painter holds its target's pixels locked: an attached image that the
// script disposes or drops stays alive until it is detached.
TEST_F(PLPaintContextClassTest, AttachedImagesLiveUntilDetached) {
  // The first row attaches one image as both colour and depth target, then disposes and drops it;
  // t still reads a width of 8 because the painter keeps it alive. Detaching, or attaching another
  // image, ends that hold: t is then a view of an object that is gone, and using it raises the
  // message about this.
  const Row rows[] = {
      {"var pc = new PaintContext(); var img = new Image(); img.createImage(8, 8); img.fillImage(0);"
       "pc.attachTargetImage(img, img); var t = pc.getTargetImage(); img.dispose(); img = null;"
       "result = '' + pc.fillRectangle(0, 0, 4, 4, -1) + pc.fillClearTarget() + t.getImageSize().w;",
       "truetrue8"},
      {"function attach(pc) { var i = new Image(); i.createImage(4, 4); pc.attachTargetImage(i, null); }"
       "var pc = new PaintContext(); attach(pc); result = '' + pc.fillRectangle(0, 0, 2, 2, -1) +"
       "pc.getTargetImage().getImageSize().w;",
       "true4"},
      // Once detached, nothing keeps it.
      {"var pc = new PaintContext(); var img = new Image(); img.createImage(8, 8); pc.attachTargetImage(img, null);"
       "var t = pc.getTargetImage(); img.dispose(); pc.detachTargetImage(); t.getImageSize();",
       "!this が Image ではありません"},
      {"var pc = new PaintContext(); var img = new Image(); img.createImage(8, 8); pc.attachTargetImage(img, null);"
       "var t = pc.getTargetImage(); img.dispose(); var other = new Image(); other.createImage(2, 2);"
       "pc.attachTargetImage(other, null); t.getImageSize();",
       "!this が Image ではありません"},
      {"var pc = new PaintContext(); var img = new Image(); img.createImage(8, 8); pc.attachTargetImage(img, null);"
       "pc.dispose(); img.dispose(); result = '' + pc.getTargetImage();",
       "!this が PaintContext ではありません"},
  };
  RunRows(rows, std::size(rows));
}

// An image the script only borrows may go while it is attached: the
// painter draws into a reference to its pixels that the PaintContext owns.
TEST_F(PLPaintContextClassTest, BorrowedImagesArePaintedThroughAReference) {
  // Owned by the test, not by the script, so it can be deleted below while the painter is still
  // attached to it.
  auto* borrowed = new ZGLImage;
  MakePattern(*borrowed, 8, 8, 0);
  SetGlobal(u"img", u"Image", borrowed);
  EXPECT_EQ(Run("var pc = new PaintContext(); result = '' + pc.attachTargetImage(img, null) +"
                "pc.fillRectangle(0, 0, 2, 1, 0xFF0000FF);"),
            "truetrue");
  // The rectangle covers the first two pixels of the top row, so bytes 4 to 7 are the second one.
  // The colour 0xFF0000FF is stored low byte first: byte 4 holds its lowest 0xFF and byte 7 its
  // alpha. This shows that drawing reaches the borrowed image's own pixels.
  std::vector<uint8_t> pixels = PixelBytes(borrowed);
  // 8 x 8 pixels of four bytes each. The test stops here on any other size, since the lines below
  // index into the bytes.
  ASSERT_EQ(256u, pixels.size());
  EXPECT_EQ(0xFF, pixels[7]);
  EXPECT_EQ(0xFF, pixels[4]);
  // Only the image object goes; the painter still holds a reference to the pixels, so the calls
  // after this have memory to draw into.
  delete borrowed;
  // The script's own view of the image notices the deletion and raises, while the painter in the
  // next script goes on working.
  EXPECT_EQ(Run("img.getImageSize();", false), "!this が Image ではありません");
  // Filling, asking for the target's width and detaching all still succeed on the retained pixels,
  // which gives true, 8 and true.
  EXPECT_EQ(Run("result = '' + pc.fillRectangle(0, 0, 4, 4, -1) + pc.getTargetImage().getImageSize().w +"
                "pc.detachTargetImage();",
                false),
            "true8true");
}

// A painter without the draw interface (here a forwarding context with no
// inner painter): the draw members answer null, the others what the
// engine answers; a failing currentAffine leaves its argument alone.
TEST_F(PLPaintContextClassTest, PainterWithoutDrawInterface) {
  // The context picks up its inner painter from this global creator while it is constructed.
  // Clearing the creator for just that moment yields a painter without one, and the saved value
  // goes back at once so that later contexts are built normally.
  ZorvikGL::ZGLPaintBufferCreator saved = ZorvikGL::g_pfnCreatePaintBuffer;
  ZorvikGL::g_pfnCreatePaintBuffer = nullptr;
  ZGLPaintContext bare;
  ZorvikGL::g_pfnCreatePaintBuffer = saved;
  // Everything below depends on the inner painter being absent, so the test stops if one was
  // created after all.
  ASSERT_EQ(nullptr, bare.GetInnerPainter());
  SetGlobal(u"pc", u"PaintContext", &bare);
  // The seven draw members answer null even when drawThinLines gets a null view, so the interface
  // is looked for before the arguments are judged. In the same way currentAffine(null) and
  // getViewPort(null) give false instead of raising, because the engine call has already failed.
  // The 7. in the middle is a11, unchanged by the failed currentAffine.
  EXPECT_EQ(Run("var v = new Vector2D(4); var a = new Affine(); a.a11 = 7; result = '' +"
                "(pc.drawThinLine(0, 0, 1, 1, -1) == null) + (pc.drawThinLines(null, 1, -1) == null) +"
                "(pc.drawEllipse(1, 1, 1, 1, -1) == null) + (pc.fillEllipse(1, 1, 1, 1, -1) == null) +"
                "(pc.drawArc(1, 1, 1, 1, 0, 1, -1) == null) + (pc.fillArc(1, 1, 1, 1, 0, 1, -1) == null) +"
                "(pc.drawBezier(v, 4, -1) == null) + ',' + pc.fillRectangle(0, 0, 1, 1, -1) + pc.fillPolygon(v, 4, -1) +"
                "pc.currentAffine(a) + a.a11 + pc.currentAffine(null) + pc.getViewPort(null) + pc.finish();"),
            "truetruetruetruetruetruetrue,falsefalsefalse7.falsefalsefalse");
}

TEST_F(PLPaintContextClassTest, MembersCheckThisAndReadArgumentsByName) {
  // A native object of another class, used as a wrong this for the methods below.
  Palimor::PLObject* other = new Palimor::PLNativeObject(machine->FindClass(u"NativeObject"));
  // The sample mixes methods that take an out-argument, a record, plain numbers and nothing; the
  // check of this comes first, so the empty argument list does not matter.
  for (const char16_t* method : {u"getViewPort", u"fillRectangle", u"drawImage", u"drawThinLine", u"flush"}) {
    EXPECT_EQ("raised: this が PaintContext ではありません", CallDirectly(u"PaintContext", method, other, {}));
  }
  context->ReleaseObject(other);
  // Any object serves as the view port's out-argument: members it lacks are passed over.
  EXPECT_EQ("", Run("var pc = new PaintContext(); var m = new HashMap(); m.x = 9; result = '';"));
  // Fetched as an object because CallDirectly takes this from C++ and not from a script; the
  // reference is released after the call.
  Palimor::PLObject* pc = Global(u"pc");
  // The map has an x but no y, w or h. With no target attached the view port is empty, so x
  // changes from 9 to 0 and the call still answers true.
  EXPECT_EQ("true", CallDirectly(u"PaintContext", u"getViewPort", pc, {Global(u"m")}));
  context->ReleaseObject(pc);
  EXPECT_EQ("0", Run("result = '' + m.x;", false));
}

// Each script drawing against the same calls made directly on a paint
// context of the engine, on copies of the same images.
TEST_F(PLPaintContextClassTest, ScriptDrawingEqualsDirectEngineCalls) {
  using Direct = std::function<int(ZGLPaintContext& pc, ZGLImageObject* src)>;
  // Pairs a script with the engine calls it must equal. The two sides are written out separately,
  // so a change to the coordinates or colours of one has to be made in the other as well.
  struct Case {
    const char* script;  // on the globals pc (attached to the target) and src
    Direct direct;
  };
  // Turns a call on a point list into a Direct. The points are captured by value, so the pointer
  // passed to the engine stays valid for as long as the case holds the function.
  auto shape = [](std::vector<S2DVector> points, std::function<int(ZGLPaintContext&, const S2DVector*)> draw) {
    return [points, draw](ZGLPaintContext& pc, ZGLImageObject*) { return draw(pc, points.data()); };
  };
  // The thin line, ellipse, arc and curve calls belong to a separate interface of the painter,
  // which is obtained by this cast before each of them.
  auto draw = [](ZGLPaintContext& pc) {
    return static_cast<ZorvikGL::ZGLDrawContextInterface*>(vkl_cast<ZorvikGL::ZGLDrawContextInterface>(&pc));
  };
  const std::vector<S2DVector> triangle = {{2.5f, 3.f}, {28.f, 9.5f}, {7.f, 30.f}};
  // Seven points make two joined curve pieces: four for the first and three more for the second.
  // They repeat the numbers in the script of the drawBezier case.
  const std::vector<S2DVector> curve = {{1, 1}, {10, 30}, {20, -5}, {30, 20}, {25, 31}, {5, 25}, {16, 16}};
  // Arguments that a script leaves out must act like the 0.0 and 0 which end the direct calls.
  // Where a script builds a paint record, the direct side fills the same fields and leaves the
  // others zero.
  const Case cases[] = {
      {"pc.fillRectangle(3, 4, 10, 7, 0x80FF0000);",
       [](ZGLPaintContext& pc, ZGLImageObject*) { return pc.FillRectangle(3, 4, 10, 7, 0x80FF0000, 0.0, 0); }},
      {"pc.fillPolygon(fill(new Vector2D(3), [2.5, 3, 28, 9.5, 7, 30]), 3, 0xC000FF00);",
       shape(triangle, [](ZGLPaintContext& pc, const S2DVector* p) { return pc.FillPolygon(p, 3, 0xC000FF00, 0.0, 0); })},
      {"pc.drawThinLine(0, 0, 31, 20, 0xFF00FF00);",
       [draw](ZGLPaintContext& pc, ZGLImageObject*) { return draw(pc)->DrawThinLine(0, 0, 31, 20, 0xFF00FF00, 0.0, 0); }},
      // A view of exactly nLines points: the segments it holds.
      {"pc.drawThinLines(fill(new Vector2D(3), [2.5, 3, 28, 9.5, 7, 30]), 3, 0xFFFFFFFF);",
       shape(triangle,
             [draw](ZGLPaintContext& pc, const S2DVector* p) { return draw(pc)->DrawThinLines(p, 2, 0xFFFFFFFF, 0.0, 0); })},
      {"pc.drawEllipse(16, 15.5, 10, 6, 0xFFFFFFFF);",
       [draw](ZGLPaintContext& pc, ZGLImageObject*) { return draw(pc)->DrawEllipse(16, 15.5f, 10, 6, 0xFFFFFFFF, 0.0, 0); }},
      {"pc.fillEllipse(12, 16, 9, 13, 0x80102030);",
       [draw](ZGLPaintContext& pc, ZGLImageObject*) { return draw(pc)->FillEllipse(12, 16, 9, 13, 0x80102030, 0.0, 0); }},
      {"pc.drawArc(16, 16, 12, 8, 0.3, 2.5, 0xFFFF00FF);",
       [draw](ZGLPaintContext& pc, ZGLImageObject*) {
         return draw(pc)->DrawArc(16, 16, 12, 8, 0.3f, 2.5f, 0xFFFF00FF, 0.0, 0);
       }},
      {"pc.fillArc(16, 16, 12, 8, -1, 4, 0xFF00FFFF);",
       [draw](ZGLPaintContext& pc, ZGLImageObject*) { return draw(pc)->FillArc(16, 16, 12, 8, -1, 4, 0xFF00FFFF, 0.0, 0); }},
      {"pc.drawBezier(fill(new Vector2D(7), [1, 1, 10, 30, 20, -5, 30, 20, 25, 31, 5, 25, 16, 16]), 7, 0xFF808080);",
       shape(curve,
             [draw](ZGLPaintContext& pc, const S2DVector* p) { return draw(pc)->DrawBezier(p, 7, 0xFF808080, 0.0, 0); })},
      {"var a = new Affine(); a.a11 = 0.5; a.a12 = 0.25; a.a13 = 3; a.a23 = -2; pc.setTransformation(a, 32);"
       "pc.fillRectangle(0, 0, 40, 40, 0xFFFFFFFF);",
       [](ZGLPaintContext& pc, ZGLImageObject*) {
         // The initializer runs down the columns: a11, a21, a12, a22, a13, a23. The script's a12
         // of 0.25 is therefore the third number, and the 1 in fourth place is the a22 that the
         // script leaves at its default.
         const ZorvikGL::ZGLAffine a = {0.5f, 0, 0.25f, 1, 3, -2};
         pc.SetTransformation(&a, 32);
         return pc.FillRectangle(0, 0, 40, 40, 0xFFFFFFFF, 0.0, 0);
       }},
      {"pc.fillClearTarget(0xFF102030);",
       [](ZGLPaintContext& pc, ZGLImageObject*) { return pc.FillClearTarget(0xFF102030, 0); }},
      {"var p = new PaintContext.PaintParam(); p.ptPaint.x = 5; p.ptPaint.y = -2; p.nTransparency = 64;"
       "p.nFlags = PaintContext.paintFunctionAdd; pc.drawImage(p, src);",
       [](ZGLPaintContext& pc, ZGLImageObject* src) {
         // Empty braces zero the whole record, matching the defaults of a new script record, so
         // only the fields named by the script are set here.
         ZGLPaintParam p{};
         p.ptPaint = {5, -2};
         p.nTransparency = 64;
         p.nFlags = ZorvikGL::paintFunctionAdd;
         return pc.DrawImage(&p, src, nullptr);
       }},
      {"var p = new PaintContext.PaintParam(); p.nFlags = PaintContext.paintApplyColorMul; p.rgbColorParam = 0x80FF8040;"
       "p.ptPaint.x = 9; pc.drawImage(p, src, new Rect(2, 1, 5, 6));",
       [](ZGLPaintContext& pc, ZGLImageObject* src) {
         ZGLPaintParam p{};
         p.nFlags = ZorvikGL::paintApplyColorMul;
         p.rgbColorParam = 0x80FF8040;
         p.ptPaint = {9, 0};
         // Selects columns 2 to 6 and rows 1 to 6 of the 8 x 8 source, so the part lies wholly
         // inside the image.
         const ZorvikGL::ZGLImageRect clip{2, 1, 5, 6};
         return pc.DrawImage(&p, src, &clip);
       }},
      {"var p = new PaintContext.PaintParam(); var a = new Affine(); a.a11 = 1.5; a.a21 = 0.5; a.a12 = -0.5;"
       "a.a22 = 1.25; a.a13 = 12; a.a23 = 4; p.pAffine = a; p.nFlags = PaintContext.paintSmoothStretch; pc.drawImage(p, src);",
       [](ZGLPaintContext& pc, ZGLImageObject* src) {
         // The record keeps only a pointer to this matrix, so it has to stay in scope until
         // DrawImage has returned.
         const ZorvikGL::ZGLAffine a = {1.5f, 0.5f, -0.5f, 1.25f, 12, 4};
         ZGLPaintParam p{};
         p.pAffine = &a;
         p.nFlags = ZorvikGL::paintSmoothStretch;
         return pc.DrawImage(&p, src, nullptr);
       }},
      {"var p = new PaintContext.PaintParam(); p.nFlags = PaintContext.paintPolygonShaped; p.ptPaint.x = 3;"
       "p.pVertices = new Float32Pointer(fill(new Vector2D(3), [0, 0, 12, 2, 3, 11])); p.countVertex = 3;"
       "pc.drawImage(p, src);",
       [](ZGLPaintContext& pc, ZGLImageObject* src) {
         const S2DVector vertices[] = {{0, 0}, {12, 2}, {3, 11}};
         ZGLPaintParam p{};
         p.nFlags = ZorvikGL::paintPolygonShaped;
         p.ptPaint = {3, 0};
         p.pVertices = vertices;
         // Counts points, not floats: the script passes the same three points through a float
         // pointer over six values and also gives 3.
         p.countVertex = 3;
         return pc.DrawImage(&p, src, nullptr);
       }},
      {"var p = new PaintContext.PaintParam(); var d = fill(new Vector2D(9), [1, 1, 15, 3, 30, 0, 2, 14, 16, 16, 29, 15,"
       "0, 31, 14, 28, 31, 31]); pc.drawMesh(d, null, 2, 2, p, src);",
       [](ZGLPaintContext& pc, ZGLImageObject* src) {
         // A 2 x 2 grid has 3 x 3 corners, listed row by row, hence nine points.
         const S2DVector mesh[] = {{1, 1}, {15, 3}, {30, 0}, {2, 14}, {16, 16}, {29, 15}, {0, 31}, {14, 28}, {31, 31}};
         ZGLPaintParam p{};
         return pc.DrawMesh(mesh, nullptr, 2, 2, &p, src, nullptr);
       }},
  };
  // Each case paints the script's target and the direct target from equal starting pixels, then
  // compares them.
  for (const Case& row : cases) {
    // Script and direct calls read the same source but write to separate targets, so neither
    // result can influence the other.
    ZGLImage scriptTarget, directTarget, source;
    MakePattern(scriptTarget, 32, 32, 0x11223344);
    MakePattern(directTarget, 32, 32, 0x11223344);
    MakePattern(source, 8, 8, 0x80706050);
    SetGlobal(u"dst", u"Image", &scriptTarget);
    SetGlobal(u"src", u"Image", &source);
    // The expected "true" is the answer of attachTargetImage alone; the drawing is judged by its
    // pixels. The script detaches and disposes its painter so that the target is no longer locked
    // when its bytes are read.
    EXPECT_EQ("true", Run(std::string(kFill) +
                          "var pc = new PaintContext(); result = '' + pc.attachTargetImage(dst, null);" + row.script +
                          "pc.detachTargetImage(); pc.dispose();"))
        << row.script;
    {
      // The inner block ends this painter before the pixels are compared.
      ZGLPaintContext pc;
      ASSERT_EQ(0, pc.AttachTargetImage(&directTarget, nullptr, nullptr));
      // An engine call that fails would leave the target as it was, so its result is checked apart
      // from the pixels.
      EXPECT_EQ(0, row.direct(pc, &source)) << row.script;
      pc.DetachTargetImage();
    }
    EXPECT_EQ(PixelBytes(&directTarget), PixelBytes(&scriptTarget)) << row.script;
    // Two sides that both drew nothing would also compare equal. A third image with the starting
    // pattern shows that the script really changed something.
    ZGLImage untouched;
    MakePattern(untouched, 32, 32, 0x11223344);
    EXPECT_NE(PixelBytes(&untouched), PixelBytes(&scriptTarget)) << "no change: " << row.script;
    // A fresh machine for the next case, while these images still live.
    TearDown();
    // The old machine, whose globals refer to images on this stack frame, is gone by now; the new
    // one starts without dst and src, and the next pass sets them again.
    SetUp();
  }
}

}  // namespace PaintContextClassTest
