// System colours: the desktop palette of the running application, or a fixed table.
#include "progres/gdi/gdi_internal.h"

#include <QGuiApplication>
#include <QPalette>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace gdi {
namespace {

// The classic desktop colours (the blue desktop theme), by index.
constexpr std::array<COLORREF, SYS_COLOR_COUNT> kFixed = {
    RGB(212, 208, 200),  //  0 COLOR_SCROLLBAR
    RGB(0, 78, 152),  //  1 COLOR_BACKGROUND
    RGB(0, 84, 227),  //  2 COLOR_ACTIVECAPTION
    RGB(122, 150, 223),  //  3 COLOR_INACTIVECAPTION
    RGB(255, 255, 255),  //  4 COLOR_MENU
    RGB(255, 255, 255),  //  5 COLOR_WINDOW
    RGB(0, 0, 0),  //  6 COLOR_WINDOWFRAME
    RGB(0, 0, 0),  //  7 COLOR_MENUTEXT
    RGB(0, 0, 0),  //  8 COLOR_WINDOWTEXT
    RGB(255, 255, 255),  //  9 COLOR_CAPTIONTEXT
    RGB(212, 208, 200),  // 10 COLOR_ACTIVEBORDER
    RGB(212, 208, 200),  // 11 COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // 12 COLOR_APPWORKSPACE
    RGB(49, 106, 197),  // 13 COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // 14 COLOR_HIGHLIGHTTEXT
    RGB(236, 233, 216),  // 15 COLOR_BTNFACE
    RGB(172, 168, 153),  // 16 COLOR_BTNSHADOW
    RGB(172, 168, 153),  // 17 COLOR_GRAYTEXT
    RGB(0, 0, 0),  // 18 COLOR_BTNTEXT
    RGB(216, 228, 248),  // 19 COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // 20 COLOR_BTNHIGHLIGHT
    RGB(113, 111, 100),  // 21 COLOR_3DDKSHADOW
    RGB(241, 239, 226),  // 22 COLOR_3DLIGHT
    RGB(0, 0, 0),  // 23 COLOR_INFOTEXT
    RGB(255, 255, 225),  // 24 COLOR_INFOBK
    RGB(181, 181, 181),  // 25
    RGB(0, 0, 128),  // 26 COLOR_HOTLIGHT
    RGB(61, 149, 255),  // 27 COLOR_GRADIENTACTIVECAPTION
    RGB(157, 185, 235),  // 28 COLOR_GRADIENTINACTIVECAPTION
    RGB(49, 106, 197),  // 29 COLOR_MENUHILIGHT
    RGB(236, 233, 216),  // 30 COLOR_MENUBAR
};

bool g_fixed = false;
std::array<std::optional<COLORREF>, SYS_COLOR_COUNT> g_overrides;

bool UseFixed()
{
    if (g_fixed || !detail::HaveGuiApplication()) return true;
    // The toolkit's reader takes the same lock as its writers: another thread may be setting a
    // variable at this moment.
    return qEnvironmentVariable("VORLAN_GDI_SYSCOLORS") == QLatin1String("fixed");
}

COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// The palette role that plays each system colour on this desktop; -1 keeps the fixed colour.
COLORREF FromPalette(int index)
{
    const QPalette pal = QGuiApplication::palette();
    auto role = [&](QPalette::ColorRole r) { return FromQColor(pal.color(QPalette::Active, r)); };
    switch (index) {
    case COLOR_WINDOW:
    case COLOR_MENU: return role(QPalette::Base);
    case COLOR_WINDOWTEXT:
    case COLOR_MENUTEXT: return role(QPalette::Text);
    case COLOR_HIGHLIGHT:
    case COLOR_MENUHILIGHT: return role(QPalette::Highlight);
    case COLOR_HIGHLIGHTTEXT: return role(QPalette::HighlightedText);
    case COLOR_BTNFACE:
    case COLOR_SCROLLBAR:
    case COLOR_MENUBAR:
    case COLOR_ACTIVEBORDER:
    case COLOR_INACTIVEBORDER: return role(QPalette::Button);
    case COLOR_BTNTEXT: return role(QPalette::ButtonText);
    case COLOR_BTNSHADOW: return role(QPalette::Dark);
    case COLOR_BTNHIGHLIGHT: return role(QPalette::Light);
    case COLOR_3DDKSHADOW: return role(QPalette::Shadow);
    case COLOR_3DLIGHT: return role(QPalette::Midlight);
    case COLOR_INFOBK: return role(QPalette::ToolTipBase);
    case COLOR_INFOTEXT: return role(QPalette::ToolTipText);
    case COLOR_HOTLIGHT: return role(QPalette::Link);
    case COLOR_GRAYTEXT: return FromQColor(pal.color(QPalette::Disabled, QPalette::Text));
    default: return kFixed[std::size_t(index)];
    }
}

}  // namespace

DWORD GetSysColor(int index)
{
    if (index < 0 || index >= SYS_COLOR_COUNT) return 0;
    if (g_overrides[std::size_t(index)]) return *g_overrides[std::size_t(index)];
    return UseFixed() ? kFixed[std::size_t(index)] : FromPalette(index);
}

BOOL SetSysColors(int count, const int* indexes, const COLORREF* colors)
{
    if (count < 0 || (count > 0 && (!indexes || !colors))) return 0;
    for (int i = 0; i < count; ++i)
        if (indexes[i] >= 0 && indexes[i] < SYS_COLOR_COUNT)
            g_overrides[std::size_t(indexes[i])] = colors[i] & 0xFFFFFF;
    return 1;
}

void UseFixedSysColors(bool fixed) { g_fixed = fixed; }

void ResetSysColors() { g_overrides.fill(std::nullopt); }

}  // namespace gdi
