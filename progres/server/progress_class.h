// Identity of the Progress control class and the member ids of its dispatch interface _Progress.
// Callers bind by these numbers; they are part of the interface and never change.
#pragma once

#include "progres/com/com.h"
#include "progres/enums.h"  // the enumerations of the type library

namespace progres {

inline constexpr const char* kTypeLibName = "Vorlan1";
inline constexpr const char* kProgId = "Vorlan1.Progress";
inline constexpr const char* kClassName = "Progress";
inline constexpr const char* kTypeLibId = "{332B7D1F-C8D5-485F-A161-C9F132C4131E}";
inline constexpr const char* kClassId = "{C37D4249-C6A5-46A2-90F8-670E72475B24}";
inline constexpr const char* kDefaultInterfaceId = "{6B784A1B-56D0-491E-80B6-4780196B397C}";
inline constexpr const char* kEventInterfaceId = "{41DCF3D6-0E85-4E6F-87C8-331BA4EDB757}";

extern const com::CLSID CLSID_Progress;
extern const com::IID IID__Progress;  // the default dispatch interface
extern const com::IID IID___Progress;  // the event interface (no events)

namespace dispid {
inline constexpr com::DISPID Value = 0x68030000;
inline constexpr com::DISPID ShowText = 0x68030001;
inline constexpr com::DISPID Scrolling = 0x68030002;
inline constexpr com::DISPID Orientation = 0x68030003;
inline constexpr com::DISPID Max = 0x68030004;
inline constexpr com::DISPID Min = 0x68030005;
inline constexpr com::DISPID Image = 0x68030006;
inline constexpr com::DISPID hdc = 0x68030007;
inline constexpr com::DISPID hwnd = 0x68030008;
inline constexpr com::DISPID Font = 0x68030009;
inline constexpr com::DISPID Color = 0x6803000A;
inline constexpr com::DISPID BrushStyle = 0x6803000B;
inline constexpr com::DISPID DrawProgressBar = 0x6003000C;
inline constexpr com::DISPID DrawLine = 0x6003001D;
inline constexpr com::DISPID DrawGradient = 0x6003001F;
inline constexpr com::DISPID pDraw = 0x60030024;
}  // namespace dispid

}  // namespace progres
