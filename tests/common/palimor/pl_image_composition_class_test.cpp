// The classes "ImageComposition" and "ImageComposition.Layer" through
// scripts: the layer tree that appending builds, layered documents written
// and read back (by the scripts and by ImageMagick), transparency and
// visibility kept through a file, layer bounds and borrowed layers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/palimor/classes/pl_image_composition_class.h"
#include "common/palimor/pl_native_class.h"
#include "common/system/s_file.h"
#include "common/system/s_script_policy.h"
#include "common/zorvikgl/zgl_image_composition.h"
#include "pl_script_support.h"
#include "support/run_program.h"
#include "support/temp_directory.h"

namespace ImageCompositionClassTest {

using ZorvikGL::ZGLImageComposition;

class PLImageCompositionClassTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x51));
    context = new Palimor::PLContext(machine);
  }
};

TEST_F(PLImageCompositionClassTest, TreeAndMembers) {
  const Row rows[] = {
      {"var c = new ImageComposition(); var s = c.getCanvasSize();"
       "result = '' + c.getLayerCount() + c.getLayerTreeCount() + s.w + s.h;",
       "0000"},
      {"result = '' + ImageComposition.blendNormal + ',' + ImageComposition.blendPass + ',' + ImageComposition.blendDivision"
       "+ ',' + ImageComposition.blendDifference + ',' + ImageComposition.layerEndOfGroup;",
       "1852797549,1885434739,1684633120,1684629094,3"},
      // A member appended to a group goes between the group and its end.
      {"var c = new ImageComposition(); var g = c.appendGroupLayer('G'); var l = c.appendLayer('L', null, 0, 0, g);"
       "result = ''; for (var i = 0; i < c.getLayerCount(); i++) result += c.getLayerAt(i).getName() + ':' +"
       "c.getLayerAt(i).getType() + ' '; result += g.getChildrenCount() + l.getParent().getName() + (g.getParent() == null);",
       "G:2 L:0 </Layer set>:3 1Gtrue"},
      // Nested groups: members of the inner group stay inside the outer one.
      {"var c = new ImageComposition(); var a = c.appendGroupLayer('A'); var b = c.appendGroupLayer('B', a);"
       "c.appendLayer('x', null, 0, 0, b); c.appendLayer('y', null, 0, 0, a); c.appendLayer('top');"
       "result = ''; for (var i = 0; i < c.getLayerCount(); i++) result += c.getLayerAt(i).getName() + ',';"
       "result += c.getLayerTreeCount() + ',' + a.getChildrenCount() + ',' + a.getChildAt(2).getName();",
       "A,B,x,</Layer set>,y,</Layer set>,top,3,3,y"},
      {"var c = new ImageComposition(); c.appendLayer('a'); result = '' + (c.getLayerAt(-1) == null) +"
       "(c.getLayerAt(1) == null) + (c.getLayerAt(0).getChildAt(0) == null) + (c.getLayerTreeAt(5) == null);",
       "truetruetruetrue"},
      {"var c = new ImageComposition(); var l = c.appendLayer('a', null, -3, 7); var p = l.getPosition();"
       "l.setPosition(4, 5); var q = l.getPosition(); l.setName('b'); l.setBlendMode(0x41424344);"
       "result = '' + p.x + ',' + p.y + ',' + q.x + ',' + q.y + l.getName() + l.getBlendMode() + l.isVisible() +"
       "l.getTransparency() + (l instanceof Image);",
       "-3,7,4,5b1094861636true0true"},
      // A layer is an Image: it shares the pixels of the image it was made from.
      {"var img = new Image(); img.createImage(4, 4); img.fillImage(0); var c = new ImageComposition();"
       "var l = c.appendLayer('a', img); l.fillImage(0xFF000000, new Rect(1, 2, 2, 1)); var r = img.newReference();"
       "var s = l.layerSizeOf(); result = '' + s.x + ',' + s.y + ',' + s.w + ',' + s.h + ',' + (l.layerSizeOf(255) == null);",
       "1,2,2,1,true"},
      {"var img = new Image(); img.createImage(4, 4); img.fillImage(0x00FFFFFF); var c = new ImageComposition();"
       "result = '' + (c.appendLayer('a', img).layerSizeOf() == null) + (c.appendLayer('b').layerSizeOf() == null);",
       "truetrue"},
      {"var img = new Image(); img.createImage(3, 3, Image.formatGray, 8); img.fillImage(9, new Rect(2, 0, 1, 1));"
       "var c = new ImageComposition(); var l = c.appendLayer('a', img, 10, 20); var s = l.layerSizeOf(8);"
       "result = '' + s.x + ',' + s.y + ',' + s.w + ',' + s.h + (l.layerSizeOf(9) == null);",
       "12,20,1,1true"},
      {"var l = new ImageComposition.Layer(); result = '' + l.getType() + l.getName() + (l.getParent() == null) +"
       "l.isVisible() + l.getFrameCount();",
       "0truetrue0"},
      {"new ImageComposition().readPsdFile(null);", "!ImageComposition.readPsdFile の引数が null です"},
      {"new ImageComposition().writePsdFile(null);", "!ImageComposition.writePsdFile の引数が null です"},
      // Borrowed layers go with their composition.
      {"var c = new ImageComposition(); var l = c.appendLayer('a'); c.dispose(); l.getName();",
       "!this が ImageComposition.Layer ではありません"},
  };
  RunRows(rows, std::size(rows));
}

// Written by a script, read back by a script and by ImageMagick.
TEST_F(PLImageCompositionClassTest, DocumentsRoundTrip) {
  ZorvikTest::TempDirectory directory;
  const std::string path = directory.Path() + "/doc.psd";
  EXPECT_EQ(Run("var c = new ImageComposition(); c.setCanvasInfo(20, 10, 4);"
                "var red = new Image(); red.createImage(6, 4); red.fillImage(0xFFFF0000);"
                "var blue = new Image(); blue.createImage(3, 5); blue.fillImage(0x800000FF);"
                "var g = c.appendGroupLayer('group'); var a = c.appendLayer('red', red, 2, 1, g);"
                "a.setBlendMode(ImageComposition.blendMultiply); var b = c.appendLayer('blue', blue, 12, 3);"
                "b.setBlendMode(0x41424344); result = '' + c.savePsdFile('" + path + "');"),
            "true");
  EXPECT_EQ(Run("var d = new ImageComposition(); result = '' + d.loadPsdFile('" + path + "') + d.getLayerCount() +"
                "d.getLayerTreeCount() + ':';"
                "for (var i = 0; i < d.getLayerCount(); i++) { var l = d.getLayerAt(i); var p = l.getPosition();"
                "var s = l.getImageSize(); result += l.getName() + '/' + l.getType() + '/' + p.x + ',' + p.y + '/' +"
                "s.w + 'x' + s.h + '/' + l.getBlendMode() + '/' + l.isVisible() + ' '; }"
                "result += d.getLayerAt(0).getChildrenCount() + ',' + d.getLayerAt(1).getParent().getName();",
                false),
            "true43:group/2/0,0/0x0/1852797549/true red/0/2,1/6x4/1836411936/true "
            "</Layer set>/3/0,0/0x0/1852797549/true blue/0/12,3/3x5/1094861636/true 1,group");

  std::string output;
  ASSERT_EQ(0, ZorvikTest::RunProgram({"identify", "-format", "%[label]|%w|%h\\n", path}, output)) << output;
  // The merged image of the canvas's size, then the layers with pixels.
  EXPECT_NE(std::string::npos, output.find("|20|10\n")) << output;
  EXPECT_NE(std::string::npos, output.find("\nblue|3|5\n")) << output;
  EXPECT_NE(std::string::npos, output.find("\nred|6|4\n")) << output;
}

// Transparency and visibility through a file: 0-127 and 256 come back as
// they were, 128-255 one higher.
TEST_F(PLImageCompositionClassTest, TransparencyAndVisibilityThroughAFile) {
  ZorvikTest::TempDirectory directory;
  const std::string path = directory.Path() + "/t.psd";
  const uint32_t transparencies[] = {0, 1, 127, 128, 200, 255, 256};
  {
    ZGLImageComposition composition;
    composition.SetCanvasInfo(4, 4, 4);
    for (uint32_t t : transparencies) {
      auto* layer = new ZGLImageComposition::Layer(SSystem::SString(u"t"), ZGLImageComposition::Layer::typeNormal);
      ASSERT_EQ(0, layer->CreateBuffer(2, 2, ZorvikGL::formatARGB, 32));
      layer->m_nTransparency = t;
      layer->m_bVisible = t % 2 == 0;
      composition.InsertLayer(layer, nullptr);
    }
    SSystem::SFile file;
    ASSERT_EQ(0, file.Open(ZorvikTest::Utf16(path).GetString(), SSystem::modeCreate | SSystem::modeWrite));
    ASSERT_EQ(0, composition.WritePsdFile(&file));
  }
  EXPECT_EQ(Run("var d = new ImageComposition(); d.loadPsdFile('" + path + "'); result = '';"
                "for (var i = 0; i < d.getLayerCount(); i++) result += d.getLayerAt(i).getTransparency() + ':' +"
                "d.getLayerAt(i).isVisible() + ' ';"),
            "0:true 1:false 127:false 129:true 201:true 256:false 256:true ");
}

TEST_F(PLImageCompositionClassTest, FilesGoThroughThePolicy) {
  ZorvikTest::TempDirectory directory;
  const std::string path = directory.Path() + "/p.psd";
  // An empty composition is written once the file opens, though its merge
  // fails on the empty canvas; a document of no pixels is not read back.
  EXPECT_EQ(Run("var c = new ImageComposition(); result = '' + c.savePsdFile('" + path + "') + c.loadPsdFile('" +
                path + "') + c.loadPsdFile('" + directory.Path() + "/missing.psd') + c.savePsdFile('');"),
            "truefalsefalsefalse");
  EXPECT_EQ(Run("c.setCanvasInfo(2, 2); c.appendLayer('a'); result = '' + c.savePsdFile('" + path + "');", false),
            "true");
  machine->SetPolicy(SSystem::SScriptPolicy::Nothing());
  EXPECT_EQ(Run("result = '' + c.loadPsdFile('" + path + "') + c.savePsdFile('" + path + "') + c.getLayerCount();",
                false),
            "falsefalse1");
}

}  // namespace ImageCompositionClassTest
