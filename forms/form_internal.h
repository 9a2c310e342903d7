#pragma once
// What the window layer offers its tests, beside its contract in forms/form.h.
#include <functional>

namespace forms {

// Replaces what endProgram() does (by default it quits the application); an empty handler
// restores that.
void setEndProgramHandler(std::function<void()> handler);

}  // namespace forms
