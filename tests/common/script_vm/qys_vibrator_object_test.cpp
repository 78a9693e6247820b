// Vibrator objects of scripts: made by class name from a module, the
// pattern kept as the script gave it (from any address), no device behind
// it, and the calls' argument errors.
#include "common/script_vm/qys_vibrator_object.h"

#include "common/script_vm/qys_font_object.h"
#include "qys_host_fixture.h"

namespace {

using QYSZorvik2::VibratorObject;
using ZorvikGL::UI::ZGLVibrator;

// Runs the vibrator natives against real script memory and a registered object, then reads the
// object back through its getters. The fixture forwards the natives under their script names for
// Call, while Invoke runs a native directly and hands back its error text, null meaning success.
// Acc shows what the native left in the accumulator. Both routes act on the object that
// NewVibrator made.
class VibratorObjects : public ZorvikTest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The number is the count of argument slots, the object's address included: SetPattern takes
    // object, address, count, loop and value. The forwards come before Load, since Call finds them
    // by name afterwards.
    Forward("ZorvikGL::UI::Vibrator::SetPattern", 5);
    Forward("ZorvikGL::UI::Vibrator::Start", 1);
    Forward("ZorvikGL::UI::Vibrator::Stop", 1);
    Forward("ZorvikGL::UI::Vibrator::IsInstalled", 1);
    Forward("object_new", 1);
    Load();
  }
  uint64_t NewVibrator() {
    return Call("object_new", {machine->AddConstructorName(u"ZorvikGL::UI::Vibrator")});
  }
  // count values at an odd address of script memory.
  uint64_t Pattern(const std::vector<int32_t>& values) {
    // The spare byte makes room for the shift by one: 3 values give a block of 13 bytes with the
    // data at offsets 1 to 12.
    const uint64_t at = Block(static_cast<uint32_t>(values.size() * 4 + 1)) + 1;
    // Copied as bytes, because the target is not aligned for int32_t.
    std::memcpy(Host(at, static_cast<uint32_t>(values.size() * 4)), values.data(), values.size() * 4);
    return at;
  }
};

TEST_F(VibratorObjects, ThePatternIsKeptAndNoDeviceAnswers) {
  const uint64_t vibrator = NewVibrator();
  ASSERT_NE(vibrator, 0u);
  auto* object = ObjectAt<VibratorObject>(vibrator);
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->GetPattern().empty());
  EXPECT_EQ(object->GetFirst(), 1) << "loop flag";
  EXPECT_EQ(object->GetSecond(), 0) << "value";
  EXPECT_EQ(std::u16string(object->GetScriptClassName()), u"ZorvikGL::UI::Vibrator");
  EXPECT_EQ(vkl_cast<ZGLVibrator>(static_cast<QYSZorvik2::Object*>(object)),
            static_cast<ZGLVibrator*>(object));
  EXPECT_NE(vkl_cast<ZorvikGL::ZGLObject>(static_cast<QYSZorvik2::Object*>(object)), nullptr);
  EXPECT_EQ(vkl_cast<QYSZorvik2::FontObject>(static_cast<QYSZorvik2::Object*>(object)), nullptr);

  const std::vector<int32_t> values = {100, -200, 300};
  Call("ZorvikGL::UI::Vibrator::SetPattern", {vibrator, Pattern(values), 3, 0, 7});
  EXPECT_EQ(object->GetPattern(), values);
  EXPECT_EQ(object->GetFirst(), 0);
  EXPECT_EQ(object->GetSecond(), 7);
  EXPECT_EQ(Call("ZorvikGL::UI::Vibrator::Start", {vibrator}), 1u);
  EXPECT_EQ(Call("ZorvikGL::UI::Vibrator::IsInstalled", {vibrator}), 0u);
  Call("ZorvikGL::UI::Vibrator::Stop", {vibrator});
  EXPECT_EQ(object->GetPattern(), values) << "Start and Stop leave the pattern";

  // Count 0 with address 0 clears it; any non-zero loop word is true.
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_UI_Vibrator_SetPattern,
                   {vibrator, 0, 0xFFFFFFFF00000000ull, 0x100000000ull, 0xFFFFFFFFu}),
            nullptr);
  // The count is read from its low 32 bits, so 0xFFFFFFFF00000000 is 0. The loop word counts as a
  // whole, so 0x100000000 is true although its low half is 0. The value 0xFFFFFFFF comes back as
  // -1.
  EXPECT_EQ(Acc(), kUntouched);
  EXPECT_TRUE(object->GetPattern().empty());
  EXPECT_EQ(object->GetFirst(), 1);
  EXPECT_EQ(object->GetSecond(), -1);
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_UI_Vibrator_Stop, {vibrator}), nullptr);
  EXPECT_EQ(Acc(), kUntouched);
  EXPECT_TRUE(raised.texts.empty());
}

TEST_F(VibratorObjects, ArgumentErrors) {
  const uint64_t vibrator = NewVibrator();
  const std::vector<int32_t> values = {5, 6};
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_UI_Vibrator_SetPattern,
                   {vibrator, Pattern(values), 2, 1, 0}),
            nullptr);
  // The pattern must translate for 4 x count bytes: not address 0, not
  // one byte past its block, not a count that runs past 32 bits of bytes.
  const uint64_t twoAtEnd = BlockAtEnd(8);
  // The block holds 8 bytes and 3 values need 12. 0x40000001 values need 0x100000004 bytes, which
  // cut to 32 bits would be 4 and would seem to fit.
  const uint64_t refused[][2] = {{0, 1}, {twoAtEnd, 3}, {twoAtEnd, 0x40000001u}};
  for (const auto& [address, count] : refused) {
    EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_UI_Vibrator_SetPattern,
                          {vibrator, address, count, 1, 0})),
              "invalid pointer for Vibrator::SetPattern")
        << count;
  }
  EXPECT_EQ(ObjectAt<VibratorObject>(vibrator)->GetPattern(), values) << "nothing changed";
  // Two values end exactly at the block's end, which is still accepted.
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_UI_Vibrator_SetPattern, {vibrator, twoAtEnd, 2, 1, 0}),
            nullptr);

  const uint64_t font = Register(new QYSZorvik2::FontObject);
  const std::pair<Native, const char*> calls[] = {
      {qys_nakedcall_ZorvikGL_UI_Vibrator_SetPattern, "invalid this pointer at Vibrator::SetPattern"},
      {qys_nakedcall_ZorvikGL_UI_Vibrator_Start, "invalid this pointer at Vibrator::Start"},
      {qys_nakedcall_ZorvikGL_UI_Vibrator_Stop, "invalid this pointer at Vibrator::Stop"},
      {qys_nakedcall_ZorvikGL_UI_Vibrator_IsInstalled, "invalid this pointer at Vibrator::IsInstalled"},
  };
  for (const auto& [native, text] : calls) {
    for (const uint64_t self : {uint64_t{0}, font, uint64_t{0x7FFFFF00000000ull}}) {
      // Address 0 with count 0 is a valid pattern, so SetPattern can fail here on its object
      // alone.
      EXPECT_EQ(Utf8(Invoke(native, {self, 0, 0, 0, 0})), text) << self;
      EXPECT_EQ(Acc(), kUntouched);
    }
  }
}

}  // namespace
