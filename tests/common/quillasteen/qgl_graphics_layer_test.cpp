// Graphics layers without a display, on a clock the tests move by calling
// the frame update with the milliseconds that passed: eased key moves as a
// table, offset moves, jumps, duplicated moves, image cross-fades in a
// buffered layer, paths, and the stored form read back whole, from shorter
// and longer sections, and refused when it is cut short or lies.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/quillasteen/qgl_graphics_layer.h"
#include "common/system/s_initialize.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace QuillasteenTest {

using QuillasteenGL::LAYER_MOVE_KEY;
using QuillasteenGL::LAYER_PARAMETER;
using QuillasteenGL::LAYER_STYLE;
using QuillasteenGL::QGLGraphicsLayer;
using ZorvikGL::ZGLSprite;

namespace {

// Tests take bare pointers from NewImage and NewLayer while the fixture owns both kinds of object.
// TearDown lets them go in a fixed order, because a layer that loaded an image still points to it.
class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override {
    // Layers go before the images they show, and both go before Finalize, so that no destructor
    // runs after the system layer has been shut down.
    layers.clear();
    images.clear();
    SSystem::Finalize();
  }
  // An 8 x 8 image that outlives the layers showing it.
  ZorvikGL::ZGLImage* NewImage() {
    images.push_back(std::make_unique<ZorvikGL::ZGLImage>());
    // A non-fatal check, since gtest's ASSERT macros only compile in functions that return void
    // and this one returns the image. A failure is reported, but the test goes on with the image.
    EXPECT_EQ(0, images.back()->CreateBuffer(8, 8, ZorvikGL::formatARGB, 32));
    return images.back().get();
  }
  QGLGraphicsLayer* NewLayer() {
    // The vector holds unique_ptrs, so a pointer handed out earlier stays valid when a later
    // NewLayer makes the vector grow.
    layers.push_back(std::make_unique<QGLGraphicsLayer>());
    return layers.back().get();
  }

  std::vector<std::unique_ptr<ZorvikGL::ZGLImage>> images;
  std::vector<std::unique_ptr<QGLGraphicsLayer>> layers;
};

// Builds a key that moves x only. The duration is the time taken to reach this key from the one
// before it. With v0 and v1 both 1 the easing curve reduces to f itself, so keys made without them
// move in a straight line.
LAYER_MOVE_KEY Key(float x, uint32_t duration, float v0 = 1.0f, float v1 = 1.0f) {
  LAYER_MOVE_KEY key;
  key.param.x = x;
  key.duration = duration;
  key.v0 = v0;
  key.v1 = v1;
  return key;
}

// States both zooms as 1, where Key leaves them at the struct's default, so that transparency is
// the only value these keys mean to change.
LAYER_MOVE_KEY TransparencyKey(int32_t transparency, uint32_t duration) {
  LAYER_MOVE_KEY key;
  key.param.transparency = transparency;
  key.param.zoom_x = key.param.zoom_y = 1.0f;
  key.duration = duration;
  return key;
}

// The eased fraction of a segment, written out independently.
double Eased(double f, double v0, double v1) {
  // A cubic from 0 to 1 whose slope is v0 at the start and v1 at the end. With both slopes 0, f =
  // 0.25 gives 3 * 0.0625 * 0.75 + 0.015625 = 0.15625, so a move to 100 stands at 15.625 after a
  // quarter of its time.
  return v0 * f * (1 - f) * (1 - f) + (3 - v1) * f * f * (1 - f) + f * f * f;
}

TEST_F(LayerTest, KeyMovesOnTheInjectedClock) {
  struct Sample {
    uint32_t elapsed;  // since the move started
    double x;
  };
  // Each row gives the keys, the x expected at some moments and the resting x. In the row with a
  // zero-time key in the middle, x is 0 at 0 ms, yet at 1 ms the move is already on its way from
  // 100 to 200: 100 + 100 * 0.001 = 100.1. In the row where the first key's time is unused, 10 to
  // 20 over 100 ms gives 15 at 50 ms, whatever the 5000 says.
  struct Case {
    const char* name;
    std::vector<LAYER_MOVE_KEY> keys;
    std::vector<Sample> samples;
    // The x of the last key, which becomes the base as soon as the move starts. It can differ from
    // the last x shown: with a zero-time last key the move ends at 100 while the base is 300.
    double restingX;
  } cases[] = {
      {"linear", {Key(0, 0), Key(100, 1000)}, {{0, 0}, {250, 25}, {500, 50}, {1000, 100}, {1500, 100}}, 100},
      {"ease in and out",
       {Key(0, 0), Key(100, 1000, 0, 0)},
       {{250, 100 * Eased(0.25, 0, 0)}, {500, 50}, {750, 100 * Eased(0.75, 0, 0)}},
       100},
      {"first key's time unused", {Key(10, 5000), Key(20, 100)}, {{50, 15}, {100, 20}}, 20},
      {"zero-time key passed at once",
       {Key(0, 0), Key(100, 0), Key(200, 1000)},
       {{0, 0}, {1, 100.1}, {500, 150}, {1000, 200}},
       200},
      {"zero-time last key: ends on the one before", {Key(0, 0), Key(100, 1000), Key(300, 0)}, {{500, 50}, {2000, 100}}, 300},
      {"all keys without time: holds the last", {Key(0, 0), Key(70, 0)}, {{0, 70}}, 70},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    QGLGraphicsLayer* layer = NewLayer();
    for (const LAYER_MOVE_KEY& key : test.keys) {
      layer->AddPendingKey(key);
    }
    // Starting a move takes over the pending keys and empties the list, so keys added afterwards
    // belong to the next move. The false makes this a move of the layer itself, not an offset on
    // top of it.
    layer->StartMove(ZGLSprite::Action::typeOnce, false);
    EXPECT_TRUE(layer->GetPendingKeys().empty());
    uint32_t now = 0;
    for (const Sample& sample : test.samples) {
      // Samples hold the time since the start, while FrameUpdate wants the time since the last
      // call, so the difference is passed. A first sample at 0 ms still makes a call with 0, and
      // that is enough to bring the row without any time to 70.
      layer->FrameUpdate(sample.elapsed - now);
      now = sample.elapsed;
      EXPECT_NEAR(sample.x, layer->GetParameter().vDst.x, 1e-3) << "at " << sample.elapsed << " ms";
    }
    EXPECT_TRUE(layer->HasBase());
    EXPECT_FLOAT_EQ(test.restingX, layer->GetBaseParameters().x);
    // GetParameters gives the values the next keys start from, unlike GetParameter, which gives
    // those on show in this frame.
    EXPECT_FLOAT_EQ(test.restingX, layer->GetParameters().x) << "later keys start from the resting place";
  }
}

TEST_F(LayerTest, LoopAndTurnMoves) {
  QGLGraphicsLayer* loop = NewLayer();
  loop->AddPendingKey(Key(0, 0));
  loop->AddPendingKey(Key(100, 1000));
  loop->StartMove(ZGLSprite::Action::typeLoop, false);
  // 1250 ms in a loop of 1000 ms is 250 ms into the second round, hence 25. The turning move below
  // runs back instead: 250 ms after its end it stands where it was at 750 ms, hence 75.
  loop->FrameUpdate(1250);
  EXPECT_NEAR(25, loop->GetParameter().vDst.x, 1e-3);
  EXPECT_FALSE(loop->IsMoving(true)) << "loops never count as moving";

  QGLGraphicsLayer* turn = NewLayer();
  turn->AddPendingKey(Key(0, 0));
  turn->AddPendingKey(Key(100, 1000));
  turn->StartMove(ZGLSprite::Action::typeTurn, false);
  turn->FrameUpdate(1250);
  EXPECT_NEAR(75, turn->GetParameter().vDst.x, 1e-3);

  QGLGraphicsLayer* still = NewLayer();
  still->AddPendingKey(Key(0, 0));
  // Both keys take no time, so the loop has no period to wrap the clock by. It must settle on its
  // last key and be dropped, not stay on as an action.
  still->AddPendingKey(Key(40, 0));
  still->StartMove(ZGLSprite::Action::typeLoop, false);
  still->FrameUpdate(16);
  EXPECT_NEAR(40, still->GetParameter().vDst.x, 1e-3) << "a loop of no length holds its last key";
  EXPECT_EQ(0u, still->GetActionCount()) << "and ends";
}

TEST_F(LayerTest, SingleKeysJumpOrDoNothing) {
  QGLGraphicsLayer* layer = NewLayer();
  // The 500 ms are there to show that a lone key's duration counts for nothing: as an offset it is
  // discarded, as a plain move it takes effect inside StartMove, without a frame update.
  layer->AddPendingKey(Key(30, 500));
  layer->StartMove(ZGLSprite::Action::typeOnce, true);
  EXPECT_EQ(0, layer->GetParameter().vDst.x) << "one offset key moves nothing";
  EXPECT_FALSE(layer->HasBase());
  EXPECT_TRUE(layer->GetPendingKeys().empty());

  layer->AddPendingKey(Key(30, 500));
  layer->StartMove(ZGLSprite::Action::typeOnce, false);
  EXPECT_EQ(30, layer->GetParameter().vDst.x) << "one key jumps at once";
  EXPECT_TRUE(layer->HasBase());
  EXPECT_EQ(30, layer->GetBaseParameters().x);
  EXPECT_TRUE(layer->GetPendingKeys().empty());
  EXPECT_EQ(0u, layer->GetActionCount());
}

TEST_F(LayerTest, OffsetTransparencyCombines) {
  // 0 is opaque and 256 is fully transparent. The offset combines with what shows through instead
  // of being added: over 0 the result is 128, and over 256 it stays 256, where a plain sum would
  // give 384.
  for (int32_t start : {0, 256}) {
    SCOPED_TRACE(start);
    QGLGraphicsLayer* layer = NewLayer();
    layer->SetTransparency(start);
    layer->AddPendingKey(TransparencyKey(128, 0));
    // Both keys hold 128, so the value halfway does not depend on the easing.
    layer->AddPendingKey(TransparencyKey(128, 1000));
    layer->StartMove(ZGLSprite::Action::typeOnce, true);
    layer->FrameUpdate(500);
    EXPECT_EQ(start == 0 ? 128 : 256, layer->GetParameter().nTransparency);
    EXPECT_FALSE(layer->HasBase()) << "offset moves leave the resting place";
  }
}

TEST_F(LayerTest, OffsetMoveAppliesOnTopOfAMove) {
  QGLGraphicsLayer* layer = NewLayer();
  layer->AddPendingKey(Key(0, 0));
  layer->AddPendingKey(Key(100, 1000));
  layer->StartMove(ZGLSprite::Action::typeLoop, false);
  layer->AddPendingKey(Key(0, 0));
  layer->AddPendingKey(Key(10, 1000));
  layer->StartMove(ZGLSprite::Action::typeOnce, true);
  // At 500 ms the loop stands at 50 and the offset at 5, and the two add up to 55.
  layer->FrameUpdate(500);
  EXPECT_NEAR(55, layer->GetParameter().vDst.x, 1e-3);
  EXPECT_TRUE(layer->IsMoving(false));
  // The second flag decides whether loops go too. Without it only the one-shot offset is ended,
  // and IsMoving turns false because a loop does not count as moving.
  layer->FlushMoves(false, false);
  EXPECT_FALSE(layer->IsMoving(false));
  EXPECT_EQ(1u, layer->GetActionCount()) << "the loop survives a flush of one-shot moves";
  layer->FlushMoves(false, true);
  EXPECT_EQ(0u, layer->GetActionCount());

  // A new move completes the one-shot moves first.
  layer->AddPendingKey(Key(0, 0));
  layer->AddPendingKey(Key(30, 1000));
  layer->StartMove(ZGLSprite::Action::typeOnce, false);
  layer->AddPendingKey(Key(0, 0));
  layer->AddPendingKey(Key(5, 1000));
  layer->StartMove(ZGLSprite::Action::typeOnce, true);
  // No frame update has run since the first move started. Its x of 30 comes from being completed
  // when the offset move starts, and the single action left is that offset, still at its first key
  // of 0.
  EXPECT_NEAR(30, layer->GetParameter().vDst.x, 1e-3);
  EXPECT_EQ(1u, layer->GetActionCount());
}

TEST_F(LayerTest, DuplicatedMovingLayerCarriesTheSameMove) {
  QGLGraphicsLayer* layer = NewLayer();
  layer->SetID(u"moving");
  layer->AddPendingKey(Key(0, 0));
  layer->AddPendingKey(Key(100, 1000));
  layer->StartMove(ZGLSprite::Action::typeOnce, false);
  layer->FrameUpdate(250);
  // Added after StartMove, so this key is still pending when the layer is copied. The copy must
  // carry both the running move and the list of keys not yet started.
  layer->AddPendingKey(Key(7, 0));
  // The copy belongs to the caller. The static_cast relies on Duplicate creating the same class as
  // the layer it is called on.
  std::unique_ptr<QGLGraphicsLayer> copy(static_cast<QGLGraphicsLayer*>(layer->Duplicate()));
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(1u, copy->GetActionCount());
  EXPECT_TRUE(copy->IsMoving(false));
  EXPECT_EQ(1u, copy->GetPendingKeys().size());
  EXPECT_TRUE(copy->HasBase());
  // Each layer gets its own 250 ms on top of the 250 before the copy, so both reach 500 ms and x
  // 50. A copy that started its move afresh would stand at 25, and one that shared the action
  // object with the layer would show 75.
  layer->FrameUpdate(250);
  copy->FrameUpdate(250);
  EXPECT_NEAR(50, layer->GetParameter().vDst.x, 1e-3);
  EXPECT_NEAR(50, copy->GetParameter().vDst.x, 1e-3) << "the copy runs on from the same place";
}

TEST_F(LayerTest, StyleMovesByTheOffsetChange) {
  QGLGraphicsLayer* layer = NewLayer();
  LAYER_STYLE style;
  style.offset_x = 10;
  style.offset_y = 20;
  style.pivot_x = 3;
  style.pivot_y = 4;
  layer->SetStyle(style);
  EXPECT_EQ(10, layer->GetParameter().vDst.x);
  EXPECT_EQ(20, layer->GetParameter().vDst.y);
  EXPECT_EQ(3, layer->GetParameter().vCenter.x);
  // The position shifts by the difference between old and new offset, here 5. Adding the whole new
  // offset again would give 25.
  style.offset_x = 15;
  layer->SetStyle(style);
  EXPECT_EQ(15, layer->GetParameter().vDst.x);
  EXPECT_FALSE(layer->HasBase());
}

TEST_F(LayerTest, BufferedLayerCrossFadesImages) {
  QGLGraphicsLayer* layer = NewLayer();
  LAYER_STYLE style;
  style.layer_type = QuillasteenGL::QGL_LAYER_BUFFERED;
  layer->SetStyle(style);
  auto first = NewImage();
  auto second = NewImage();
  ASSERT_EQ(0, layer->LoadImage(first, 500));
  // Loading a second image before the first has faded in turns the first sub layer into the
  // fade-out layer and adds a new sub layer, which starts at 256, fully transparent. That makes
  // two children.
  ASSERT_EQ(0, layer->LoadImage(second, 500));
  ASSERT_EQ(2u, layer->GetChildCount());
  ASSERT_NE(nullptr, layer->GetSubLayer());
  ASSERT_NE(nullptr, layer->GetFadeOutLayer());
  EXPECT_EQ(layer->GetSubLayer(), layer->FindChildByPath(u"@sub"));
  EXPECT_EQ(layer->GetFadeOutLayer(), layer->FindChildByPath(u"$<fadeout>"));
  EXPECT_EQ(256, layer->GetSubLayer()->GetParameter().nTransparency);
  EXPECT_TRUE(layer->IsMoving(true));
  layer->FrameUpdate(250);
  EXPECT_EQ(2u, layer->GetChildCount());
  layer->FrameUpdate(250);
  // Takes the clock to 516 ms, past the 500 of the fade. The count is checked only after this
  // update, so the test does not fix in which frame at the end of the fade the old layer leaves.
  layer->FrameUpdate(16);
  EXPECT_EQ(1u, layer->GetChildCount()) << "only the new image is left";
  EXPECT_EQ(nullptr, layer->GetFadeOutLayer());
  ASSERT_NE(nullptr, layer->GetSubLayer());
  EXPECT_EQ(0, layer->GetSubLayer()->GetParameter().nTransparency);
  EXPECT_EQ(1, layer->GetSubLayer()->GetPriority());

  // Loading an image is refused with 1 for these layer types, and below for a null image. A layer
  // with the default style takes the image itself, without a sub layer, so GetImage on the layer
  // finds it.
  for (int32_t type : {QuillasteenGL::QGL_LAYER_SET, QuillasteenGL::QGL_LAYER_FB_CPU}) {
    QGLGraphicsLayer* other = NewLayer();
    style.layer_type = type;
    other->SetStyle(style);
    EXPECT_EQ(1, other->LoadImage(first, 0)) << type;
  }
  EXPECT_EQ(1, NewLayer()->LoadImage(nullptr, 0));
  QGLGraphicsLayer* plain = NewLayer();
  EXPECT_EQ(0, plain->LoadImage(first, 0));
  EXPECT_NE(nullptr, plain->GetImage());
}

TEST_F(LayerTest, PathsWalkLayersAndThenIdPaths) {
  QGLGraphicsLayer* root = NewLayer();
  auto* a = new QGLGraphicsLayer;
  a->SetID(u"a");
  auto* b = new QGLGraphicsLayer;
  b->SetID(u"b");
  // AddOwnedChild hands the new object to its parent, so root frees the whole tree when the
  // fixture clears its layers.
  a->AddOwnedChild(b);
  root->AddOwnedChild(a);
  auto* s = new ZGLSprite;
  s->SetID(u"s");
  auto* inner = new ZGLSprite;
  // This ID contains the path separator. It can be found only because the walk stops splitting at
  // the first plain sprite, s, and looks up the rest, "x.y", as one ID.
  inner->SetID(u"x.y");
  s->AddOwnedChild(inner);
  root->AddOwnedChild(s);
  EXPECT_EQ(root, QuillasteenGL::qglFindLayerByPath(root, u""));
  EXPECT_EQ(a, QuillasteenGL::qglFindLayerByPath(root, u"a"));
  EXPECT_EQ(b, QuillasteenGL::qglFindLayerByPath(root, u"a.b"));
  EXPECT_EQ(a, QuillasteenGL::qglFindLayerByPath(root, u"a."));
  EXPECT_EQ(b, QuillasteenGL::qglFindLayerByPath(root, u"a\\b"));
  EXPECT_EQ(inner, QuillasteenGL::qglFindLayerByPath(root, u"s.x.y")) << "below a sprite the rest is one ID";
  // A first part that matches no child ends the search, although a layer b exists further down.
  EXPECT_EQ(nullptr, QuillasteenGL::qglFindLayerByPath(root, u"c.b"));
  EXPECT_EQ(nullptr, QuillasteenGL::qglFindLayerByPath(nullptr, u"a"));
}

// --- the stored form

std::string Bytes(SSystem::SSmartBuffer& buffer) {
  std::string bytes(static_cast<size_t>(buffer.GetLength()), '\0');
  // Writing leaves the position at the end of the buffer, so it is moved back before the bytes are
  // read.
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  buffer.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

int ReadInto(QGLGraphicsLayer& layer, const std::string& bytes) {
  SSystem::SSmartBuffer buffer;
  if (!bytes.empty()) {
    buffer.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  }
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  return layer.ReadObject(&buffer);
}

// Overwrites four bytes in place, lowest byte first. The string must already reach to at + 4, as
// nothing here makes it longer.
void PutU32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
  }
}

TEST_F(LayerTest, StoredFormRoundTripsWithTheMoveAndCrossFade) {
  QGLGraphicsLayer* layer = NewLayer();
  LAYER_STYLE style;
  style.layer_type = QuillasteenGL::QGL_LAYER_BUFFERED;
  style.pivot_x = 5;
  style.pivot_y = 6;
  layer->SetStyle(style);
  auto image = NewImage();
  ASSERT_EQ(0, layer->LoadImage(image, 300));
  layer->AddPendingKey(Key(0, 0));
  // The uneven curve shows whether v0 and v1 were stored. At 500 ms it gives 0.0625 + 0.125 +
  // 0.125 = 0.3125, so x is 31.25, while a copy that had fallen back to a straight line would
  // stand at 50.
  layer->AddPendingKey(Key(100, 1000, 0.5f, 2.0f));
  layer->StartMove(ZGLSprite::Action::typeOnce, false);
  layer->AddPendingKey(Key(9, 40));
  layer->FrameUpdate(100);

  SSystem::SSmartBuffer buffer;
  ASSERT_EQ(0, layer->WriteObject(&buffer));
  QGLGraphicsLayer copy;
  ASSERT_EQ(0, ReadInto(copy, Bytes(buffer)));
  EXPECT_EQ(QuillasteenGL::QGL_LAYER_BUFFERED, copy.GetStyle().layer_type);
  EXPECT_EQ(6, copy.GetStyle().pivot_y);
  EXPECT_TRUE(copy.HasBase());
  EXPECT_FLOAT_EQ(100, copy.GetBaseParameters().x);
  ASSERT_EQ(1u, copy.GetPendingKeys().size());
  EXPECT_EQ(40u, copy.GetPendingKeys()[0].duration);
  ASSERT_NE(nullptr, copy.GetSubLayer()) << "the cross-fade link is bound again";
  EXPECT_EQ(copy.FindChildByPath(u"@sub"), copy.GetSubLayer());
  ASSERT_EQ(1u, copy.GetActionCount()) << "the move is read back by class name";
  // 400 ms more bring both layers to 500 ms, which the copy reaches only if the 100 ms already
  // passed were stored with the move.
  layer->FrameUpdate(400);
  copy.FrameUpdate(400);
  EXPECT_NEAR(layer->GetParameter().vDst.x, copy.GetParameter().vDst.x, 1e-3);
}

TEST_F(LayerTest, StoredSectionsOfOtherSizes) {
  QGLGraphicsLayer* layer = NewLayer();
  SSystem::SSmartBuffer sprite;
  // The qualified call writes just the sprite's part of the record. The tests below append the
  // layer's sections by hand: style size and style, base flag, size and values of the base, then
  // the key count and the keys.
  ASSERT_EQ(0, layer->ZGLSprite::WriteObject(&sprite));
  const std::string head = Bytes(sprite);
  auto u32 = [](uint32_t value) {
    std::string bytes(4, '\0');
    PutU32(bytes, 0, value);
    return bytes;
  };
  // Word i holds 100 + i, so a field read back tells which word it came from: pivot_x is word 7
  // and reads 107, pivot_y is word 8 and reads 108.
  auto style = [&](unsigned words) {
    std::string bytes;
    for (unsigned i = 0; i < words; ++i) {
      bytes += u32(100 + i);
    }
    return bytes;
  };
  // 32 bytes of zero values for the base and no keys. The flag that tells whether the layer has a
  // base comes before this part and is added by each test.
  std::string base = u32(32) + std::string(32, '\0') + u32(0);

  // A 32-byte style reads 32 bytes and keeps the stored pivot_y.
  QGLGraphicsLayer shorter;
  LAYER_STYLE kept;
  kept.pivot_y = 77;
  shorter.SetStyle(kept);
  ASSERT_EQ(0, ReadInto(shorter, head + u32(32) + style(8) + u32(1) + base));
  EXPECT_EQ(107, shorter.GetStyle().pivot_x);
  EXPECT_EQ(77, shorter.GetStyle().pivot_y);
  EXPECT_TRUE(shorter.HasBase());

  // A longer style: the extra words are skipped.
  QGLGraphicsLayer longer;
  ASSERT_EQ(0, ReadInto(longer, head + u32(44) + style(11) + u32(0) + base));
  EXPECT_EQ(108, longer.GetStyle().pivot_y);

  // A record that ends after the sprite keeps the layer's fields.
  QGLGraphicsLayer bare;
  bare.SetStyle(kept);
  ASSERT_EQ(0, ReadInto(bare, head));
  EXPECT_EQ(77, bare.GetStyle().pivot_y);

  // Each record announces more than it holds, either through a size or count that is too large or
  // by ending early. Reading must return 1 and leave no pending keys behind, also where the record
  // had begun to list them.
  struct Damaged {
    const char* name;
    std::string bytes;
  } damaged[] = {
      {"style larger than the record", head + u32(0x7FFFFFF0) + style(9)},
      {"cut inside the style", head + u32(36) + style(5)},
      {"key count past the record", head + u32(36) + style(9) + u32(0) + u32(32) + std::string(32, '\0') +
                                        u32(0x10000000) + std::string(44, '\0')},
      {"cut inside a key", head + u32(36) + style(9) + u32(0) + u32(32) + std::string(32, '\0') + u32(2) +
                               std::string(60, '\0')},
      {"sprite record cut", head.substr(0, head.size() / 2)},
  };
  for (const Damaged& test : damaged) {
    SCOPED_TRACE(test.name);
    QGLGraphicsLayer target;
    EXPECT_EQ(1, ReadInto(target, test.bytes));
    EXPECT_TRUE(target.GetPendingKeys().empty());
  }
}

TEST_F(LayerTest, MoveActionStoredFormIsBounded) {
  QGLGraphicsLayer::LayerMoveAction action;
  action.m_bOffset = true;
  // The durations 0 and 30 add up to the 30 set as the whole length.
  action.m_keys = {Key(1, 0), Key(2, 30)};
  action.m_msecDuration = 30;
  SSystem::SSmartBuffer buffer;
  ASSERT_EQ(0, action.WriteObject(&buffer));
  std::string bytes = Bytes(buffer);
  QGLGraphicsLayer::LayerMoveAction read;
  {
    SSystem::SSmartBuffer in;
    in.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    in.Seek(0, SSystem::SFileInterface::SeekBegin);
    ASSERT_EQ(0, read.ReadObject(&in));
  }
  EXPECT_TRUE(read.m_bOffset);
  ASSERT_EQ(2u, read.m_keys.size());
  EXPECT_EQ(30u, read.m_keys[1].duration);
  EXPECT_EQ(30u, read.m_msecDuration);

  // 0x01000000 announces 16777216 keys, while only the bytes of two follow. The count must be
  // checked against what is left in the record, and the key list must stay empty.
  PutU32(bytes, 32, 0x01000000);  // the key count
  SSystem::SSmartBuffer lying;
  lying.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  lying.Seek(0, SSystem::SFileInterface::SeekBegin);
  QGLGraphicsLayer::LayerMoveAction refused;
  EXPECT_EQ(1, refused.ReadObject(&lying));
  EXPECT_TRUE(refused.m_keys.empty());
}

}  // namespace

}  // namespace QuillasteenTest
