// The control behind a ProgressObject, for tests that look inside it; no product code uses this
// header.
#pragma once

#include "progres/server/progress_object.h"

namespace progres {

struct ProgressObjectInternals {
    static Progress& Control(ProgressObject& object) { return *object.control_; }
};

}  // namespace progres
