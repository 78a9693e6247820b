// The class "Sprite": construction, the this-check, the parameter block and
// its nested class "Sprite.Parameter", geometry, and the tree.
#include "common/palimor/classes/pl_sprite_class.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_limits.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace Palimor {

// Exposes an engine ZGLSprite to scripts. Each native method first gets its sprite from GetSprite,
// which raises an exception and returns null on failure, so the method can return at once. Getters
// of parameters read a copy of the sprite's parameter block and build script values from it;
// setters convert the arguments and pass them to the engine sprite. Sprites found through the tree
// come back from NewBorrowedSprite as new script objects that do not own them. DefineMembers ties
// this together by registering the nested parameter class, the constants, the constructor and the
// method table.
VKL_IMPLEMENT_RUNTIME_CLASS(PLSpriteClass, "Palimor::PLSpriteClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLSpriteClass::ParameterClass, "Palimor::PLSpriteClass::ParameterClass", PLClass)

namespace SpriteNatives {

using ZorvikGL::ZGLDoublePoint;
using ZorvikGL::ZGLSprite;

constexpr const char16_t* kClassName = u"Sprite";
// Must match the nested class that DefineMembers registers as "Parameter" inside "Sprite", since
// NewParameterObject creates its instances by this name.
constexpr const char16_t* kParameterClassName = u"Sprite.Parameter";
constexpr uint32_t kRectBytes = sizeof(ZorvikGL::ZGLImageRect);
constexpr int64_t kVertexBytes = sizeof(ZorvikGL::S2DVector);
// Rectangles and vertices pass between script and engine as raw bytes, so the engine types must
// have exactly the size of the script structures. A change to either type stops the build here
// instead of shifting fields at run time.
static_assert(kRectBytes == 16 && kVertexBytes == 8);

// The user data parameter has no name because the functions here do not use it; their error texts
// spell out the method name themselves.
#define SPRITE_NATIVE(name) PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

// --- result objects

// A new instance of className with its real members set (what a setter
// raises is dropped).
PLObject* NewRealStructure(PLContext* context, const char16_t* className,
                           std::initializer_list<std::pair<const char16_t*, double>> members) {
  PLObject* object = Structure2D::NewByName(context, className);
  for (const auto& [name, value] : members) {
    Structure2D::SetRealMember(context, object, name, value);
  }
  return object;
}

PLObject* NewPoint2D(PLContext* context, const ZGLDoublePoint& point) {
  return NewRealStructure(context, u"Vector2D", {{u"x", point.x}, {u"y", point.y}});
}

// Takes 64-bit values so that a caller can pass a width or height computed beyond the 32-bit range
// without losing bits on the way.
PLObject* NewRect(PLContext* context, int64_t x, int64_t y, int64_t w, int64_t h) {
  PLObject* rect = Structure2D::NewByName(context, u"Rect");
  const std::pair<const char16_t*, int64_t> members[] = {{u"x", x}, {u"y", y}, {u"w", w}, {u"h", h}};
  for (const auto& [name, value] : members) {
    Structure2D::SetIntegerMember(context, rect, name, value);
  }
  return rect;
}

// Boxed as 64 bits because a 32-bit integer would turn values from 2147483648 upward negative;
// 4294967295 stays 4294967295.
PLObject* NewUnsigned(PLContext* context, uint32_t value) { return context->NewInteger(value, integerInt64); }

// A member of object, dereferenced (a new reference), or null when object
// or the member is missing or null; a look-up exception is dropped unless
// one was pending before.
PLObject* MemberOf(PLContext* context, PLObject* object, const char16_t* name) {
  PLObject* target = object != nullptr ? object->Dereference() : nullptr;
  if (target == nullptr) {
    return nullptr;
  }
  // An exception already under way belongs to the caller and must survive, so only one raised by
  // this look-up is cleared.
  const bool pending = context->HasException();
  PLObject* member = target->GetMember(context, name);
  if (!pending && context->HasException()) {
    context->ClearException();
  }
  // A member that exists but points to null is released and reported as missing. Callers can
  // therefore dereference a returned member without testing it again, and must release it when
  // done.
  if (member != nullptr && member->Dereference() == nullptr) {
    context->ReleaseObject(member);
    return nullptr;
  }
  return member;
}

// The real value of a member, stored in value only when the member exists
// and converts.
void ReadRealIfPresent(PLContext* context, PLObject* object, const char16_t* name, double& value) {
  PLObject* member = MemberOf(context, object, name);
  // Read into a local first, so that a failed conversion cannot disturb the value the caller
  // already has there.
  double read = 0.0;
  if (member != nullptr && member->Dereference()->GetReal(read)) {
    value = read;
  }
  context->ReleaseObject(member);
}

// The components of a vector member present in the object.
void ReadVectorMember(PLContext* context, PLObject* object, const char16_t* name, double* x, double* y, double* z) {
  // When the whole vector is missing the outputs keep what they held, which in ReadParameterObject
  // are the defaults of a new block. The same goes for each single component. Two-component
  // members pass null for z.
  PLObject* vector = MemberOf(context, object, name);
  if (vector == nullptr) {
    return;
  }
  ReadRealIfPresent(context, vector, u"x", *x);
  ReadRealIfPresent(context, vector, u"y", *y);
  if (z != nullptr) {
    ReadRealIfPresent(context, vector, u"z", *z);
  }
  context->ReleaseObject(vector);
}

// Sets the components of the vector member (present in a new parameter
// object) to the block's values.
void WriteVectorMember(PLContext* context, PLObject* object, const char16_t* name,
                       std::initializer_list<std::pair<const char16_t*, double>> components) {
  // Writes into the vector the object already holds instead of putting a new one in its place.
  PLObject* vector = MemberOf(context, object, name);
  for (const auto& [component, value] : components) {
    Structure2D::SetRealMember(context, vector, component, value);
  }
  context->ReleaseObject(vector);
}

// The vertices as a new array of Vector2D structures, or a null pointer.
PLObject* NewVertexArray(PLContext* context, const ZGLSprite::Parameter& block) {
  // Scripts get a copy of the vertices, so changing the array does not touch the sprite until the
  // object is passed to setParameter. If no array can be made, the partial result is released, an
  // exception raised by the attempt is dropped, and a null pointer is returned. getParameter then
  // still delivers the other fields.
  if (block.countVertex > 0 && block.pVertices != nullptr) {
    const bool pending = context->HasException();
    PLObject* array = context->NewStructure(u"Vector2D", static_cast<uint32_t>(block.countVertex));
    uint8_t* bytes = GetStructureArrayBytes(array, block.countVertex, kVertexBytes);
    if (bytes != nullptr) {
      std::memcpy(bytes, block.pVertices, static_cast<size_t>(block.countVertex) * kVertexBytes);
      return array;
    }
    context->ReleaseObject(array);
    if (!pending) {
      context->ClearException();
    }
  }
  // The null pointer carries the class Vector2D, the same kind of value the member has in a new
  // parameter object.
  return context->NewPointer(nullptr, context->FindClass(u"Vector2D"));
}

PLObject* NewParameterObject(PLContext* context, const ZGLSprite::Parameter& block) {
  PLObject* object = context->NewInstanceByName(kParameterClassName);
  if (object == nullptr) {
    return nullptr;
  }
  Structure2D::SetIntegerMember(context, object, u"nFlags", block.nFlags);
  Structure2D::SetIntegerMember(context, object, u"nSpriteFlags", block.nSpriteFlags);
  WriteVectorMember(context, object, u"vDst", {{u"x", block.vDst.x}, {u"y", block.vDst.y}, {u"z", block.vDst.z}});
  WriteVectorMember(context, object, u"vCenter", {{u"x", block.vCenter.x}, {u"y", block.vCenter.y}});
  WriteVectorMember(context, object, u"vZoom", {{u"x", block.vZoom.x}, {u"y", block.vZoom.y}});
  Structure2D::SetRealMember(context, object, u"zAngle", block.zAngle);
  Structure2D::SetRealMember(context, object, u"xyCross", block.xyCross);
  // Goes through uint32_t as in getTransparency, so -1 appears to the script as 4294967295.
  // ReadParameterObject casts it down to int32_t and gets -1 back. The filter parameters keep
  // their sign.
  Structure2D::SetIntegerMember(context, object, u"nTransparency", static_cast<uint32_t>(block.nTransparency));
  Structure2D::SetIntegerMember(context, object, u"paramFilter", block.paramFilter);
  Structure2D::SetIntegerMember(context, object, u"paramFilter2", block.paramFilter2);
  Structure2D::SetIntegerMember(context, object, u"rgbColorParam", block.rgbColorParam);
  // With an exception pending from the members above, the vertex member is left as the new object
  // had it. SetMember hands back a reference, which is released at once.
  if (!context->HasException()) {
    context->ReleaseObject(object->SetMember(context, u"pVertices", NewVertexArray(context, block)));
  }
  return object;
}

// The block a parameter object describes; the vertices go to vertices.
ZGLSprite::Parameter ReadParameterObject(PLContext* context, PLObject* object, std::vector<ZorvikGL::S2DVector>& vertices) {
  // The returned block points into the caller's vector when there are vertices, so that vector
  // must outlive the block and must not be resized meanwhile. Vector members missing from the
  // object keep the defaults of the new block, while the plain numbers are overwritten with
  // whatever the look-up returns.
  ZGLSprite::Parameter block;
  block.nFlags = static_cast<uint32_t>(Structure2D::GetIntegerMember(context, object, u"nFlags"));
  block.nSpriteFlags = static_cast<uint32_t>(Structure2D::GetIntegerMember(context, object, u"nSpriteFlags"));
  ReadVectorMember(context, object, u"vDst", &block.vDst.x, &block.vDst.y, &block.vDst.z);
  ReadVectorMember(context, object, u"vCenter", &block.vCenter.x, &block.vCenter.y, nullptr);
  ReadVectorMember(context, object, u"vZoom", &block.vZoom.x, &block.vZoom.y, nullptr);
  block.zAngle = Structure2D::GetRealMember(context, object, u"zAngle");
  block.xyCross = Structure2D::GetRealMember(context, object, u"xyCross");
  block.nTransparency = static_cast<int32_t>(Structure2D::GetIntegerMember(context, object, u"nTransparency"));
  block.paramFilter = static_cast<int32_t>(Structure2D::GetIntegerMember(context, object, u"paramFilter"));
  block.paramFilter2 = static_cast<int32_t>(Structure2D::GetIntegerMember(context, object, u"paramFilter2"));
  block.rgbColorParam = static_cast<uint32_t>(Structure2D::GetIntegerMember(context, object, u"rgbColorParam"));
  PLObject* pointer = MemberOf(context, object, u"pVertices");
  PLObject* array = pointer != nullptr ? pointer->Dereference() : nullptr;
  // Only an array of structures counts as vertices. With null or any other kind of object the
  // count is 0, and countVertex and pVertices stay at their defaults.
  const int32_t count = array != nullptr && array->GetTypeCode() == typeStructuredPointer ? array->GetElementCount() : 0;
  const uint8_t* bytes = count > 0 ? GetStructureArrayBytes(array, count, kVertexBytes) : nullptr;
  if (bytes != nullptr) {
    vertices.resize(static_cast<size_t>(count));
    std::memcpy(vertices.data(), bytes, vertices.size() * sizeof(ZorvikGL::S2DVector));
    block.countVertex = count;
    block.pVertices = vertices.data();
  }
  // Released after the copy, because bytes points into the memory of the array behind this
  // reference.
  context->ReleaseObject(pointer);
  return block;
}

// --- the tree

// Whether adding child under parent keeps the tree free of cycles and
// within the nesting cap: child is neither parent nor one of its ancestors,
// and parent's depth plus the height of child's subtree stays within it.
bool FitsUnder(ZGLSprite* parent, ZGLSprite* child) {
  // Counts from parent up to the root and ends as the level that child would have. For a parent
  // with two ancestors the loop runs three times and leaves 4. Meeting child on the way means the
  // link would close a cycle, which includes adding a sprite to itself. The cap is tested inside
  // the loop too, so the climb is bounded.
  unsigned depth = 1;
  for (ZGLSprite* above = parent; above != nullptr; above = above->GetParent(), ++depth) {
    if (above == child || depth > SSystem::kMaxSpriteNestingDepth) {
      return false;
    }
  }
  struct Level {
    ZGLSprite* sprite;
    unsigned depth;
  };
  // An explicit stack walks the subtree, so its depth costs no call stack. With a cap of 4 and
  // child at level 4, a childless child fits, but one with a child of its own reaches level 5 and
  // is refused.
  std::vector<Level> pending{{child, depth}};
  while (!pending.empty()) {
    const Level level = pending.back();
    pending.pop_back();
    if (level.depth > SSystem::kMaxSpriteNestingDepth) {
      return false;
    }
    for (unsigned i = 0; i < level.sprite->GetChildCount(); ++i) {
      // An index that yields no sprite is skipped, so the walk does not depend on the count and
      // the list agreeing.
      if (ZGLSprite* below = level.sprite->GetChildAt(i)) {
        pending.push_back({below, level.depth + 1});
      }
    }
  }
  return true;
}

// --- construction and flags

SPRITE_NATIVE(Construct) {
  PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName);
  if (native != nullptr) {
    native->AttachNativeObject(new ZGLSprite);
  }
  return nullptr;
}

SPRITE_NATIVE(GetUIFlag) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  // The 64 flag bits are kept as they are in a signed value, so a script sees a negative number
  // when the highest bit is set; bit tests still work on it.
  return sprite != nullptr ? context->NewInteger(static_cast<int64_t>(sprite->GetUIFlags()), integerInt64) : nullptr;
}

SPRITE_NATIVE(ModifyUIFlag) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  if (sprite == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  // Argument 0 holds the bits to add and argument 1 the bits to remove. The result is read back
  // from the sprite afterwards, so the script sees the flags as they stand after the change.
  sprite->ModifyUIFlags(static_cast<uint64_t>(arguments.GetLong(0)), static_cast<uint64_t>(arguments.GetLong(1)));
  return context->NewInteger(static_cast<int64_t>(sprite->GetUIFlags()), integerInt64);
}

SPRITE_NATIVE(GetClickableRect) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  if (sprite == nullptr) {
    return nullptr;
  }
  const ZorvikGL::ZGLImageRect rect = sprite->GetClickableRect();
  return NewRect(context, rect.x, rect.y, rect.w, rect.h);
}

SPRITE_NATIVE(SetClickableRect) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  const uint8_t* bytes = sprite != nullptr ? GetStructureArgumentBytes(PLArguments(args, count).Get(0), kRectBytes)
                                           : nullptr;
  // An argument that yields no 16 bytes of rectangle data leaves the clickable area as it was,
  // without an exception. The bytes are copied into a local because they carry no promise of
  // alignment.
  if (bytes != nullptr) {
    ZorvikGL::ZGLImageRect rect;
    std::memcpy(&rect, bytes, kRectBytes);
    sprite->SetClickableRect(rect);
  }
  return nullptr;
}

// --- parameters

SPRITE_NATIVE(GetParameterObject) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  // The object is built from one copy of the block, so its fields belong to the same moment. It
  // has no link to the sprite afterwards; changes reach the sprite through setParameter.
  return sprite != nullptr ? NewParameterObject(context, sprite->CopyParameter()) : nullptr;
}

SPRITE_NATIVE(GetPosition) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  if (sprite == nullptr) {
    return nullptr;
  }
  // The destination has three components; the script result is a Vector2D, so z is dropped here
  // and can be read through getParameter.
  const ZorvikGL::ZGLDoublePoint3 place = sprite->CopyParameter().vDst;
  return NewPoint2D(context, {place.x, place.y});
}

SPRITE_NATIVE(GetCenterPosition) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  return sprite != nullptr ? NewPoint2D(context, sprite->CopyParameter().vCenter) : nullptr;
}

SPRITE_NATIVE(GetZoom) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  return sprite != nullptr ? NewPoint2D(context, sprite->CopyParameter().vZoom) : nullptr;
}

SPRITE_NATIVE(GetRotation) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  return sprite != nullptr ? context->NewReal(sprite->CopyParameter().zAngle) : nullptr;
}

SPRITE_NATIVE(GetTransparency) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  return sprite != nullptr ? NewUnsigned(context, static_cast<uint32_t>(sprite->CopyParameter().nTransparency))
                           : nullptr;
}

SPRITE_NATIVE(GetFilterParameter) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  return sprite != nullptr ? context->NewInteger(sprite->CopyParameter().paramFilter, integerInt32) : nullptr;
}

SPRITE_NATIVE(GetFilter2Parameter) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  return sprite != nullptr ? context->NewInteger(sprite->CopyParameter().paramFilter2, integerInt32) : nullptr;
}

SPRITE_NATIVE(IsVisible) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  return sprite != nullptr ? context->NewBoolean(sprite->IsVisible()) : nullptr;
}

SPRITE_NATIVE(GetPriority) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  return sprite != nullptr ? context->NewInteger(sprite->GetPriority(), integerInt32) : nullptr;
}

SPRITE_NATIVE(GetID) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  return sprite != nullptr ? context->NewString(sprite->GetID().GetString()) : nullptr;
}

SPRITE_NATIVE(GetRectangle) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  // Edges are inclusive, so right and bottom of -1 against left and top of 0 describe an empty
  // rectangle: -1 - 0 + 1 = 0. The script gets null when the sprite reports that it has no
  // rectangle.
  ZorvikGL::ZGLRect rect = {0, 0, -1, -1};
  if (sprite == nullptr || !sprite->GetUpdateRect(&rect)) {
    return nullptr;
  }
  return PLSpriteClass::NewRectangleResult(context, rect);
}

SPRITE_NATIVE(SetParameterObject) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  PLObject* object = PLArguments(args, count).GetObject(0);
  // The script signature defaults param to null, and calling without one leaves the sprite
  // unchanged.
  if (sprite == nullptr || object == nullptr) {
    return nullptr;
  }
  // Declared ahead of the call so that the vertices the block points to are alive while
  // SetParameter runs.
  std::vector<ZorvikGL::S2DVector> vertices;
  sprite->SetParameter(ReadParameterObject(context, object, vertices));
  return nullptr;
}

// The two values of a two-value setter (0.0 for each one missing).
std::pair<double, double> TwoReals(PLObject* const* args, int count) {
  // A missing value is not copied from the other one: setZoom(2.0) sets x to 2 and y to 0, so a
  // uniform zoom needs both arguments.
  const PLArguments arguments(args, count);
  return {arguments.GetReal(0), arguments.GetReal(1)};
}

SPRITE_NATIVE(SetPosition) {
  if (ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self)) {
    const auto [x, y] = TwoReals(args, count);
    sprite->SetPosition(x, y);
  }
  return nullptr;
}

SPRITE_NATIVE(SetCenterPosition) {
  if (ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self)) {
    const auto [x, y] = TwoReals(args, count);
    sprite->SetCenterPosition(x, y);
  }
  return nullptr;
}

SPRITE_NATIVE(SetZoom) {
  if (ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self)) {
    const auto [x, y] = TwoReals(args, count);
    sprite->SetZoom(x, y);
  }
  return nullptr;
}

SPRITE_NATIVE(SetRotation) {
  if (ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self)) {
    sprite->SetRotation(PLArguments(args, count).GetReal(0));
  }
  return nullptr;
}

SPRITE_NATIVE(SetTransparency) {
  if (ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self)) {
    sprite->SetTransparency(PLArguments(args, count).GetInt(0));
  }
  return nullptr;
}

SPRITE_NATIVE(SetFilterParameter) {
  if (ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self)) {
    sprite->SetFilterParameter(PLArguments(args, count).GetInt(0));
  }
  return nullptr;
}

SPRITE_NATIVE(SetFilter2Parameter) {
  if (ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self)) {
    sprite->SetFilter2Parameter(PLArguments(args, count).GetInt(0));
  }
  return nullptr;
}

SPRITE_NATIVE(RegulateCenter) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  if (sprite == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  // Keeps the low eight bits, which hold all the reg constants: regRight and regBottom give 2 + 32
  // = 34 and pass unchanged, while 256 becomes 0. A value of 0 equals regCenter and regVCenter, so
  // the default asks for the centre both ways.
  const uint32_t flags = static_cast<uint32_t>(arguments.GetInt(0)) & 0xFF;
  return context->NewBoolean(sprite->RegulateCenter(flags, arguments.GetReal(1), arguments.GetReal(2)));
}

SPRITE_NATIVE(SetVisible) {
  if (ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self)) {
    // Reads the argument by its truth value, so it need not be a boolean object.
    sprite->SetVisible(PLArguments(args, count).GetTruth(0));
  }
  return nullptr;
}

SPRITE_NATIVE(ChangePriority) {
  if (ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self)) {
    sprite->ChangePriority(PLArguments(args, count).GetInt(0));
  }
  return nullptr;
}

SPRITE_NATIVE(SetID) {
  if (ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self)) {
    sprite->SetID(PLArguments(args, count).GetString(0).GetString());
  }
  return nullptr;
}

SPRITE_NATIVE(PostUpdate) {
  if (ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self)) {
    sprite->PostUpdateRect(nullptr);
  }
  return nullptr;
}

// The atomic change of the freeze count, without the sprite lock.
template <bool freeze>
SPRITE_NATIVE(ChangeFreeze) {
  if (ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self)) {
    // The template argument selects the call when compiling, giving freezeFrameUpdate and
    // defrostFrameUpdate one body each. Since a count is kept, calls have to be paired: two
    // freezes and one defrost leave one freeze in force.
    freeze ? sprite->FreezeFrameUpdate() : sprite->DefrostFrameUpdate();
  }
  return nullptr;
}

// --- tree

SPRITE_NATIVE(AddChild) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  if (sprite == nullptr) {
    return nullptr;
  }
  ZGLSprite* child = PLSpriteClass::GetSpriteArg(PLArguments(args, count).Get(0));
  // Must come before FitsUnder, which reads the child's own children without testing the pointer.
  if (child == nullptr) {
    return RaiseNative(context, u"Sprite.addChild の引数が null です");
  }
  // Refuses a link that would make a cycle or exceed the nesting cap before the tree is changed,
  // so after the exception both sprites are where they were.
  if (!FitsUnder(sprite, child)) {
    return RaiseNativeText(context, PLNativeText::operationFailed, kClassName, u"Sprite.addChild");
  }
  sprite->AddChild(child);
  return nullptr;
}

SPRITE_NATIVE(DetachChild) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  if (sprite == nullptr) {
    return nullptr;
  }
  ZGLSprite* child = PLSpriteClass::GetSpriteArg(PLArguments(args, count).Get(0));
  if (child == nullptr) {
    return RaiseNative(context, u"Sprite.detachChild の引数が null です");
  }
  // Passes the sprite on without looking at its parent; a sprite that is not a child here is left
  // to the engine to deal with.
  sprite->DetachChild(child);
  return nullptr;
}

SPRITE_NATIVE(DetachAllChildren) {
  if (ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self)) {
    sprite->DetachAllChildren();
  }
  return nullptr;
}

SPRITE_NATIVE(GetParent) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  // A sprite without a parent gives null. Each call creates a new script object, so two calls
  // return different objects that refer to the same engine sprite.
  return sprite != nullptr ? PLSpriteClass::NewBorrowedSprite(context, sprite->GetParent()) : nullptr;
}

SPRITE_NATIVE(GetItemAs) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  if (sprite == nullptr) {
    return nullptr;
  }
  // Held in a local so that the character pointer stays valid for the whole search. A path that
  // matches nothing gives null.
  const SSystem::SString path = PLArguments(args, count).GetString(0);
  return PLSpriteClass::NewBorrowedSprite(context, sprite->FindChildByPath(path.GetString()));
}

SPRITE_NATIVE(GetHitSpriteAt) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  if (sprite == nullptr) {
    return nullptr;
  }
  // A local, non-const point, since the engine call takes its address and may change it.
  ZGLDoublePoint point = {PLArguments(args, count).GetReal(0), PLArguments(args, count).GetReal(1)};
  return PLSpriteClass::NewBorrowedSprite(context, sprite->GetHitSpriteAt(&point));
}

SPRITE_NATIVE(IsHitSprite) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  if (sprite == nullptr) {
    return nullptr;
  }
  const PLArguments arguments(args, count);
  return context->NewBoolean(sprite->IsHitSprite(arguments.GetReal(0), arguments.GetReal(1)));
}

SPRITE_NATIVE(GetChildCount) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  return sprite != nullptr ? NewUnsigned(context, sprite->GetChildCount()) : nullptr;
}

SPRITE_NATIVE(GetChildAt) {
  ZGLSprite* sprite = PLSpriteClass::GetSprite(context, self);
  if (sprite == nullptr) {
    return nullptr;
  }
  // The cast lets one comparison cover both ends of the range: -1 becomes 4294967295, which is not
  // below any child count, so it gives null just as an index past the end does.
  const auto index = static_cast<uint32_t>(PLArguments(args, count).GetInt(0));
  return index < sprite->GetChildCount() ? PLSpriteClass::NewBorrowedSprite(context, sprite->GetChildAt(index))
                                         : nullptr;
}

constexpr PLNativeMethodKind kMethod = PLNativeMethodKind::method;
constexpr PLNativeMethodKind kConst = PLNativeMethodKind::constMethod;

// Each row gives the script name, the result type (null when there is none), the parameter list
// with its defaults, the function and the kind. Methods that leave the sprite unchanged are marked
// const. Defaults written in the text must agree with what the function does when an argument is
// absent.
const PLNativeMethod kMethods[] = {
    {u"getUIFlag", u"long", u"", &GetUIFlag, kConst, nullptr},
    {u"modifyUIFlag", u"long", u"long nAddFlags = 0, long nRemoveFlags = 0", &ModifyUIFlag, kMethod, nullptr},
    {u"getClickableRect", u"Rect", u"", &GetClickableRect, kConst, nullptr},
    {u"setClickableRect", nullptr, u"Rect rect", &SetClickableRect, kMethod, nullptr},
    {u"getParameter", u"Sprite.Parameter", u"", &GetParameterObject, kConst, nullptr},
    {u"getPosition", u"Vector2D", u"", &GetPosition, kConst, nullptr},
    {u"getCenterPosition", u"Vector2D", u"", &GetCenterPosition, kConst, nullptr},
    {u"getZoom", u"Vector2D", u"", &GetZoom, kConst, nullptr},
    {u"getRotation", u"double", u"", &GetRotation, kConst, nullptr},
    {u"getTransparency", u"int", u"", &GetTransparency, kConst, nullptr},
    {u"getFilterParameter", u"int", u"", &GetFilterParameter, kConst, nullptr},
    {u"getFilter2Parameter", u"int", u"", &GetFilter2Parameter, kConst, nullptr},
    {u"isVisible", u"boolean", u"", &IsVisible, kConst, nullptr},
    {u"getPriority", u"int", u"", &GetPriority, kConst, nullptr},
    {u"getID", u"String", u"", &GetID, kConst, nullptr},
    {u"getRectangle", u"Rect", u"", &GetRectangle, kConst, nullptr},
    {u"setParameter", nullptr, u"Sprite.Parameter param = null", &SetParameterObject, kMethod, nullptr},
    {u"setPosition", nullptr, u"double x = 0.0, double y = 0.0", &SetPosition, kMethod, nullptr},
    {u"setCenterPosition", nullptr, u"double x = 0.0, double y = 0.0", &SetCenterPosition, kMethod, nullptr},
    {u"setZoom", nullptr, u"double x = 0.0, double y = 0.0", &SetZoom, kMethod, nullptr},
    {u"setRotation", nullptr, u"double zAngle = 0.0", &SetRotation, kMethod, nullptr},
    {u"setTransparency", nullptr, u"int nTransparency = 0", &SetTransparency, kMethod, nullptr},
    {u"setFilterParameter", nullptr, u"int paramFilter", &SetFilterParameter, kMethod, nullptr},
    {u"setFilter2Parameter", nullptr, u"int paramFilter", &SetFilter2Parameter, kMethod, nullptr},
    {u"regulateCenter", u"boolean", u"int nFlags = 0, double xOffset = 0.0, double yOffset = 0.0", &RegulateCenter,
     kMethod, nullptr},
    {u"setVisible", nullptr, u"boolean visible = false", &SetVisible, kMethod, nullptr},
    {u"changePriority", nullptr, u"int nPriority", &ChangePriority, kMethod, nullptr},
    {u"setID", nullptr, u"String id", &SetID, kMethod, nullptr},
    {u"postUpdate", nullptr, u"", &PostUpdate, kMethod, nullptr},
    {u"freezeFrameUpdate", nullptr, u"", &ChangeFreeze<true>, kMethod, nullptr},
    {u"defrostFrameUpdate", nullptr, u"", &ChangeFreeze<false>, kMethod, nullptr},
    {u"addChild", nullptr, u"Sprite sprite", &AddChild, kMethod, nullptr},
    {u"detachChild", nullptr, u"Sprite sprite", &DetachChild, kMethod, nullptr},
    {u"detachAllChildren", nullptr, u"", &DetachAllChildren, kMethod, nullptr},
    {u"getParent", u"Sprite", u"", &GetParent, kConst, nullptr},
    {u"getItemAs", u"Sprite", u"String id", &GetItemAs, kConst, nullptr},
    {u"getHitSpriteAt", u"Sprite", u"double x, double y", &GetHitSpriteAt, kConst, nullptr},
    {u"isHitSprite", u"boolean", u"double x, double y", &IsHitSprite, kConst, nullptr},
    {u"getChildCount", u"int", u"", &GetChildCount, kConst, nullptr},
    {u"getChildAt", u"Sprite", u"int i", &GetChildAt, kConst, nullptr},
};

struct Constant {
  const char16_t* name;
  int64_t value;
};

// The horizontal reg values use the bits 1 and 2 and the vertical ones 16 and 32, so one of each
// can be combined by addition or a bitwise or.
const Constant kConstants[] = {
    {u"regCenter", 0},      {u"regLeft", 1},       {u"regRight", 2},      {u"regVCenter", 0},
    {u"regTop", 16},        {u"regBottom", 32},    {u"flagZScale", 1},    {u"scrollDefault", 0},
    {u"scrollHorz", 1},     {u"scrollVert", 2},    {u"commandLow", -5},   {u"commandBelow", -1},
    {u"commandNormal", 0},  {u"commandAbove", 1},  {u"commandHigh", 5},
};
// Makes an accidental loss or addition of a constant a build error; the number has to be changed
// along with the table.
static_assert(std::size(kConstants) == 15);

}  // namespace SpriteNatives

void PLSpriteClass::ParameterClass::DefineMembers(PLContext* context) {
  // Instances start with the member values of this template, so what is set here are the defaults
  // a script sees in a new Sprite.Parameter.
  auto* instanceTemplate = new PLGenericObject(this, typeGenericObject);
  SetTemplate(instanceTemplate);
  instanceTemplate->DefineIntegerMember(context, u"nFlags", 16, 0);
  instanceTemplate->DefineIntegerMember(context, u"nSpriteFlags", 0, 0);
  // CreateMember returns a reference that is not needed here, so it is released at once, as with
  // the other object members below.
  context->ReleaseObject(instanceTemplate->CreateMember(context, u"vDst", context->NewObjectPointer(u"Vector3D")));
  context->ReleaseObject(instanceTemplate->CreateMember(context, u"vCenter", context->NewObjectPointer(u"Vector2D")));
  PLObject* zoom = context->NewObjectPointer(u"Vector2D");
  // The scale has to be 1 in both directions: an object passed to setParameter with its zoom left
  // alone then keeps the sprite at full size, where 0 would shrink it to nothing.
  Structure2D::SetRealMember(context, zoom, u"x", 1.0);
  Structure2D::SetRealMember(context, zoom, u"y", 1.0);
  context->ReleaseObject(instanceTemplate->CreateMember(context, u"vZoom", zoom));
  instanceTemplate->DefineRealMember(context, u"zAngle", 0, 0.0);
  // DefineRealMember takes the modifier before the value, while DefineIntegerMember takes the
  // value first. Here 0 is the modifier and 90.0 the default.
  instanceTemplate->DefineRealMember(context, u"xyCross", 0, 90.0);
  instanceTemplate->DefineIntegerMember(context, u"nTransparency", 0, 0);
  instanceTemplate->DefineIntegerMember(context, u"paramFilter", 0, 0);
  instanceTemplate->DefineIntegerMember(context, u"paramFilter2", 0, 0);
  instanceTemplate->DefineIntegerMember(context, u"rgbColorParam", 0, 0);
  context->ReleaseObject(instanceTemplate->CreateMember(
      context, u"pVertices", context->NewPointer(nullptr, context->FindClass(u"Vector2D"))));
}

void PLSpriteClass::DefineMembers(PLContext* context) {
  using namespace SpriteNatives;
  SetTemplate(new PLNativeObject(this));
  auto* parameterClass = new ParameterClass(context->GetBuiltins().pClass, u"Parameter");
  // The outer class is set before the class is initialised and completed, so that it is known as a
  // class nested in Sprite while its members are being defined.
  parameterClass->SetOuterClass(this);
  parameterClass->Initialize(context);
  parameterClass->CompleteDefinition(context);
  context->ReleaseObject(CreateMember(context, u"Parameter", parameterClass));
  for (const Constant& constant : kConstants) {
    DefineIntegerMember(context, constant.name, constant.value, modifierConst);
  }
  static const PLNativeConstructor kConstructors[] = {{u"", &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  // Uses the plain variant, without method names in the user data, to match SPRITE_NATIVE.
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
  DefineSpriteWidgetMethods(context, this);
}

bool PLSpriteClass::AcceptsEngineObject(VKLObject* object) {
  // The null test must come first, because DynamicCast is called on the object. Classes derived
  // from ZGLSprite pass as well.
  return object != nullptr && object->DynamicCast(&ZorvikGL::ZGLSprite::m_RuntimeClass) != nullptr;
}

ZorvikGL::ZGLSprite* PLSpriteClass::GetSprite(PLContext* context, PLObject* self) {
  // A null self gets a NullPointerException of its own; an object of the wrong kind is left to
  // CheckNativeThis. Either way a null result tells the native method to return without doing
  // anything more.
  if (self == nullptr || self->Dereference() == nullptr) {
    RaiseNative(context, u"null ポインタから Sprite メソッドを呼び出しています", u"NullPointerException");
    return nullptr;
  }
  return CheckNativeThis<ZorvikGL::ZGLSprite>(context, self, SpriteNatives::kClassName);
}

// Unlike GetSprite it raises nothing: null means that the value is absent or holds no sprite, and
// the caller decides what follows. addChild raises an exception, while the look-up of an action's
// owner moves on to the next object.
ZorvikGL::ZGLSprite* PLSpriteClass::GetSpriteArg(PLObject* value) {
  SSystem::SObject* engine = GetNativeEngineObject(value);
  return engine != nullptr ? vkl_cast<ZorvikGL::ZGLSprite>(engine) : nullptr;
}

PLClass* PLSpriteClass::FindBorrowedClass(PLContext* context, ZorvikGL::ZGLSprite* sprite) {
  // The script class is looked up by the sprite's own type name, so a derived sprite comes back
  // with the methods of its own class. A type with no script class of that name is still usable as
  // a plain Sprite. The sprite must not be null.
  PLClass* type = context->FindClass(sprite->GetTypeName());
  return type != nullptr ? type : context->FindClass(SpriteNatives::kClassName);
}

PLObject* PLSpriteClass::NewBorrowedSprite(PLContext* context, ZorvikGL::ZGLSprite* sprite) {
  PLClass* type = sprite != nullptr ? FindBorrowedClass(context, sprite) : nullptr;
  // The sprite is passed to the constructor, not attached as in Construct, so the new object
  // refers to it without owning it. A null sprite gives null, which lets callers pass on the
  // result of a search untested.
  return type != nullptr ? new PLNativeObject(type, sprite) : nullptr;
}

PLObject* PLSpriteClass::NewRectangleResult(PLContext* context, const ZorvikGL::ZGLRect& rect) {
  // Both edges belong to the rectangle, hence the + 1: left 10 and right 19 give a width of 10.
  // The cast comes before the subtraction because the span of two 32-bit edges may not fit in 32
  // bits.
  return SpriteNatives::NewRect(context, rect.left, rect.top, static_cast<int64_t>(rect.right) - rect.left + 1,
                                static_cast<int64_t>(rect.bottom) - rect.top + 1);
}

PLClass* MakeSpriteClass(PLClass* classClass, const char16_t* name) { return new PLSpriteClass(classClass, name); }

}  // namespace Palimor
