// ZorvikGL::S3DInertialPoseController: the rate and target rows, the
// target rows made and cut with the count, and the hooks that drive the
// simulation.
#include "common/zorvikgl/scene/s3d_inertial_pose_controller.h"

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"

namespace ZorvikGL {

// Drives a simulation over named bones from the hooks of a pose controller, with a parameter list
// whose length changes. Fixed rows carry the rates, and the count row decides how many bone name
// rows follow them. OnUpdate hands over elapsed time, ApplyPose binds the model and makes the
// step, and a timeline mode 3 or a changed model leads to a new start or a new binding. Rows and
// simulated targets change together in SetTargetRowCount.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DInertialPoseController, "ZorvikGL::S3DInertialPoseController",
                               &S3DDynamicModelSerializer::PoseConntoller::m_RuntimeClass,
                               &S3DInertialPoseController::CreateObject)

namespace {

using Composer = S3DSceneComposer;

// The row text of index: prefix followed by the number.
SSystem::SString* TargetRowText(const char16_t* prefix, unsigned index) {
  // The caller receives ownership of the new string; prefix "target_bone" with index 3 gives
  // "target_bone3".
  auto* text = new SSystem::SString(prefix);
  SSystem::SString number;
  text->Append(number.FromInteger(int64_t(index)));
  return text;
}

}  // namespace

const uint32_t S3DInertialPoseController::kMaxTargets = SSystem::kMaxDynamicParameterRows - kFirstTargetRow;

S3DInertialPoseController::S3DInertialPoseController() : PoseConntoller(u"inertial_poser") {
  // Rows are numbered in the order they are added, so this order has to agree with the row
  // constants, and the count row stays last because the bone rows are appended behind it.
  AddParameterDescriptor(u"free_angle", Composer::typeScalar, Composer::attrUIScalarSlider, u"角自由度[deg]", nullptr,
                         0.0, 30.0);
  AddParameterDescriptor(u"attenuation", Composer::typeScalar, Composer::attrUIScalarSlider, u"減衰率",
                         u"1/60 秒あたりの減衰率（数値が大きいほど速く減速する）");
  AddParameterDescriptor(u"hardness", Composer::typeScalar, Composer::attrUIScalarSlider, u"弾性",
                         u"1/60 秒あたりの復元力");
  AddParameterDescriptor(u"effect", Composer::typeScalar, Composer::attrUIScalarSlider, u"慣性影響度");
  AddParameterDescriptor(u"target_count", Composer::typeInteger, Composer::attrDynamicValidation, u"対象ボーン数");
}

S3DInertialPoseController::~S3DInertialPoseController() = default;

VKLObject* S3DInertialPoseController::CreateObject() {
  return static_cast<S3DDynamicModelSerializer::PoseConntoller*>(new S3DInertialPoseController);
}

double S3DInertialPoseController::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowFreeAngle: return m_rFreeAngle;
    case rowAttenuation: return m_rAttenuation;
    case rowHardness: return m_rHardness;
    case rowEffect: return m_rEffect;
    default: return PoseConntoller::GetScalarParameter(index);
  }
}

void S3DInertialPoseController::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowFreeAngle: m_rFreeAngle = value; return;
    case rowAttenuation: m_rAttenuation = value; return;
    case rowHardness: m_rHardness = value; return;
    case rowEffect: m_rEffect = value; return;
    default: PoseConntoller::SetScalarParameter(index, value);
  }
}

int32_t S3DInertialPoseController::GetIntegerParameter(uint32_t index) {
  return index == rowTargetCount ? int32_t(GetTargetCount()) : PoseConntoller::GetIntegerParameter(index);
}

void S3DInertialPoseController::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowTargetCount) {
    // The result is dropped: a count out of range leaves the rows and targets as they were.
    SetTargetRowCount(value);
    return;
  }
  PoseConntoller::SetIntegerParameter(index, value);
}

bool S3DInertialPoseController::SetTargetRowCount(int32_t count) {
  // Refused before anything changes; the sign is tested first because the cast would turn a
  // negative count into a huge one.
  if (count < 0 || uint32_t(count) > kMaxTargets) {
    return false;
  }
  const unsigned n = unsigned(count);
  SetTargetCount(n);
  if (GetParameterCount() > kFirstTargetRow + n) {
    TruncateParameterDescriptors(kFirstTargetRow + n);
    return true;
  }
  // Starts at the number of bone rows already present: going from 2 to 4 adds rows 2 and 3, and an
  // equal count adds none. The unsigned subtraction relies on the fixed rows all being there.
  for (unsigned i = GetParameterCount() - kFirstTargetRow; i < n; ++i) {
    // Truncating rows leaves their strings in these arrays, so growing back reuses them. Id and
    // name are stored as a pair, which is why testing the id is enough.
    if (i >= m_arrayRowIds.GetLength() || m_arrayRowIds[i] == nullptr) {
      m_arrayRowIds.SetAt(i, TargetRowText(u"target_bone", i));
      m_arrayRowNames.SetAt(i, TargetRowText(u"ボーン", i));
    }
    AddParameterDescriptor(m_arrayRowIds[i]->GetString(), Composer::typeCommand,
                           Composer::attrConstant | Composer::attrStringEnumeration,
                           m_arrayRowNames[i]->GetString());
  }
  return true;
}

const char16_t* S3DInertialPoseController::GetCommandParameter(uint32_t index) {
  if (index < kFirstTargetRow) {
    return PoseConntoller::GetCommandParameter(index);
  }
  const SSystem::SString* name = GetTargetName(index - kFirstTargetRow);
  return name != nullptr ? name->GetString() : nullptr;
}

void S3DInertialPoseController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index < kFirstTargetRow) {
    PoseConntoller::SetCommandParameter(index, text);
    return;
  }
  // The limit is kMaxTargets and not the present count, so a name for a row that has not been
  // added yet is still passed on to SetTargetName.
  if (index - kFirstTargetRow < kMaxTargets) {
    SetTargetName(index - kFirstTargetRow, text);
  }
}

bool S3DInertialPoseController::GetParameterEnumeration(uint32_t index,
                                                        SSystem::SObjectArray<SSystem::SString>& names) {
  if (index < kFirstTargetRow) {
    return false;
  }
  // Without a bound model the list gains nothing, but the row still reports that it has an
  // enumeration.
  if (S3DModelBuffer* model = GetBoundModel()) {
    for (unsigned i = 0; i < model->m_mapBone.GetLength(); ++i) {
      names.Add(new SSystem::SString(model->m_mapBone.GetKeyAt(i)));
    }
  }
  return true;
}

void S3DInertialPoseController::OnUpdate(S3DScene*, S3DSceneComposer::ItemSerializer*, uint32_t elapsedMs) {
  // Dividing by a double keeps the fraction: 16 ms becomes 0.016 s, where integer division would
  // give 0.
  AddElapsedTime(elapsedMs / 1000.0);
}

void S3DInertialPoseController::OnUpdateFrame(S3DSceneComposer::ItemSerializer*, double, int32_t mode) {
  // Other modes do not disturb the simulation; this one only files a request and moves no bone
  // itself.
  if (mode == 3) {
    RequestInitialisation();
  }
}

void S3DInertialPoseController::ApplyPose(S3DDynamicModelSerializer* item, S3DModelBuffer* model) {
  // Binding comes before the step so that the step works on the model being posed. This call
  // passes false, while OnModelChanged passes true.
  BindModel(model, false);
  S3DMatrix rotation;
  // Identity and origin stand in when there is no item, as identity does below for the root of a
  // null model, so Step gets defined values in either case.
  rotation.SetIdentity();
  S3DVector position{0.0, 0.0, 0.0};
  if (item != nullptr) {
    item->GetGlobalTransformation(&rotation, &position);
  }
  S3DMatrix root;
  root.SetIdentity();
  if (model != nullptr) {
    // Only the rotation of the root transform is taken, and it goes to Step apart from the item's
    // global rotation.
    root = model->GetRootTransform().m_transform.matRotation;
  }
  Step(rotation, position, root);
}

void S3DInertialPoseController::OnModelChanged(S3DDynamicModelSerializer*, S3DModelBuffer* model) {
  BindModel(model, true);
}

}  // namespace ZorvikGL
