// The classes "ImageComposition" and "ImageComposition.Layer" through
// scripts: the layer tree that appending builds, layered documents written
// and read back (by the scripts and by ImageMagick), transparency and
// visibility kept through a file, layer bounds and borrowed layers; and the
// merge of the layers into one image, pixel by pixel.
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
#include "pl_image_test_support.h"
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
      // Without a name a layer is named by the empty text, at (0, 0).
      {"var c = new ImageComposition(); c.appendLayer('a'); var l = c.appendLayer(); var p = l.getPosition();"
       "result = '[' + l.getName() + ']' + p.x + p.y + c.getLayerCount() + (l.getParent() == null) +"
       "c.getLayerAt(1).getName().length();",
       "[]002true0"},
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

// The merge paints the normal layers bottom first with the function of
// each layer's blend key; hidden and translucent layers are painted as
// they are, group, end-of-group and background layers and layers without
// pixels not at all. The expected canvas is composed here pixel by pixel.
namespace {

using Layer = ZGLImageComposition::Layer;

uint32_t ByteOf(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// Premultiplied source over destination on the 0-256 scale.
uint32_t ComposeOver(uint32_t d, uint32_t s) {
  const uint32_t k = 256 - (s >> 24);
  uint32_t out = (255 - (((255 - (d >> 24)) * k) >> 8)) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    out |= std::min(255u, ByteOf(s, shift) + ((ByteOf(d, shift) * k) >> 8)) << shift;
  }
  return out;
}

// The functions keep the destination's alpha, but for addition, which adds
// it too.
uint32_t ComposeFunction(uint32_t key, uint32_t d, uint32_t s) {
  uint32_t out = key == ZGLImageComposition::blendAddition ? std::min(255u, (d >> 24) + (s >> 24)) << 24
                                                           : d & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t dc = ByteOf(d, shift);
    const uint32_t sc = ByteOf(s, shift);
    uint32_t c = 0;
    switch (key) {
      case ZGLImageComposition::blendMultiply:
        c = (dc * (sc + 1)) >> 8;
        break;
      case ZGLImageComposition::blendAddition:
        c = std::min(255u, dc + sc);
        break;
      case ZGLImageComposition::blendSubtraction:
        c = dc > sc ? dc - sc : 0;
        break;
    }
    out |= c << shift;
  }
  return out;
}

struct MergeLayerRow {
  const char16_t* name;
  uint32_t type;
  uint32_t key;
  int x, y, width, height;  // width 0: no pixels
  uint32_t pixel;           // 0: the base pattern
  bool visible;
  uint32_t transparency;
  bool painted;
  bool inGroup;
};

uint32_t BasePattern(int x, int y) {
  return 0xFF000000u | uint32_t(x * 40 + 20) << 16 | uint32_t(y * 90 + 30) << 8 | uint32_t(x * 30 + y * 50 + 10);
}

}  // namespace

TEST_F(PLImageCompositionClassTest, MergeLayersPaintsTheNormalLayersWithTheirFunctions) {
  constexpr int kWidth = 6;
  constexpr int kHeight = 2;
  // Top of the stack first, as the flat list runs; the group's members
  // come between the group and its end.
  const MergeLayerRow rows[] = {
      {u"unknown key", Layer::typeNormal, 0x41424344, 0, 1, 1, 1, 0x80402010, true, 0, true, false},
      {u"translucent", Layer::typeNormal, ZGLImageComposition::blendNormal, 5, 0, 1, 1, 0xFF336699, true, 128, true, false},
      {u"hidden", Layer::typeNormal, ZGLImageComposition::blendNormal, 4, 0, 1, 1, 0xFF0000FF, false, 0, true, false},
      {u"group", Layer::typeGroup, ZGLImageComposition::blendPass, 0, 0, kWidth, kHeight, 0xFFFFFFFF, true, 0, false, false},
      {u"subtract", Layer::typeNormal, ZGLImageComposition::blendSubtraction, 1, 1, 2, 1, 0xFF102030, true, 0, true, true},
      {u"add", Layer::typeNormal, ZGLImageComposition::blendAddition, 2, 0, 2, 2, 0x40302010, true, 0, true, true},
      {u"add past the edge", Layer::typeNormal, ZGLImageComposition::blendAddition, 5, 1, 2, 1, 0x10FFFFFF, true, 0, true, true},
      {u"</Layer set>", Layer::typeEndOfGroup, ZGLImageComposition::blendNormal, 0, 0, 0, 0, 0, true, 0, false, false},
      {u"multiply", Layer::typeNormal, ZGLImageComposition::blendMultiply, 1, 0, 2, 2, 0xFF8040C0, true, 0, true, false},
      {u"background", Layer::typeBackground, ZGLImageComposition::blendNormal, 0, 0, kWidth, kHeight, 0xFFFFFFFF, true, 0, false, false},
      {u"no pixels", Layer::typeNormal, ZGLImageComposition::blendNormal, 0, 0, 0, 0, 0, true, 0, false, false},
      {u"base", Layer::typeNormal, ZGLImageComposition::blendNormal, 0, 0, kWidth - 1, kHeight, 0, true, 0, true, false},
  };
  std::vector<uint32_t> expected(kWidth * kHeight, 0);
  for (auto row = std::rbegin(rows); row != std::rend(rows); ++row) {
    if (!row->painted) {
      continue;
    }
    for (int y = row->y; y < std::min(kHeight, row->y + row->height); ++y) {
      for (int x = row->x; x < std::min(kWidth, row->x + row->width); ++x) {
        const uint32_t s = row->pixel != 0 ? row->pixel : BasePattern(x - row->x, y - row->y);
        uint32_t& d = expected[y * kWidth + x];
        d = row->key == ZGLImageComposition::blendMultiply || row->key == ZGLImageComposition::blendAddition ||
                    row->key == ZGLImageComposition::blendSubtraction
                ? ComposeFunction(row->key, d, s)
                : ComposeOver(d, s);
      }
    }
  }

  for (uint32_t channels : {4u, 3u}) {
    ZGLImageComposition composition;
    composition.SetCanvasInfo(kWidth, kHeight, channels);
    Layer* group = nullptr;
    for (const MergeLayerRow& row : rows) {
      auto* layer = new Layer(SSystem::SString(row.name), row.type);
      layer->m_nBlendMode = row.key;
      layer->m_ptPosition = {row.x, row.y};
      layer->m_bVisible = row.visible;
      layer->m_nTransparency = row.transparency;
      if (row.width > 0) {
        ASSERT_EQ(0, layer->CreateBuffer(row.width, row.height, ZorvikGL::formatARGB, 32));
        ZorvikGL::ZGLImageInfo info{};
        uint8_t* pixels = layer->LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
        ASSERT_NE(nullptr, pixels);
        for (int y = 0; y < row.height; ++y) {
          for (int x = 0; x < row.width; ++x) {
            const uint32_t value = row.pixel != 0 ? row.pixel : BasePattern(x, y);
            std::memcpy(pixels + int64_t{y} * info.pitchLine + x * 4, &value, 4);
          }
        }
        layer->UnlockBuffer(ZorvikGL::lockWrite);
      }
      composition.InsertLayer(layer, row.inGroup ? group : nullptr);
      if (row.type == Layer::typeGroup) {
        group = layer;
      }
    }
    ASSERT_EQ(std::size(rows), composition.GetLayerCount());
    ASSERT_EQ(u"subtract", std::u16string(composition.GetLayerAt(4)->m_strName.GetString()));

    ZorvikGL::ZGLImage merged;
    ASSERT_EQ(0, composition.MergeLayers(&merged)) << channels;
    const ZorvikGL::ZGLSize size = merged.GetSize();
    EXPECT_EQ(kWidth, size.w);
    EXPECT_EQ(kHeight, size.h);
    // The painter works on 32-bit pixels: a canvas of three channels is
    // merged into such pixels too.
    ZorvikGL::ZGLImageInfo info{};
    ASSERT_EQ(0, merged.GetImageInfo(&info));
    ASSERT_EQ(4, info.pitchPixel) << channels;
    const std::vector<uint8_t> bytes = PalimorTest::PixelBytes(&merged);
    ASSERT_EQ(size_t{kWidth} * kHeight * 4, bytes.size()) << channels;
    for (int i = 0; i < kWidth * kHeight; ++i) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(ByteOf(expected[i], c * 8), bytes[i * 4 + c])
            << channels << " channels, pixel (" << i % kWidth << ", " << i / kWidth << "), byte " << c;
      }
    }
  }

  ZGLImageComposition empty;
  ZorvikGL::ZGLImage target;
  EXPECT_EQ(1, empty.MergeLayers(&target));
  empty.SetCanvasInfo(2, 2, 0);
  EXPECT_EQ(1, empty.MergeLayers(&target));
}

}  // namespace ImageCompositionClassTest
