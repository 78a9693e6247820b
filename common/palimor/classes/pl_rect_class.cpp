// The structure class "Rect".
//
// The inclusive form {x, y, x + w - 1, y + h - 1} and the union are computed
// in 32 bits with two's-complement wrap-around, as the engine's rectangles
// are, without relying on signed overflow.
#include "common/palimor/classes/pl_rect_class.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/classes/pl_size_class.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/zorvikgl/zgl_paint_param.h"

namespace Palimor {

// Implements the script natives of Rect over two kinds of access. Accessors go through Structure2D
// by member name, while tests and combinations load the raw bytes into a RectValue with ReadRect
// first. Overlap work then converts to the inclusive ZGLRect form, and And converts back to an
// extent by adding 1. Results of And, Or and Clone are new objects made by NewRect, so the
// operands stay unchanged; the setters, Clear and Copy write to the object itself.
VKL_IMPLEMENT_RUNTIME_CLASS(PLRectClass, "Palimor::PLRectClass", PLStructuredPointerClass)

namespace RectNatives {

using ZorvikGL::ZGLRect;

constexpr uint32_t kRectBytes = 16;

// ReadRect expects x, y, w and h at byte offsets 0, 4, 8 and 12, so the order and the 32-bit type
// of these rows must stay in step with it and with kRectBytes.
constexpr Structure2D::MemberRow kMembers[] = {
    {u"x", PLBuiltinClasses::primitiveInt, 0.0},
    {u"y", PLBuiltinClasses::primitiveInt, 0.0},
    {u"w", PLBuiltinClasses::primitiveInt, 0.0},
    {u"h", PLBuiltinClasses::primitiveInt, 0.0},
};

struct RectValue {
  int32_t x, y, w, h;
};

// Reduces a 64-bit result to its low 32 bits as a signed number. Callers widen to int64_t before
// adding, so the sum itself cannot overflow: 2147483647 + 1 comes back as -2147483648.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

// The rectangle an object holds in its first 16 bytes (dereferenced); false
// when it is not a structure of that length.
bool ReadRect(PLObject* object, RectValue& rect) {
  uint8_t* bytes = Structure2D::StructureBytes(object != nullptr ? object->Dereference() : nullptr, kRectBytes);
  if (bytes == nullptr) {
    return false;
  }
  rect = {Structure2D::LoadInt32(bytes), Structure2D::LoadInt32(bytes + 4), Structure2D::LoadInt32(bytes + 8),
          Structure2D::LoadInt32(bytes + 12)};
  return true;
}

// The right and bottom edges are the last coordinates inside: x = 10, w = 5 gives left 10, right
// 14. A width of 0 gives right 9, one less than left.
ZGLRect Inclusive(const RectValue& r) {
  return {r.x, r.y, Wrap(int64_t{r.x} + r.w - 1), Wrap(int64_t{r.y} + r.h - 1)};
}

// Edges are inclusive, so sharing one coordinate is an overlap while lying side by side is not:
// 0..9 and 9..18 overlap, 0..9 and 10..19 do not.
bool Overlaps(const ZGLRect& a, const ZGLRect& b) {
  return !(b.right < a.left || a.bottom < b.top || b.bottom < a.top || a.right < b.left);
}

// The overlap of a and b, {0, 0, -1, -1} when they do not overlap.
ZGLRect Intersect(const ZGLRect& a, const ZGLRect& b) {
  if (!Overlaps(a, b)) {
    // This value is chosen to convert back to an extent of zero: -1 - 0 + 1 = 0.
    return {0, 0, -1, -1};
  }
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// A new Rect of the values, filled by member name; null when none was made.
PLObject* NewRect(PLContext* context, const RectValue& r) {
  PLObject* result = Structure2D::NewByName(context, u"Rect");
  Structure2D::SetIntegerMember(context, result, u"x", r.x);
  Structure2D::SetIntegerMember(context, result, u"y", r.y);
  Structure2D::SetIntegerMember(context, result, u"w", r.w);
  Structure2D::SetIntegerMember(context, result, u"h", r.h);
  return result;
}

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  return Structure2D::ConstructIntegers(context, self, args, count, u"Rect", 4);
}

// A new Point (or Size) of two members of this, by name.
PLObject* NewPair(PLContext* context, PLObject* self, const char16_t* className, const char16_t* first,
                  const char16_t* second) {
  // The same two names are read from this and written to the new object, so the target class must
  // have members of those names. The values are a snapshot: later changes to the result do not
  // reach this rectangle.
  int64_t a = Structure2D::GetIntegerMember(context, self, first);
  int64_t b = Structure2D::GetIntegerMember(context, self, second);
  PLObject* result = Structure2D::NewByName(context, className);
  Structure2D::SetIntegerMember(context, result, first, a);
  Structure2D::SetIntegerMember(context, result, second, b);
  return result;
}

PLObject* GetPosition(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  return NewPair(context, self, u"Point", u"x", u"y");
}

PLObject* GetSize(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  return NewPair(context, self, u"Size", u"w", u"h");
}

void SetPair(PLContext* context, PLObject* self, PLObject* const* args, int count, const char16_t* first,
             const char16_t* second) {
  PLArguments arguments(args, count);
  Structure2D::SetIntegerMember(context, self, first, arguments.GetLong(0));
  Structure2D::SetIntegerMember(context, self, second, arguments.GetLong(1));
}

PLObject* SetPosition(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  SetPair(context, self, args, count, u"x", u"y");
  return nullptr;
}

PLObject* SetSize(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  SetPair(context, self, args, count, u"w", u"h");
  return nullptr;
}

PLObject* Clear(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  for (const char16_t* name : {u"x", u"y", u"w", u"h"}) {
    Structure2D::SetIntegerMember(context, self, name, 0);
  }
  return nullptr;
}

// Tests the half-open span from x up to but not including x + w, so x = 10, w = 5 accepts 10 to
// 14, and a zero or negative extent accepts nothing. The sums stay in 64 bits here, unlike in
// Inclusive, so a rectangle near the top of the 32-bit range does not wrap.
PLObject* IsBounds(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  RectValue r;
  if (!ReadRect(self, r)) {
    return context->NewBoolean(false);
  }
  PLArguments arguments(args, count);
  int64_t x = arguments.GetInt(0);
  int64_t y = arguments.GetInt(1);
  return context->NewBoolean(x >= r.x && x < int64_t{r.x} + r.w && y >= r.y && y < int64_t{r.y} + r.h);
}

PLObject* Test(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  RectValue a, b;
  // ReadRect fills its output only on success, and the && below keeps Overlaps from seeing unset
  // values. A null argument therefore answers false.
  bool both = ReadRect(self, a) && ReadRect(PLArguments(args, count).Get(0), b);
  return context->NewBoolean(both && Overlaps(Inclusive(a), Inclusive(b)));
}

// {0, 0, 10, 10} with {5, 5, 10, 10} meets in 5..9 on both axes and gives {5, 5, 5, 5}. Rectangles
// that do not overlap give a new {0, 0, 0, 0}, while null is kept for an operand that cannot be
// read.
PLObject* And(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  RectValue a, b;
  if (!ReadRect(self, a) || !ReadRect(PLArguments(args, count).Get(0), b)) {
    return nullptr;
  }
  ZGLRect overlap = Intersect(Inclusive(a), Inclusive(b));
  return NewRect(context, {overlap.left, overlap.top, Wrap(int64_t{overlap.right} - overlap.left + 1),
                           Wrap(int64_t{overlap.bottom} - overlap.top + 1)});
}

// One axis of the union: the smaller start, and the extent up to the
// farther end (compared in the inclusive form).
void Unite(int32_t p1, int32_t e1, int32_t p2, int32_t e2, int32_t& position, int32_t& extent) {
  position = std::min(p1, p2);
  int32_t end1 = Wrap(int64_t{p1} + e1);
  int32_t end2 = Wrap(int64_t{p2} + e2);
  // Subtracting 1 before comparing matters when an end is exactly 2^31: it wraps to -2147483648,
  // but its inclusive form is 2147483647 and still ranks as the farthest. Comparing the wrapped
  // ends directly would pick the other one.
  int32_t end = Wrap(int64_t{end1} - 1) >= Wrap(int64_t{end2} - 1) ? end1 : end2;
  // The wrap cancels out again: end -2147483648 with position 2147483640 gives 8. In the plain
  // case, 0 + 10 and 20 + 5 give position 0 and extent 25.
  extent = Wrap(int64_t{end} - position);
}

// The result is the bounding rectangle, including any gap between the two. An empty operand is not
// skipped, so its position still counts: {0, 0, 0, 0} with {20, 20, 5, 5} gives {0, 0, 25, 25}.
PLObject* Or(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  RectValue a, b;
  if (!ReadRect(self, a) || !ReadRect(PLArguments(args, count).Get(0), b)) {
    return nullptr;
  }
  RectValue u;
  Unite(a.x, a.w, b.x, b.w, u.x, u.w);
  Unite(a.y, a.h, b.y, b.h, u.y, u.h);
  return NewRect(context, u);
}

// Takes only the first 16 bytes, so a longer structure yields a plain Rect without its further
// members.
PLObject* Clone(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  RectValue r;
  return ReadRect(self, r) ? NewRect(context, r) : nullptr;
}

// Overwrites this in place and returns it for chaining. Both sides are checked before anything is
// written, so a failure returns null and leaves this as it was.
PLObject* Copy(PLContext*, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLObject* source = PLArguments(args, count).Get(0);
  uint8_t* to = Structure2D::StructureBytes(self != nullptr ? self->Dereference() : nullptr, kRectBytes);
  uint8_t* from = Structure2D::StructureBytes(source != nullptr ? source->Dereference() : nullptr, kRectBytes);
  if (to == nullptr || from == nullptr) {
    return nullptr;
  }
  // memmove, because source and target may be the same bytes, as when a rectangle is copied onto
  // itself.
  std::memmove(to, from, kRectBytes);
  return ChainResult(self);
}

constexpr PLNativeConstructor kConstructors[] = {{u"int x, int y, int w, int h", &Construct}};

using Kind = PLNativeMethodKind;

// Natives here that write to this are rows of Kind::method; the ones that only read are
// constMethod, and a new row should keep to that split. isEmpty is the native of PLSizeClass, so a
// change there reaches Rect too.
const PLNativeMethod kMethods[] = {
    {u"getPosition", u"Point", u"", &GetPosition, Kind::constMethod, nullptr},
    {u"getSize", u"Size", u"", &GetSize, Kind::constMethod, nullptr},
    {u"setPosition", nullptr, u"int x, int y", &SetPosition, Kind::method, nullptr},
    {u"setSize", nullptr, u"int w, int h", &SetSize, Kind::method, nullptr},
    {u"isEmpty", u"boolean", u"", &PLSizeClass::IsEmpty, Kind::constMethod, nullptr},
    {u"clear", nullptr, u"", &Clear, Kind::method, nullptr},
    {u"isBounds", u"boolean", u"int x, int y", &IsBounds, Kind::constMethod, nullptr},
    {u"test", u"boolean", u"Rect rect", &Test, Kind::constMethod, nullptr},
    {u"and", u"Rect", u"Rect rect", &And, Kind::constMethod, nullptr},
    {u"or", u"Rect", u"Rect rect", &Or, Kind::constMethod, nullptr},
    {u"clone", u"Rect", u"", &Clone, Kind::constMethod, nullptr},
    {u"copy", u"Rect", u"Rect rect", &Copy, Kind::method, nullptr},
};

}  // namespace RectNatives

// The table lengths come from std::size, so a new method row needs no change here. A new field
// also concerns kRectBytes, ReadRect and the count of 4 in Construct.
void PLRectClass::DefineMembers(PLContext* context) {
  PLStructuredPointerClass::DefineMembers(context);
  Structure2D::DefineMembers(context, this, RectNatives::kMembers, std::size(RectNatives::kMembers));
  DefineNativeConstructors(context, this, RectNatives::kConstructors, std::size(RectNatives::kConstructors), false);
  DefineNativeMethods(context, this, RectNatives::kMethods, std::size(RectNatives::kMethods));
}

PLClass* MakeRectClass(PLClass* classClass, const char16_t* name) { return new PLRectClass(classClass, name); }

}  // namespace Palimor
