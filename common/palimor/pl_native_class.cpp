// The shared parts of the standard library's native classes.
#include "common/palimor/pl_native_class.h"

#include <cstring>
#include <vector>

#include "common/palimor/classes/pl_affine_class.h"
#include "common/palimor/classes/pl_array_class.h"
#include "common/palimor/classes/pl_audio_player_class.h"
#include "common/palimor/classes/pl_basic_form_parser_class.h"
#include "common/palimor/classes/pl_button_sprite_class.h"
#include "common/palimor/classes/pl_cipher_stream_classes.h"
#include "common/palimor/classes/pl_class_class.h"
#include "common/palimor/classes/pl_color3d_class.h"
#include "common/palimor/classes/pl_console_class.h"
#include "common/palimor/classes/pl_crc32_context_class.h"
#include "common/palimor/classes/pl_custom_shader_class.h"
#include "common/palimor/classes/pl_date_class.h"
#include "common/palimor/classes/pl_dialog_class.h"
#include "common/palimor/classes/pl_exception_class.h"
#include "common/palimor/classes/pl_file_class.h"
#include "common/palimor/classes/pl_function_class.h"
#include "common/palimor/classes/pl_hash_map_class.h"
#include "common/palimor/classes/pl_http_input_stream_class.h"
#include "common/palimor/classes/pl_image_class.h"
#include "common/palimor/classes/pl_image_composition_class.h"
#include "common/palimor/classes/pl_input_stream_class.h"
#include "common/palimor/classes/pl_jux_file_archiver_class.h"
#include "common/palimor/classes/pl_lettering_classes.h"
#include "common/palimor/classes/pl_material_class.h"
#include "common/palimor/classes/pl_material_library_class.h"
#include "common/palimor/classes/pl_math_class.h"
#include "common/palimor/classes/pl_matrix3d_class.h"
#include "common/palimor/classes/pl_matrix4d_class.h"
#include "common/palimor/classes/pl_md5_digest_context_class.h"
#include "common/palimor/classes/pl_media_optional_info_class.h"
#include "common/palimor/classes/pl_media_stream_classes.h"
#include "common/palimor/classes/pl_message_sprite_class.h"
#include "common/palimor/classes/pl_model_buffer_class.h"
#include "common/palimor/classes/pl_model_pose_class.h"
#include "common/palimor/classes/pl_model_pose_library_class.h"
#include "common/palimor/classes/pl_movie_sprite_class.h"
#include "common/palimor/classes/pl_native_object_class.h"
#include "common/palimor/classes/pl_object_class.h"
#include "common/palimor/classes/pl_output_stream_class.h"
#include "common/palimor/classes/pl_paint_context_class.h"
#include "common/palimor/classes/pl_point_class.h"
#include "common/palimor/classes/pl_quaternion_class.h"
#include "common/palimor/classes/pl_random_access_file_class.h"
#include "common/palimor/classes/pl_randomizer_class.h"
#include "common/palimor/classes/pl_rect_class.h"
#include "common/palimor/classes/pl_rectangle_sprite_class.h"
#include "common/palimor/classes/pl_render_buffer_class.h"
#include "common/palimor/classes/pl_render_context_class.h"
#include "common/palimor/classes/pl_render_device_class.h"
#include "common/palimor/classes/pl_renderable_sprite_class.h"
#include "common/palimor/classes/pl_rgb_color_class.h"
#include "common/palimor/classes/pl_scene_class.h"
#include "common/palimor/classes/pl_scene_composer_class.h"
#include "common/palimor/classes/pl_scene_composition_class.h"
#include "common/palimor/classes/pl_scene_controller_class.h"
#include "common/palimor/classes/pl_scene_item_class.h"
#include "common/palimor/classes/pl_scene_manager_class.h"
#include "common/palimor/classes/pl_scene_parameter_class.h"
#include "common/palimor/classes/pl_scene_property_class.h"
#include "common/palimor/classes/pl_scene_sequencer_class.h"
#include "common/palimor/classes/pl_size_class.h"
#include "common/palimor/classes/pl_skin_manager_class.h"
#include "common/palimor/classes/pl_smart_buffer_file_class.h"
#include "common/palimor/classes/pl_sound_player_class.h"
#include "common/palimor/classes/pl_sprite_action_class.h"
#include "common/palimor/classes/pl_sprite_class.h"
#include "common/palimor/classes/pl_sprite_key_listener_class.h"
#include "common/palimor/classes/pl_sprite_mouse_listener_class.h"
#include "common/palimor/classes/pl_sprite_timer_class.h"
#include "common/palimor/classes/pl_string_parser_class.h"
#include "common/palimor/classes/pl_surface_attribute_class.h"
#include "common/palimor/classes/pl_system_class.h"
#include "common/palimor/classes/pl_text_sprite_class.h"
#include "common/palimor/classes/pl_texture_library_class.h"
#include "common/palimor/classes/pl_thread_class.h"
#include "common/palimor/classes/pl_usage_matcher_class.h"
#include "common/palimor/classes/pl_vector2d_class.h"
#include "common/palimor/classes/pl_vector3d4_class.h"
#include "common/palimor/classes/pl_vertex_buffer_class.h"
#include "common/palimor/classes/pl_vertex_variant_buffer_class.h"
#include "common/palimor/classes/pl_virtual_input_class.h"
#include "common/palimor/classes/pl_window_class.h"
#include "common/palimor/classes/pl_window_sprite_class.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_array_buffer_class.h"
#include "common/palimor/pl_number_class.h"
#include "common/palimor/pl_typed_array_pointer_class.h"
#include "common/palimor/pl_string_class.h"
#include "common/palimor/pl_structure_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/palimor/pl_structured_pointer_class.h"
#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_script_policy.h"

namespace Palimor {

namespace {

// The library's classes by group, in registration order. Each class's own
// work adds its rows here.
const std::vector<PLLibraryClass>& LibraryTable() {
  // Rows are matched by the whole group value, not by testing bits: 0x10 | 0x40 is the group 0x50,
  // so a call for group 0x10 leaves those rows out. The position of a row matters, since classes
  // are made and registered from top to bottom. RenderDevice stands here twice, in group 0x2 and
  // in group 0x30, and the second row carries the flag that lets it add to the class the first one
  // made. The table is built on the first call and then kept.
  static const std::vector<PLLibraryClass> table = {
      {0x1, u"System", &MakeSystemClass, nullptr},
      {0x1, u"Console", &MakeConsoleClass, nullptr},
      {0x1, u"Math", &MakeMathClass, nullptr},
      {0x1, u"Date", &MakeDateClass, nullptr},
      {0x1, u"File", &MakeFileClass, nullptr},
      {0x1, u"InputStream", &MakeInputStreamClass, nullptr},
      {0x1, u"OutputStream", &MakeOutputStreamClass, nullptr},
      {0x1, u"RandomAccessFile", &MakeRandomAccessFileClass, nullptr},
      {0x1, u"Runnable", &MakeRunnableClass, nullptr},
      {0x1, u"Thread", &MakeThreadClass, nullptr},
      {0x4, u"SmartBufferFile", &MakeSmartBufferFileClass, nullptr},
      {0x4, u"JuxFileArchiver", &MakeJuxFileArchiverClass, nullptr},
      {0x4, u"HttpInputStream", &MakeHttpInputStreamClass, nullptr},
      {0x4, u"Encrypt32OutputStream", &MakeEncrypt32OutputStreamClass, nullptr},
      {0x4, u"Decrypt32InputStream", &MakeDecrypt32InputStreamClass, nullptr},
      {0x4, u"EncryptRSA96OutputStream", &MakeEncryptRSA96OutputStreamClass, nullptr},
      {0x4, u"DecryptRSA96InputStream", &MakeDecryptRSA96InputStreamClass, nullptr},
      {0x4, u"CRC32Context", &MakeCRC32ContextClass, nullptr},
      {0x4, u"MD5DigestContext", &MakeMD5DigestContextClass, nullptr},
      {0x4, u"Randomizer", &MakeRandomizerClass, nullptr},
      {0x4, u"Dialog", &MakeDialogClass, nullptr},
      {0x2, u"StringParser", &MakeStringParserClass, nullptr},
      {0x2, u"UsageMatcher", &MakeUsageMatcherClass, nullptr},
      {0x2, u"Window", &MakeWindowClass, nullptr},
      {0x2, u"RenderDevice", &MakeRenderDeviceClass, nullptr},
      {0x10, u"Point", &MakePointClass, kPointDescription},
      {0x10, u"Size", &MakeSizeClass, kSizeDescription},
      {0x10, u"Rect", &MakeRectClass, kRectDescription},
      {0x10, u"RGBColor", &MakeRGBColorClass, kRGBColorDescription},
      {0x10, u"Vector2D", &MakeVector2DClass, kVector2DDescription},
      {0x10, u"Affine", &MakeAffineClass, kAffineDescription},
      {0x10, u"Image", &MakeImageClass, kImageDescription},
      {0x10, u"PaintContext", &MakePaintContextClass, nullptr},
      {0x10 | 0x40, u"ImageComposition", &MakeImageCompositionClass, nullptr},
      {0x10 | 0x40, u"Sprite", &MakeSpriteClass, nullptr},
      {0x10 | 0x40, u"SpriteAction", &MakeSpriteActionClass, nullptr},
      {0x10 | 0x40, u"SpriteTimer", &MakeSpriteTimerClass, nullptr},
      {0x10 | 0x40, u"SpriteMouseListener", &MakeSpriteMouseListenerClass, nullptr},
      {0x10 | 0x40, u"SpriteKeyListener", &MakeSpriteKeyListenerClass, nullptr},
      {0x10 | 0x40, u"RectangleSprite", &MakeRectangleSpriteClass, nullptr},
      {0x10 | 0x40, u"TextSprite", &MakeTextSpriteClass, nullptr},
      {0x10 | 0x40, u"WindowSprite", &MakeWindowSpriteClass, nullptr},
      {0x10 | 0x40, u"ButtonSprite", &MakeButtonSpriteClass, nullptr},
      {0x10 | 0x40, u"VirtualInput", &MakeVirtualInputClass, nullptr},
      {0x10 | 0x40, u"SkinManager", &MakeSkinManagerClass, nullptr},
      {0x10 | 0x40, u"BasicFormParser", &MakeBasicFormParserClass, nullptr},
      {0x10 | 0x40, u"MessageSprite", &MakeMessageSpriteClass, nullptr},
      {0x10 | 0x40, u"MovieSprite", &MakeMovieSpriteClass, nullptr},
      {0x10, u"Vector3D", &MakeVector3DClass, nullptr},
      {0x10, u"Color3D", &MakeColor3DClass, nullptr},
      // Before the sprite group: a key listener's StartComposition holds a
      // FontStyle.
      {0x10, u"FontStyle", &MakeFontStyleClass, nullptr},
      {0x10, u"LetteringContext", &MakeLetteringContextClass, nullptr},
      {0x10, u"LetteringDecoration", &MakeLetteringDecorationClass, nullptr},
      {0x10 | 0x20, u"Vector3D4", &MakeVector3D4Class, nullptr},
      {0x10 | 0x20, u"Quaternion", &MakeQuaternionClass, nullptr},
      {0x10 | 0x20, u"Matrix3D", &MakeMatrix3DClass, nullptr},
      {0x10 | 0x20, u"Matrix4D", &MakeMatrix4DClass, nullptr},
      {0x10 | 0x20, u"TextureLibrary", &MakeTextureLibraryClass, nullptr},
      {0x10 | 0x20, u"SurfaceAttribute", &MakeSurfaceAttributeClass, nullptr},
      {0x10 | 0x20, u"Material", &MakeMaterialClass, nullptr},
      {0x10 | 0x20, u"MaterialLibrary", &MakeMaterialLibraryClass, nullptr},
      {0x10 | 0x20, u"ModelPose", &MakeModelPoseClass, nullptr},
      {0x10 | 0x20, u"ModelPoseLibrary", &MakeModelPoseLibraryClass, nullptr},
      {0x10 | 0x20, u"CustomShader", &MakeCustomShaderClass, nullptr},
      {0x10 | 0x20, u"RenderBuffer", &MakeRenderBufferClass, nullptr},
      {0x10 | 0x20, u"VertexVariantBuffer", &MakeVertexVariantBufferClass, nullptr},
      {0x10 | 0x20, u"VertexBuffer", &MakeVertexBufferClass, nullptr},
      {0x10 | 0x20, u"ModelBuffer", &MakeModelBufferClass, nullptr},
      {0x10 | 0x20, u"RenderContext", &MakeRenderContextClass, nullptr},
      {0x10 | 0x20, u"RenderableSprite", &MakeRenderableSpriteClass, nullptr},
      // The window classes' render device takes the 3D classes above.
      {0x10 | 0x20, u"RenderDevice", &MakeRenderDeviceClass, nullptr, true},
      {0x8, u"SoundPlayer", &MakeSoundPlayerClass, nullptr},
      {0x8, u"AudioPlayer", &MakeAudioPlayerClass, nullptr},
      {0x8, u"MediaOptionalInfo", &MakeMediaOptionalInfoClass, nullptr},
      {0x8, u"AudioInputStream", &MakeAudioInputStreamClass, nullptr},
      {0x8, u"AudioOutputStream", &MakeAudioOutputStreamClass, nullptr},
      {0x8, u"VideoInputStream", &MakeVideoInputStreamClass, nullptr},
      {0x8, u"VideoOutputStream", &MakeVideoOutputStreamClass, nullptr},
      // The scene-document classes: each base before the classes built on it.
      {0x80, u"Scene", &MakeSceneClass, nullptr},
      {0x80, u"SceneManager", &MakeSceneManagerClass, nullptr},
      {0x80, u"SceneComposer", &MakeSceneComposerClass, nullptr},
      {0x80, u"SceneParameter", &MakeSceneParameterClass, nullptr},
      {0x80, u"SceneSequencer", &MakeSceneSequencerClass, nullptr},
      {0x80, u"SceneProperty", &MakeScenePropertyClass, nullptr},
      {0x80, u"SceneController", &MakeSceneControllerClass, nullptr},
      {0x80, u"SceneItem", &MakeSceneItemClass, nullptr},
      {0x80, u"SceneComposition", &MakeSceneCompositionClass, nullptr},
  };
  return table;
}

// Pairs a core class name with the function that makes it. The name is handed on to the maker,
// which is how one maker can serve several names.
struct CoreMaker {
  const char16_t* name;
  PLClass* (*make)(PLClass* classClass, const char16_t* name);
};

// Searched from the top, the first equal name winning. Integer, byte, short, char, int and long
// share MakeIntegerClass, and the nine typed pointer names share MakeTypedArrayPointerClass, so
// for these the name passed on is all that tells one class from the next.
constexpr CoreMaker kCoreMakers[] = {
    {u"boolean", &MakeBooleanClass}, {u"Integer", &MakeIntegerClass}, {u"byte", &MakeIntegerClass},
    {u"short", &MakeIntegerClass},   {u"char", &MakeIntegerClass},    {u"int", &MakeIntegerClass},
    {u"long", &MakeIntegerClass},    {u"Number", &MakeNumberClass},   {u"float", &MakeNumberClass},
    {u"double", &MakeNumberClass},   {u"String", &MakeStringClass},   {u"Class", &MakeClassClass},
    {u"Object", &MakeObjectClass},   {u"Function", &MakeFunctionClass}, {u"Exception", &MakeExceptionClass},
    {u"HashMap", &MakeHashMapClass}, {u"Array", &MakeArrayClass},
    {u"NativeObject", &MakeNativeObjectClass},
    {u"ArrayBuffer", &MakeArrayBufferClass},
    {u"Uint8Pointer", &MakeTypedArrayPointerClass},
    {u"Int8Pointer", &MakeTypedArrayPointerClass},
    {u"Uint16Pointer", &MakeTypedArrayPointerClass},
    {u"Int16Pointer", &MakeTypedArrayPointerClass},
    {u"Uint32Pointer", &MakeTypedArrayPointerClass},
    {u"Int32Pointer", &MakeTypedArrayPointerClass},
    {u"Int64Pointer", &MakeTypedArrayPointerClass},
    {u"Float32Pointer", &MakeTypedArrayPointerClass},
    {u"Float64Pointer", &MakeTypedArrayPointerClass},
    {u"Structure", &MakeStructureClass},
};

bool SameName(const char16_t* a, const char16_t* b) { return SSystem::SString::Compare(a, b) == 0; }

}  // namespace

// Works in four passes whose order matters: make and register the group's classes, initialize what
// is pending, let rows that complete an earlier class define its members again, and last attach
// descriptions. The result counts the classes made here; completed ones are not counted.
int RegisterLibraryClasses(PLVirtualMachine* machine, const PLLibraryClass* rows, size_t count, uint32_t group) {
  PLClass* classClass = machine->GetBuiltins().pClass;
  // The description travels beside its class because it is attached only after initialization,
  // when the loop over the rows is long finished.
  std::vector<std::pair<PLClass*, const char16_t*>> registered;
  std::vector<PLClass*> completed;
  for (size_t i = 0; i < count; ++i) {
    if (rows[i].group != group) {
      continue;
    }
    // The look-up is made only for rows flagged as completing an earlier class. When the flag is
    // set but the machine has no class of that name, the row falls through and makes the class
    // like any other.
    PLClass* earlier = rows[i].completesEarlier ? machine->FindClass(rows[i].name) : nullptr;
    if (earlier != nullptr) {
      completed.push_back(earlier);
      continue;
    }
    PLClass* type = rows[i].make(classClass, rows[i].name);
    machine->RegisterClass(type, false);
    registered.emplace_back(type, rows[i].description);
  }
  // Called once after the loop, when every class this call makes has been registered, and before
  // the completed classes are handled, whose members may name classes of this group.
  machine->InitializePendingClasses();
  if (!completed.empty()) {
    // A context is needed just to define members, so it is made only when a class is to be
    // completed, and it ends with this block.
    PLContext temporary(machine);
    for (PLClass* type : completed) {
      // Runs on a class that already exists, so its PLClass object and whatever refers to it stay
      // the same while its members are defined again with the new group's classes at hand.
      type->DefineMembers(&temporary);
    }
  }
  for (auto& [type, description] : registered) {
    // The class is looked up again by name, and the description is set only if the machine still
    // answers with this very object. A class whose name leads to another object is left without
    // one.
    if (description != nullptr && machine->FindClass(type->GetName()) == type) {
      type->SetDescription(type->AddDescription(new PLDescription(SSystem::SString(description))));
    }
  }
  // Classes without a description count as well. For group 0x30 this gives 17 when RenderDevice
  // was registered before by group 0x2, and 18 when it was not and had to be made here.
  return static_cast<int>(registered.size());
}

// Takes one exact group value of the table; it does not split a combined value into its bits.
// Group 0x2 registers StringParser, UsageMatcher, Window and RenderDevice and returns 4, while a
// value no row carries returns 0. To load several groups, call it once for each.
int RegisterLibraryGroup(PLVirtualMachine* machine, uint32_t group) {
  const std::vector<PLLibraryClass>& table = LibraryTable();
  return RegisterLibraryClasses(machine, table.data(), table.size(), group);
}

// One tracer is shared by all native definitions. It lives in a function-local static, so the
// pointer stays valid after the call and the caller must not delete it.
SSystem::SParserErrorInterface* GetNativeDefinitionTracer() {
  static SSystem::SParserErrorTracer tracer;
  return &tracer;
}

namespace {

// Common body of DefineNativeMethods and DefineNamedNativeMethods, which differ only in named.
// Rows are defined in table order, class functions and instance methods each through their own
// call on the class.
void DefineNativeRows(PLContext* context, PLClass* type, const PLNativeMethod* rows, size_t count, bool named) {
  SSystem::SParserErrorInterface* tracer = GetNativeDefinitionTracer();
  for (size_t i = 0; i < count; ++i) {
    const PLNativeMethod& row = rows[i];
    // With named set, the callback's user data is the address of the row's name, so that one
    // callback can serve several rows and tell which was called. The address itself is stored, not
    // a copy of the text, so the name must live as long as the callback can run; a string literal
    // does.
    uintptr_t userData = named ? reinterpret_cast<uintptr_t>(row.name) : 0;
    if (row.kind == PLNativeMethodKind::classFunction) {
      // A class function takes a PLDescription object, so the text is wrapped and given to the
      // class first; a row without text passes null. The instance method call further down takes
      // the plain text itself.
      PLDescription* description = row.description != nullptr
                                       ? type->AddDescription(new PLDescription(SSystem::SString(row.description)))
                                       : nullptr;
      type->DefineNativeFunction(context, tracer, row.name, row.returnType, row.arguments, nullptr, row.callback,
                                 userData, description);
      continue;
    }
    // Of the kinds that get this far, constMethod alone sets a flag; any other is defined with
    // flags 0.
    uint32_t flags = row.kind == PLNativeMethodKind::constMethod ? uint32_t{PLFunctionPrototype::flagConst} : 0u;
    type->DefineNativeMethod(context, tracer, row.name, row.returnType, row.arguments, nullptr, row.callback, userData,
                             flags, row.description);
  }
}

}  // namespace

// The callbacks get 0 as user data, so each row needs a callback that knows by itself which method
// it is.
void DefineNativeMethods(PLContext* context, PLClass* type, const PLNativeMethod* rows, size_t count) {
  DefineNativeRows(context, type, rows, count, false);
}

// For tables where rows share a callback: it receives the row's name as user data. The rows' name
// strings must therefore outlive the class's use of them.
void DefineNamedNativeMethods(PLContext* context, PLClass* type, const PLNativeMethod* rows, size_t count) {
  DefineNativeRows(context, type, rows, count, true);
}

// Turns each row into a native prototype and adds it to the class under <init>. A row that fails
// to parse is left out and the remaining rows are still added, so one bad row does not stop the
// class from being built.
void DefineNativeConstructors(PLContext* context, PLClass* type, const PLNativeConstructor* rows, size_t count,
                              bool replace) {
  for (size_t i = 0; i < count; ++i) {
    auto* prototype = new PLFunctionPrototype;
    // A result other than 0 means the argument text did not parse. The prototype has not been
    // given to the class yet, so it must be deleted here or it would leak.
    if (prototype->ParseArguments(context, rows[i].arguments, GetNativeDefinitionTracer()) != 0) {
      delete prototype;
      continue;
    }
    // Class and callback are filled in before AddFunction, so the class never receives a prototype
    // without them. After that call the prototype is the class's and is not touched here again.
    prototype->m_pThisClass = type;
    prototype->m_pfnNative = rows[i].callback;
    type->AddFunction(context, u"<init>", prototype, replace);
  }
}

// Gives a new class for any name: names outside the maker table get a plain PLClass instead of
// null, so the caller cannot tell from the result whether the name was known.
PLClass* MakeCoreClass(PLClass* classClass, const char16_t* name) {
  for (const CoreMaker& maker : kCoreMakers) {
    if (SameName(maker.name, name)) {
      return maker.make(classClass, name);
    }
  }
  // Reached when no maker matched.
  return new PLClass(classClass, name);
}

// Builds the message text and raises nothing. For example, thisIsNot with class "Point" gives
// "this が Point ではありません", and argumentIsNull with "Image" and "Draw" gives "Image.Draw の引数が null
// です". Scripts and users may see these texts, so the wording differs by form on purpose of the
// caller's choice of form, not by chance here.
SSystem::SString FormatNativeText(PLNativeText form, const char16_t* className, const char16_t* method,
                                  const char16_t* argument, const char16_t* otherClass) {
  // A null class or method name is read as empty text, so forms that use just one of them can be
  // asked for with the other left null.
  SSystem::SString c(className != nullptr ? className : u"");
  SSystem::SString m(method != nullptr ? method : u"");
  switch (form) {
    case PLNativeText::thisIsNot:
      return SSystem::SString(u"this が ") + c + u" ではありません";
    case PLNativeText::methodThisIsNot:
      return c + u"." + m + u" 関数の this が " + c + u" ではありません";
    case PLNativeText::constructorThisIsNot:
      return c + u".<init> の this が " + c + u" ではありません";
    case PLNativeText::structureConstructor:
      return c + u" 構築関数の this が Structure ではありません";
    case PLNativeText::noStructureLayout:
      return SSystem::SString(u"構造体情報がありません");
    case PLNativeText::invalidThisPointer:
      return c + u" の this ポインタが有効ではありません";
    case PLNativeText::thisIsNull:
      return c + u"." + m + u" の this が null です";
    case PLNativeText::argumentIsNull:
      return c + u"." + m + u" の引数が null です";
    case PLNativeText::functionArgumentIsNull:
      return c + u"." + m + u" 関数の引数が null です";
    case PLNativeText::argumentInvalid:
      return c + u"." + m + u" 関数の引数が不正です";
    // The one form that uses argument and otherClass. RaiseNativeText does not pass these two, so
    // a caller that wants them in the message formats the text here and hands it to RaiseNative.
    case PLNativeText::notOfClass:
      return c + u"." + m + u" の " + (argument != nullptr ? argument : u"") + u" が " +
             (otherClass != nullptr ? otherClass : u"") + u" ではありません";
    case PLNativeText::operationFailed:
      // This form and the next show the method text alone, without the class, so method can be a
      // phrase naming the operation.
      return m + u" に失敗しました";
    case PLNativeText::operationWentWrong:
      return m + u" が失敗しました";
    case PLNativeText::instanceNotMade:
      return c + u" インスタンスの生成に失敗しました";
  }
  // The switch has no default, which lets a compiler warn when a new form is added without a text.
  // A value outside the enumerators ends here with empty text.
  return SSystem::SString();
}

// Returns null in every case, so a native callback can raise and leave in one statement by
// returning this call. It does not look for a pending exception first; RaiseNativeText does.
PLObject* RaiseNative(PLContext* context, const char16_t* message, const char16_t* exceptionClass) {
  if (exceptionClass != nullptr) {
    context->RaiseExceptionByName(message, exceptionClass);
  } else {
    context->RaiseException(message);
  }
  return nullptr;
}

PLObject* RaiseNativeText(PLContext* context, PLNativeText form, const char16_t* className, const char16_t* method,
                          const char16_t* exceptionClass) {
  // An exception already pending is kept, so the first cause is reported and not a later check
  // that failed because of it. The caller gets null either way.
  if (context->HasException()) {
    return nullptr;
  }
  // The formatted text is a temporary that lives until this whole statement ends, so the pointer
  // stays valid during the call but must not be kept past it.
  return RaiseNative(context, FormatNativeText(form, className, method).GetString(), exceptionClass);
}

// An index below 0 or past the end gives null, not an error. The other getters build on this,
// which is how an argument the script left out turns into a fallback. The reference is borrowed
// from the argument array.
PLObject* PLArguments::Get(int index) const {
  return index >= 0 && index < m_count ? m_args[index] : nullptr;
}

// Unlike Get, this follows the argument to the object it refers to, which is what type checks and
// text conversion need.
PLObject* PLArguments::GetObject(int index) const {
  PLObject* argument = Get(index);
  return argument != nullptr ? argument->Dereference() : nullptr;
}

// The fallback stands in for a missing argument and also for one that GetInteger cannot read as an
// integer. The two cases look the same to the caller.
int64_t PLArguments::GetLong(int index, int64_t fallback) const {
  PLObject* argument = Get(index);
  int64_t value = 0;
  return argument != nullptr && argument->GetInteger(value) ? value : fallback;
}

int32_t PLArguments::GetInt(int index, int32_t fallback) const {
  // Keeps the low 32 bits and does not clamp: 0x100000005 becomes 5, and 0xFFFFFFFF becomes -1.
  // The fallback fits in 32 bits and comes back unchanged.
  return static_cast<int32_t>(static_cast<uint32_t>(GetLong(index, fallback)));
}

char16_t PLArguments::GetChar(int index, char16_t fallback) const {
  // Keeps the low 16 bits: 0x10041 gives 0x0041, and -1 gives 0xFFFF.
  return static_cast<char16_t>(static_cast<uint64_t>(GetLong(index, fallback)) & 0xFFFF);
}

double PLArguments::GetReal(int index, double fallback) const {
  PLObject* argument = Get(index);
  double value = 0.0;
  return argument != nullptr && argument->GetReal(value) ? value : fallback;
}

// The fallback is used just for a missing or null argument. One that is present is judged by
// IsTrue, whatever its type, so unlike the number getters there is no fallback for an unsuitable
// type.
bool PLArguments::GetTruth(int index, bool fallback) const {
  PLObject* argument = Get(index);
  return argument != nullptr ? argument->IsTrue() : fallback;
}

bool PLArguments::GetText(int index, SSystem::SString& text) const {
  PLObject* argument = GetObject(index);
  if (argument == nullptr) {
    return false;
  }
  // The conversion goes into a local first, so text keeps its old value when it fails. GetString
  // depends on this to keep its fallback.
  SSystem::SString converted;
  if (!argument->ToString(converted)) {
    return false;
  }
  text = converted;
  return true;
}

SSystem::SString PLArguments::GetString(int index, const char16_t* fallback) const {
  SSystem::SString text(fallback);
  // The result is ignored on purpose: on failure text still holds the fallback it was made with.
  GetText(index, text);
  return text;
}

// Multiplies count by elementSize without overflow, refusing negative values and products above
// 2^62. A count of 3 with elements of 16 gives 48. On false, bytes is left as it was, so the
// caller must test the result before reading it.
bool RequiredByteLength(int64_t count, int64_t elementSize, uint64_t& bytes) {
  if (count < 0 || elementSize < 0) {
    return false;
  }
  constexpr uint64_t kLargest = uint64_t{1} << 62;
  // Dividing the limit avoids forming a product that could wrap. With count 2^60 and elementSize 8
  // the limit is 2^62 / 8 = 2^59, so the call is refused. An element size of 0 skips the test,
  // which would divide by zero, and gives 0 bytes.
  if (elementSize != 0 && static_cast<uint64_t>(count) > kLargest / static_cast<uint64_t>(elementSize)) {
    return false;
  }
  bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(elementSize);
  return true;
}

// The position moves on even past the end, where Get answers null. A format that asks for more
// values than were given therefore gets 0, 0.0 or "(null)" instead of failing.
PLObject* PLFormatArguments::Next() { return m_args.Get(m_next++); }

int64_t PLFormatArguments::NextInteger() {
  PLObject* argument = Next();
  int64_t value = 0;
  // An argument that is not a number counts as 0 but is still used up, so the values after it stay
  // matched to their places in the format.
  return argument != nullptr && argument->GetInteger(value) ? value : 0;
}

double PLFormatArguments::NextReal() {
  PLObject* argument = Next();
  double value = 0.0;
  return argument != nullptr && argument->GetReal(value) ? value : 0.0;
}

// Takes the next integer and keeps its low 16 bits; a missing argument gives the character 0.
char16_t PLFormatArguments::NextCharacter() { return static_cast<char16_t>(NextInteger()); }

// The returned pointer leads into out, so it holds only while out exists and is not changed.
const char16_t* PLFormatArguments::NextString(SSystem::SString& out) {
  // The index is noted before Next moves on, because GetText reads by index. Next is called just
  // to advance.
  int index = m_next;
  Next();
  if (!m_args.GetText(index, out)) {
    out = u"(null)";
  }
  return out.GetString();
}

// Follows value to its target and returns the engine object inside it, or null when value is null,
// is not a native object or holds no engine object. Nothing is raised and no reference is taken,
// so the pointer depends on the native object staying alive.
SSystem::SObject* GetNativeEngineObject(PLObject* value) {
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  PLNativeObject* native = target != nullptr ? vkl_cast<PLNativeObject>(target) : nullptr;
  return native != nullptr ? native->GetEngineObject() : nullptr;
}

// A null this, an object that is not native, an empty native object and an engine object of
// another class all end in the same exception and a null result. The returned address is that of
// the engineClass part, so the caller must cast it to exactly that type.
void* CheckNativeThis(PLContext* context, PLObject* self, const VKLRuntimeClass* engineClass,
                      const char16_t* className) {
  SSystem::SObject* engine = GetNativeEngineObject(self);
  void* object = engine != nullptr ? engine->DynamicCast(engineClass) : nullptr;
  if (object == nullptr) {
    RaiseNativeText(context, PLNativeText::thisIsNot, className);
  }
  return object;
}

// Asks only for the native wrapper, not for an engine object within it, as CheckNativeThis does,
// so it also accepts an object whose engine object is not set yet. self is tested as it is,
// without being dereferenced.
PLNativeObject* CheckNativeConstructorThis(PLContext* context, PLObject* self, const char16_t* className) {
  PLNativeObject* native = self != nullptr ? vkl_cast<PLNativeObject>(self) : nullptr;
  if (native == nullptr) {
    RaiseNativeText(context, PLNativeText::constructorThisIsNot, className);
  }
  return native;
}

namespace {

// The type code is compared before the static_cast, which does no check of its own. References are
// not followed, so the caller must pass the structure itself.
PLStructuredPointer* AsStructure(PLObject* object) {
  return object != nullptr && object->GetTypeCode() == typeStructuredPointer ? static_cast<PLStructuredPointer*>(object)
                                                                             : nullptr;
}

}  // namespace

uint8_t* CheckStructureThis(PLContext* context, PLObject* self, uint32_t size, const char16_t* className) {
  PLStructuredPointer* structure = AsStructure(self);
  if (structure == nullptr) {
    RaiseNativeText(context, PLNativeText::thisIsNot, className);
    return nullptr;
  }
  // Asks for the range of size bytes from offset 0, so a structure whose memory is missing or too
  // short gives null and raises the invalid pointer message, apart from the message for a wrong
  // type.
  uint8_t* bytes = structure->GetRangeAddress(0, size);
  if (bytes == nullptr) {
    RaiseNativeText(context, PLNativeText::invalidThisPointer, className);
  }
  return bytes;
}

// Gives a structure under construction its own memory: a buffer for one element is made from its
// class and attached, and the element size is set from that class. Native constructors need this
// before they write fields. Null means the constructor must stop.
PLStructuredPointer* ConstructStructureThis(PLContext* context, PLObject* self, const char16_t* className) {
  PLStructuredPointer* structure = AsStructure(self);
  if (structure == nullptr) {
    RaiseNativeText(context, PLNativeText::structureConstructor, className);
    return nullptr;
  }
  PLStructuredPointerClass* type = structure->GetStructureClass();
  if (type == nullptr) {
    RaiseNativeText(context, PLNativeText::noStructureLayout, className);
    return nullptr;
  }
  // A null buffer ends the call without an exception being raised here, unlike the two checks
  // above.
  PLArrayBuffer* buffer = type->NewArrayBuffer(context, 1);
  if (buffer == nullptr) {
    return nullptr;
  }
  structure->AttachBuffer(buffer, elementStructure, 0, -1);
  structure->SetElementSize(type->GetSize());
  return structure;
}

// Accepts any typed array pointer, not just a structure, and raises nothing: null tells the caller
// that the argument is missing, of another type or too short. The address is borrowed from the
// argument's memory.
uint8_t* GetStructureArgumentBytes(PLObject* argument, uint64_t bytes) {
  PLTypedArrayPointer* pointer = AsTypedArrayPointer(argument != nullptr ? argument->Dereference() : nullptr);
  if (pointer == nullptr) {
    return nullptr;
  }
  // With bytes 0 no length is tested and the start address is returned, so the caller must know by
  // other means how far it may read or write.
  return bytes == 0 ? pointer->GetAddress() : pointer->GetRangeAddress(0, bytes);
}

uint8_t* GetStructureArrayBytes(PLObject* argument, int64_t count, int64_t elementSize) {
  uint64_t bytes = 0;
  // Four elements of 16 bytes ask for a range of 64 bytes. A negative or too large count gives
  // null before the argument is looked at, while a count of 0 takes the path without a length
  // test.
  return RequiredByteLength(count, elementSize, bytes) ? GetStructureArgumentBytes(argument, bytes) : nullptr;
}

// Turns a status code into a script boolean: 0 is true, and any other value, negative or positive,
// is false.
PLObject* NewStatusResult(PLContext* context, int status) { return context->NewBoolean(status == 0); }

// Lets a method return its own this so that calls can be chained. The result needs a reference of
// its own, because self is borrowed from the call.
PLObject* ChainResult(PLObject* self) { return PLObject::Retain(self); }

// The first argument is the format and the rest feed it. With count 3 the supplier holds two
// values, its index 0 being args[1].
SSystem::SString FormatArgumentList(PLObject* const* args, int count) {
  SSystem::SString format = PLArguments(args, count).GetString(0);
  SSystem::SStringParser parser(format.GetString());
  PLFormatArguments supplier(args + 1, count - 1);
  SSystem::SString result;
  parser.FormatString(result, supplier);
  return result;
}

namespace {

// The function a listener's class has under name, or null.
PLObject* FindListenerHandler(PLObject* listener, const char16_t* name) {
  PLClass* type = listener != nullptr ? listener->GetClass() : nullptr;
  PLObject* entry = type != nullptr ? type->FindFunction(name) : nullptr;
  return entry != nullptr && entry->GetTypeCode() == typeFunction ? entry : nullptr;
}

}  // namespace

bool CallListenerHandler(PLVirtualMachine* machine, PLObject* listener, const char16_t* name,
                         const std::function<int(PLContext* context, PLObject** args)>& makeArguments) {
  // Looked up first so that no context is made for a listener without a handler of this name.
  // CallListenerHandlerIn looks it up again, since it can also be called directly.
  if (FindListenerHandler(listener, name) == nullptr) {
    return false;
  }
  PLContext temporary(machine);
  return CallListenerHandlerIn(&temporary, listener, name, makeArguments);
}

// Calls the listener's function with arguments made on demand. False means either that there is no
// handler or that the handler's result was missing or not true; the two are not told apart.
bool CallListenerHandlerIn(PLContext* context, PLObject* listener, const char16_t* name,
                           const std::function<int(PLContext* context, PLObject** args)>& makeArguments) {
  PLObject* entry = FindListenerHandler(listener, name);
  if (entry == nullptr) {
    return false;
  }
  // The function is held through the call, because script code it runs could replace the class's
  // entry and drop the last other reference. It is released at the end.
  auto* function = static_cast<PLFunctionObject*>(PLObject::Retain(entry));
  PLObject* args[kMaxListenerArguments] = {};
  // makeArguments runs only once a handler is known to exist. It may write at most
  // kMaxListenerArguments entries and must return how many it wrote, each with a reference that is
  // released below. An empty function object means no arguments.
  int count = makeArguments ? makeArguments(context, args) : 0;
  PLObject* result = context->CallOverloadedFunction(function, listener, args, count, true, nullptr);
  // The truth of the result is read before its reference is released, since it may not exist
  // afterwards.
  bool handled = result != nullptr && result->IsTrue();
  context->ReleaseObject(result);
  for (int i = 0; i < count; ++i) {
    context->ReleaseObject(args[i]);
  }
  context->ReleaseObject(function);
  return handled;
}

std::shared_ptr<const SSystem::SScriptPolicy> GetNativePolicy(PLContext* context) {
  PLVirtualMachine* machine = context != nullptr ? context->GetMachine() : nullptr;
  // Without a context or machine the caller gets a default-made policy instead of null, so it can
  // be used directly. The shared pointer keeps the policy alive while the caller works with it.
  return machine != nullptr ? machine->GetPolicy() : std::make_shared<const SSystem::SScriptPolicy>();
}

// Only answers the question and raises nothing, leaving the reaction to the caller. An
// unrestricted policy answers true without CheckPath being called.
bool IsNativePathAllowed(PLContext* context, const char16_t* path, bool write, const char* operation) {
  std::shared_ptr<const SSystem::SScriptPolicy> policy = GetNativePolicy(context);
  return policy->IsUnrestricted() || policy->CheckPath(path, write, operation);
}

// Like IsNativePathAllowed, but works on a policy the caller already has and raises failureText
// when the path is refused. A null policy means no check is made and the result is true. After
// false an exception has been raised, so the caller should just return.
bool CheckNativePath(PLContext* context, const SSystem::SScriptPolicy* policy, const char16_t* path, bool write,
                     const char* operation, const char16_t* failureText, const char16_t* exceptionClass) {
  if (policy == nullptr || policy->CheckPath(path, write, operation)) {
    return true;
  }
  RaiseNative(context, failureText, exceptionClass);
  return false;
}

}  // namespace Palimor
