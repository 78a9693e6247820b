// The stored form of sprite trees: round trips with every kind of
// companion, what reading changes, and damaged records (every truncation,
// oversized counts, a drawer index out of range, nesting past the cap,
// records naming classes of another kind than their place holds),
// which fail and leave the sprite as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_limits.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_action.h"
#include "common/zorvikglx/sprite/zglx_sprite_animator.h"
#include "common/zorvikglx/sprite/zglx_sprite_camera_action.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter.h"
#include "common/zorvikglx/sprite/zglx_sprite_rectangle.h"
#include "common/system/s_byte_buffer.h"
#include "common/system/s_file.h"
#include "sprite_test_support.h"
#include "support/temp_directory.h"
#include "support/write_faults.h"
#include "support/trace_capture.h"

namespace sprite_stream_test {

using namespace ZorvikGL;

class SpriteStreamTest : public sprite_test::SpriteFixture {};

// A filter that stores one number of its own.
class StreamFilter : public ZGLSpriteFilter {
  VKL_DECLARE_RUNTIME_CLASS(StreamFilter, ZGLSpriteFilter)

 public:
  ZGLObject* Duplicate() override { return new StreamFilter(*this); }
  int WriteObject(SSystem::SFileInterface* file) override {
    ZGLRecordWriter writer;
    writer.I32(value);
    return writer.WriteTo(file) ? 0 : 1;
  }
  int ReadObject(SSystem::SFileInterface* file) override {
    ZGLRecordReader reader;
    if (!reader.Load(file, 4)) {
      return 1;
    }
    value = reader.I32();
    return 0;
  }
  int value = 0;
};
ZGL_IMPLEMENT_DYNCREATE(StreamFilter, "SpriteStreamTest::StreamFilter", ZGLSpriteFilter, NewStreamFilter)

std::vector<uint8_t> Bytes(SSystem::SSmartBuffer& file) {
  std::vector<uint8_t> bytes(file.GetLength());
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

std::vector<uint8_t> WriteRecord(ZGLObject* object) {
  SSystem::SSmartBuffer file;
  EXPECT_EQ(ZGLObject::WriteObjectToStream(object, &file), 0);
  return Bytes(file);
}

std::unique_ptr<ZGLSprite> ReadRecord(const std::vector<uint8_t>& bytes) {
  SSystem::SSmartBuffer file;
  file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZGLObject* object = ZGLObject::ReadObjectFromStream(&file);
  auto* sprite = vkl_cast<ZGLSprite>(object);
  if (sprite == nullptr) {
    delete object;
  }
  return std::unique_ptr<ZGLSprite>(sprite);
}

// Reads the data part of a record into an existing sprite.
int ReadInto(ZGLSprite& sprite, const std::vector<uint8_t>& data) {
  SSystem::SSmartBuffer file;
  file.Write(data.data(), static_cast<unsigned>(data.size()));
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  return sprite.ReadObject(&file);
}

std::vector<uint8_t> WriteData(ZGLSprite& sprite) {
  SSystem::SSmartBuffer file;
  EXPECT_EQ(sprite.WriteObject(&file), 0);
  return Bytes(file);
}

std::string ChildIDs(ZGLSprite& parent) {
  std::string ids;
  for (unsigned i = 0; i < parent.GetChildCount(); ++i) {
    ZGLSprite* child = parent.GetChildAt(i);
    ids += child != nullptr ? std::string(child->GetID().begin(), child->GetID().end()) : "-";
  }
  return ids;
}

// A tree with a companion of every kind.
struct Tree {
  ZGLSprite root;
  StreamFilter* second = nullptr;
  std::vector<std::unique_ptr<ZGLSprite>> weak;

  Tree() {
    ZGLSprite::Parameter p = root.GetParameter();
    p.nFlags = 0x12345;
    p.nSpriteFlags = ZGLSprite::flagZScale;
    p.vDst = {1.5, -2.25, 3};
    p.vCenter = {4, 5};
    p.vZoom = {2, 0.5};
    p.zAngle = 33;
    p.xyCross = 80;
    p.nTransparency = 17;
    p.paramFilter = -4;
    p.paramFilter2 = 9;
    p.rgbColorParam = 0xAABBCCDD;
    const S2DVector vertices[3] = {{0, 0}, {10, 0}, {0, 10}};
    p.countVertex = 3;
    p.pVertices = const_cast<S2DVector*>(vertices);
    root.SetParameter(p);
    root.ModifyUIFlags(0x1234567890ull, 0);
    root.SetClickableRect({1, 2, 3, 4});
    root.SetID(u"root");
    auto* first = new StreamFilter;
    first->value = 11;
    second = new StreamFilter;
    second->value = 22;
    root.AddFilter(first);
    root.AddFilter(second);
    root.AddOwnedTimer(new ZGLSpriteTimer);
    auto* camera = new ZGLSpriteCameraAction;
    camera->m_msecDuration = 50;
    root.AddOwnedTimer(camera);
    auto* action = new ZGLSpriteAction;
    action->m_msecDuration = 1000;
    action->m_type = ZGLSprite::Action::typeLoop;
    action->m_flagsSet = ZGLSprite::Action::flagAngle;
    action->m_curveAngle.SetLength(4);
    action->m_curveAngle[3] = 90;
    root.AddAction(action);
    root.SetViewPoint({1, 2, 3}, {4, 5, 600});
    auto* rectangle = new ZGLSpriteRectangle;
    rectangle->SetID(u"r");
    rectangle->SetRectStyle({20, 10, 0xFF102030});
    rectangle->ChangePriority(5);
    root.AddOwnedChild(rectangle);
    for (const char* id : {"a", "b", "c"}) {
      weak.push_back(std::make_unique<ZGLSprite>());
      weak.back()->SetID(std::u16string(id, id + 1).c_str());
      root.AddChild(weak.back().get());
    }
    auto* grandchild = new ZGLSprite;
    grandchild->SetID(u"g");
    weak[0]->AddOwnedChild(grandchild);
  }
};

TEST_F(SpriteStreamTest, ATreeReadsBackWithEveryCompanion) {
  Tree tree;
  // The drawer shared with the second filter slot.
  tree.root.SetDrawer(tree.second);
  EXPECT_EQ(ChildIDs(tree.root), "bcar");
  const std::vector<uint8_t> bytes = WriteRecord(&tree.root);
  std::unique_ptr<ZGLSprite> read = ReadRecord(bytes);
  ASSERT_NE(read, nullptr);
  const ZGLSprite::Parameter& p = read->GetParameter();
  EXPECT_EQ(p.nFlags, 0x12345u);
  EXPECT_EQ(p.vDst.y, -2.25);
  EXPECT_EQ(p.vCenter.y, 5);
  EXPECT_EQ(p.zAngle, tree.root.GetParameter().zAngle);
  EXPECT_EQ(p.xyCross, 80);
  EXPECT_EQ(p.nTransparency, 17);
  EXPECT_EQ(p.paramFilter, -4);
  EXPECT_EQ(p.rgbColorParam, 0xAABBCCDDu);
  // The zoom is not stored.
  EXPECT_EQ(p.vZoom.x, 1);
  EXPECT_EQ(p.vZoom.y, 1);
  EXPECT_EQ(read->GetBaseParameter().vZoom.x, 1);
  ASSERT_EQ(p.countVertex, 3);
  EXPECT_EQ(p.pVertices[2].y, 10);
  EXPECT_EQ(read->GetUIFlags(), 0x1234567890ull);
  EXPECT_EQ(read->GetClickableRect().h, 4);
  EXPECT_EQ(read->GetID(), u"root");
  EXPECT_EQ(read->GetUpdateState(), ZGLSprite::updateAll);
  // Filters, with the drawer the same object as the second filter entry.
  ASSERT_EQ(read->GetFilters().GetLength(), 2u);
  auto* first = read->GetFilters().GetAs<StreamFilter>(0);
  auto* second = read->GetFilters().GetAs<StreamFilter>(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->value, 11);
  EXPECT_EQ(second->value, 22);
  EXPECT_EQ(read->GetDrawer(), second);
  EXPECT_FALSE(read->GetFilters().IsOwnedAt(1));
  EXPECT_TRUE(read->GetFilters().IsOwnedAt(0));
  ASSERT_EQ(read->GetTimers().GetLength(), 2u);
  EXPECT_NE(read->GetTimers().GetAs<ZGLSpriteCameraAction>(1), nullptr);
  ASSERT_EQ(read->GetActionCount(), 1u);
  ASSERT_NE(read->GetProjection(), nullptr);
  EXPECT_EQ(read->GetProjection()->vTarget.z, 600);
  // Children in their stored order, owned, pointing back at the new root.
  EXPECT_EQ(ChildIDs(*read), "bcar");
  for (unsigned i = 0; i < read->GetChildCount(); ++i) {
    EXPECT_EQ(read->GetChildAt(i)->GetParent(), read.get());
    EXPECT_TRUE(read->IsOwnedChildAt(i));
  }
  auto* rectangle = vkl_cast<ZGLSpriteRectangle>(read->GetChildAt(3));
  ASSERT_NE(rectangle, nullptr);
  EXPECT_EQ(rectangle->GetRectStyle().color, 0xFF102030u);
  EXPECT_NE(vkl_cast<ZGLSpriteRectangle::ZGLRectDrawer>(rectangle->GetDrawer()), nullptr);
  EXPECT_EQ(ChildIDs(*read->GetChildAt(2)), "g");
  // Written again, the tree gives the same bytes.
  EXPECT_EQ(WriteRecord(read.get()), bytes);
  // Relink reaches the drawer only when it is no filter.
  EXPECT_EQ(read->Relink(), 0);
}

// The file layer fails the 1st, 2nd, 3rd ... write of a tree's record into
// a disk file: each time the record reports failure, however deep in the
// tree the write was (the nested writers do not all carry their results up),
// and the file in place stays as it was.
TEST_F(SpriteStreamTest, EveryFailedWriteFailsTheRecord) {
  Tree tree;
  tree.root.SetDrawer(tree.second);
  ZorvikTest::TempDirectory folder;
  const std::string path = folder / "tree.bin";
  std::ofstream(path, std::ios::binary) << "old";
  const SSystem::SString wide(path.c_str());
  const unsigned failures = ZorvikTest::ForEachFailedWrite(
      [&] {
        SSystem::SFileInterface* file = SSystem::SFileInterface::OpenDefaultFile(
            wide.GetString(), SSystem::modeCreate | SSystem::modeWrite | SSystem::modeReplace);
        return file != nullptr ? SSystem::FinishSavedFile(file, ZGLObject::WriteObjectToStream(&tree.root, file)) : 1;
      },
      ZorvikTest::KeepsOldFile(path, ZorvikTest::FileBytes(path)));
  EXPECT_GT(failures, 20u);
  const std::vector<uint8_t> written = ZorvikTest::FileBytes(path);
  EXPECT_EQ(written, WriteRecord(&tree.root));

  // Through a memory file that fills up, with no disk to catch it.
  for (size_t capacity = 0; capacity < written.size(); capacity += 7) {
    SSystem::SByteBuffer full;
    full.SetLength(static_cast<unsigned>(capacity));
    EXPECT_EQ(ZGLObject::WriteObjectToStream(&tree.root, &full), 1) << capacity;
  }
}

// The class name as an object record begins: u32 count, UTF-16 units.
std::vector<uint8_t> ClassNameBytes(const std::string& name) {
  std::vector<uint8_t> bytes(4);
  OXMIR::StoreLittleEndian32(bytes.data(), static_cast<uint32_t>(name.size()));
  for (char c : name) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(0);
  }
  return bytes;
}

// Each record holds the class name of its object: a name of a class of
// another kind than its place holds fails the sprite before that class is
// created, and the sprite read into stays as it was.
TEST_F(SpriteStreamTest, RecordsOfTheWrongKindFailTheSprite) {
  Tree tree;
  const std::vector<uint8_t> data = WriteData(tree.root);
  ZGLSprite target;
  target.SetID(u"kept");
  const struct {
    const char* place;
    const char* stored;
    const char* replacement;
  } cases[] = {
      {"filter", "SpriteStreamTest::StreamFilter", "ZorvikGL::ZGLSprite"},
      {"action", "ZorvikGL::ZGLSpriteAction", "ZorvikGL::ZGLSpriteTimer"},
      {"child", "ZorvikGL::ZGLSpriteRectangle", "ZorvikGL::ZGLSpriteFilterTone"},
      {"drawer", "ZorvikGL::ZGLSpriteRectangle::ZGLRectDrawer", "ZorvikGL::ZGLSpriteMovie"},
      {"child of no known class", "ZorvikGL::ZGLSpriteRectangle", "ZorvikGL::ZGLSpriteNone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    std::vector<uint8_t> damaged = data;
    const std::vector<uint8_t> stored = ClassNameBytes(c.stored);
    auto at = std::search(damaged.begin(), damaged.end(), stored.begin(), stored.end());
    ASSERT_NE(at, damaged.end());
    const std::vector<uint8_t> replacement = ClassNameBytes(c.replacement);
    at = damaged.erase(at, at + static_cast<std::ptrdiff_t>(stored.size()));
    damaged.insert(at, replacement.begin(), replacement.end());
    EXPECT_EQ(ReadInto(target, damaged), 1);
    EXPECT_EQ(target.GetID(), u"kept");
  }
}

TEST_F(SpriteStreamTest, EveryTruncationFailsAndLeavesTheSpriteAsItWas) {
  Tree tree;
  tree.root.SetDrawer(tree.second);
  const std::vector<uint8_t> data = WriteData(tree.root);
  ZGLSprite target;
  target.SetID(u"before");
  target.SetPosition(7, 8);
  for (size_t cut = 0; cut < data.size(); ++cut) {
    const std::vector<uint8_t> shorter(data.begin(), data.begin() + static_cast<ptrdiff_t>(cut));
    ASSERT_EQ(ReadInto(target, shorter), 1) << cut;
  }
  EXPECT_EQ(target.GetID(), u"before");
  EXPECT_EQ(target.GetParameter().vDst.x, 7);
  EXPECT_EQ(target.GetChildCount(), 0u);
  EXPECT_EQ(target.GetFilters().GetLength(), 0u);
  EXPECT_EQ(ReadInto(target, data), 0);
  EXPECT_EQ(target.GetID(), u"root");
}

// The offset of the fields after the parameter block in a sprite's data.
constexpr size_t kAfterParameters = 88;

TEST_F(SpriteStreamTest, OversizedCountsAndABadDrawerIndexAreRefused) {
  ZGLSprite sprite;
  sprite.SetID(u"id");
  std::vector<uint8_t> data = WriteData(sprite);
  ZGLSprite target;
  target.SetID(u"kept");
  ASSERT_EQ(ReadInto(target, data), 0);
  target.SetID(u"kept");
  struct Case {
    const char* title;
    size_t offset;
    uint32_t value;
  } cases[] = {
      {"vertex count past the file", 80, 1000},
      {"vertex count past the cap", 80, 0x80000000},
      {"ID length past the file", kAfterParameters + 32, 0x100000},
      {"filter count past the file", kAfterParameters + 40, 1000},
      {"timer count past the cap", kAfterParameters + 44, 0xFFFFFFF0},
      {"drawer index past the filters", kAfterParameters + 52, 0},
      {"drawer index below -1", kAfterParameters + 52, 0xFFFFFFFE},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = data;
    OXMIR::StoreLittleEndian32(&damaged[c.offset], c.value);
    EXPECT_EQ(ReadInto(target, damaged), 1) << c.title;
    EXPECT_EQ(target.GetID(), u"kept") << c.title;
  }
  // A child count past the cap (the file itself large enough to hold it).
  std::vector<uint8_t> many = data;
  const size_t childCount = many.size() - 4;
  OXMIR::StoreLittleEndian32(&many[childCount], SSystem::kMaxSpriteChildren + 1);
  many.resize(many.size() + 4 * (SSystem::kMaxSpriteChildren + 1), 0);
  EXPECT_EQ(ReadInto(target, many), 1);
  // Null child records up to the cap are fine.
  OXMIR::StoreLittleEndian32(&many[childCount], 3);
  many.resize(childCount + 4 + 12);
  EXPECT_EQ(ReadInto(target, many), 0);
  EXPECT_EQ(target.GetChildCount(), 3u);
  EXPECT_EQ(target.GetChildAt(0), nullptr);
}

TEST_F(SpriteStreamTest, NestingPastTheCapIsRefused) {
  for (unsigned depth : {SSystem::kMaxSpriteNestingDepth, 300u}) {
    ZGLSprite root;
    ZGLSprite* leaf = &root;
    for (unsigned level = 1; level < depth; ++level) {
      auto* child = new ZGLSprite;
      leaf->AddOwnedChild(child);
      leaf = child;
    }
    const std::vector<uint8_t> bytes = WriteRecord(&root);
    EXPECT_EQ(ReadRecord(bytes) != nullptr, depth <= SSystem::kMaxSpriteNestingDepth) << depth;
  }
}

TEST_F(SpriteStreamTest, AStoredAnimatorLoadsOnlyFilesBelowTheCurrentFolder) {
  ZGLSprite sprite;
  sprite.SetImager(new ZGLSpriteAnimator);
  const std::vector<uint8_t> clean = WriteData(sprite);
  // The imager's record follows the parameters, the fixed fields, an empty
  // ID, three empty lists, the drawer index, a null drawer record and the
  // base parameters; past its class name and size word comes its file name.
  const std::u16string className = u"ZorvikGL::ZGLSpriteAnimator";
  const size_t record = kAfterParameters + 32 + 4 + 3 * 4 + 4 + 4 + kAfterParameters;
  ASSERT_EQ(OXMIR::LoadLittleEndian32(&clean[record]), className.size());
  const size_t at = record + 4 + 2 * className.size() + 4;
  for (const char16_t* name : {u"/etc/passwd", u"../up.png", u"http://example.invalid/x.png", u"a\\..\\..\\b.png",
                               u"missing.png"}) {
    std::vector<uint8_t> data = clean;
    const std::u16string text(name);
    std::vector<uint8_t> units;
    for (char16_t c : text) {
      units.push_back(static_cast<uint8_t>(c));
      units.push_back(static_cast<uint8_t>(c >> 8));
    }
    OXMIR::StoreLittleEndian32(&data[at], static_cast<uint32_t>(text.size()));
    data.insert(data.begin() + static_cast<ptrdiff_t>(at) + 4, units.begin(), units.end());
    const uint32_t size = OXMIR::LoadLittleEndian32(&data[at - 4]);
    OXMIR::StoreLittleEndian32(&data[at - 4], size + static_cast<uint32_t>(units.size()));
    ZorvikTest::TraceCapture trace;
    ZGLSprite target;
    EXPECT_EQ(ReadInto(target, data), 0);
    EXPECT_TRUE(trace.Contains("failed to load image")) << trace.All();
    ASSERT_NE(target.GetImager(), nullptr);
    EXPECT_EQ(static_cast<ZGLSpriteAnimator*>(target.GetImager())->GetMainImage(), nullptr);
  }
}

}  // namespace sprite_stream_test
