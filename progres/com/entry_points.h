// The four entry points every control library exports with C linkage, as a container finds them.
#pragma once

#include "progres/com/com.h"

extern "C" {
using DllGetClassObjectFn = com::HRESULT (*)(const com::CLSID* clsid, const com::IID* iid, void** object);
using DllCanUnloadNowFn = com::HRESULT (*)();
using DllRegisterServerFn = com::HRESULT (*)();
using DllUnregisterServerFn = com::HRESULT (*)();
}
