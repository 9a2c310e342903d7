// progres-render: creates the Progress control by its ProgID, drives it by dispatch ids only and
// writes its client area to a PNG.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace render {

// What the command line asked for; an unset property keeps the control's own default.
struct Options {
    std::optional<std::int32_t> style;
    std::optional<std::int32_t> value;
    std::optional<std::int32_t> color;
    std::optional<std::int32_t> orientation;
    std::optional<std::int32_t> brushStyle;
    int width = 238;  // the control's default size: 3570 x 360 twips
    int height = 24;
    bool sizeGiven = false;
    bool showText = false;
    QString image;
    QString out;
    bool gallery = false;
    bool help = false;
};

// Exit statuses.
constexpr int kOk = 0;
constexpr int kFailed = 1;  // the control or the PNG could not be made
constexpr int kBadUsage = 2;  // a bad flag or value

// Parses the arguments (without the program name). On a bad flag or value returns false and
// sets *error to a message naming it.
bool ParseArguments(const QStringList& args, Options* options, QString* error);
QString Usage();

// The control, created by ProgID (registering the library in `libraryDir` once if the class is
// unknown), drawn once as the options say. On failure returns a null image and sets *error;
// *badValue tells whether the control refused one of the given values.
QImage RenderOne(const Options& options, const QString& libraryDir, QString* error, bool* badValue);

// All ten styles at 0, 50 and 100 %, one row per style, with labels.
QImage RenderGallery(const Options& options, const QString& libraryDir, QString* error, bool* badValue);

}  // namespace render
