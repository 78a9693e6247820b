// ZorvikGL::S3DCanvasTextController: the text rows, the layout and the
// rendered text image.
#include "common/zorvikglx/render/zglx3d_canvas_text_controller.h"

#include <cmath>
#include <limits>

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_sharable_mutex.h"
#include "common/system/s_synchronism.h"
#include "common/zorvikgl/zgl_color.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_font.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_paint_buffer.h"

namespace ZorvikGL {

// Keeps the text rows as fields and records and turns them into one cached image. Setters write
// through Store or compare strings themselves, and only a real change marks the image dirty. Draw
// is where the work happens: it rebuilds a dirty image through UpdateTextImage, then appends the
// cached one, so many row changes between two draws cost one rebuild. A rebuild fills the layout
// and decoration records, lays out, merges and decorates the letters, measures them, paints them
// into a new image and swaps it in under the engine-wide lock. The image's origin carries the
// alignment from the rebuild to Draw.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCanvasTextController, "ZorvikGL::S3DCanvasTextController",
                               &S3DCanvasBasicController::m_RuntimeClass, &S3DCanvasTextController::CreateObject)

const char16_t* const S3DCanvasTextController::kUsageNames[2] = {u"plain", u"c_string"};
const char16_t* const S3DCanvasTextController::kAlignNames[3] = {u"left", u"right", u"center"};
const char16_t S3DCanvasTextController::kProhibition[] =
    u",.!?;:)]，．、。！？；：」】）〕｝〉》』ぁぃぅぇぉっゃゅょァィゥェォッャュョー～";
// 44 characters and the terminating zero. Adding or removing a character means changing this count
// too.
static_assert(sizeof(S3DCanvasTextController::kProhibition) / sizeof(char16_t) == 45);

namespace {

using C = S3DSceneComposer;

constexpr uint32_t kOpaqueAlpha = 0xFF000000;
constexpr int32_t kBottomLimit = 0x7FFF;
constexpr uint32_t kTextPaintFlags = paintSmoothStretch | paintDelayable;

// The negated test sends NaN into the first branch as well, where it becomes 0. The limits are
// tested before the cast because converting an out-of-range double to an integer is undefined. A
// pitch scale of 40000 is held as 2621440000 and gives 2147483647 here.
int32_t SaturateToInt32(double value) {
  if (!(value > std::numeric_limits<int32_t>::min())) {
    return std::isnan(value) ? 0 : std::numeric_limits<int32_t>::min();
  }
  return value < std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(value)
                                                     : std::numeric_limits<int32_t>::max();
}

// The position in the name table is also the stored enum value, so the tables must keep the enum's
// order. A null text ends the loop before the first comparison and gives -1, like an unknown one,
// and the setters then keep their old value.
int32_t FindName(const char16_t* const* names, int32_t count, const char16_t* text) {
  for (int32_t i = 0; text != nullptr && i < count; ++i) {
    if (SSystem::SString::Compare(names[i], text) == 0) {
      return i;
    }
  }
  return -1;
}

// The engine-wide lock for one scope.
class SystemLock {
 public:
  // Remembers whether the lock was obtained, so that the destructor releases only what this object
  // took.
  SystemLock() : m_bHeld(SSystem::LockSystem(SSystem::WAIT_INFINITE) == 0) {}
  SystemLock(const SystemLock&) = delete;
  SystemLock& operator=(const SystemLock&) = delete;
  ~SystemLock() {
    if (m_bHeld) {
      SSystem::g_mutexGlobal->Release();
    }
  }

 private:
  bool m_bHeld;
};

}  // namespace

S3DCanvasTextController::S3DCanvasTextController() : S3DCanvasBasicController(u"canvas_text") {
  struct Row {
    const char16_t* id;
    int32_t type;
    uint32_t attributes;
    const char16_t* name;
    const char16_t* description;
    double minimum, maximum;
  };
  // The rows are added after the base's rows, so their order here must be that of the row enum:
  // the first one becomes index 6, rowText, and the last one 29, rowLinePitch.
  static const Row kRows[] = {
      {u"text", C::typeSelector, 0x1000, u"テキスト", nullptr, 0.0, 1.0},
      {u"text_usage", C::typeSelector, 0x100D, u"テキストの解釈", nullptr, 0.0, 1.0},
      {u"font", C::typeSelector, 0x1004, u"フォント", nullptr, 0.0, 1.0},
      {u"font_size", C::typeInteger, 0x1000, u"フォントサイズ", nullptr, 0.0, 1.0},
      {u"text_color", C::typeColor, 0x2000, u"文字色", nullptr, 0.0, 1.0},
      {u"use_gradation", C::typeBoolean, 0x2000, u"グラデーション", nullptr, 0.0, 1.0},
      {u"gradation_color", C::typeColor, 0x2000, u"グラデーション色", nullptr, 0.0, 1.0},
      {u"border_width1", C::typeInteger, 0x2000, u"縁取り幅1", nullptr, 0.0, 1.0},
      {u"border_color1", C::typeColor, 0x2000, u"縁取り色1", nullptr, 0.0, 1.0},
      {u"border_width2", C::typeInteger, 0x2000, u"縁取り幅2", nullptr, 0.0, 1.0},
      {u"border_color2", C::typeColor, 0x2000, u"縁取り色2", nullptr, 0.0, 1.0},
      {u"shadow_alpha", C::typeScalar, 0x2040, u"影の濃さ", nullptr, 0.0, 1.0},
      {u"shadow_color", C::typeColor, 0x2000, u"影の色", nullptr, 0.0, 1.0},
      {u"shadow_offset_x", C::typeInteger, 0x2000, u"影のずれX", nullptr, 0.0, 1.0},
      {u"shadow_offset_y", C::typeInteger, 0x2000, u"影のずれY", nullptr, 0.0, 1.0},
      {u"line_width", C::typeInteger, 0x3000, u"行の幅", nullptr, 0.0, 1.0},
      {u"text_align", C::typeSelector, 0x300C, u"行揃え", nullptr, 0.0, 1.0},
      {u"vert_center", C::typeBoolean, 0x3000, u"縦中央揃え", nullptr, 0.0, 1.0},
      {u"char_pitch", C::typeInteger, 0x3000, u"文字ピッチ", u"0 の時デフォルトのピッチ", 0.0, 1.0},
      {u"pitch_offset", C::typeInteger, 0x3000, u"ピッチオフセット", nullptr, 0.0, 1.0},
      {u"pitch_scale", C::typeScalar, 0x3040, u"ピッチスケール", nullptr, 0.5, 2.0},
      {u"in_half_offset", C::typeInteger, 0x3000, u"半角前の間隔", nullptr, 0.0, 1.0},
      {u"out_half_offset", C::typeInteger, 0x3000, u"半角後の間隔", nullptr, 0.0, 1.0},
      {u"line_pitch", C::typeInteger, 0x3000, u"行ピッチ", u"0 の時デフォルトの行間", 0.0, 1.0},
  };
  // Checks the number of rows only; two rows in swapped places would still compile and exchange
  // their meaning.
  static_assert(sizeof(kRows) / sizeof(kRows[0]) == kTextRowCount - kBasicRowCount);
  for (const Row& row : kRows) {
    AddParameterDescriptor(row.id, row.type, row.attributes, row.name, row.description, row.minimum, row.maximum);
  }
  // The defaults go in first, since the assignments below replace some of them.
  m_layout.SetDefaults();
  m_layout.rectWritable = {0, 0, -1, -1};
  m_layout.strProhibition = kProhibition;
  m_decoration.rgbaBody = 0xFFFFFFFF;
  m_decoration.rgbaBorder = 0xFF000000;
  // A word of 0 leaves the shadow flag off in FillLayout.
  m_decoration.rgbaShadow = 0;
  m_decoration.ptShadow = {1, 1};
  m_decoration.rgbaBorder2 = 0xFFFFFFFF;
}

S3DCanvasTextController::~S3DCanvasTextController() = default;

VKLObject* S3DCanvasTextController::CreateObject() {
  // The conversion to VKLObject goes through the Controller base, which fixes the base subobject
  // that the returned pointer refers to.
  return static_cast<S3DSceneComposer::Controller*>(new S3DCanvasTextController);
}

// Assigning the value that is already there leaves the image valid, so a document or an animation
// that repeats a value causes no rebuild.
template <class T>
void S3DCanvasTextController::Store(T& field, const T& value) {
  if (field != value) {
    field = value;
    m_flagDirty = true;
  }
}

// The getter and the setter of colours both find their field here, so a colour row needs its case
// in this one place. Null means that the row is not a colour of this class and goes to the base.
uint32_t* S3DCanvasTextController::ColorField(uint32_t index) {
  switch (index) {
    case rowTextColor: return &m_decoration.rgbaBody;
    // Only the second gradation colour has a row; the first is the text colour, which FillLayout
    // copies in.
    case rowGradationColor: return &m_rgbaGradation[1];
    case rowBorderColor1: return &m_decoration.rgbaBorder;
    case rowBorderColor2: return &m_decoration.rgbaBorder2;
    case rowShadowColor: return &m_decoration.rgbaShadow;
    default: return nullptr;
  }
}

// The same lookup for integer rows. Values are stored as given, without a range check; font size
// and line width are tested at the rebuild by AreSizesAllowed.
int32_t* S3DCanvasTextController::IntegerField(uint32_t index) {
  switch (index) {
    case rowFontSize: return &m_nFontSize;
    case rowBorderWidth1: return &m_decoration.widthBorder;
    case rowBorderWidth2: return &m_decoration.widthBorder2;
    case rowShadowOffsetX: return &m_decoration.ptShadow.x;
    case rowShadowOffsetY: return &m_decoration.ptShadow.y;
    case rowLineWidth: return &m_nLineWidth;
    case rowCharPitch: return &m_nCharPitch;
    case rowPitchOffset: return &m_nPitchOffset;
    case rowInHalfOffset: return &m_nInHalfOffset;
    case rowOutHalfOffset: return &m_nOutHalfOffset;
    case rowLinePitch: return &m_nLinePitch;
    default: return nullptr;
  }
}

S3DVector S3DCanvasTextController::GetVectorParameter(uint32_t index) {
  if (const uint32_t* color = ColorField(index)) {
    S3DVector rgb;
    return ZGLColor::ToVector(rgb, *color);
  }
  return S3DCanvasBasicController::GetVectorParameter(index);
}

double S3DCanvasTextController::GetScalarParameter(uint32_t index) {
  switch (index) {
    // The alpha lives only in the top byte of the shadow colour, so a value reads back in steps of
    // 1/255: 0.5 is stored as 128 and returns about 0.502.
    case rowShadowAlpha: return (m_decoration.rgbaShadow >> 24) / 255.0;
    case rowPitchScale: return m_dPitchScale / 65536.0;
    default: return S3DCanvasBasicController::GetScalarParameter(index);
  }
}

int32_t S3DCanvasTextController::GetIntegerParameter(uint32_t index) {
  const int32_t* field = IntegerField(index);
  return field != nullptr ? *field : S3DCanvasBasicController::GetIntegerParameter(index);
}

bool S3DCanvasTextController::GetBooleanParameter(uint32_t index) {
  switch (index) {
    case rowUseGradation: return m_flagGradation;
    case rowVertCenter: return m_flagVertCenter;
    default: return S3DCanvasBasicController::GetBooleanParameter(index);
  }
}

const char16_t* S3DCanvasTextController::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowText: return m_strText.GetString();
    case rowTextUsage: return m_nUsage >= 0 && m_nUsage < 2 ? kUsageNames[m_nUsage] : nullptr;
    case rowFont: return m_strFont.GetString();
    case rowTextAlign: return m_nAlignment >= 0 && m_nAlignment < 3 ? kAlignNames[m_nAlignment] : nullptr;
    default: return S3DCanvasBasicController::GetCommandParameter(index);
  }
}

void S3DCanvasTextController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  uint32_t* color = ColorField(index);
  if (color == nullptr) {
    S3DCanvasBasicController::SetVectorParameter(index, value);
    return;
  }
  uint32_t rgb = 0;
  ZGLColor::FromVector(rgb, value);
  // shadow_alpha and shadow_color share one word, and each setter keeps the other's part, so the
  // two rows may arrive in either order. An alpha byte of 0x80 with the new colour 0x112233 gives
  // 0x80112233.
  const uint32_t alpha = index == rowShadowColor ? (*color & kOpaqueAlpha) : kOpaqueAlpha;
  Store(*color, alpha | rgb);
}

void S3DCanvasTextController::SetScalarParameter(uint32_t index, double value) {
  if (index == rowShadowAlpha) {
    const double scaled = std::nearbyint(value * 255.0);
    // Only values between 0 and 255 reach the cast. 0.5 gives 127.5, rounded to the even 128; 2.0
    // gives 510 and is cut to 255; negative values and NaN fail both tests and give 0.
    const uint32_t alpha = scaled >= 255.0 ? 255u : (scaled > 0.0 ? static_cast<uint32_t>(scaled) : 0u);
    Store(m_decoration.rgbaShadow, (alpha << 24) | (m_decoration.rgbaShadow & 0xFFFFFF));
    return;
  }
  if (index == rowPitchScale) {
    const double scaled = std::nearbyint(value * 65536.0);
    // NaN is replaced because it compares unequal even to itself: Store would mark the image dirty
    // at each assignment. A scale of 1.5 is kept as 98304.
    Store(m_dPitchScale, std::isnan(scaled) ? 0.0 : scaled);
    return;
  }
  S3DCanvasBasicController::SetScalarParameter(index, value);
}

void S3DCanvasTextController::SetIntegerParameter(uint32_t index, int32_t value) {
  if (int32_t* field = IntegerField(index)) {
    Store(*field, value);
    return;
  }
  S3DCanvasBasicController::SetIntegerParameter(index, value);
}

void S3DCanvasTextController::SetBooleanParameter(uint32_t index, bool value) {
  switch (index) {
    case rowUseGradation: Store(m_flagGradation, value); return;
    case rowVertCenter: Store(m_flagVertCenter, value); return;
    default: S3DCanvasBasicController::SetBooleanParameter(index, value); return;
  }
}

void S3DCanvasTextController::SetCommandParameter(uint32_t index, const char16_t* text) {
  switch (index) {
    case rowText:
    case rowFont: {
      SSystem::SString& field = index == rowText ? m_strText : m_strFont;
      // Null counts as an empty string, so a null text removes the image at the next draw.
      const char16_t* value = text != nullptr ? text : u"";
      if (SSystem::SString::Compare(field.GetString(), value) != 0) {
        field = value;
        m_flagDirty = true;
      }
      return;
    }
    case rowTextUsage: {
      const int32_t usage = FindName(kUsageNames, 2, text);
      if (usage >= 0) {
        Store(m_nUsage, usage);
      }
      return;
    }
    case rowTextAlign: {
      const int32_t alignment = FindName(kAlignNames, 3, text);
      if (alignment >= 0) {
        Store(m_nAlignment, alignment);
      }
      return;
    }
    default: S3DCanvasBasicController::SetCommandParameter(index, text); return;
  }
}

bool S3DCanvasTextController::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  switch (index) {
    case rowTextUsage:
      for (const char16_t* name : kUsageNames) {
        names.Add(new SSystem::SString(name));
      }
      return true;
    case rowFont: {
      SSystem::SObjectArray<SSystem::SString> system;
      ZGLFont::EnumerateFonts(system);
      // These two names are listed ahead of the system's fonts; "Default" is also the initial
      // value of the font row.
      names.Add(new SSystem::SString(u"Default"));
      names.Add(new SSystem::SString(u"FixedDefault"));
      for (unsigned i = 0; i < system.GetLength(); ++i) {
        // Empty slots are passed over, since the copy below dereferences the entry.
        if (system[i] != nullptr) {
          names.Add(new SSystem::SString(*system[i]));
        }
      }
      return true;
    }
    case rowTextAlign:
      for (const char16_t* name : kAlignNames) {
        names.Add(new SSystem::SString(name));
      }
      return true;
    default: return false;
  }
}

const char16_t* S3DCanvasTextController::GetCategoryName(uint32_t category) {
  switch (category) {
    case 1: return u"テキスト設定";
    case 2: return u"テキスト装飾設定";
    case 3: return u"テキストレイアウト設定";
    default: return S3DCanvasBasicController::GetCategoryName(category);
  }
}

void S3DCanvasTextController::FillLayout() {
  // m_layout outlives a rebuild and is handed to LayoutText by address, so the start position is
  // set again each time.
  m_layout.ptNext = {0, 0};
  m_layout.rectWritable = {0, 0, m_nLineWidth, kBottomLimit};
  m_layout.typeAlignment = static_cast<uint16_t>(m_nAlignment);
  m_layout.flagVertical = 0;
  m_layout.pitchChar = m_nCharPitch;
  m_layout.offsetChar = m_nPitchOffset;
  // 65536 stands for a scale of 1.0; scales from about 32768 upwards saturate.
  m_layout.scalePitch = SaturateToInt32(m_dPitchScale);
  m_layout.widthSpaceToNarrow = m_nInHalfOffset;
  m_layout.widthSpaceToWide = m_nOutHalfOffset;
  m_layout.pitchTab = 0;
  m_layout.pitchLine = m_nLinePitch;
  m_layout.widthIndent = 0;
  m_layout.minHyphening = 7;
  m_layout.maxProhibition = 3;
  m_layout.strProhibition = kProhibition;
  // Built from 0 each time, so an effect that was switched off leaves no flag behind. Border
  // widths of 0 or less count as no border.
  uint32_t flags = 0;
  if (m_decoration.widthBorder > 0) {
    flags |= ZGLLetterer::flagBorder;
  }
  if (m_decoration.widthBorder2 > 0) {
    flags |= ZGLLetterer::flagBorder2;
  }
  if (m_decoration.rgbaShadow != 0) {
    flags |= ZGLLetterer::flagShadow;
  }
  if (m_flagGradation) {
    flags |= ZGLLetterer::flagBodyGradient;
    // Copied at each rebuild so that the gradation follows a changed text colour. The decoration
    // then points into this controller's own array, so a copy of the record must not outlive the
    // controller.
    m_rgbaGradation[0] = m_decoration.rgbaBody;
    m_decoration.pBodyColors = m_rgbaGradation;
    m_decoration.countBodyColors = 2;
    m_decoration.periodBodyColors = 0;
  }
  m_decoration.nFlags = flags;
}

void S3DCanvasTextController::SwapImage(std::unique_ptr<ZGLImage> image) {
  // Declared before the lock and therefore destroyed after it: the old image is freed once the
  // engine-wide lock is released.
  std::unique_ptr<ZGLImage> old;
  SystemLock lock;
  old = std::move(m_pImage);
  m_pImage = std::move(image);
  m_nImagePresent = m_pImage != nullptr ? 1 : 0;
  // Cleared for a null image too. Text that makes no image is not laid out again at every draw,
  // and its trace line is not repeated, until a row changes.
  m_flagDirty = false;
}

bool S3DCanvasTextController::AreSizesAllowed() {
  const bool allowed = m_nFontSize > 0 && m_nFontSize <= SSystem::kMaxCanvasFontSize && m_nLineWidth > 0 &&
                       m_nLineWidth <= SSystem::kMaxImageSide;
  if (!allowed) {
    SSystem::Trace("S3DCanvasTextController: font size %d and line width %d make no text image\n", m_nFontSize,
                   m_nLineWidth);
  }
  return allowed;
}

void S3DCanvasTextController::UpdateTextImage() {
  // The length is tested first, so an empty text drops the image without a trace line about sizes.
  if (m_strText.GetLength() == 0 || !AreSizesAllowed()) {
    SwapImage(nullptr);
    return;
  }
  FillLayout();
  ZGLFontStyle style{0, m_nFontSize, m_strFont.GetString()};
  ZGLFont font;
  font.SetStyle(&style);
  SSystem::SString text;
  // Only the local copy is decoded; m_strText keeps the text as it was set, which is what
  // GetCommandParameter returns.
  if (m_nUsage == usageCString) {
    text.DecodeCLangString(m_strText.GetString());
  } else {
    text = m_strText;
  }
  ZGLLetterer letterer;
  letterer.LayoutText(&font, &m_layout, text.GetString());
  letterer.MergeLetters();
  // The count is read after the merge, so the indices are those of the merged letters. Entries
  // without an image have nothing to decorate.
  for (unsigned i = 0; i < letterer.GetLetterCount(); ++i) {
    if (letterer.GetLetter(i).pImage != nullptr) {
      letterer.DecorateLetters(&m_decoration, i, 1);
    }
  }
  ZGLImageRect block{};
  // Measured after the decoration, as the image must hold everything that DrawLetters paints.
  letterer.GetBoundingRect(&block);
  // Widened to 64 bits before the margin of one pixel per side is added, so the sum cannot
  // overflow. A block of 100 x 20 needs an image of 102 x 22.
  const int64_t width = int64_t{block.w} + 2, height = int64_t{block.h} + 2;
  if (block.w <= 0 || block.h <= 0) {
    SwapImage(nullptr);
    return;
  }
  // The sides are tested first, which bounds the product in the second test; 4 is the number of
  // bytes per pixel.
  if (width > SSystem::kMaxImageSide || height > SSystem::kMaxImageSide ||
      width * height * 4 > SSystem::kMaxImageBlockBytes) {
    SSystem::Trace("S3DCanvasTextController: a %lld x %lld text block makes no image\n", static_cast<long long>(width),
                   static_cast<long long>(height));
    SwapImage(nullptr);
    return;
  }
  auto image = std::make_unique<ZGLImage>();
  if (image->CreateBuffer(static_cast<int>(width), static_cast<int>(height), formatARGB, 32) != 0) {
    SwapImage(nullptr);
    return;
  }
  ZGLPaintBuffer paint;
  paint.AttachTargetImage(image.get(), nullptr, nullptr);
  // Moves the block's top left corner to pixel (1, 1), inside the margin. A block at (-3, -12) is
  // drawn with the offset (4, 13).
  letterer.DrawLetters(&paint, 1 - block.x, 1 - block.y);
  paint.DetachTargetImage();
  // The origin is the image point that Draw puts on the placement. Without vertical centring it is
  // the row where the layout's y = 0 was painted, 13 for a block starting at -12.
  const int originY = m_flagVertCenter ? block.h / 2 : 1 - block.y;
  int originX = 1 - block.x;
  // For a block 100 wide starting at x = -3, the origin x is 4 on the left, 102 (the full image
  // width, so all of it lies left of the placement) on the right, and 50 for the centre.
  if (m_nAlignment == alignRight) {
    originX = block.w + 2;
  } else if (m_nAlignment == alignCenter) {
    originX = block.w / 2;
  }
  image->SetImageOrigin(originX, originY);
  SwapImage(std::move(image));
}

void S3DCanvasTextController::Draw(ZGLDrawImageParamList* list) {
  if (m_flagDirty) {
    UpdateTextImage();
  }
  // No image is a normal state here: empty text, an empty block, a refused size or a failed
  // buffer.
  if (m_pImage == nullptr) {
    return;
  }
  ZGLImageInfo info{};
  m_pImage->GetImageInfo(&info);
  ZGLPaintParam param{};
  param.nFlags = kTextPaintFlags;
  // Shifting by the negated origin brings the origin to (0, 0) of the list's coordinates: with the
  // origin (102, 10) the image starts at (-102, -10).
  param.ptPaint = {-info.ptOrigin.x, -info.ptOrigin.y};
  // The list gets a plain pointer; the controller keeps ownership of the image.
  list->AppendImage(&param, m_pImage.get(), nullptr);
}

}  // namespace ZorvikGL
