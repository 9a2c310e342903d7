// The container's side of the control plumbing: the class registry, loading a control library,
// and creating a control by its ProgID. The program links this (the static library
// progres_host), never the control library itself.
//
// Which library serves a class: the control library beside the program (ControlLibraryName() in
// the folder of the program's executable) when it is there, is a control library and provides the class; only
// otherwise the library the class registry names. The registry is the user's, shared by every copy
// of the program: it may name another build's library, or an older install's.
//
// The class registry is a small text file. It lives at
//   $VORLAN_CLASS_REGISTRY                        when that environment variable is set,
//   <user data folder>/Vorlan1/classes.reg        otherwise (QStandardPaths::GenericDataLocation,
//                                                 i.e. $XDG_DATA_HOME or ~/.local/share).
// SetClassRegistryPath sets the variable for this process, so that a control library loaded
// afterwards registers into the same file. Tests point it at a temporary file.
//
// Typical use by a program:
//   com::ComPtr<com::IDispatch> bar;
//   std::string error;
//   if (FAILED(com::CreateObject("Vorlan1.Progress", bar.put(), &error))) {
//       com::RegisterServer(dir + "/libprogres.so", &error);      // once, then try again
//       com::CreateObject("Vorlan1.Progress", bar.put(), &error);
//   }
#pragma once

#include "progres/com/com.h"
#include "progres/com/objects.h"

#include <string>

namespace com {

// Where the class registry file is (see above).
std::string ClassRegistryPath();
void SetClassRegistryPath(const std::string& path);

// The class id registered for a ProgID; REGDB_E_CLASSNOTREG when there is none (a malformed
// ProgID gives CO_E_CLASSSTRING).
HRESULT CLSIDFromProgID(const char* progId, CLSID* clsid);

// Creates an object of a class through the class factory of the library that serves it (see
// above) and returns its interface `iid` (AddRef'ed). The library stays loaded while this process may hold objects of it.
// On failure *error (when given) receives a message naming the cause: the class is not
// registered, the library is missing or is not a control library, the class is not in it.
HRESULT CoCreateInstance(REFCLSID clsid, REFIID iid, void** object, std::string* error = nullptr);

// CoCreateInstance by ProgID, returning the dispatch interface.
HRESULT CreateObject(const char* progId, IDispatch** object, std::string* error = nullptr);

// Loads the library at `path` and calls its DllRegisterServer / DllUnregisterServer.
HRESULT RegisterServer(const std::string& libraryPath, std::string* error = nullptr);
HRESULT UnregisterServer(const std::string& libraryPath, std::string* error = nullptr);

// The file name of the control library the program ships beside itself (libprogres.so, on
// Windows libprogres.dll).
std::string ControlLibraryName();

// Unloads every loaded control library whose DllCanUnloadNow says it holds no objects.
void CoFreeUnusedLibraries();

// The objects a container hands to controls, made in this module.
IFont* NewFont(const char* name, double points, int charset = 0, bool bold = false, bool italic = false);
IPicture* LoadPicture(const std::string& path, std::string* error = nullptr);  // BMP, JPEG, PNG
PropertyBag* NewPropertyBag();

}  // namespace com
