// DrawText: glyphs through Qt's font rasteriser, onto the DC's own pixels.
#include "progres/gdi/gdi_internal.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cmath>
#include <cstring>

namespace gdi {
namespace detail {

// Measures and paints a single line of Latin-1 text directly in the pixels of a DC. DrawText turns
// the DC's font into a QFont and its metrics, both built on first use and kept in the Font, and
// from them works out the text's size and place. It then either reports that size in the rectangle
// or paints through a QImage laid over the surface. Without a QGuiApplication nothing is painted
// and the measured size is 0.
bool HaveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

QFont& QFontOf(Font& font)
{
    if (!font.qfont) {
        const LOGFONT& lf = font.lf;
        QFont f(QString::fromLatin1(lf.lfFaceName));
        f.setStyleHint(QFont::SansSerif);
        f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
        f.setHintingPreference(QFont::PreferFullHinting);
        f.setKerning(false);
        // A negative height is the character size itself: -13 gives 13 pixels.
        if (lf.lfHeight < 0) {
            f.setPixelSize(int(-std::int64_t(lf.lfHeight)));
        } else if (lf.lfHeight > 0) {
            // A cell height: find the character size whose ascent + descent come closest.
            f.setPixelSize(100);
            // Measuring at 100 pixels gives the ratio of cell to character size. If the cell is
            // then 117 high, a wanted cell of 16 gives 1600 / 117 = 13.7, so 14 pixels.
            const int cell100 = QFontMetrics(f).height();
            int px = cell100 > 0 ? int(std::lround(lf.lfHeight * 100.0 / cell100)) : lf.lfHeight;
            f.setPixelSize(std::max(px, 1));
        } else {
            f.setPixelSize(11);
        }
        // A weight of 0 or less means normal, 400; the clamp keeps the rest in the range QFont
        // accepts.
        f.setWeight(QFont::Weight(std::clamp(lf.lfWeight <= 0 ? 400 : lf.lfWeight, 1, 1000)));
        f.setItalic(lf.lfItalic != 0);
        f.setUnderline(lf.lfUnderline != 0);
        f.setStrikeOut(lf.lfStrikeOut != 0);
        font.qfont = f;
    }
    return *font.qfont;
}

const QFontMetrics& MetricsOf(Font& font)
{
    if (!font.metrics) font.metrics.emplace(QFontOf(font));
    return *font.metrics;
}

}  // namespace detail

using namespace detail;

int DrawText(HDC hdc, const char* text, int count, RECT* rect, UINT format)
{
    Dc* dc = GetDcObject(hdc);
    if (!dc || !rect) return 0;
    const int n = count < 0 ? (text ? int(std::strlen(text)) : 0) : count;
    const QString s = QString::fromLatin1(text ? text : "", n);
    Font* font = SelectedFont(*dc);
    int width = 0, height = 0, ascent = 0;
    if (font && HaveGuiApplication()) {
        const QFontMetrics& fm = MetricsOf(*font);
        width = s.isEmpty() ? 0 : fm.horizontalAdvance(s);
        height = fm.height();
        ascent = fm.ascent();
    }
    // Measuring leaves before SurfaceOf, so it neither forces a pending fill nor counts as a
    // painting.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + width;
        rect->bottom = rect->top + height;
        return height;
    }
    if (!font || !HaveGuiApplication()) return height;

    const RECT r = *rect;
    int x = r.left, y = r.top;
    if (format & DT_CENTER)
        x = r.left + (r.right - r.left - width) / 2;
    else if (format & DT_RIGHT)
        x = r.right - width;
    // Vertical placement applies to single-line text only; otherwise the text starts at the top.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = r.top + (r.bottom - r.top - height) / 2;
        else if (format & DT_BOTTOM)
            y = r.bottom - height;
    }

    // Write access, the default, settles any pending fill or shared picture first, because the
    // painter touches pixels scattered over the surface.
    Surface surf = SurfaceOf(*dc);
    if (!surf || s.isEmpty()) return height;
    QRect clip(0, 0, surf.width, surf.height);
    // QRect's corner points are inclusive while a RECT's right and bottom are exclusive, hence the
    // - 1: 0 to 10 covers pixels 0 to 9.
    if (!(format & DT_NOCLIP)) clip &= QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    if (clip.isEmpty()) return height;

    // The image borrows the surface's memory, so painting needs no copy back. The stride is in
    // pixels, and QImage wants bytes.
    QImage image(reinterpret_cast<uchar*>(surf.bits), surf.width, surf.height, qsizetype(surf.stride) * 4,
                 QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(clip);
    // Only the text's own cell gets the background colour, not the whole rectangle.
    if (dc->bkMode == OPAQUE) painter.fillRect(QRect(x, y, width, height), QColor::fromRgb(ToPixel(dc->bkColor)));
    painter.setFont(QFontOf(*font));
    painter.setPen(QColor::fromRgb(ToPixel(dc->textColor)));
    // Qt places text by its baseline, so the ascent is added to the top edge.
    painter.drawText(QPoint(x, y + ascent), s);
    painter.end();
    Touch(*dc);
    return height;
}

}  // namespace gdi
