// The classes "ImageComposition" and "ImageComposition.Layer" through
// scripts: the layer tree that appending builds, layered documents written
// and read back (by the scripts and by ImageMagick), transparency and
// visibility kept through a file, layer bounds and borrowed layers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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

bool ReadBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return static_cast<bool>(in) || in.eof();
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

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

// Damaged documents loaded by scripts, truncated or with lengths and counts
// past the bytes left: every one fails with false, the composition keeps
// the layers it had before, the file is left as it was, other compositions
// are untouched and the script goes on.
TEST_F(PLImageCompositionClassTest, DamagedDocumentsFailWithoutLoss) {
  ZorvikTest::TempDirectory directory;
  const std::string good = directory.Path() + "/good.psd";
  ASSERT_EQ(Run("var c = new ImageComposition(); c.setCanvasInfo(16, 8, 4); var a = new Image(); a.createImage(6, 4);"
                "a.fillImage(0xFF00FF00); var g = c.appendGroupLayer('g'); c.appendLayer('a', a, 1, 2, g);"
                "c.appendLayer('b', a, 9, 3); result = '' + c.savePsdFile('" + good + "');"
                // Loaded by path and through a stream, into compositions that held a layer.
                "function load(bad, good) { var d = new ImageComposition(); d.appendLayer('kept');"
                "var ok = d.loadPsdFile(bad); var e = new ImageComposition(); e.appendLayer('kept');"
                "var s = new InputStream(bad); var read = e.readPsdFile(s); s.close(); var text = '' + ok + read + ':';"
                "for (var i = 0; i < d.getLayerCount(); i++) text += d.getLayerAt(i).getName() + ',';"
                "return text + ':' + c.getLayerCount() + new ImageComposition().loadPsdFile(good); }"),
            "true");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadBytes(good, bytes));
  auto be32 = [&bytes](size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
  };
  // The header, the colour-mode and resource sections, then the layer
  // section's two lengths and the layer count; the first record's
  // rectangle and channel list follow.
  const size_t colorMode = 26;
  const size_t resources = colorMode + 4 + be32(colorMode);
  const size_t layerCount = resources + 4 + be32(resources) + 8;
  const size_t firstChannelLength = layerCount + 2 + 16 + 2 + 2;
  const size_t layerSectionEnd = layerCount - 8 + 4 + be32(layerCount - 8);
  ASSERT_LT(firstChannelLength + 4, bytes.size());

  struct Damage {
    const char* name;
    std::vector<uint8_t> file;
  };
  std::vector<Damage> damages;
  for (size_t cut : {size_t{0}, size_t{20}, resources + 2, layerCount + 1, firstChannelLength + 2, layerSectionEnd - 1}) {
    damages.push_back({"cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut))});
  }
  auto patched = [&bytes](size_t at, std::initializer_list<uint8_t> values) {
    std::vector<uint8_t> copy = bytes;
    std::copy(values.begin(), values.end(), copy.begin() + static_cast<std::ptrdiff_t>(at));
    return copy;
  };
  damages.push_back({"layer count", patched(layerCount, {0x7F, 0xFF})});
  damages.push_back({"channel length", patched(firstChannelLength, {0xFF, 0xFF, 0xFF, 0xF0})});
  damages.push_back({"layer bottom", patched(layerCount + 2 + 8, {0x7F, 0xFF, 0xFF, 0xFF})});
  damages.push_back({"section length", patched(resources + 4 + be32(resources), {0x7F, 0xFF, 0xFF, 0xFF})});

  for (const Damage& damage : damages) {
    const std::string bad = directory.Path() + "/bad.psd";
    ASSERT_TRUE(WriteBytes(bad, damage.file));
    const std::string result = Run("result = load('" + bad + "', '" + good + "');", false);
    // The reader checks the whole layer section before it replaces a layer.
    EXPECT_EQ("falsefalse:kept,:4true", result) << damage.name << " " << damage.file.size();
    std::vector<uint8_t> after;
    ASSERT_TRUE(ReadBytes(bad, after));
    EXPECT_EQ(damage.file, after) << damage.name;
  }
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
