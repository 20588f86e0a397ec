#pragma once
#include "model/processing_step.h"

namespace talvorn {

// UpdateTomCatFile: the SHORTNAME lines of TOMCAT.CFG, when it exists.
const ProcessingStep& TomCatFileStep();

}  // namespace talvorn
