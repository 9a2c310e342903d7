// Pixel checks for the progress control's tests.
//
// A failing check names every wrong pixel (up to a limit) with its coordinates, the expected and
// the actual colour, and writes the actual picture and a difference picture (wrong pixels red) to
// the test output folder, so that nobody has to re-run a test under a debugger to see what broke.
#pragma once

#include "progres/gdi/gdi.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <QTest>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pixel_check {

struct Pixel {
    int x;
    int y;
    gdi::COLORREF color;  // 0x00BBGGRR
};

inline QString ColorText(gdi::COLORREF c) { return QString::asprintf("0x%06X", unsigned(c)); }

inline QImage Picture(gdi::HDC dc)
{
    const gdi::SurfaceView s = gdi::GetSurface(dc);
    if (!s.bits) return {};
    return QImage(reinterpret_cast<const uchar*>(s.bits), s.width, s.height, qsizetype(s.stride) * 4,
                  QImage::Format_RGB32)
        .copy();
}

inline QString OutputFolder()
{
#ifdef PROGRES_TEST_OUTPUT_DIR
    return QStringLiteral(PROGRES_TEST_OUTPUT_DIR);
#else
    return QDir::tempPath();
#endif
}

// Writes <name>-actual.png and <name>-diff.png; returns the folder for the message.
inline QString SaveFailure(const QString& name, gdi::HDC dc, const std::vector<std::pair<int, int>>& wrong)
{
    QImage actual = Picture(dc);
    if (actual.isNull()) return {};
    QString safe = name;
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    const QString base = OutputFolder() + "/" + safe;
    actual.save(base + "-actual.png");
    QImage diff = actual.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
    for (auto [x, y] : wrong) diff.setPixel(x, y, qRgb(255, 0, 0));
    diff.save(base + "-diff.png");
    return base + "-{actual,diff}.png";
}

// Compares listed pixels. Returns an empty string when all match, else the report.
inline QString Compare(gdi::HDC dc, const std::vector<Pixel>& expected, const QString& name)
{
    QStringList lines;
    std::vector<std::pair<int, int>> wrong;
    for (const Pixel& p : expected) {
        const gdi::COLORREF actual = gdi::GetPixel(dc, p.x, p.y);
        if (actual != p.color) {
            wrong.emplace_back(p.x, p.y);
            if (lines.size() < 40)
                lines << QString("  (%1, %2): expected %3, actual %4")
                             .arg(p.x)
                             .arg(p.y)
                             .arg(ColorText(p.color), ColorText(actual));
        }
    }
    if (wrong.empty()) return {};
    const QString files = SaveFailure(name, dc, wrong);
    return QString("%1: %2 of %3 pixels differ%4\n%5")
        .arg(name)
        .arg(wrong.size())
        .arg(expected.size())
        .arg(files.isEmpty() ? QString() : " (pictures: " + files + ")")
        .arg(lines.join('\n'));
}

// Compares a whole rectangle against a function giving the expected colour of each pixel.
inline QString CompareRect(gdi::HDC dc, const gdi::RECT& r, const std::function<gdi::COLORREF(int, int)>& expected,
                           const QString& name)
{
    std::vector<Pixel> all;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) all.push_back({x, y, expected(x, y)});
    return Compare(dc, all, name);
}

}  // namespace pixel_check

// QVERIFY with the report of a pixel comparison.
#define CHECK_PIXELS(report)                                                                                           \
    do {                                                                                                               \
        const QString pixelReport_ = (report);                                                                         \
        QVERIFY2(pixelReport_.isEmpty(), qPrintable(pixelReport_));                                                    \
    } while (0)
