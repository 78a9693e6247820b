// ZorvikGL::S3DSceneComposer::EditRecorder: what an editing host attaches
// to a composition so that edit commands of its items can ask the user and
// be undone. Nothing in the engine attaches one; items that offer edit
// commands use it when it is there. Every Record operation is an undoable
// change that also sets the value on the item (the two trailing words are
// the host's, 0 from the commands); BeginCommand opens a named undoable
// command that the following records belong to; the two resource
// notifications say, in this order, that a resource entry's content was
// changed by a command.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::EditRecorder {
 public:
  // The button of a type 2 question that confirms it.
  static constexpr int32_t buttonConfirm = 2;
  // Message types: 0 an error with one button, 2 a question.
  static constexpr int32_t messageError = 0;
  static constexpr int32_t messageQuestion = 2;

  virtual ~EditRecorder();

  // The button the user pressed.
  virtual int32_t ShowMessage(const char16_t* text, const char16_t* caption, int32_t type) = 0;
  virtual void RecordMatrixParameter(Composition* composition, ItemSerializer* item, uint32_t index,
                                     const S3DMatrix& value, int32_t a, int32_t b) = 0;
  virtual void RecordVectorParameter(Composition* composition, ItemSerializer* item, uint32_t index,
                                     const S3DVector& value, int32_t a, int32_t b) = 0;
  virtual void RecordScalarParameter(Composition* composition, ItemSerializer* item, uint32_t index, double value,
                                     int32_t a, int32_t b) = 0;
  virtual void RecordIntegerParameter(Composition* composition, ItemSerializer* item, uint32_t index,
                                      int32_t value, int32_t a, int32_t b) = 0;
  virtual void BeginCommand(Composition* composition, ItemSerializer* item, const char16_t* name) = 0;
  virtual void OnResourceEntryChanged(ResourceContainer* entry) = 0;
  virtual void OnResourceEntryUpdated(ResourceContainer* entry) = 0;
};

}  // namespace ZorvikGL
