#pragma once
// A look inside the splash for its tests; no product code uses this header.
#include "progres/com/com.h"

#include <functional>

namespace app {

// Every call the splash makes into its bar passes through the filter: it receives the control's
// dispatch interface and returns the one the splash then uses (AddRef'ed). Empty: no filter.
using BarFilter = std::function<com::IDispatch*(com::IDispatch*)>;
void setBarFilter(BarFilter filter);

}  // namespace app
