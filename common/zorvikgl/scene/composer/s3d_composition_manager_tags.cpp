// The element names of scene documents and the classes they create: one
// table per registry. A tag whose class is not part of this build has no row,
// so it creates nothing, as an unknown tag does.
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_cube_environment_map_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_curtain_effect_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_delay_light_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_depth_of_field_effect_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_glow_effect_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_camera_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_collider_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_light_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_model_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_palimor_instance.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_space_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_shadow_depth_func_controller.h"
#include "common/zorvikgl/scene/composer/s3d_simple_water_shader_controller.h"
#include "common/zorvikgl/scene/composer/s3d_ss_global_illumination_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_standard_shader_controller.h"
#include "common/zorvikgl/scene/composer/s3d_user_shader_controller.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_hmd_position.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_offset_controller.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_relation_controller.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_relative_controller.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_relative_space.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_wiggle_controller.h"
#include "common/zorvikgl/scene/plugins/s3d_composition_player_controller.h"
#include "common/zorvikgl/scene/plugins/s3d_dynamic_camera.h"
#include "common/zorvikgl/scene/plugins/s3d_quick_visible_flag_controller.h"
#include "common/zorvikgl/scene/plugins/s3d_space_reference_controller.h"
#include "common/zorvikgl/scene/s3d_battery_item_serializer.h"
#include "common/zorvikgl/scene/s3d_billboard_serializer.h"
#include "common/zorvikgl/scene/s3d_bone_phys_material_serializer.h"
#include "common/zorvikgl/scene/s3d_bone_serializer.h"
#include "common/zorvikgl/scene/s3d_bullet_draw_controller.h"
#include "common/zorvikgl/scene/s3d_bullet_item_serializer.h"
#include "common/zorvikgl/scene/s3d_bullet_particle_controller.h"
#include "common/zorvikgl/scene/s3d_bullet_render_controller.h"
#include "common/zorvikgl/scene/s3d_bullet_sound_controller.h"
#include "common/zorvikgl/scene/s3d_bullet_sub_composition_controller.h"
#include "common/zorvikgl/scene/s3d_cascade_plane_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_cyclic_instance_controller.h"
#include "common/zorvikgl/scene/s3d_cyclic_matrix_controller.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_ik_bone_track.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_pose_track.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_serializer.h"
#include "common/zorvikgl/scene/s3d_lod_model_instance_controller.h"
#include "common/zorvikgl/scene/s3d_lod_model_shader_controller.h"
#include "common/zorvikgl/scene/s3d_model_partial_render_controller.h"
#include "common/zorvikgl/scene/s3d_multi_model_serializer.h"
#include "common/zorvikgl/scene/s3d_string_billboard_serializer.h"
#include "common/zorvikgl/scene/s3d_array_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_baked_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_boolean_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_displacement_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_indirect_mesh_builder_serializer.h"
#include "common/zorvikgl/scene/s3d_inertial_pose_controller.h"
#include "common/zorvikgl/scene/s3d_instance_entry_controller.h"
#include "common/zorvikgl/scene/s3d_instance_rotation_controller.h"
#include "common/zorvikgl/scene/s3d_lens_flare_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_bezier_path_controller.h"
#include "common/zorvikgl/scene/s3d_marker_item_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"
#include "common/zorvikgl/scene/s3d_mirror_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_model_ref_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_morph_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_multi_instance_serializer.h"
#include "common/zorvikgl/scene/s3d_sub_comp_instance_serializer.h"
#include "common/zorvikgl/scene/s3d_sub_composition_serializer.h"
#include "common/zorvikgl/scene/s3d_normal_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_particle_serializer.h"
#include "common/zorvikgl/scene/s3d_particle_shoot_serializer.h"
#include "common/zorvikgl/scene/s3d_physics_instancing_controller.h"
#include "common/zorvikgl/scene/s3d_polyhedron_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_resource_atlas_texture_proc.h"
#include "common/zorvikgl/scene/s3d_resource_composition_baker_proc.h"
#include "common/zorvikgl/scene/s3d_rsrc_3d_texture_builder_proc.h"
#include "common/zorvikgl/scene/s3d_rsrc_image_bump_normal_proc.h"
#include "common/zorvikgl/scene/s3d_rsrc_image_perlin_proc.h"
#include "common/zorvikgl/scene/s3d_rsrc_image_repeater_proc.h"
#include "common/zorvikgl/scene/s3d_sound_item_serializer.h"
#include "common/zorvikgl/scene/s3d_simple_mesh_reduction_controller.h"
#include "common/zorvikgl/scene/s3d_standard_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_thunder_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_tree_mesh_builder_controller.h"
#include "common/zorvikgl/scene/s3d_vr_controller_model_serializer.h"
#include "common/zorvikglx/render/zglx3d_canvas_audio_track_controller.h"
#include "common/zorvikglx/render/zglx3d_canvas_billboard_controller.h"
#include "common/zorvikglx/render/zglx3d_canvas_blur_effect_controller.h"
#include "common/zorvikglx/render/zglx3d_canvas_composition_track_controller.h"
#include "common/zorvikglx/render/zglx3d_canvas_form_controller.h"
#include "common/zorvikglx/render/zglx3d_canvas_image_controller.h"
#include "common/zorvikglx/render/zglx3d_canvas_movie_track_controller.h"
#include "common/zorvikglx/render/zglx3d_canvas_serializer.h"
#include "common/zorvikglx/render/zglx3d_canvas_text_controller.h"

namespace ZorvikGL {

namespace {

using Registration = S3DCompositionManager::Registration;

// Connects the tags of scene documents with class records and enters them into a manager's three
// registries when it is constructed. The manager keeps pointers to the rows, which is why they are
// namespace-level constants that live as long as the program. A row takes only the address of a
// class record, so the tables do not depend on the records being filled in first; the creation
// function is read when an object is made. The compiler does not check that a class suits its
// table: a controller listed among the items would be created, fail the cast in CreateItem and be
// deleted, giving null.
const Registration kItemTags[] = {
    {u"space", &S3DSceneComposer::SpaceSerializer::m_RuntimeClass},
    {u"light", &S3DSceneComposer::LightSerializer::m_RuntimeClass},
    {u"camera", &S3DSceneComposer::CameraSerializer::m_RuntimeClass},
    {u"model", &S3DSceneComposer::ModelSerializer::m_RuntimeClass},
    // Effect items.
    {u"glow_effector", &S3DGlowEffectSerializer::m_RuntimeClass},
    {u"dof_effector", &S3DDepthOfFieldEffectSerializer::m_RuntimeClass},
    {u"shading_effector", &S3DCurtainEffectSerializer::m_RuntimeClass},
    {u"ssgi_effect", &S3DSSGlobalIlluminationSerializer::m_RuntimeClass},
    {u"delay_light", &S3DDelayLightSerializer::m_RuntimeClass},
    {u"envmap_target", &S3DCubeEnvironmentMapSerializer::m_RuntimeClass},
    // instancing
    {u"multi_instance", &S3DMultiInstanceSerializer::m_RuntimeClass},
    // nested compositions, sound and lens flares
    {u"sub_composition", &S3DSubCompositionSerializer::m_RuntimeClass},
    {u"subcomp_instance", &S3DSubCompInstanceSerializer::m_RuntimeClass},
    {u"sound_item", &S3DSoundItemSerializer::m_RuntimeClass},
    {u"lens_flare", &S3DLensFlareSerializer::m_RuntimeClass},
    // particles and projectiles
    {u"particle_emitter", &S3DParticleSerializer::m_RuntimeClass},
    {u"particle_shooter", &S3DParticleShootSerializer::m_RuntimeClass},
    {u"bullet", &S3DBulletItemSerializer::m_RuntimeClass},
    {u"battery", &S3DBatteryItemSerializer::m_RuntimeClass},
    // procedural meshes
    {u"mesh_buffer", &S3DMeshBufferItemSerializer::m_RuntimeClass},
    {u"mesh_indirect", &S3DIndirectMeshBuilderSerializer::m_RuntimeClass},
    // editable meshes
    {u"mesh_editor", &S3DMeshEditorSerializer::m_RuntimeClass},
    // Skeletons: bone spaces, their physics materials and markers.
    {u"bone_phys_material", &S3DBonePhysMaterialSerializer::m_RuntimeClass},
    {u"bone_space", &S3DBoneSerializer::m_RuntimeClass},
    {u"marker", &S3DMarkerItemSerializer::m_RuntimeClass},
    // Timeline, visibility and camera items and controllers.
    {u"dynamic_camera", &S3DDynamicCamera::m_RuntimeClass},
    {u"rel_camera_space", &S3DCameraRelativeSpace::m_RuntimeClass},
    // Animated and multi-instance models.
    {u"dynamic_model", &S3DDynamicModelSerializer::m_RuntimeClass},
    {u"multi_model", &S3DMultiModelSerializer::m_RuntimeClass},
    // Billboards.
    {u"billboard", &S3DBillboardSerializer::m_RuntimeClass},
    {u"string_billboard", &S3DStringBillboardSerializer::m_RuntimeClass},
    // The 2D canvas.
    {u"canvas", &S3DCanvasSerializer::m_RuntimeClass},
    // Head-mounted display tracking.
    {u"vr_controller_model", &S3DVRControllerModelSerializer::m_RuntimeClass},
};

// Tags are what documents contain, so changing one cuts off the documents that use it, while a
// class can be renamed freely. The two need not resemble each other: "beam_renderer" creates
// S3DBulletRenderController and "wave8_shader" creates S3DSimpleWaterShaderController. Within a
// table a repeated tag would silently replace the earlier row, but the registries are separate, so
// the same tag could stand in two tables. Each class needs its own runtime class declaration:
// without one, m_RuntimeClass would name the record inherited from its base, and the row would not
// create the class it lists.
const Registration kControllerTags[] = {
    {u"collider_controller", &S3DSceneComposer::ColliderController::m_RuntimeClass},
    {u"palimor_instance", &S3DSceneComposer::PalimorInstance::m_RuntimeClass},
    // instancing
    {u"instance_entry", &S3DInstanceEntryController::m_RuntimeClass},
    {u"instance_rotator", &S3DInstanceRotationController::m_RuntimeClass},
    {u"physics_instance", &S3DOPhysicsInstancingController::m_RuntimeClass},
    // bullet effects
    {u"bullet_drawer", &S3DBulletDrawController::m_RuntimeClass},
    {u"bullet_particle", &S3DBulletParticleController::m_RuntimeClass},
    {u"beam_renderer", &S3DBulletRenderController::m_RuntimeClass},
    {u"bullet_sound", &S3DBulletSoundController::m_RuntimeClass},
    {u"bullet_subcomp", &S3DBulletSubCompositionController::m_RuntimeClass},
    // cyclic motion, path meshes and lightning
    {u"cyclic_instance", &S3DCyclicInstanceController::m_RuntimeClass},
    {u"cyclic_matrix", &S3DCyclicMatrixController::m_RuntimeClass},
    {u"path_mesh", &S3DMeshBezierPathController::m_RuntimeClass},
    {u"thunder_mesh", &S3DThunderMeshController::m_RuntimeClass},
    // mesh generators
    {u"polyhedron", &S3DPolyhedronMeshController::m_RuntimeClass},
    {u"simple_mesh_builder", &S3DStandardMeshController::m_RuntimeClass},
    {u"ref_model_mesh", &S3DModelRefMeshController::m_RuntimeClass},
    {u"cascade_plane_mesh", &S3DCascadePlaneMeshController::m_RuntimeClass},
    {u"treee_mesh_builder", &S3DTreeMeshBuilderController::m_RuntimeClass},
    // mesh modifiers
    {u"mesh_mirror", &S3DMirrorMeshController::m_RuntimeClass},
    {u"mesh_array", &S3DArrayMeshController::m_RuntimeClass},
    {u"mesh_normal", &S3DNormalMeshController::m_RuntimeClass},
    {u"mesh_displacement", &S3DDisplacementMeshController::m_RuntimeClass},
    {u"morph_mesh", &S3DMorphMeshController::m_RuntimeClass},
    {u"baked_mesh", &S3DBakedMeshController::m_RuntimeClass},
    {u"simple_mesh_reductor", &S3DSimpleMeshReductionController::m_RuntimeClass},
    {u"boolean_mesh", &S3DBooleanMeshController::m_RuntimeClass},
    // Timeline, visibility and camera controllers.
    {u"timeline_controller", &S3DCompositionPlayerController::m_RuntimeClass},
    {u"quick_vis_flag", &S3DQuickVisibleFlagController::m_RuntimeClass},
    {u"rel_camera_controller", &S3DCameraRelativeController::m_RuntimeClass},
    {u"camera_wiggle", &S3DCameraWiggleController::m_RuntimeClass},
    {u"camera_offset", &S3DCameraOffsetController::m_RuntimeClass},
    {u"camera_passive_relation", &S3DCameraRelationController::m_RuntimeClass},
    {u"space_referencer", &S3DSpaceReferenceController::m_RuntimeClass},
    // shading
    {u"standard_shader", &S3DStandardShaderController::m_RuntimeClass},
    {u"user_shader", &S3DUserShaderController::m_RuntimeClass},
    {u"depth_func", &S3DShadowDepthFuncController::m_RuntimeClass},
    {u"wave8_shader", &S3DSimpleWaterShaderController::m_RuntimeClass},
    // Pose controllers of animated models.
    {u"pose_track", &S3DDynamicModelSerializer::PoseTrack::m_RuntimeClass},
    {u"bone_ik", &S3DDynamicModelSerializer::IKBoneTrack::m_RuntimeClass},
    {u"inertial_poser", &S3DInertialPoseController::m_RuntimeClass},
    // Levels of detail and partial rendering.
    {u"lod_instance_renderer", &S3DLODModelInstanceController::m_RuntimeClass},
    {u"lod_user_shader", &S3DLODModelShaderController::m_RuntimeClass},
    {u"partial_renderer", &S3DModelPartialRenderController::m_RuntimeClass},
    // Canvas controllers.
    {u"canvas_image", &S3DCanvasImageController::m_RuntimeClass},
    {u"canvas_form", &S3DCanvasBasicFormController::m_RuntimeClass},
    {u"audio_track", &S3DCanvasAudioTrackController::m_RuntimeClass},
    {u"movie_track", &S3DCanvasMovieTrackController::m_RuntimeClass},
    {u"comp_track", &S3DCanvasCompositionTrackController::m_RuntimeClass},
    {u"canvas_text", &S3DCanvasTextController::m_RuntimeClass},
    {u"canvas_billboard", &S3DCanvasBillboardController::m_RuntimeClass},
    {u"canvas_blur_effector", &S3DCanvasBlurEffectController::m_RuntimeClass},
    // Head-mounted display tracking.
    {u"camera_hmd_position", &S3DCameraHMDPosition::m_RuntimeClass},
};

// Resource procedures.
const Registration kProcedureTags[] = {
    {u"atlas_texture", &S3DResourceAtlasTextureProc::m_RuntimeClass},
    {u"texture3d_builder", &S3DRsrc3DTextureBuilderProc::m_RuntimeClass},
    {u"image_rep", &S3DRsrcImageRepeaterProc::m_RuntimeClass},
    {u"bump_normal", &S3DRsrcImageBumpNormalProc::m_RuntimeClass},
    {u"perlin_image", &S3DRsrcImagePerlinProc::m_RuntimeClass},
    {u"comp_baker", &S3DResourceCompositionBakerProc::m_RuntimeClass},
};

}  // namespace

// Stands outside the unnamed namespace because the manager's source file declares it by hand and
// calls it from the constructor; a changed signature has to be changed in both places. The order
// of the rows has no effect on which class a tag creates as long as the tags in a table differ.
// Calling it again on a manager would put these rows back over records registered later under the
// same tags.
void RegisterComposerTags(S3DCompositionManager& manager) {
  // The loop variable has to be a reference: Register stores the address it is given, and the
  // address of a copy would dangle as soon as the round ends. The same holds for the two loops
  // below.
  for (const Registration& record : kItemTags) {
    manager.RegisterItem(&record);
  }
  // Controllers go into their own registry, so CreateItem does not find their tags, nor does
  // CreateController find those of items.
  for (const Registration& record : kControllerTags) {
    manager.RegisterController(&record);
  }
  for (const Registration& record : kProcedureTags) {
    manager.RegisterResourceProcedure(&record);
  }
}

}  // namespace ZorvikGL
