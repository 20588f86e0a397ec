#pragma once
#include "model/processing_step.h"

namespace talvorn {

// UpdateMessageBase: erases the message files of deleted and cleared conferences and
// renames those of moved conferences to their new numbers, through temporary names.
const ProcessingStep& MessageBaseUpdateStep();

}  // namespace talvorn
