// The classes "ImageComposition" and "ImageComposition.Layer".
#include "common/palimor/classes/pl_image_composition_class.h"

#include <iterator>
#include <memory>

#include "common/palimor/classes/pl_2d_structure_support.h"
#include "common/palimor/classes/pl_image_class.h"
#include "common/palimor/classes/pl_image_file_arguments.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_file_opener.h"
#include "common/zorvikgl/zgl_image_composition.h"

namespace Palimor {

// Lets scripts work on a layered image document: natives load and save PSD data, set the canvas,
// and insert, find and inspect layers of an engine ZGLImageComposition. A native first has its
// `this` checked and gives null when that fails; otherwise it reads its arguments through
// PLArguments and wraps the engine's answer as a script value. Layers found or inserted through a
// composition or another layer come back as borrowed wrappers, so scripts edit the engine's own
// Layer. The tables near the end tie script names to natives, and the two DefineMembers register
// them, the nested Layer class going in before the composition's own methods.
VKL_IMPLEMENT_RUNTIME_CLASS(PLImageCompositionClass, "Palimor::PLImageCompositionClass", RGenericNativeObjectClass)
VKL_IMPLEMENT_RUNTIME_CLASS(PLImageCompositionClass::LayerClass, "Palimor::PLImageCompositionClass::LayerClass",
                            RGenericNativeObjectClass)

namespace ImageCompositionNatives {

using ZorvikGL::ZGLImageComposition;
using Layer = ZorvikGL::ZGLImageComposition::Layer;

constexpr const char16_t* kClassName = u"ImageComposition";
// The dotted name serves both the check of `this` and the lookup in NewLayerObject. The class
// itself is created as plain "Layer" with the composition class as its outer class, so renaming
// either one means changing this string too.
constexpr const char16_t* kLayerClassName = u"ImageComposition.Layer";
// Name given to the closing layer that appendGroupLayer inserts after each group.
constexpr const char16_t* kEndOfGroupName = u"</Layer set>";

// Null means `this` gave no Layer; each layer native then returns null without touching anything.
Layer* GetLayer(PLContext* context, PLObject* self) { return CheckNativeThis<Layer>(context, self, kLayerClassName); }

// The layer of a script value, or null; nothing is raised.
Layer* GetLayerArg(PLObject* value) {
  // Works on the engine object behind the value, so a value without one, such as an omitted parent
  // argument, ends as null before the cast. An object that is not a Layer ends as null too.
  SSystem::SObject* engine = GetNativeEngineObject(value);
  return engine != nullptr ? vkl_cast<Layer>(engine) : nullptr;
}

// A borrowed Layer object over layer, or null.
PLObject* NewLayerObject(PLContext* context, Layer* layer) {
  // A null layer skips the lookup, which lets callers pass an engine result straight in: no parent
  // or no such layer simply becomes a script null. Each call builds a new wrapper, so asking twice
  // for one layer gives two script objects over the same engine Layer.
  PLClass* layerClass = layer != nullptr ? context->FindClass(kLayerClassName) : nullptr;
  return layerClass != nullptr ? new PLNativeObject(layerClass, layer) : nullptr;
}

// Widens to 64 bits so that the upper half of the unsigned range stays positive: 4294967295
// arrives as that number and not as -1.
PLObject* NewUnsigned(PLContext* context, uint32_t value) { return context->NewInteger(value, integerInt64); }

// A new structure of className with its integer members set by name.
PLObject* NewIntegers(PLContext* context, const char16_t* className, std::initializer_list<const char16_t*> names,
                      std::initializer_list<int64_t> values) {
  // The names and values are paired by position, and only the names bound the loop. Both lists
  // must therefore have the same length; a name without a value would read past the end of values.
  PLObject* result = Structure2D::NewByName(context, className);
  auto value = values.begin();
  for (const char16_t* name : names) {
    Structure2D::SetIntegerMember(context, result, name, *value++);
  }
  return result;
}

// Every native shares this signature so that its address fits the method and constructor tables.
// The names context, self, args and count used in the bodies below come from here; the unnamed
// integer parameter is not used by any of them.
#define COMPOSITION_NATIVE(name) \
  PLObject* name(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count)

COMPOSITION_NATIVE(Construct) {
  if (PLNativeObject* native = CheckNativeConstructorThis(context, self, kClassName)) {
    // The script object starts with an empty composition; canvas and layers come from later calls
    // or from a PSD file.
    native->AttachNativeObject(new ZGLImageComposition);
  }
  return nullptr;
}

// The document at path opened by the default opener with flags and handed
// to run; 1 when it does not open.
template <class Run>
int WithOpenedFile(const char16_t* path, unsigned flags, Run run) {
  // The file is held only for the length of run and is deleted on return, so run must finish its
  // reading or writing and keep no pointer to it. When the file opens, run's own result is passed
  // on unchanged.
  std::unique_ptr<SSystem::SFileInterface> file(SSystem::SFileInterface::OpenDefaultFile(path, flags));
  return file != nullptr ? run(file.get()) : 1;
}

COMPOSITION_NATIVE(LoadPsdFile) {
  // WithPolicyPath is given GetComposition as the check of `this` and the work as a lambda. The
  // false argument is true in savePsdFile, so a new native that writes to a path should be
  // modelled on that one.
  return WithPolicyPath(context, self, args, count, &PLImageCompositionClass::GetComposition, false,
                        "ImageComposition.loadPsdFile",
                        [](ZGLImageComposition* c, const char16_t* path, const PLArguments&) {
                          return WithOpenedFile(path, SSystem::modeRead | SSystem::shareRead,
                                                [c](SSystem::SFileInterface* file) { return c->ReadPsdFile(file); });
                        });
}

COMPOSITION_NATIVE(SavePsdFile) {
  return WithPolicyPath(
      context, self, args, count, &PLImageCompositionClass::GetComposition, true, "ImageComposition.savePsdFile",
      [](ZGLImageComposition* c, const char16_t* path, const PLArguments&) {
        // Unlike loading, saving asks for the file to be created, along with its directory. No
        // share flag is given here, while loading allows other readers.
        return WithOpenedFile(path, SSystem::modeCreate | SSystem::modeWrite | SSystem::modeCreateDirectory,
                              [c](SSystem::SFileInterface* file) { return c->WritePsdFile(file); });
      });
}

COMPOSITION_NATIVE(ReadPsdFile) {
  // One native serves every readPsdFile row: InputStream, RandomAccessFile and the NativeObject
  // fallback. The stream argument is turned into an SFileInterface before the lambda runs, so the
  // lambda does not depend on which row was called.
  return WithStreamFile(context, self, args, count, &PLImageCompositionClass::GetComposition, kClassName,
                        u"readPsdFile", [](ZGLImageComposition* c, SSystem::SFileInterface* file, const PLArguments&) {
                          return c->ReadPsdFile(file);
                        });
}

COMPOSITION_NATIVE(WritePsdFile) {
  return WithStreamFile(context, self, args, count, &PLImageCompositionClass::GetComposition, kClassName,
                        u"writePsdFile", [](ZGLImageComposition* c, SSystem::SFileInterface* file, const PLArguments&) {
                          return c->WritePsdFile(file);
                        });
}

COMPOSITION_NATIVE(SetCanvasInfo) {
  if (ZGLImageComposition* composition = PLImageCompositionClass::GetComposition(context, self)) {
    PLArguments arguments(args, count);
    // The fallback of 3 channels repeats the default in the script signature in kMethods; change
    // the two together.
    composition->SetCanvasInfo(arguments.GetInt(0), arguments.GetInt(1), static_cast<uint32_t>(arguments.GetInt(2, 3)));
  }
  return nullptr;
}

COMPOSITION_NATIVE(GetCanvasSize) {
  ZGLImageComposition* composition = PLImageCompositionClass::GetComposition(context, self);
  return composition != nullptr ? NewIntegers(context, u"Size", {u"w", u"h"},
                                              {composition->GetCanvasWidth(), composition->GetCanvasHeight()})
                                : nullptr;
}

COMPOSITION_NATIVE(GetLayerCount) {
  ZGLImageComposition* composition = PLImageCompositionClass::GetComposition(context, self);
  return composition != nullptr ? NewUnsigned(context, composition->GetLayerCount()) : nullptr;
}

COMPOSITION_NATIVE(GetLayerAt) {
  ZGLImageComposition* composition = PLImageCompositionClass::GetComposition(context, self);
  // The index is converted to unsigned, so -1 reaches the engine as 4294967295. A null answer from
  // the engine becomes a script null in NewLayerObject.
  return composition != nullptr
             ? NewLayerObject(context, composition->GetLayerAt(static_cast<uint32_t>(PLArguments(args, count).GetInt(0))))
             : nullptr;
}

COMPOSITION_NATIVE(GetLayerTreeCount) {
  ZGLImageComposition* composition = PLImageCompositionClass::GetComposition(context, self);
  return composition != nullptr ? NewUnsigned(context, composition->GetLayerTreeCount()) : nullptr;
}

COMPOSITION_NATIVE(GetLayerTreeAt) {
  ZGLImageComposition* composition = PLImageCompositionClass::GetComposition(context, self);
  return composition != nullptr ? NewLayerObject(context, composition->GetLayerTreeAt(
                                                              static_cast<uint32_t>(PLArguments(args, count).GetInt(0))))
                                : nullptr;
}

COMPOSITION_NATIVE(AppendLayer) {
  ZGLImageComposition* composition = PLImageCompositionClass::GetComposition(context, self);
  if (composition == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  // Arguments follow the script signature: name 0, image 1, x 2, y 3, parent 4. The layer is
  // filled in completely before InsertLayer hands it to the composition.
  auto* layer = new Layer(arguments.GetString(0, u""), Layer::typeNormal);
  layer->m_ptPosition = {arguments.GetInt(2), arguments.GetInt(3)};
  // The image is optional. When the argument gives none, the layer is still inserted, with its
  // name and position but no image set.
  if (ZorvikGL::ZGLImageObject* image = PLImageClass::GetImageObjectArg(arguments.Get(1))) {
    // The layer shares the script image's pixels.
    layer->SetImageObject(image->NewReference(nullptr, -1, ZorvikGL::stereoRight), true);
  }
  // The wrapper is built over the pointer InsertLayer returns, not over the local one. Without a
  // usable parent argument, null is passed as the parent.
  return NewLayerObject(context, composition->InsertLayer(layer, GetLayerArg(arguments.Get(4))));
}

COMPOSITION_NATIVE(AppendGroupLayer) {
  ZGLImageComposition* composition = PLImageCompositionClass::GetComposition(context, self);
  if (composition == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  Layer* parent = GetLayerArg(arguments.Get(1));
  // A group takes two layers, inserted in this order under the same parent: the group itself, then
  // its closing layer. Only the group is returned, so a script can pass it as the parent of later
  // layers.
  Layer* group = composition->InsertLayer(new Layer(arguments.GetString(0, u""), Layer::typeGroup), parent);
  composition->InsertLayer(new Layer(kEndOfGroupName, Layer::typeEndOfGroup), parent);
  return NewLayerObject(context, group);
}

// --- layers

COMPOSITION_NATIVE(ConstructLayer) {
  if (PLNativeObject* native = CheckNativeConstructorThis(context, self, kLayerClassName)) {
    // This Layer stands alone. The append natives create their own Layers and accept a script
    // Layer only as the parent, so constructing one does not add it to a composition.
    native->AttachNativeObject(new Layer);
  }
  return nullptr;
}

COMPOSITION_NATIVE(GetParent) {
  Layer* layer = GetLayer(context, self);
  // A layer without a parent gives null, the same result as a failed check of `this`.
  return layer != nullptr ? NewLayerObject(context, layer->m_pParent) : nullptr;
}

COMPOSITION_NATIVE(GetName) {
  Layer* layer = GetLayer(context, self);
  return layer != nullptr ? context->NewString(layer->m_strName.GetString()) : nullptr;
}

COMPOSITION_NATIVE(SetName) {
  if (Layer* layer = GetLayer(context, self)) {
    layer->m_strName = PLArguments(args, count).GetString(0, u"");
  }
  return nullptr;
}

COMPOSITION_NATIVE(GetType) {
  Layer* layer = GetLayer(context, self);
  return layer != nullptr ? NewUnsigned(context, layer->m_nType) : nullptr;
}

COMPOSITION_NATIVE(GetPosition) {
  Layer* layer = GetLayer(context, self);
  return layer != nullptr
             ? NewIntegers(context, u"Point", {u"x", u"y"}, {layer->m_ptPosition.x, layer->m_ptPosition.y})
             : nullptr;
}

COMPOSITION_NATIVE(SetPosition) {
  if (Layer* layer = GetLayer(context, self)) {
    PLArguments arguments(args, count);
    layer->m_ptPosition = {arguments.GetInt(0), arguments.GetInt(1)};
  }
  return nullptr;
}

COMPOSITION_NATIVE(GetBlendMode) {
  Layer* layer = GetLayer(context, self);
  return layer != nullptr ? NewUnsigned(context, layer->m_nBlendMode) : nullptr;
}

COMPOSITION_NATIVE(SetBlendMode) {
  if (Layer* layer = GetLayer(context, self)) {
    // The signed argument is stored as unsigned: -1 becomes 4294967295, and getBlendMode returns
    // that positive number. The blend constants all lie below 2147483648, so they come back
    // unchanged.
    layer->m_nBlendMode = static_cast<uint32_t>(PLArguments(args, count).GetInt(0));
  }
  return nullptr;
}

COMPOSITION_NATIVE(IsVisible) {
  Layer* layer = GetLayer(context, self);
  return layer != nullptr ? context->NewBoolean(layer->m_bVisible) : nullptr;
}

COMPOSITION_NATIVE(GetTransparency) {
  Layer* layer = GetLayer(context, self);
  return layer != nullptr ? NewUnsigned(context, layer->m_nTransparency) : nullptr;
}

COMPOSITION_NATIVE(GetChildrenCount) {
  Layer* layer = GetLayer(context, self);
  // Counts direct children only; layers nested deeper are reached by calling getChildAt and asking
  // each child in turn.
  return layer != nullptr ? NewUnsigned(context, static_cast<uint32_t>(layer->m_children.size())) : nullptr;
}

COMPOSITION_NATIVE(GetChildAt) {
  Layer* layer = GetLayer(context, self);
  if (layer == nullptr) {
    return nullptr;
  }
  // The fallback of -1 turns into 4294967295 once unsigned, so a missing or negative index fails
  // the one upper-bound test below and gives null. With three children, indexes 0 to 2 succeed and
  // 3 gives null.
  const auto index = static_cast<uint32_t>(PLArguments(args, count).GetInt(0, -1));
  return index < layer->m_children.size() ? NewLayerObject(context, layer->m_children[index]) : nullptr;
}

COMPOSITION_NATIVE(LayerSizeOf) {
  Layer* layer = GetLayer(context, self);
  ZorvikGL::ZGLRect bounds{};
  // The null test must stay first, since MeasureLayer is handed the layer. When measuring reports
  // failure the script gets null, not an empty Rect.
  if (layer == nullptr || !ZGLImageComposition::MeasureLayer(bounds, layer, PLArguments(args, count).GetInt(0))) {
    return nullptr;
  }
  // The right and bottom edges are inclusive, hence the added 1: left 10 and right 19 give a width
  // of 10. Widening to 64 bits before subtracting keeps edges far apart from overflowing an int.
  return NewIntegers(context, u"Rect", {u"x", u"y", u"w", u"h"},
                     {bounds.left, bounds.top, int64_t{bounds.right} - bounds.left + 1,
                      int64_t{bounds.bottom} - bounds.top + 1});
}

#undef COMPOSITION_NATIVE

using Kind = PLNativeMethodKind;

// Kept apart from kMethods because loadPsdFile is registered ahead of the stream rows.
const PLNativeMethod kLoadMethods[] = {
    {u"loadPsdFile", u"boolean", u"String file", &LoadPsdFile, Kind::method, nullptr},
};
// savePsdFile needs no stream class, so its row is null and it is registered regardless. It sits
// here, not in kMethods, to hold its place between the reading and writing rows.
const PLStreamMethod kStreamMethods[] = {
    {u"InputStream", {u"readPsdFile", u"boolean", u"InputStream is", &ReadPsdFile, Kind::method, nullptr}},
    {u"RandomAccessFile", {u"readPsdFile", u"boolean", u"RandomAccessFile file", &ReadPsdFile, Kind::method, nullptr}},
    {nullptr, {u"savePsdFile", u"boolean", u"String file", &SavePsdFile, Kind::method, nullptr}},
    {u"RandomAccessFile", {u"writePsdFile", u"boolean", u"RandomAccessFile file", &WritePsdFile, Kind::method, nullptr}},
};
// Fallbacks are judged name by name. If InputStream is registered but RandomAccessFile is not,
// readPsdFile already exists and its row here is skipped, while writePsdFile is taken from here.
const PLNativeMethod kNativeStreamMethods[] = {
    {u"readPsdFile", u"boolean", u"NativeObject is", &ReadPsdFile, Kind::method, nullptr},
    {u"writePsdFile", u"boolean", u"NativeObject file", &WritePsdFile, Kind::method, nullptr},
};
// The parameter text carries the defaults scripts see, while the natives read arguments by
// position. Reordering or inserting a parameter here means changing the indexes in the native as
// well.
const PLNativeMethod kMethods[] = {
    {u"setCanvasInfo", nullptr, u"int width = 0, int height = 0, int channels = 3", &SetCanvasInfo, Kind::method, nullptr},
    {u"getCanvasSize", u"Size", nullptr, &GetCanvasSize, Kind::constMethod, nullptr},
    {u"getLayerCount", u"int", nullptr, &GetLayerCount, Kind::constMethod, nullptr},
    {u"getLayerAt", u"ImageComposition.Layer", u"int index", &GetLayerAt, Kind::constMethod, nullptr},
    {u"getLayerTreeCount", u"int", nullptr, &GetLayerTreeCount, Kind::constMethod, nullptr},
    {u"getLayerTreeAt", u"ImageComposition.Layer", u"int index", &GetLayerTreeAt, Kind::constMethod, nullptr},
    {u"appendLayer", u"ImageComposition.Layer",
     u"String name = \"\", Image image = null, int x = 0, int y = 0, ImageComposition.Layer parent = null",
     &AppendLayer,
     Kind::method, nullptr},
    {u"appendGroupLayer", u"ImageComposition.Layer", u"String name, ImageComposition.Layer parent = null",
     &AppendGroupLayer, Kind::method, nullptr},
};

// Natives that only read the layer are registered as constMethod and the setters as method; a new
// native that changes the layer belongs with the latter.
const PLNativeMethod kLayerMethods[] = {
    {u"getParent", u"ImageComposition.Layer", nullptr, &GetParent, Kind::constMethod, nullptr},
    {u"getName", u"String", nullptr, &GetName, Kind::constMethod, nullptr},
    {u"setName", nullptr, u"String name = \"\"", &SetName, Kind::method, nullptr},
    {u"getType", u"int", nullptr, &GetType, Kind::constMethod, nullptr},
    {u"getPosition", u"Point", nullptr, &GetPosition, Kind::constMethod, nullptr},
    {u"setPosition", nullptr, u"int x = 0, int y = 0", &SetPosition, Kind::method, nullptr},
    {u"getBlendMode", u"int", nullptr, &GetBlendMode, Kind::constMethod, nullptr},
    {u"setBlendMode", nullptr, u"int blend = 0", &SetBlendMode, Kind::method, nullptr},
    {u"isVisible", u"boolean", nullptr, &IsVisible, Kind::constMethod, nullptr},
    {u"getTransparency", u"int", nullptr, &GetTransparency, Kind::constMethod, nullptr},
    {u"getChildrenCount", u"int", nullptr, &GetChildrenCount, Kind::constMethod, nullptr},
    {u"getChildAt", u"ImageComposition.Layer", u"int index", &GetChildAt, Kind::constMethod, nullptr},
    {u"layerSizeOf", u"Rect", u"int nThreshold = 0", &LayerSizeOf, Kind::constMethod, nullptr},
};

// A script constant; the value is 64 bits wide to match what DefineIntegerMember is given.
struct Constant {
  const char16_t* name;
  int64_t value;
};

// The blend keys as big-endian numbers, then the layer types.
const Constant kConstants[] = {
    {u"blendPass", 1885434739},       {u"blendNormal", 1852797549},    {u"blendDarken", 1684107883},
    {u"blendLighten", 1818850405},    {u"blendHue", 1752524064},       {u"blendSat", 1935766560},
    {u"blendColor", 1668246642},      {u"blendLuminosity", 1819634976}, {u"blendMultiply", 1836411936},
    {u"blendDivision", 1684633120},   {u"blendAddition", 1818518631},  {u"blendSubtraction", 1718842722},
    {u"blendScreen", 1935897198},     {u"blendDissolve", 1684632435},  {u"blendOverlay", 1870030194},
    {u"blendHardLight", 1749838196},  {u"blendSoftLight", 1934387572}, {u"blendDifference", 1684629094},
    {u"layerNormal", 0},              {u"layerBackground", 1},         {u"layerGroup", 2},
    {u"layerEndOfGroup", 3},
};

}  // namespace ImageCompositionNatives

void PLImageCompositionClass::DefineMembers(PLContext* context) {
  using namespace ImageCompositionNatives;
  SetTemplate(new PLNativeObject(this));
  // The outer class is set before Initialize and CompleteDefinition, and the finished class is
  // then stored as the member "Layer". This precedes the method tables below, whose signatures
  // name ImageComposition.Layer.
  auto* layerClass = new LayerClass(context->GetBuiltins().pClass, u"Layer");
  layerClass->SetOuterClass(this);
  layerClass->Initialize(context);
  layerClass->CompleteDefinition(context);
  context->ReleaseObject(CreateMember(context, u"Layer", layerClass));
  for (const Constant& constant : kConstants) {
    DefineIntegerMember(context, constant.name, constant.value, modifierConst);
  }
  // A null parameter list declares a constructor without arguments.
  static const PLNativeConstructor kConstructors[] = {{nullptr, &Construct}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kLoadMethods, std::size(kLoadMethods));
  // Rows whose stream class is missing are left out, so the methods a script finds depend on which
  // stream classes are registered by now.
  DefineStreamMethods(context, this, kStreamMethods, std::size(kStreamMethods), kNativeStreamMethods,
                      std::size(kNativeStreamMethods));
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

bool PLImageCompositionClass::AcceptsEngineObject(VKLObject* object) {
  // The engine's runtime type decides, so classes derived from ZGLImageComposition are accepted as
  // well; null is refused.
  return object != nullptr && object->DynamicCast(&ZorvikGL::ZGLImageComposition::m_RuntimeClass) != nullptr;
}

ZorvikGL::ZGLImageComposition* PLImageCompositionClass::GetComposition(PLContext* context, PLObject* self) {
  return CheckNativeThis<ZorvikGL::ZGLImageComposition>(context, self, ImageCompositionNatives::kClassName);
}

void PLImageCompositionClass::LayerClass::Initialize(PLContext* context) {
  // Script layers inherit from Image when that class can already be found, so Image has to be
  // registered earlier for them to have its members. Otherwise the plain native object class is
  // the base and the layer methods are still defined.
  PLClass* image = context->FindClass(u"Image");
  InitializeWithBase(context, image != nullptr ? image : context->GetBuiltins().pNativeObject);
}

void PLImageCompositionClass::LayerClass::DefineMembers(PLContext* context) {
  using namespace ImageCompositionNatives;
  SetTemplate(new PLNativeObject(this));
  static const PLNativeConstructor kConstructors[] = {{nullptr, &ConstructLayer}};
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kLayerMethods, std::size(kLayerMethods));
}

bool PLImageCompositionClass::LayerClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && object->DynamicCast(&ZorvikGL::ZGLImageComposition::Layer::m_RuntimeClass) != nullptr;
}

PLClass* MakeImageCompositionClass(PLClass* classClass, const char16_t* name) {
  // Only constructs the class object; its members are added when DefineMembers runs.
  return new PLImageCompositionClass(classClass, name);
}

}  // namespace Palimor
