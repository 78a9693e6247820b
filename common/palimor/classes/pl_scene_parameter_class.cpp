// The class "SceneParameter".
#include "common/palimor/classes/pl_scene_parameter_class.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "common/palimor/classes/pl_3d_class_support.h"
#include "common/palimor/classes/pl_3d_structure_support.h"
#include "common/palimor/classes/pl_scene_class_support.h"
#include "common/palimor/pl_native_object.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_parameter.h"

namespace Palimor {

// Gives scripts typed access, by index, to the values of an engine parameter. The getters and
// setters take the frame lock and resolve this first. Scalars, integers, booleans, text, Matrix3D
// and Vector3D then use the engine's typed accessors, while Matrix4D, Vector3D4 and Vector2D
// travel as blocks of doubles through its binary ones, narrowed to floats on the way out and
// widened on the way in. Raw bytes can also be moved to and from a script buffer, and two class
// functions convert colours without any parameter.
VKL_IMPLEMENT_RUNTIME_CLASS(PLSceneParameterClass, "Palimor::PLSceneParameterClass", RGenericNativeObjectClass)

namespace SceneParameterNatives {

using ZorvikGL::S3DMatrix;
using ZorvikGL::S3DVector;
using Parameter = ZorvikGL::S3DSceneComposer::Parameter;
using Kind = PLNativeMethodKind;
using SceneClasses::FrameLock;
using SceneClasses::IndexArgument;

constexpr const char16_t* kClassName = u"SceneParameter";

// The binary blocks of the four-by-four matrix, the 4- and 2-vectors.
constexpr uint32_t kMatrix4Doubles = 16;
constexpr uint32_t kVector4Doubles = 4;
constexpr uint32_t kVector2Doubles = 2;

// The getters and setters start here. The lock belongs to the caller, so it stays held after this
// returns, until the caller has finished with the parameter and built its result.
Parameter* LockedParameter(PLContext* context, PLObject* self, FrameLock& lock) {
  return SceneClasses::LockedThis<Parameter>(context, self, kClassName, lock);
}

// A float structure of className holding the doubles narrowed.
template <size_t N>
PLObject* NewFloats(PLContext* context, const char16_t* className, const double (&values)[N]) {
  // N is deduced from the block, so callers pass no size and the two arrays cannot differ in
  // length. Narrowing loses precision: a stored 0.1 reaches the script as about 0.100000001, and
  // writing that back stores the changed value.
  float floats[N];
  for (size_t i = 0; i < N; ++i) {
    floats[i] = static_cast<float>(values[i]);
  }
  return Structure3D::NewStructure(context, className, floats, sizeof floats);
}

// The first N floats of a structure argument widened, or false when it is
// unusable.
template <size_t N>
bool LoadFloats(const PLArguments& arguments, int index, double (&values)[N]) {
  // The size is checked once for the whole block, 64 bytes for a Matrix4D or 8 for a Vector2D,
  // before any value is written, so a failure leaves the output untouched.
  const uint8_t* bytes = GetStructureArgumentBytes(arguments.Get(index), sizeof(float) * N);
  if (bytes == nullptr) {
    return false;
  }
  for (size_t i = 0; i < N; ++i) {
    values[i] = Class3D::LoadValue<float>(bytes + 4 * i);
  }
  return true;
}

// ---- getters

PLObject* GetMatrix4D(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Parameter* parameter = LockedParameter(context, self, lock);
  if (parameter == nullptr) {
    return nullptr;
  }
  // Starts as the identity, so elements the engine call does not fill still form a sensible matrix
  // instead of stray stack values. The block is 16 doubles, 128 bytes, and leaves as 64 bytes of
  // floats.
  double block[kMatrix4Doubles] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  parameter->GetBinaryParameter(block, sizeof block, IndexArgument(PLArguments(args, count), 0));
  return NewFloats(context, u"Matrix4D", block);
}

PLObject* GetMatrix(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Parameter* parameter = LockedParameter(context, self, lock);
  if (parameter == nullptr) {
    return nullptr;
  }
  const S3DMatrix matrix = parameter->GetMatrixParameter(IndexArgument(PLArguments(args, count), 0));
  uint8_t bytes[Class3D::kMatrix3DBytes];
  Class3D::StoreMatrix(bytes, matrix);
  return Structure3D::NewStructure(context, u"Matrix3D", bytes, sizeof bytes);
}

PLObject* GetVector(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Parameter* parameter = LockedParameter(context, self, lock);
  if (parameter == nullptr) {
    return nullptr;
  }
  const S3DVector vector = parameter->GetVectorParameter(IndexArgument(PLArguments(args, count), 0));
  uint8_t bytes[Class3D::kVector3DBytes];
  Class3D::StoreVector(bytes, vector);
  return Structure3D::NewStructure(context, u"Vector3D", bytes, sizeof bytes);
}

// The fourth value is always 1: a parameter's 4-vector is a point.
PLObject* GetVector4D(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Parameter* parameter = LockedParameter(context, self, lock);
  if (parameter == nullptr) {
    return nullptr;
  }
  // Zeroed beforehand, so x, y and z come out as 0 when the engine writes nothing.
  double block[kVector4Doubles] = {};
  parameter->GetBinaryParameter(block, sizeof block, IndexArgument(PLArguments(args, count), 0));
  // Must follow the engine call, since it replaces whatever the call put there; set earlier, it
  // could be overwritten by a fourth double from the engine.
  block[3] = 1.0;
  return NewFloats(context, u"Vector3D4", block);
}

PLObject* GetVector2D(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Parameter* parameter = LockedParameter(context, self, lock);
  if (parameter == nullptr) {
    return nullptr;
  }
  double block[kVector2Doubles] = {};
  parameter->GetBinaryParameter(block, sizeof block, IndexArgument(PLArguments(args, count), 0));
  return NewFloats(context, u"Vector2D", block);
}

PLObject* GetScalar(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Parameter* parameter = LockedParameter(context, self, lock);
  // Without a parameter the script gets null and not 0, so it can tell the two apart. The integer,
  // boolean and text getters do likewise.
  return parameter != nullptr
             ? context->NewReal(parameter->GetScalarParameter(IndexArgument(PLArguments(args, count), 0)))
             : nullptr;
}

PLObject* GetInteger(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Parameter* parameter = LockedParameter(context, self, lock);
  return parameter != nullptr
             ? context->NewInteger(parameter->GetIntegerParameter(IndexArgument(PLArguments(args, count), 0)),
                                   integerInt64)
             : nullptr;
}

PLObject* GetBoolean(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Parameter* parameter = LockedParameter(context, self, lock);
  return parameter != nullptr
             ? context->NewBoolean(parameter->GetBooleanParameter(IndexArgument(PLArguments(args, count), 0)))
             : nullptr;
}

PLObject* GetCommand(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Parameter* parameter = LockedParameter(context, self, lock);
  return parameter != nullptr ? SceneClasses::NewTextResult(
                                    context, parameter->GetCommandParameter(IndexArgument(PLArguments(args, count), 0)))
                              : nullptr;
}

// The buffer of a byte transfer: the argument's bytes when it views at
// least bytes of them, else null (the engine then copies nothing).
uint8_t* TransferBuffer(const PLArguments& arguments, int index, int32_t bytes) {
  return GetStructureArrayBytes(arguments.Get(index), bytes, 1);
}

PLObject* GetBinary(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Parameter* parameter = LockedParameter(context, self, lock);
  if (parameter == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // The index comes last here, after buffer and size, while setBinaryParameter takes it first.
  const int32_t bytes = arguments.GetInt(1, 0);
  // The stated size serves twice, for the check of the buffer here and as the limit given to the
  // engine below, so both must use the same value.
  uint8_t* buffer = TransferBuffer(arguments, 0, bytes);
  // Without a usable buffer the engine is not called and the script gets the count 0. Null is
  // returned only when there is no parameter.
  const uint32_t written =
      buffer != nullptr
          ? parameter->GetBinaryParameter(buffer, static_cast<uint32_t>(bytes), IndexArgument(arguments, 2))
          : 0;
  return SceneClasses::NewCountResult(context, written);
}

// ---- setters: structure arguments need both arguments and their bytes

PLObject* SetMatrix4D(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Parameter* parameter = LockedParameter(context, self, lock);
  PLArguments arguments(args, count);
  double block[kMatrix4Doubles];
  // With fewer than two arguments nothing is written: setMatrix4DParameter(3) leaves parameter 3
  // alone instead of storing a default. The block holds no values until LoadFloats has filled it,
  // which is why that test sits in the condition ahead of the engine call.
  if (parameter != nullptr && count >= 2 && LoadFloats(arguments, 1, block)) {
    parameter->SetBinaryParameter(IndexArgument(arguments, 0), block, sizeof block);
  }
  return nullptr;
}

PLObject* SetMatrix(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Parameter* parameter = LockedParameter(context, self, lock);
  PLArguments arguments(args, count);
  const uint8_t* bytes = GetStructureArgumentBytes(arguments.Get(1), Class3D::kMatrix3DBytes);
  // The bytes are turned into a matrix only once the parameter and the argument are both known to
  // be usable. Unlike the 4D form, this one goes through the engine's own matrix type and setter.
  if (parameter != nullptr && count >= 2 && bytes != nullptr) {
    S3DMatrix matrix;
    Class3D::LoadMatrix(bytes, matrix);
    parameter->SetMatrixParameter(IndexArgument(arguments, 0), matrix);
  }
  return nullptr;
}

PLObject* SetVector(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Parameter* parameter = LockedParameter(context, self, lock);
  PLArguments arguments(args, count);
  const uint8_t* bytes = GetStructureArgumentBytes(arguments.Get(1), Class3D::kVector3DBytes);
  if (parameter != nullptr && count >= 2 && bytes != nullptr) {
    S3DVector vector;
    Class3D::LoadVector(bytes, vector);
    parameter->SetVectorParameter(IndexArgument(arguments, 0), vector);
  }
  return nullptr;
}

// The structure's w is not read: the engine gets 1.
PLObject* SetVector4D(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Parameter* parameter = LockedParameter(context, self, lock);
  PLArguments arguments(args, count);
  double block[kVector4Doubles];
  // All four floats must be present, 16 bytes in total, even though the fourth is replaced.
  if (parameter != nullptr && count >= 2 && LoadFloats(arguments, 1, block)) {
    // A structure of {2, 3, 4, 0.5} therefore reaches the engine as {2, 3, 4, 1}, in line with
    // what getVector4DParameter reports.
    block[3] = 1.0;
    parameter->SetBinaryParameter(IndexArgument(arguments, 0), block, sizeof block);
  }
  return nullptr;
}

PLObject* SetVector2D(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Parameter* parameter = LockedParameter(context, self, lock);
  PLArguments arguments(args, count);
  double block[kVector2Doubles];
  if (parameter != nullptr && count >= 2 && LoadFloats(arguments, 1, block)) {
    parameter->SetBinaryParameter(IndexArgument(arguments, 0), block, sizeof block);
  }
  return nullptr;
}

PLObject* SetScalar(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  if (Parameter* parameter = LockedParameter(context, self, lock)) {
    PLArguments arguments(args, count);
    // Plain values have defaults where the structure setters have none: setScalarParameter(2)
    // writes 0.0 to parameter 2. The integer and boolean setters do the same with 0 and false, so
    // leaving out the value is still a write.
    parameter->SetScalarParameter(IndexArgument(arguments, 0), arguments.GetReal(1, 0.0));
  }
  return nullptr;
}

PLObject* SetInteger(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  if (Parameter* parameter = LockedParameter(context, self, lock)) {
    PLArguments arguments(args, count);
    parameter->SetIntegerParameter(IndexArgument(arguments, 0), arguments.GetInt(1, 0));
  }
  return nullptr;
}

PLObject* SetBoolean(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  if (Parameter* parameter = LockedParameter(context, self, lock)) {
    PLArguments arguments(args, count);
    parameter->SetBooleanParameter(IndexArgument(arguments, 0), arguments.GetTruth(1, false));
  }
  return nullptr;
}

PLObject* SetCommand(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  if (Parameter* parameter = LockedParameter(context, self, lock)) {
    PLArguments arguments(args, count);
    // Held in a local so that the text stays alive while the engine reads it through the pointer.
    const SSystem::SString text = arguments.GetString(1);
    parameter->SetCommandParameter(IndexArgument(arguments, 0), text.GetString());
  }
  return nullptr;
}

PLObject* SetBinary(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  FrameLock lock;
  Parameter* parameter = LockedParameter(context, self, lock);
  if (parameter == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  const int32_t bytes = arguments.GetInt(2, 0);
  const uint8_t* buffer = TransferBuffer(arguments, 1, bytes);
  // Reports how much the engine took; with an unusable buffer that is 0 and the parameter is not
  // written.
  const uint32_t read =
      buffer != nullptr
          ? parameter->SetBinaryParameter(IndexArgument(arguments, 0), buffer, static_cast<uint32_t>(bytes))
          : 0;
  return SceneClasses::NewCountResult(context, read);
}

// ---- colours: 0xRRGGBB from and to vectors of 0 … 255

int64_t ColorChannel(float value) {
  // Written as a negated test so that NaN, which fails the comparison, ends at 0 along with zero
  // and negative values.
  if (!(value > 0.0f)) {
    return 0;
  }
  // Infinity and very large values are cut off here and do not reach lround, which could not
  // represent them. Below the limit, halves round up: 127.5 gives 128 and 254.6 gives 255, so the
  // result stays within 0 to 255.
  return value >= 255.0f ? 255 : static_cast<int64_t>(std::lround(value));
}

// Works on its argument alone, so it takes no lock and ignores this.
PLObject* ColorFromVector(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  const uint8_t* bytes = GetStructureArgumentBytes(PLArguments(args, count).Get(0), Class3D::kVector3DBytes);
  if (bytes == nullptr) {
    // An absent or too small vector gives 0, the same number as black, and not null.
    return context->NewInteger(0, integerInt64);
  }
  // The vector's three floats, at bytes 0, 4 and 8, are red, green and blue.
  const int64_t red = ColorChannel(Class3D::LoadValue<float>(bytes));
  const int64_t green = ColorChannel(Class3D::LoadValue<float>(bytes + 4));
  const int64_t blue = ColorChannel(Class3D::LoadValue<float>(bytes + 8));
  // Each channel is already within 0 to 255, so none can spill into the next. {255, 128, 0} gives
  // 255 * 65536 + 128 * 256 + 0 = 16744448, which is 0xFF8000.
  return context->NewInteger(red * 65536 + green * 256 + blue, integerInt64);
}

PLObject* VectorFromColor(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  const int64_t rgb = PLArguments(args, count).GetLong(0, 0);
  // The masks keep the low 24 bits and drop the rest, so 0xFF8000 and 0x12FF8000 both give {255,
  // 128, 0}. The channels are whole numbers, so colorFromVector turns the result back into the
  // same 24 bits.
  const float values[3] = {static_cast<float>((rgb >> 16) & 255), static_cast<float>((rgb >> 8) & 255),
                           static_cast<float>(rgb & 255)};
  return Structure3D::NewStructure(context, u"Vector3D", values, sizeof values);
}

// The parameter text must list arguments in the order the functions read them by number. The two
// colour rows are class functions, called without a parameter object, which is why their functions
// leave the self argument unnamed.
const PLNativeMethod kMethods[] = {
    {u"getMatrix4DParameter", u"Matrix4D", u"int i = 0", &GetMatrix4D, Kind::constMethod, nullptr},
    {u"getMatrixParameter", u"Matrix3D", u"int i = 0", &GetMatrix, Kind::constMethod, nullptr},
    {u"getVectorParameter", u"Vector3D", u"int i = 0", &GetVector, Kind::constMethod, nullptr},
    {u"getVector4DParameter", u"Vector3D4", u"int i = 0", &GetVector4D, Kind::constMethod, nullptr},
    {u"getVector2DParameter", u"Vector2D", u"int i = 0", &GetVector2D, Kind::constMethod, nullptr},
    {u"getScalarParameter", u"double", u"int i = 0", &GetScalar, Kind::constMethod, nullptr},
    {u"getIntegerParameter", u"int", u"int i = 0", &GetInteger, Kind::constMethod, nullptr},
    {u"getBooleanParameter", u"boolean", u"int i = 0", &GetBoolean, Kind::constMethod, nullptr},
    {u"getCommandParameter", u"String", u"int i = 0", &GetCommand, Kind::constMethod, nullptr},
    {u"getBinaryParameter", u"int", u"Uint8Pointer pDst = null, int nBufBytes = 0, int i = 0", &GetBinary, Kind::constMethod,
     nullptr},
    {u"setMatrix4DParameter", nullptr, u"int i = 0, Matrix4D mat = null", &SetMatrix4D, Kind::method, nullptr},
    {u"setMatrixParameter", nullptr, u"int i = 0, Matrix3D mat = null", &SetMatrix, Kind::method, nullptr},
    {u"setVectorParameter", nullptr, u"int i = 0, Vector3D vec = null", &SetVector, Kind::method, nullptr},
    {u"setVector4DParameter", nullptr, u"int i = 0, Vector3D4 vec = null", &SetVector4D, Kind::method, nullptr},
    {u"setVector2DParameter", nullptr, u"int i = 0, Vector2D vec = null", &SetVector2D, Kind::method, nullptr},
    {u"setScalarParameter", nullptr, u"int i = 0, double s = 0.0", &SetScalar, Kind::method, nullptr},
    {u"setIntegerParameter", nullptr, u"int i = 0, int n = 0", &SetInteger, Kind::method, nullptr},
    {u"setBooleanParameter", nullptr, u"int i = 0, boolean b = false", &SetBoolean, Kind::method, nullptr},
    {u"setCommandParameter", nullptr, u"int i = 0, String str = \"\"", &SetCommand, Kind::method, nullptr},
    {u"setBinaryParameter", nullptr, u"int i = 0, Uint8Pointer pSrc = null, int nBufBytes = 0", &SetBinary, Kind::method, nullptr},
    {u"colorFromVector", u"int", u"Vector3D vec = null", &ColorFromVector, Kind::classFunction, nullptr},
    {u"vectorFromColor", u"Vector3D", u"int rgb = 0", &VectorFromColor, Kind::classFunction, nullptr},
};
// Ten getters, ten setters and the two colour functions; adding or dropping a row stops the build
// until this number is changed too.
static_assert(std::size(kMethods) == 22);

}  // namespace SceneParameterNatives

void PLSceneParameterClass::DefineMembers(PLContext* context) {
  using namespace SceneParameterNatives;
  SetTemplate(new SceneClasses::SceneObject(this));
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

// Scene items convert to Parameter as well, as the item class relies on when it wraps them, so
// they pass this test too.
bool PLSceneParameterClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && vkl_cast<ZorvikGL::S3DSceneComposer::Parameter>(object) != nullptr;
}

PLClass* MakeSceneParameterClass(PLClass* classClass, const char16_t* name) {
  return new PLSceneParameterClass(classClass, name);
}

}  // namespace Palimor
