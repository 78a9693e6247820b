// ZorvikGL::S3DBulletItemSerializer: the pool's parameters, its frame, its
// registration and drawing, and the listeners of the attached controllers.
#include "common/zorvikgl/scene/s3d_bullet_item_serializer.h"

#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"

namespace ZorvikGL {

// Puts a bullet pool inside a scene item by forwarding the composer's calls to the embedded
// m_pool. Parameter calls turn a row index into a pool flag, a pointer to a pool member or a named
// case, and pass rows they don't recognise to the base class. The per-frame overrides run the
// pool's part first and then the base's. Controllers that are also bullet listeners join the
// pool's list when attached and leave it when removed. Changing the trail capacity is the one
// setting that empties the pool.
const VKLRuntimeClass S3DBulletItemSerializer::m_RuntimeClass = {
    "ZorvikGL::S3DBulletItemSerializer", &S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass,
    &S3DBulletItemSerializer::CreateObject};
const VKLRuntimeClass* S3DBulletItemSerializer::GetRuntimeClass() const { return &m_RuntimeClass; }
// Asks DynamicCast rather than walking the runtime class chain, so the answer is also true for the
// pool's class, which is no base of this one. The const_cast is there because DynamicCast is not
// const; the pointer is just compared with null.
bool S3DBulletItemSerializer::IsKindOf(const VKLRuntimeClass* pClass) const {
  return const_cast<S3DBulletItemSerializer*>(this)->DynamicCast(pClass) != nullptr;
}
void* S3DBulletItemSerializer::DynamicCast(const VKLRuntimeClass* pClass) {
  // The pool is a member, not a base, so a cast to its class yields the address of m_pool. This is
  // how code holding just the item can reach the pool.
  if (pClass == &S3DBulletItemInterface::m_RuntimeClass) {
    return &m_pool;
  }
  return VKLCastFrom(this, pClass);
}

namespace {

using C = S3DSceneComposer;
using Pool = S3DBulletItemInterface;

constexpr uint32_t kBulletConstant = C::attrConstant1;
constexpr uint32_t kBulletFlagSet = C::attrConstant1 | C::attrFlagSetInteger;
// Rows with this attribute use the last two columns as a range of 0 to 1; the other rows leave
// both at 0.
constexpr uint32_t kBulletSlider = C::attrConstant1 | C::attrUIScalarSlider;
// Shared by both class rows. It tells the user that 0x01 and 0x02 are system classes, 0x10 to 0x80
// are reserved and 0x100 upwards are free for user classes.
const char16_t kBulletClassNote[] =
    u"0x01 形状、0x02 移動障壁はシステムのクラス。0x04 (敵の)当たり判定、0x08 (敵への)攻撃判定、"
    u"0x10 イベントの起動を推奨。0x10〜0x80 は予約、0x100 以上はユーザーのクラス";

const C::PARAMETER_DESCRIPTOR kBulletRows[] = {
    {u"enable_collider", C::typeBoolean, kBulletConstant, u"当たり判定を行う", nullptr, 0.0, 0.0},
    {u"collider_classes", C::typeInteger, kBulletFlagSet, u"当たるクラス", kBulletClassNote, 0.0, 0.0},
    {u"enable_collision", C::typeBoolean, kBulletConstant, u"当たられる", nullptr, 0.0, 0.0},
    {u"collision_classes", C::typeInteger, kBulletFlagSet, u"当たられるクラス", kBulletClassNote, 0.0, 0.0},
    {u"collider_track_count", C::typeInteger, kBulletConstant, u"判定に使う軌跡の数", nullptr, 0.0, 0.0},
    {u"collider_radius", C::typeScalar, kBulletConstant, u"判定の半径（太さ比）", nullptr, 0.0, 0.0},
    {u"enable_pierce", C::typeBoolean, kBulletConstant, u"貫通する", nullptr, 0.0, 0.0},
    {u"enable_direction", C::typeBoolean, kBulletConstant, u"方向ビーム", u"発射後も方向を変えられます", 0.0, 0.0},
    {u"enable_laser", C::typeBoolean, kBulletConstant, u"レーザー", u"速度が無限の方向ビーム", 0.0, 0.0},
    {u"enable_multi_hit", C::typeBoolean, kBulletConstant, u"同時に複数に当たる", nullptr, 0.0, 0.0},
    {u"max_track_count", C::typeInteger, kBulletConstant, u"軌跡の数", nullptr, 0.0, 0.0},
    {u"bullet_life", C::typeScalar, kBulletConstant, u"寿命（秒）", nullptr, 0.0, 0.0},
    {u"beam_max_length", C::typeScalar, kBulletConstant, u"レーザーの最大長", nullptr, 0.0, 0.0},
    {u"laser_pre_time", C::typeScalar, kBulletConstant, u"予告表示の時間（秒）", nullptr, 0.0, 0.0},
    {u"laser_pre_thickness", C::typeScalar, kBulletSlider, u"予告表示の太さ", nullptr, 0.0, 1.0},
    {u"laser_pre_alpha", C::typeScalar, kBulletSlider, u"予告表示の不透明度", nullptr, 0.0, 1.0},
    {u"laser_flash_time", C::typeScalar, kBulletConstant, u"発射直後の閃光時間（秒）", nullptr, 0.0, 0.0},
    {u"laser_flash_thickness", C::typeScalar, kBulletSlider, u"閃光の太さ", nullptr, 0.0, 1.0},
    {u"bullet_fadeout", C::typeScalar, kBulletConstant, u"消滅時間（秒）", nullptr, 0.0, 0.0},
    {u"hit_interval", C::typeScalar, kBulletConstant, u"貫通弾の判定間隔（秒）", nullptr, 0.0, 0.0},
};
// This compares counts, not order: two swapped descriptors would still compile, so a new row has
// to be placed to match its row constant.
static_assert(sizeof(kBulletRows) / sizeof(kBulletRows[0]) ==
                  S3DBulletItemSerializer::kBulletRowCount - S3DSceneComposer::ItemCommonSerializer::kItemRowCount,
              "one descriptor per row");

// The pool flag a boolean row sets, or 0.
uint32_t BulletFlagOf(uint32_t index) {
  // Zero can mean "not a flag row" because each pool flag is a nonzero bit; the boolean getter and
  // setter both pass such rows to the base class.
  switch (index) {
    case S3DBulletItemSerializer::rowEnableCollider: return Pool::poolCollider;
    case S3DBulletItemSerializer::rowEnableCollision: return Pool::poolCollision;
    case S3DBulletItemSerializer::rowEnablePierce: return Pool::poolPierce;
    case S3DBulletItemSerializer::rowEnableDirection: return Pool::poolDirection;
    case S3DBulletItemSerializer::rowEnableLaser: return Pool::poolLaser;
    case S3DBulletItemSerializer::rowEnableMultiHit: return Pool::poolMultiHit;
    default: return 0;
  }
}

// The double member a scalar row keeps, or null.
double* BulletScalarOf(Pool& pool, uint32_t index) {
  // Returning the member's address lets the getter and the setter share one mapping. The collider
  // radius is absent because it is a float, so both handle it before calling here.
  switch (index) {
    case S3DBulletItemSerializer::rowBulletLife: return &pool.m_fLife;
    case S3DBulletItemSerializer::rowBeamMaxLength: return &pool.m_fLaserLength;
    case S3DBulletItemSerializer::rowLaserPreTime: return &pool.m_fGuideTime;
    case S3DBulletItemSerializer::rowLaserPreThickness: return &pool.m_fGuideThickness;
    case S3DBulletItemSerializer::rowLaserPreAlpha: return &pool.m_fGuideOpacity;
    case S3DBulletItemSerializer::rowLaserFlashTime: return &pool.m_fFlashTime;
    case S3DBulletItemSerializer::rowLaserFlashThickness: return &pool.m_fFlashThickness;
    case S3DBulletItemSerializer::rowBulletFadeout: return &pool.m_fFadeOut;
    case S3DBulletItemSerializer::rowHitInterval: return &pool.m_fHitInterval;
    default: return nullptr;
  }
}

}  // namespace

// The table links to the inherited one and counts just the rows added here, hence the subtraction.
const C::PARAMETER_DESCRIPTOR_TABLE S3DBulletItemSerializer::kBulletTable = {
    &ItemCommonSerializer::kItemTable, kBulletRowCount - kItemRowCount, kBulletRows};

S3DBulletItemSerializer::S3DBulletItemSerializer() : ItemBasicSerializer(u"bullet", &kBulletTable) {
  m_nRenderClass = S3DScene::classDynamicItem1;
  m_flags |= flagUpdate;
  // OnPrepareClass draws the bullets for the prerender class, so that class is added to the item's
  // mask beside its own render class.
  m_maskExtraClass |= zglSceneClassBit(S3DScene::classPrerender);
}

S3DBulletItemSerializer::~S3DBulletItemSerializer() = default;

VKLObject* S3DBulletItemSerializer::CreateObject() { return static_cast<S3DScene::Item*>(new S3DBulletItemSerializer); }

// ---- the frame

int S3DBulletItemSerializer::UpdateControllers(S3DScene* scene, uint32_t elapsedMs) {
  // With an identity matrix and no translation, bullets live directly in scene coordinates, and
  // moving the item does not carry along those already in flight.
  S3DMatrix identity;
  identity.SetIdentity();
  // Milliseconds become seconds, so 16 gives 0.016. The pool steps before the base call, so a
  // bullet spawned during that call is not moved by this step.
  m_pool.UpdateBullets(scene, identity, {0, 0, 0}, float(elapsedMs) / 1000.0f);
  return ItemCommonSerializer::UpdateControllers(scene, elapsedMs);
}

void S3DBulletItemSerializer::OnPrepareClass(S3DScene* scene, int renderClass) {
  // Without this test the listeners would draw the bullets again for each further render class the
  // item is prepared for.
  if (renderClass == S3DScene::classPrerender) {
    m_pool.DrawBullets(scene);
  }
  ItemBasicSerializer::OnPrepareClass(scene, renderClass);
}

void S3DBulletItemSerializer::OnBuildCollision(S3DScene* scene, S3DRenderBufferInterface* collision) {
  m_pool.RegisterCollision(scene, collision);
  ItemBasicSerializer::OnBuildCollision(scene, collision);
}

void S3DBulletItemSerializer::OnControllerAdded(Controller* controller) {
  // The cast gives null for a controller that is no listener; it is still handed to the base class
  // as usual.
  if (auto* listener = vkl_cast<S3DBulletItemInterface::BulletListener>(controller)) {
    m_pool.AddListener(listener);
  }
  ItemBasicSerializer::OnControllerAdded(controller);
}

void S3DBulletItemSerializer::OnControllerRemoved(Controller* controller) {
  if (auto* listener = vkl_cast<S3DBulletItemInterface::BulletListener>(controller)) {
    // The pool merely borrows the pointer, so it must be dropped here or later hooks would call a
    // controller that may be gone.
    m_pool.RemoveListener(listener);
  }
  ItemBasicSerializer::OnControllerRemoved(controller);
}

void S3DBulletItemSerializer::SetTrailCapacity(int32_t value) {
  // Setting the current value again returns early and so keeps the live bullets. A refused value
  // also changes nothing, and the getter goes on reporting the old capacity.
  if (!m_pool.AcceptsTrailCapacity(value) || uint32_t(value) == m_pool.m_nTrailCapacity) {
    return;
  }
  // The frame work holds the scene's shared mutex (the engine-wide one by
  // default) and then the pool's lock; the clearing takes both in that
  // order, so a scene with a mutex of its own cannot walk freed bullets.
  const bool system = SSystem::LockSystem(SSystem::WAIT_INFINITE) == 0;
  {
    SSystem::SCriticalSection::Scope lock(m_pool.GetLock());
    // Records are sized when created: capacity 2 gives 3 trail points, while code working at
    // capacity 8 expects 9. The change and the clearing therefore share one hold of the lock, so
    // no step meets an old record under the new capacity.
    m_pool.m_nTrailCapacity = uint32_t(value);
    m_pool.ClearBullets();
  }
  // The pool's lock has already been released by the end of the scope above, so the locks come off
  // in reverse order. If the wait failed there is no hold to give back.
  if (system) {
    SSystem::g_mutexGlobal->Release();
  }
}

// ---- parameters

double S3DBulletItemSerializer::GetScalarParameter(uint32_t index) {
  if (index == rowColliderRadius) {
    return m_pool.m_fpHitRadius;
  }
  const double* value = BulletScalarOf(m_pool, index);
  return value != nullptr ? *value : ItemBasicSerializer::GetScalarParameter(index);
}

void S3DBulletItemSerializer::SetScalarParameter(uint32_t index, double value) {
  if (index == rowColliderRadius) {
    // The value is narrowed to float, so 0.1 reads back as roughly 0.1000000015.
    m_pool.m_fpHitRadius = float(value);
    return;
  }
  if (double* member = BulletScalarOf(m_pool, index)) {
    *member = value;
    return;
  }
  ItemBasicSerializer::SetScalarParameter(index, value);
}

int32_t S3DBulletItemSerializer::GetIntegerParameter(uint32_t index) {
  switch (index) {
    case rowColliderClasses: return int32_t(m_pool.m_nColliderClasses);
    case rowCollisionClasses: return int32_t(m_pool.m_nCollisionClasses);
    case rowColliderTrackCount: return int32_t(m_pool.m_nColliderTrail);
    case rowMaxTrackCount: return int32_t(m_pool.m_nTrailCapacity);
    default: return ItemBasicSerializer::GetIntegerParameter(index);
  }
}

void S3DBulletItemSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  switch (index) {
    // Class masks keep their bit pattern through the signed parameter: -1 is stored as 0xFFFFFFFF,
    // selecting all 32 bits, and reads back as -1.
    case rowColliderClasses: m_pool.m_nColliderClasses = uint32_t(value); return;
    case rowCollisionClasses: m_pool.m_nCollisionClasses = uint32_t(value); return;
    case rowColliderTrackCount: m_pool.m_nColliderTrail = uint32_t(value); return;
    // Unlike the other integer rows this one may delete live bullets, so it goes through the
    // method that takes the locks.
    case rowMaxTrackCount: SetTrailCapacity(value); return;
    default: ItemBasicSerializer::SetIntegerParameter(index, value);
  }
}

bool S3DBulletItemSerializer::GetBooleanParameter(uint32_t index) {
  const uint32_t bit = BulletFlagOf(index);
  return bit != 0 ? (m_pool.m_nFlags & bit) != 0 : ItemBasicSerializer::GetBooleanParameter(index);
}

void S3DBulletItemSerializer::SetBooleanParameter(uint32_t index, bool value) {
  const uint32_t bit = BulletFlagOf(index);
  if (bit == 0) {
    ItemBasicSerializer::SetBooleanParameter(index, value);
    return;
  }
  // Just the row's own bit changes: with flags 0x101, turning pierce (0x100) off leaves 0x001.
  m_pool.m_nFlags = value ? (m_pool.m_nFlags | bit) : (m_pool.m_nFlags & ~bit);
  // Being hittable is also recorded in the item's own flags, so flagCollide has to follow the
  // pool's bit in both directions.
  if (index == rowEnableCollision) {
    m_flags = value ? (m_flags | flagCollide) : (m_flags & ~flagCollide);
  }
}

bool S3DBulletItemSerializer::IsParameterValidation(uint32_t index) {
  // These rows are reported as not valid for a bullet item; 6 and 12 to 14 still get the base
  // class's answer. The bounds are literal row indices, so renumbering the rows means revisiting
  // them.
  if ((index >= rowZoom && index <= 5) || (index >= 7 && index <= 11) || index == 15 || index == 16) {
    return false;
  }
  return ItemBasicSerializer::IsParameterValidation(index);
}

const char16_t* S3DBulletItemSerializer::GetCategoryName(uint32_t category) {
  return category == 1 ? u"弾丸設定" : ItemBasicSerializer::GetCategoryName(category);
}

}  // namespace ZorvikGL
