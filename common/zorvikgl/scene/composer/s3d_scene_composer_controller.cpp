// ZorvikGL::S3DSceneComposer::Controller.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"

#include <string>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"

namespace ZorvikGL {

// Describes a controller's parameters by rows and keeps each value, by default, in a sequencer
// stored under the same index as its row. The typed getters and setters work on the sequencer's
// value at kDefaultIndex; without a sequencer a getter gives a neutral value and a setter does
// nothing. Rows have to be added first, because a sequencer is created from its row's type.
// ReadXML matches child elements to rows by identifier and sets aside those it does not know, and
// WriteXML writes the rows and then those elements. ApplySequencers goes through the sequencers to
// apply their values for a frame.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::Controller, "ZorvikGL::S3DSceneComposer::Controller",
                            S3DSceneComposer::ParameterProperty)

S3DSceneComposer::Controller::Controller(const char16_t* tag) : m_pwszTag(tag) {}

// The kept elements, the sequencers, the rows and the identity go with their
// members, in reverse order of declaration.
S3DSceneComposer::Controller::~Controller() = default;

void S3DSceneComposer::Controller::SetOwner(ParameterProperty* owner) {
  m_pOwner = owner;
  for (Sequencer* sequencer : m_arraySequencers) {
    // The sequencers are given this controller as owner, not the new owner, so a lookup climbs
    // from sequencer to controller to owner. Slots may be null, since a parameter need not have a
    // sequencer.
    if (sequencer != nullptr) {
      sequencer->SetOwner(this);
    }
  }
}

int32_t S3DSceneComposer::Controller::AddParameterDescriptor(const char16_t* id, int32_t type, uint32_t attributes,
                                                             const char16_t* friendlyName,
                                                             const char16_t* description, double minimum,
                                                             double maximum) {
  // At the limit the row is refused with -1. Otherwise the result is the new row's index, which is
  // the parameter index the other methods take.
  if (m_arrayDescriptors.GetLength() >= SSystem::kMaxDynamicParameterRows) {
    return -1;
  }
  return static_cast<int32_t>(
      m_arrayDescriptors.Add({id, type, attributes, friendlyName, description, minimum, maximum}));
}

// Cuts both arrays so that no sequencer outlasts its row. They are tested separately because their
// lengths may differ: with 5 rows and 3 sequencers a count of 4 removes one row and no sequencer.
// A larger count leaves both alone.
void S3DSceneComposer::Controller::TruncateParameterDescriptors(uint32_t count) {
  if (count < m_arrayDescriptors.GetLength()) {
    m_arrayDescriptors.SetLength(count);
  }
  if (count < m_arraySequencers.GetLength()) {
    m_arraySequencers.SetLength(count);
  }
}

const S3DSceneComposer::PARAMETER_DESCRIPTOR* S3DSceneComposer::Controller::GetParameterDescriptor(
    uint32_t index) const {
  // The row getters below rely on null for an index past the end. The result is an address inside
  // the array, so do not hold it while rows are added or removed.
  return index < m_arrayDescriptors.GetLength() ? &m_arrayDescriptors[index] : nullptr;
}

S3DSceneComposer::Sequencer* S3DSceneComposer::Controller::SequencerAt(uint32_t index) const {
  // The typed operations pass their index on unchecked and take null to mean no sequencer;
  // CreateParameterSequencer calls this even before its own range test.
  return m_arraySequencers.At(index);
}

// ---- default storage in the sequencers

S3DMatrix S3DSceneComposer::Controller::GetMatrixParameter(uint32_t index) {
  Sequencer* sequencer = SequencerAt(index);
  // The neutral value is the identity, not a zero matrix, so that multiplying by it changes
  // nothing.
  return sequencer != nullptr ? sequencer->GetMatrixParameter(kDefaultIndex) : Identity();
}

S3DVector S3DSceneComposer::Controller::GetVectorParameter(uint32_t index) {
  Sequencer* sequencer = SequencerAt(index);
  return sequencer != nullptr ? sequencer->GetVectorParameter(kDefaultIndex) : S3DVector{0.0, 0.0, 0.0};
}

double S3DSceneComposer::Controller::GetScalarParameter(uint32_t index) {
  Sequencer* sequencer = SequencerAt(index);
  return sequencer != nullptr ? sequencer->GetScalarParameter(kDefaultIndex) : 0.0;
}

int32_t S3DSceneComposer::Controller::GetIntegerParameter(uint32_t index) {
  Sequencer* sequencer = SequencerAt(index);
  return sequencer != nullptr ? sequencer->GetIntegerParameter(kDefaultIndex) : 0;
}

bool S3DSceneComposer::Controller::GetBooleanParameter(uint32_t index) {
  Sequencer* sequencer = SequencerAt(index);
  return sequencer != nullptr && sequencer->GetBooleanParameter(kDefaultIndex);
}

const char16_t* S3DSceneComposer::Controller::GetCommandParameter(uint32_t index) {
  Sequencer* sequencer = SequencerAt(index);
  // Callers have to accept null, which stands for a parameter without a sequencer.
  return sequencer != nullptr ? sequencer->GetCommandParameter(kDefaultIndex) : nullptr;
}

S3DSceneComposer::POSE_PARAMETER S3DSceneComposer::Controller::GetPoseParameter(uint32_t index) {
  Sequencer* sequencer = SequencerAt(index);
  return sequencer != nullptr ? sequencer->GetPoseParameter(kDefaultIndex) : POSE_PARAMETER{};
}

// The binary types keep their values nowhere but in binary form; the others
// are converted by type code through the typed operations above.
uint32_t S3DSceneComposer::Controller::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  if (VectorXCount(GetParameterType(index)) == 0) {
    return ParameterProperty::GetBinaryParameter(buffer, bytes, index);
  }
  Sequencer* sequencer = SequencerAt(index);
  // Without a sequencer the buffer is left untouched and the result is 0.
  return sequencer != nullptr ? sequencer->GetBinaryParameter(buffer, bytes, kDefaultIndex) : 0;
}

void S3DSceneComposer::Controller::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  // A value set while there is no sequencer is dropped here, and the same goes for the setters
  // below. To keep it in this storage, call CreateParameterSequencer first, as
  // ReadParameterElement does.
  if (Sequencer* sequencer = SequencerAt(index)) {
    sequencer->SetMatrixParameter(kDefaultIndex, value);
  }
}

void S3DSceneComposer::Controller::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (Sequencer* sequencer = SequencerAt(index)) {
    sequencer->SetVectorParameter(kDefaultIndex, value);
  }
}

void S3DSceneComposer::Controller::SetScalarParameter(uint32_t index, double value) {
  if (Sequencer* sequencer = SequencerAt(index)) {
    sequencer->SetScalarParameter(kDefaultIndex, value);
  }
}

void S3DSceneComposer::Controller::SetIntegerParameter(uint32_t index, int32_t value) {
  if (Sequencer* sequencer = SequencerAt(index)) {
    sequencer->SetIntegerParameter(kDefaultIndex, value);
  }
}

void S3DSceneComposer::Controller::SetBooleanParameter(uint32_t index, bool value) {
  if (Sequencer* sequencer = SequencerAt(index)) {
    sequencer->SetBooleanParameter(kDefaultIndex, value);
  }
}

void S3DSceneComposer::Controller::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (Sequencer* sequencer = SequencerAt(index)) {
    sequencer->SetCommandParameter(kDefaultIndex, text);
  }
}

void S3DSceneComposer::Controller::SetPoseParameter(uint32_t index, const POSE_PARAMETER& value) {
  if (Sequencer* sequencer = SequencerAt(index)) {
    sequencer->SetPoseParameter(kDefaultIndex, value);
  }
}

uint32_t S3DSceneComposer::Controller::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  // The test has to match the one in GetBinaryParameter, or a value would be stored in one form
  // and read back through the other.
  if (VectorXCount(GetParameterType(index)) == 0) {
    return ParameterProperty::SetBinaryParameter(index, data, bytes);
  }
  Sequencer* sequencer = SequencerAt(index);
  return sequencer != nullptr ? sequencer->SetBinaryParameter(kDefaultIndex, data, bytes) : 0;
}

// False, with the array untouched: at this level no parameter offers a list of choices.
bool S3DSceneComposer::Controller::GetParameterEnumeration(uint32_t, SSystem::SObjectArray<SSystem::SString>&) {
  return false;
}

// ---- the rows

const char16_t* S3DSceneComposer::Controller::GetItemIdentity() { return m_strIdentity.GetString(); }

void S3DSceneComposer::Controller::SetItemIdentity(const char16_t* identity) { m_strIdentity = identity; }

uint32_t S3DSceneComposer::Controller::GetParameterCount() { return m_arrayDescriptors.GetLength(); }

const char16_t* S3DSceneComposer::Controller::GetParameterID(uint32_t index) {
  const PARAMETER_DESCRIPTOR* row = GetParameterDescriptor(index);
  return row != nullptr ? row->pwszID : nullptr;
}

const char16_t* S3DSceneComposer::Controller::GetParameterFriendlyName(uint32_t index) {
  const PARAMETER_DESCRIPTOR* row = GetParameterDescriptor(index);
  return row != nullptr ? row->pwszFriendlyName : nullptr;
}

const char16_t* S3DSceneComposer::Controller::GetParameterDescription(uint32_t index) {
  const PARAMETER_DESCRIPTOR* row = GetParameterDescriptor(index);
  return row != nullptr ? row->pwszDescription : nullptr;
}

int32_t S3DSceneComposer::Controller::FindParameterID(const char16_t* id) {
  // Measuring the length needs terminated text; the overload with a length also takes a slice.
  return id != nullptr ? FindParameterID(id, std::char_traits<char16_t>::length(id)) : -1;
}

namespace {

// Whether the terminated text own is the length units at id, read no
// further than own's terminator.
bool IsIdentifier(const char16_t* own, const char16_t* id, size_t length) {
  for (size_t k = 0; k < length; ++k) {
    // The test for own's terminator keeps the loop inside own when id is longer: "pos" against the
    // five units of "posit" stops at k = 3.
    if (own[k] != id[k] || own[k] == 0) {
      return false;
    }
  }
  // Rejects an own that merely starts with id: "position" matches the three units of "pos", but
  // own[3] is 'i' and not the terminator.
  return own[length] == 0;
}

}  // namespace

int32_t S3DSceneComposer::Controller::FindParameterID(const char16_t* id, size_t length) {
  if (id == nullptr) {
    return -1;
  }
  // The rows are searched in order, so of two with the same identifier the first is found. Rows
  // without an identifier are passed over.
  for (uint32_t i = 0; i < m_arrayDescriptors.GetLength(); ++i) {
    const char16_t* own = m_arrayDescriptors[i].pwszID;
    if (own != nullptr && IsIdentifier(own, id, length)) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

int32_t S3DSceneComposer::Controller::GetParameterType(uint32_t index) {
  const PARAMETER_DESCRIPTOR* row = GetParameterDescriptor(index);
  // typeInvalid doubles as the sign of an index without a row; RemoveParameterSequencer uses it as
  // its range test.
  return row != nullptr ? row->nType : typeInvalid;
}

uint32_t S3DSceneComposer::Controller::GetParameterAttributes(uint32_t index) {
  const PARAMETER_DESCRIPTOR* row = GetParameterDescriptor(index);
  return row != nullptr ? row->nAttributes : 0;
}

bool S3DSceneComposer::Controller::GetParameterRange(uint32_t index, double& minimum, double& maximum) {
  return PARAMETER_DESCRIPTOR::RangeOf(GetParameterDescriptor(index), minimum, maximum);
}

// ReadXML and WriteXML both skip a parameter for which this is false; here they all pass.
bool S3DSceneComposer::Controller::IsParameterValidation(uint32_t) { return true; }

const char16_t* S3DSceneComposer::Controller::GetCategoryName(uint32_t) { return nullptr; }

S3DSceneComposer::Sequencer* S3DSceneComposer::Controller::GetParameterSequencer(uint32_t index) {
  return SequencerAt(index);
}

S3DSceneComposer::Sequencer* S3DSceneComposer::Controller::CreateParameterSequencer(uint32_t index) {
  // A second call returns the sequencer already there, so its keys are not lost.
  if (Sequencer* existing = SequencerAt(index)) {
    return existing;
  }
  if (index >= m_arrayDescriptors.GetLength()) {
    return nullptr;
  }
  Sequencer* sequencer = CreateControllerSequencer(m_arrayDescriptors[index].nType);
  // Having a row is not enough: a type for which no sequencer can be made leaves the slot as it
  // was.
  if (sequencer == nullptr) {
    return nullptr;
  }
  // Stored under the parameter's own index, with this controller as its owner from the start.
  return m_arraySequencers.Keep(index, sequencer, this);
}

void S3DSceneComposer::Controller::RemoveParameterSequencer(uint32_t index) {
  if (GetParameterType(index) != typeInvalid) {
    m_arraySequencers.Clear(index);
  }
}

void S3DSceneComposer::Controller::SetParameterSequencer(uint32_t index, Sequencer* sequencer) {
  m_arraySequencers.Offer(index, GetParameterType(index), sequencer, this);
}

S3DModelPoseLibrary* S3DSceneComposer::Controller::GetPoseLibrary() {
  // The request climbs from owner to owner and ends in null at one that has none.
  return m_pOwner != nullptr ? m_pOwner->GetPoseLibrary() : nullptr;
}

uint32_t S3DSceneComposer::Controller::FindPose(const char16_t* name) {
  // A pose of 0 means not found, which is why it can serve as the condition. The controller's own
  // poses come first, so a name known on both levels gives the nearer one.
  if (const uint32_t pose = m_arraySequencers.FindStockPose(name)) {
    return pose;
  }
  return m_pOwner != nullptr ? m_pOwner->FindPose(name) : 0;
}

bool S3DSceneComposer::Controller::GetPoseName(SSystem::SString& out, uint32_t pose) {
  if (pose == 0) {
    return false;
  }
  // Same order as in FindPose, so that a pose found on this level also gets its name from this
  // level.
  return m_arraySequencers.FindStockPoseName(out, pose) || (m_pOwner != nullptr && m_pOwner->GetPoseName(out, pose));
}

// ---- the element

int S3DSceneComposer::Controller::ReadXML(S3DSceneComposer*, Composition*, SSystem::SXMLDocument& element) {
  m_strIdentity = element.GetAttrString(u"id");
  // Without this, reading twice would write the unknown elements out twice. The parameters are not
  // reset: one without a child element keeps its value and its sequencer.
  m_arrayUnrecognised.RemoveAll();
  int result = 0;
  for (SSystem::SXMLDocument* child : element.m_arrayChildren) {
    // Skips the text between elements as well as empty slots, such as the one
    // CompositionInfo::TakeXML leaves behind.
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement) {
      continue;
    }
    const int32_t index = FindParameterID(child->m_strTag.GetString(), child->m_strTag.GetLength());
    if (index < 0) {
      // Keeps a copy, because the tree belongs to the caller. WriteXML adds it back, so parameters
      // this controller does not know survive a read and a write.
      m_arrayUnrecognised.Add(new SSystem::SXMLDocument(*child));
      continue;
    }
    const auto i = static_cast<uint32_t>(index);
    // A known parameter that is excluded from serialisation is ignored, not set aside with the
    // unknown ones, so its element does not come back in WriteXML.
    if ((GetParameterAttributes(i) & attrNoSerializeFlags) != 0 || !IsParameterValidation(i)) {
      continue;
    }
    // An error does not stop the loop: the remaining children are still read, and result keeps the
    // first code that is not 0.
    ReadParameterElement(*child, i, result);
  }
  return result;
}

void S3DSceneComposer::Controller::ReadParameterElement(SSystem::SXMLDocument& child, uint32_t index, int& result) {
  const int32_t type = GetParameterType(index);
  const SSystem::SXMLDocument::AttributeValue* value = child.FindAttribute(u"value");
  const int found = child.FindChild(SSystem::SXMLDocument::nodeElement, u"sequencer");
  // A plain value needs no sequencer and goes through the parameter's own setter. None is created
  // for it, so in the default storage it is kept only if one already exists.
  if (found < 0) {
    if (value != nullptr) {
      SetParameterText(type, index, value->m_strText.GetString());
    }
    return;
  }
  // Created before any text is set, because the default setters drop a value that has no sequencer
  // to go to.
  Sequencer* sequencer = CreateParameterSequencer(index);
  if (sequencer == nullptr) {
    return;
  }
  if (value != nullptr) {
    // The text goes to the sequencer's default value and then to the parameter itself. In the
    // default storage both are the same place; a controller that keeps the value elsewhere needs
    // the second call.
    sequencer->SetParameterText(type, kDefaultIndex, value->m_strText.GetString());
    SetParameterText(type, index, value->m_strText.GetString());
  }
  const int read = sequencer->ReadXML(*child.m_arrayChildren[static_cast<uint32_t>(found)], type);
  if (result == 0) {
    result = read;
  }
}

int S3DSceneComposer::Controller::WriteXML(void* context, SSystem::SXMLDocument& element, uint32_t flags) {
  element.m_strTag = GetTag();
  element.SetAttrString(u"id", m_strIdentity.GetString());
  for (uint32_t i = 0; i < m_arrayDescriptors.GetLength(); ++i) {
    // The same filter as in ReadXML, so what is written is also what would be read.
    if ((GetParameterAttributes(i) & attrNoSerializeFlags) == 0 && IsParameterValidation(i)) {
      WriteParameterElement(element, i, context, flags);
    }
  }
  // The unknown elements follow all the rows, so their old position among the others is not kept.
  // They are copied again because the list must remain for the next write.
  for (const SSystem::SXMLDocument* kept : m_arrayUnrecognised) {
    if (kept != nullptr) {
      element.m_arrayChildren.Add(new SSystem::SXMLDocument(*kept));
    }
  }
  return 0;
}

void S3DSceneComposer::Controller::WriteParameterElement(SSystem::SXMLDocument& element, uint32_t index, void*,
                                                         uint32_t flags) {
  const int32_t type = GetParameterType(index);
  SSystem::SXMLDocument* child = element.NewDocument();
  child->m_nKind = SSystem::SXMLDocument::nodeElement;
  child->m_strTag = GetParameterID(index);
  element.m_arrayChildren.Add(child);
  SSystem::SString text;
  Sequencer* sequencer = SequencerAt(index);
  // Without a sequencer the value comes from the parameter's own getter, and no "sequencer" child
  // is written; ReadParameterElement then takes its short path.
  if (sequencer == nullptr) {
    GetParameterText(text, type, index);
    child->SetAttrString(u"value", text.GetString());
    return;
  }
  // The sequencer's default value is written, not the parameter's present one, which may be what
  // ApplySequencers last set for some frame if the controller stores values itself.
  sequencer->GetParameterText(text, type, kDefaultIndex);
  child->SetAttrString(u"value", text.GetString());
  SSystem::SXMLDocument* node = child->NewDocument();
  node->m_nKind = SSystem::SXMLDocument::nodeElement;
  node->m_strTag = u"sequencer";
  child->m_arrayChildren.Add(node);
  sequencer->WriteXML(*node, type, flags);
}

void S3DSceneComposer::Controller::ApplySequencers(double frame, int32_t mode) {
  for (uint32_t i = 0; i < m_arraySequencers.GetLength(); ++i) {
    Sequencer* sequencer = m_arraySequencers[i];
    if (sequencer == nullptr) {
      continue;
    }
    // In these two modes a sequencer without keys has nothing to say about the frame and is passed
    // over, so it does not overwrite the parameter's present value. In other modes it is applied
    // as well.
    if ((mode == seekStream || mode == seekRefresh) && sequencer->GetKeyFrameCount() == 0) {
      continue;
    }
    ApplySequencerValue(GetParameterType(i), i, sequencer, mode, frame);
  }
}

const char16_t* S3DSceneComposer::Controller::GetTag() { return m_pwszTag; }

S3DSceneComposer::Sequencer* S3DSceneComposer::Controller::CreateControllerSequencer(int32_t type) {
  return Sequencer::CreateSequencer(type);
}

uint32_t S3DSceneComposer::Controller::ResolveReferences(Composition* composition, ItemSerializer* item,
                                                         uint32_t flags) {
  // The results are joined bit by bit and the loop does not stop early, so each sequencer gets to
  // resolve its references whatever the others returned.
  uint32_t result = 0;
  for (Sequencer* sequencer : m_arraySequencers) {
    if (sequencer != nullptr) {
      result |= sequencer->ResolveReferences(composition, item, flags);
    }
  }
  return result;
}

// ---- hooks

void S3DSceneComposer::Controller::OnItemNotify(S3DScene*, ItemSerializer*, uint64_t, ZGLSecondaryViewProducer*) {}
// The hooks have empty bodies here, so a controller that takes no part in a stage can still be
// called for it without effect.
void S3DSceneComposer::Controller::OnItemDetach(S3DScene*, ItemSerializer*, int) {}
void S3DSceneComposer::Controller::OnItemEvent(const char16_t*, int, int, int) {}
void S3DSceneComposer::Controller::OnUpdate(S3DScene*, ItemSerializer*, uint32_t) {}
void S3DSceneComposer::Controller::OnUpdateFrame(ItemSerializer*, double, int32_t) {}
// The one hook with a result: 0, whatever the mode.
int S3DSceneComposer::Controller::OnSetRenderMode(int) { return 0; }
void S3DSceneComposer::Controller::OnPrepareResources(S3DScene::ResourceTarget*, int) {}
void S3DSceneComposer::Controller::OnPrepareClass(S3DScene*, int, ItemSerializer*) {}
void S3DSceneComposer::Controller::OnBuildCollision(S3DScene*, ItemSerializer*, S3DRenderBufferInterface*) {}
void S3DSceneComposer::Controller::OnRender(S3DScene*, int, ItemSerializer*, S3DRenderContextInterface*, int, int) {}
void S3DSceneComposer::Controller::OnBeforeDraw(S3DScene*, int, ItemSerializer*, S3DRenderContextInterface*, int,
                                                int) {}
void S3DSceneComposer::Controller::OnAfterDraw(S3DScene*, int, ItemSerializer*, S3DRenderContextInterface*, int,
                                               int) {}
void S3DSceneComposer::Controller::OnAttachItem(ItemSerializer*) {}
void S3DSceneComposer::Controller::OnDetachItem(ItemSerializer*) {}

}  // namespace ZorvikGL
