// Mesh and wave highlights: the flat grid, wave effectors' time and
// depth, bare effectors removed, copies, the built mesh and stored data;
// and the effector records of the highlight and the mesh-warp filter, which
// must name an effector class.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_mesh_warp.h"
#include "common/zorvikglx/sprite/zglx_sprite_mesh_highlight.h"
#include "sprite_test_support.h"

namespace sprite_mesh_highlight_test {

using namespace ZorvikGL;
using Wave = ZGLSpriteWaveHighlight::WaveEffector;

class SpriteMeshHighlightTest : public sprite_test::SpriteFixture {};

TEST_F(SpriteMeshHighlightTest, WaveTimeWrapsIntoItsPeriod) {
  Wave a;
  Wave b;
  a.FrameUpdate(nullptr, 3000);
  b.FrameUpdate(nullptr, 11000);
  EXPECT_NEAR(a.time, 3.0, 1e-9);
  EXPECT_NEAR(b.time, 3.0, 1e-9);
  EXPECT_FALSE(b.FrameUpdate(nullptr, 0));
}

TEST_F(SpriteMeshHighlightTest, WavesPushTheGridInDepth) {
  ZGLSpriteWaveHighlight highlight;
  ASSERT_EQ(highlight.SetGrid(100, 100, 4, 4), 0);
  EXPECT_EQ(highlight.SetGrid(1, 1, 1, 5000), 1);
  highlight.AddEffector(new ZGLSpriteWaveHighlight::Effector);
  auto* wave = new Wave;
  wave->time = 2.0;  // a quarter period: sin(2π(r/400 − 1/4))
  highlight.AddEffector(wave);
  highlight.FrameUpdate(0);
  EXPECT_EQ(highlight.GetEffectorCount(), 1u);  // the bare effector went
  const auto& points = highlight.Points();
  EXPECT_NEAR(points[0].z, -50.0 * std::sin(6.283185307179586 * (0.0 - 0.25)), 1e-3);
  const double r = std::hypot(25.0, 50.0);
  EXPECT_NEAR(points[2 * 5 + 1].z, -50.0 * std::sin(6.283185307179586 * (r / 400.0 - 0.25)), 1e-3);
  // With a repeat count the fade radius applies: a point farther than it
  // from every centre stays flat.
  ZGLSpriteWaveHighlight far;
  far.SetGrid(5000, 10, 1, 1);
  auto* faded = new Wave;
  faded->repeatCount = 1;
  faded->fadeRadius = 100.0;
  faded->time = 2.0;
  far.AddEffector(faded);
  far.FrameUpdate(0);
  EXPECT_EQ(far.Points()[1].z, 0.0f);
  EXPECT_NE(far.Points()[0].z, 0.0f);
}

TEST_F(SpriteMeshHighlightTest, PreparedMeshAndCopies) {
  ZGLSpriteWaveHighlight highlight;
  highlight.SetGrid(40, 20, 2, 2);
  auto* wave = new Wave;
  wave->centerX = 7;
  wave->time = 1.5;
  highlight.AddEffector(wave);
  highlight.PrepareRender();
  EXPECT_EQ(highlight.GetMeshCount(), 1);
  std::unique_ptr<ZGLObject> copy(highlight.Duplicate());
  auto* duplicate = vkl_cast<ZGLSpriteWaveHighlight>(copy.get());
  ASSERT_NE(duplicate, nullptr);
  ASSERT_EQ(duplicate->GetEffectorCount(), 1u);
  auto* copied = vkl_cast<Wave>(duplicate->GetEffector(0));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->time, 1.5);
  EXPECT_EQ(copied->centerX, 0.0);  // the centre starts at 0 in a copy
}

TEST_F(SpriteMeshHighlightTest, StoredDataRoundTripsAndRefusesHugeCounts) {
  ZGLSpriteWaveHighlight highlight;
  highlight.SetGrid(40, 20, 2, 1);
  highlight.lightDirection[1] = -2.0f;
  auto* wave = new Wave;
  wave->amplitude = 12.5;
  highlight.AddEffector(wave);
  highlight.FrameUpdate(16);
  SSystem::SSmartBuffer file;
  ASSERT_EQ(ZGLObject::WriteObjectToStream(&highlight, &file), 0);
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  std::unique_ptr<ZGLObject> object(ZGLObject::ReadObjectFromStream(&file));
  auto* read = vkl_cast<ZGLSpriteWaveHighlight>(object.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetColumns(), 2);
  EXPECT_EQ(read->lightDirection[1], -2.0f);
  ASSERT_EQ(read->Points().size(), 6u);
  EXPECT_EQ(read->Points()[4].z, highlight.Points()[4].z);
  ASSERT_EQ(read->GetEffectorCount(), 1u);
  EXPECT_EQ(vkl_cast<Wave>(read->GetEffector(0))->amplitude, 12.5);
  // A point count past what the data holds is refused before allocating.
  ZGLSpriteMeshHighlight plain;
  SSystem::SSmartBuffer sprite;
  ASSERT_EQ(plain.ZGLSprite::WriteObject(&sprite), 0);
  ZGLRecordWriter writer;
  writer.I32(10).I32(10).I32(1).I32(1).F32(1).F32(1).F32(1).U32(0x10000000);
  writer.WriteTo(&sprite);
  sprite.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZGLSpriteMeshHighlight bad;
  EXPECT_EQ(bad.ReadObject(&sprite), 1);
  EXPECT_TRUE(bad.Points().empty());
}

// The stored data of owner with its effector list (stored empty, so its
// count closes the data) replaced by one record of stranger.
std::vector<uint8_t> BytesOf(SSystem::SSmartBuffer& file) {
  std::vector<uint8_t> bytes(file.GetLength());
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

std::vector<uint8_t> WithStrangerEffector(ZGLObject& owner, ZGLObject& stranger) {
  SSystem::SSmartBuffer data;
  EXPECT_EQ(owner.WriteObject(&data), 0);
  std::vector<uint8_t> bytes = BytesOf(data);
  bytes.resize(bytes.size() - 4);
  const uint8_t one[4] = {1, 0, 0, 0};
  bytes.insert(bytes.end(), one, one + 4);
  SSystem::SSmartBuffer record;
  EXPECT_EQ(ZGLObject::WriteObjectToStream(&stranger, &record), 0);
  const std::vector<uint8_t> recordBytes = BytesOf(record);
  bytes.insert(bytes.end(), recordBytes.begin(), recordBytes.end());
  return bytes;
}

// An effector record naming a class of another kind (one that reads its
// empty data well) fails the read before that class is made; the filter
// read into keeps its grid, the highlight its effectors.
TEST_F(SpriteMeshHighlightTest, EffectorRecordsOfAnotherClassFailTheRead) {
  ZGLSpriteFilterMeshWarp warp;
  warp.SetGrid(10, 10, 2, 1);
  ZGLSpriteWaveHighlight wave;
  wave.SetGrid(40, 20, 2, 1);
  ZGLSpriteWaveHighlight::Effector waveEffector;
  ZGLSpriteFilterMeshWarp::Effector warpEffector;
  ZGLSpriteFilterMeshWarp warpTarget;
  warpTarget.SetGrid(10, 10, 3, 3);
  ZGLSpriteWaveHighlight waveTarget;
  waveTarget.AddEffector(new Wave);
  const struct {
    const char* owner;
    ZGLObject* stored;
    ZGLObject* stranger;
    ZGLObject* target;
    std::function<size_t()> kept;
    size_t expected;
  } cases[] = {
      {"mesh warp", &warp, &waveEffector, &warpTarget, [&] { return size_t(warpTarget.GetColumns()); }, 3},
      {"wave highlight", &wave, &warpEffector, &waveTarget, [&] { return waveTarget.GetEffectorCount(); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.owner);
    std::vector<uint8_t> bytes = WithStrangerEffector(*c.stored, *c.stranger);
    SSystem::SSmartBuffer file;
    file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    EXPECT_EQ(c.target->ReadObject(&file), 1);
    EXPECT_EQ(c.kept(), c.expected);
  }
}

}  // namespace sprite_mesh_highlight_test
