/*
 * Turns command-line arguments into a picture of the progress control. ParseArguments() fills
 * Options; RenderOne() then draws one control and RenderGallery() a labelled sheet of thirty, both
 * by the same path of Control::create(), Draw() and Control::pixels(). A null image means failure:
 * *error says why, and *badValue separates values that were refused from a control that could not
 * be made or read, which main() turns into different exit codes.
 */
#include "render.h"

#include "progres/host/host.h"
#include "progres/com/objects.h"
#include "progres/server/progress_class.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QFont>
#include <QPainter>

#include <limits>
#include <string>

namespace render {

namespace {

// Inclusive limit for each side in ParseSize(); the --size message in ParseArguments() spells the
// number out again, so change both.
constexpr int kMaxSide = 16384;  // the largest bitmap the raster layer makes

bool ParseInt32(const QString& text, std::int32_t* out)
{
    bool ok = false;
    // Parsed as 64 bits so that the range test can see an overflow: 2147483648 is read correctly
    // and then refused. Empty text or trailing letters leave ok false.
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return false;
    *out = std::int32_t(v);
    return true;
}

// A colour as assigned to Color: decimal, or 0x-hex up to 8 digits; values up to 0xFFFFFFFF
// (system-colour references have the top bit set) are taken as their 32-bit pattern.
bool ParseColor(const QString& text, std::int32_t* out)
{
    const QString t = text.trimmed();
    bool ok = false;
    qlonglong v = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = t.mid(2);
        // Eight hex digits cover the whole 32-bit range; longer text is refused even if its
        // leading digits are zeros.
        if (digits.isEmpty() || digits.size() > 8) return false;
        v = digits.toLongLong(&ok, 16);
    } else {
        v = t.toLongLong(&ok, 10);
    }
    // The bounds admit signed and unsigned spellings: 0x8000000D is 2147483661, past the signed
    // maximum, and the casts below turn it into -2147483635, while a decimal -1 gives the same
    // pattern as 0xFFFFFFFF.
    if (!ok || v < std::numeric_limits<std::int32_t>::min() || v > 0xFFFFFFFFLL) return false;
    *out = std::int32_t(std::uint32_t(v));
    return true;
}

bool ParseSize(const QString& text, int* w, int* h)
{
    // Empty parts are kept so that "657x" yields two parts and fails on the empty height. "657X33"
    // is accepted, and "1x2x3" fails the count.
    const QStringList parts = text.trimmed().split(QLatin1Char('x'), Qt::KeepEmptyParts, Qt::CaseInsensitive);
    if (parts.size() != 2) return false;
    bool okW = false, okH = false;
    const int width = parts[0].toInt(&okW);
    const int height = parts[1].toInt(&okH);
    if (!okW || !okH || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
    *w = width;
    *h = height;
    return true;
}

QString Describe(com::HRESULT hr) { return QString::fromUtf8(com::DescribeResult(hr)); }

// One control created by ProgID, held for one picture.
class Control {
public:
    // Must succeed before the other members are called: they use dispatch_ and control_, two
    // interfaces of the same object, without checking them.
    bool create(const QString& libraryDir, QString* error)
    {
        std::string why;
        if (com::FAILED(com::CreateObject(progres::kProgId, dispatch_.put(), &why))) {
            // A fresh or moved folder: register the library beside us and try once more.
            const std::string library = (libraryDir + QStringLiteral("/libprogres.so")).toStdString();
            std::string regError;
            // The second attempt runs only if registration worked. If it did not, the registration
            // error is the one reported, since why still holds the first attempt's reason.
            if (com::FAILED(com::RegisterServer(library, &regError))
                || com::FAILED(com::CreateObject(progres::kProgId, dispatch_.put(), &why))) {
                *error = QStringLiteral("cannot create %1: %2")
                             .arg(QString::fromLatin1(progres::kProgId),
                                  QString::fromStdString(regError.empty() ? why : regError));
                return false;
            }
        }
        control_ = com::ComPtr<com::IControlObject>::query(dispatch_.get(), com::IID_IControlObject);
        if (!control_) {
            *error = QStringLiteral("%1 is not a control").arg(QString::fromLatin1(progres::kProgId));
            return false;
        }
        return true;
    }

    com::HRESULT setSize(int w, int h) { return control_->SetClientSize(w, h); }
    com::HRESULT put(com::DISPID id, const com::VARIANT& v) { return com::PutProperty(dispatch_.get(), id, v); }
    com::HRESULT putRef(com::DISPID id, com::IDispatch* object)
    {
        return com::PutRefProperty(dispatch_.get(), id, object);
    }
    com::HRESULT redraw()
    {
        return com::CallMethod(dispatch_.get(), progres::dispid::DrawProgressBar, nullptr, 0, nullptr);
    }
    QImage pixels(int w, int h)
    {
        const std::uint32_t* bits = nullptr;
        int width = 0, height = 0, stride = 0;
        if (com::FAILED(control_->GetWindowPixels(&bits, &width, &height, &stride)) || !bits) return {};
        // The control's stride is taken as pixels while QImage wants bytes per line, so 657
        // becomes 2628. This QImage merely wraps the control's buffer; copy() makes the result
        // independent of the control and trims it to the size asked for, or to the control's own
        // size where that is smaller.
        return QImage(reinterpret_cast<const uchar*>(bits), width, height, stride * 4, QImage::Format_RGB32)
            .copy(0, 0, std::min(w, width), std::min(h, height));
    }

private:
    com::ComPtr<com::IDispatch> dispatch_;
    com::ComPtr<com::IControlObject> control_;
};

// The Image property is assigned as an IDispatch, so the picture is asked for that interface. The
// result is null if it has none, which Draw() reports as a refused --image.
com::ComPtr<com::IDispatch> PictureDispatch(com::IPicture* picture)
{
    return com::ComPtr<com::IDispatch>::query(picture, com::IID_IDispatch);
}

// Applies the options to the control and redraws once; false with *error naming the property
// the control refused.
bool Draw(Control& c, const Options& o, com::IPicture* picture, QString* error)
{
    // Words the message for a refusal; the callers below return at once, so later properties are
    // not set.
    auto check = [&](com::HRESULT hr, const char* what) {
        if (com::SUCCEEDED(hr)) return true;
        *error = QStringLiteral("the control refused %1: %2").arg(QLatin1String(what), Describe(hr));
        return false;
    };
    if (!check(c.setSize(o.width, o.height), "--size")) return false;
    // These tests ask whether an option was given, not whether it is nonzero: --style 0 or --value
    // 0 is still sent, and an option left out keeps the control's default.
    if (o.color && !check(c.put(progres::dispid::Color, com::MakeI4(*o.color)), "--color")) return false;
    if (o.orientation && !check(c.put(progres::dispid::Orientation, com::MakeI4(*o.orientation)), "--orientation"))
        return false;
    if (o.brushStyle && !check(c.put(progres::dispid::BrushStyle, com::MakeI4(*o.brushStyle)), "--brush-style"))
        return false;
    if (picture) {
        const com::ComPtr<com::IDispatch> pd = PictureDispatch(picture);
        if (!check(pd ? c.putRef(progres::dispid::Image, pd.get()) : com::E_NOINTERFACE, "--image")) return false;
    }
    if (o.showText && !check(c.put(progres::dispid::ShowText, com::MakeBool(true)), "--show-text")) return false;
    if (o.style && !check(c.put(progres::dispid::Scrolling, com::MakeI4(*o.style)), "--style")) return false;
    if (o.value && !check(c.put(progres::dispid::Value, com::MakeI4(*o.value)), "--value")) return false;
    // A failure while drawing is charged to the values as a whole, since no single flag can be
    // named.
    return check(c.redraw(), "these values (while drawing)");
}

com::ComPtr<com::IPicture> LoadImageFile(const QString& path, QString* error)
{
    std::string why;
    com::ComPtr<com::IPicture> picture(com::LoadPicture(path.toStdString(), &why), false);
    if (!picture) *error = QStringLiteral("cannot load --image %1: %2").arg(path, QString::fromStdString(why));
    return picture;
}

// The gallery's Picture tile when no --image is given: an 8 x 8 checker of two shades.
com::ComPtr<com::IPicture> BuiltInTile(std::int32_t color)
{
    // The colour has red in its lowest byte: 0xC56A31 becomes red 0x31, green 0x6A, blue 0xC5.
    // rgb() below then gives Qt's order, with blue lowest.
    const QColor c(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    const std::uint32_t dark = c.darker(130).rgb();
    const std::uint32_t light = c.lighter(160).rgb();
    std::uint32_t pixels[64];
    // x / 4 and y / 4 are 0 or 1, so the XOR makes four 4 x 4 squares: those starting at (0,0) and
    // (4,4) are dark, the other two light.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) pixels[y * 8 + x] = ((x / 4) ^ (y / 4)) ? light : dark;
    return com::ComPtr<com::IPicture>(com::CreateStdPicture(com::PICTYPE_BITMAP, 8, 8, pixels, 8), false);
}

}  // namespace

// The gallery's cell size and colour are quoted here by hand and must follow RenderGallery() when
// they change there.
QString Usage()
{
    return QStringLiteral(
        "usage: progres-render [options] --out FILE.png\n"
        "       progres-render --gallery [options] --out FILE.png\n"
        "\n"
        "Creates the Vorlan1.Progress control, applies the options, redraws it once and writes\n"
        "its client area to a PNG. Unset properties keep the control's own defaults.\n"
        "\n"
        "  --style N          Scrolling: 0 Standard, 1 Smooth, 2 Search, 3 OfficeXP, 4 Pastel,\n"
        "                     5 JavT, 6 MediaPlayer, 7 CustomBrush, 8 Picture, 9 Metallic\n"
        "  --value V          Value\n"
        "  --size WxH         client size in pixels (default 238x24)\n"
        "  --color C          Color, decimal or 0x-hex (0x8000000D: a system colour)\n"
        "  --orientation O    Orientation: 0 horizontal, 1 vertical\n"
        "  --brush-style B    BrushStyle of the CustomBrush style (0..6)\n"
        "  --show-text        ShowText on\n"
        "  --image FILE       Image of the Picture style (BMP, JPEG, PNG)\n"
        "  --out FILE.png     where to write the picture\n"
        "  --gallery          all ten styles at 0, 50 and 100 % in one picture (cells 320x28\n"
        "                     in 0xC56A31 unless --size and --color say otherwise)\n"
        "  --help             this text\n"
        "\n"
        "Exit status: 0 written, 1 the control or the file could not be made, 2 a bad flag or value.\n");
}

// Takes the arguments without the program name. On false, *error is set and *o may be partly
// filled. --help returns true before values and --out are checked, but an unknown flag beside it
// still fails, as parse() comes first.
bool ParseArguments(const QStringList& args, Options* o, QString* error)
{
    const QCommandLineOption help(QStringList {QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption showText(QStringLiteral("show-text"));
    const QCommandLineOption gallery(QStringLiteral("gallery"));
    const QCommandLineOption style(QStringLiteral("style"), QString(), QStringLiteral("N"));
    const QCommandLineOption value(QStringLiteral("value"), QString(), QStringLiteral("V"));
    const QCommandLineOption size(QStringLiteral("size"), QString(), QStringLiteral("WxH"));
    const QCommandLineOption color(QStringLiteral("color"), QString(), QStringLiteral("C"));
    const QCommandLineOption orientation(QStringLiteral("orientation"), QString(), QStringLiteral("O"));
    const QCommandLineOption brushStyle(QStringLiteral("brush-style"), QString(), QStringLiteral("B"));
    const QCommandLineOption image(QStringLiteral("image"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("FILE.png"));
    QCommandLineParser parser;
    parser.addOptions({help, showText, gallery, style, value, size, color, orientation, brushStyle, image, out});
    // QCommandLineParser skips the first entry as the program's name, so one is put in front.
    if (!parser.parse(QStringList {QStringLiteral("progres-render")} + args)) {
        if (!parser.unknownOptionNames().isEmpty()) {
            const QString name = parser.unknownOptionNames().first();
            *error = QStringLiteral("unknown flag \"%1%2\"").arg(QLatin1String(name.size() == 1 ? "-" : "--"), name);
        } else if (!args.isEmpty() && args.last().startsWith(QLatin1String("--"))) {
            // A flag that takes a value, given last without one.
            *error = QStringLiteral("%1 needs a value").arg(args.last());
        } else {
            *error = parser.errorText();
        }
        return false;
    }
    if (parser.isSet(help)) {
        o->help = true;
        return true;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unknown flag \"%1\"").arg(parser.positionalArguments().first());
        return false;
    }
    o->showText = parser.isSet(showText);
    o->gallery = parser.isSet(gallery);

    // Each value as the flag that gave it expects; a flag given twice keeps its last value.
    const auto bad = [&](const QCommandLineOption& option, const char* expected) {
        *error = QStringLiteral("bad value \"%1\" for --%2: expected %3")
                     .arg(parser.value(option), option.names().first(), QLatin1String(expected));
        return false;
    };
    const auto integer = [&](const QCommandLineOption& option, std::optional<std::int32_t>* target) {
        // An absent option passes and leaves its target unset, so the control's default stays.
        if (!parser.isSet(option)) return true;
        std::int32_t n = 0;
        if (!ParseInt32(parser.value(option), &n)) return bad(option, "a 32-bit integer");
        *target = n;
        return true;
    };
    // The checks run in a fixed order, so with two bad values the one tested first is reported,
    // not the first on the command line.
    if (!integer(style, &o->style) || !integer(value, &o->value)) return false;
    if (parser.isSet(size)) {
        if (!ParseSize(parser.value(size), &o->width, &o->height)) return bad(size, "WxH, each from 1 to 16384");
        // Lets RenderGallery() tell an explicit --size from the default: --size 238x24 is kept
        // there, while no --size means 320x28.
        o->sizeGiven = true;
    }
    if (parser.isSet(color)) {
        std::int32_t n = 0;
        if (!ParseColor(parser.value(color), &n)) return bad(color, "a 32-bit colour, decimal or 0x-hex");
        o->color = n;
    }
    if (!integer(orientation, &o->orientation) || !integer(brushStyle, &o->brushStyle)) return false;
    if (parser.isSet(image)) {
        const QString file = parser.value(image);
        // This catches a path that is not a file; whether the file holds a picture shows when
        // LoadImageFile() reads it.
        if (file.isEmpty() || !QFileInfo(file).isFile()) return bad(image, "an existing picture file");
        o->image = file;
    }
    if (parser.isSet(out)) {
        if (parser.value(out).isEmpty()) return bad(out, "a file name");
        o->out = parser.value(out);
    }
    if (o->out.isEmpty()) {
        *error = QStringLiteral("--out FILE.png is required");
        return false;
    }
    return true;
}

QImage RenderOne(const Options& options, const QString& libraryDir, QString* error, bool* badValue)
{
    *badValue = false;
    com::ComPtr<com::IPicture> picture;
    if (!options.image.isEmpty()) {
        // Loaded before the control is created, so an unreadable picture is reported even where
        // the control cannot be made.
        picture = LoadImageFile(options.image, error);
        if (!picture) {
            *badValue = true;
            return {};
        }
    }
    Control control;
    if (!control.create(libraryDir, error)) return {};
    // A refusal by the control counts as a bad value, whereas failing to create it or to read its
    // pixels leaves *badValue false.
    if (!Draw(control, options, picture.get(), error)) {
        *badValue = true;
        return {};
    }
    QImage image = control.pixels(options.width, options.height);
    if (image.isNull()) *error = QStringLiteral("the control showed no pixels");
    return image;
}

// Draws ten rows, one per style, by three columns of values. --style and --value are overridden in
// each cell, --image reaches the Picture row alone, and the remaining options apply throughout.
// Drawing text needs a QGuiApplication. One failed cell gives up the whole sheet.
QImage RenderGallery(const Options& options, const QString& libraryDir, QString* error, bool* badValue)
{
    *badValue = false;
    static const char* const names[10] = {"Standard", "Smooth",      "Search",      "OfficeXP", "Pastel",
                                          "JavT",     "MediaPlayer", "CustomBrush", "Picture",  "Metallic"};
    const int values[3] = {0, 50, 100};

    Options cell = options;
    if (!options.sizeGiven) {
        cell.width = 320;
        cell.height = 28;
    }
    // Must be set before the tile is made, because the BuiltInTile() call below dereferences it.
    if (!cell.color) cell.color = 0xC56A31;
    com::ComPtr<com::IPicture> picture;
    if (!options.image.isEmpty()) {
        picture = LoadImageFile(options.image, error);
        if (!picture) {
            *badValue = true;
            return {};
        }
    } else {
        picture = BuiltInTile(*cell.color);
    }

    const int margin = 10, labelWidth = 130, header = 24, gap = 8;
    // With the default cells the sheet is 20 + 130 + 3 * 320 + 2 * 8 = 1126 wide and 20 + 24 + 10
    // * 28 + 9 * 8 = 396 high.
    const int width = margin * 2 + labelWidth + 3 * cell.width + 2 * gap;
    const int height = margin * 2 + header + 10 * cell.height + 9 * gap;
    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(QColor(0xEE, 0xEE, 0xEE));
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(QColor(0x30, 0x30, 0x30));
    for (int col = 0; col < 3; ++col) {
        const QRect r(margin + labelWidth + col * (cell.width + gap), margin, cell.width, header);
        painter.drawText(r, Qt::AlignCenter, QStringLiteral("%1 %").arg(values[col]));
    }
    for (int style = 0; style < 10; ++style) {
        // Rows are 36 px apart at the default size: style 9 starts at 10 + 24 + 9 * 36 = 358 and
        // ends at 386, leaving the bottom margin of 10.
        const int y = margin + header + style * (cell.height + gap);
        painter.drawText(QRect(margin, y, labelWidth - 8, cell.height), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1  %2").arg(style).arg(QLatin1String(names[style])));
        for (int col = 0; col < 3; ++col) {
            // A fresh control per cell: a caption drawn in one must not change the next.
            Control control;
            if (!control.create(libraryDir, error)) return {};
            Options o = cell;
            o.style = style;
            o.value = values[col];
            // Index 8 is the Picture style; the other rows get no image even when --image was
            // given.
            if (!Draw(control, o, style == 8 ? picture.get() : nullptr, error)) {
                *error = QStringLiteral("%1 at %2 %: %3").arg(QLatin1String(names[style])).arg(values[col]).arg(*error);
                *badValue = true;
                return {};
            }
            const QImage bar = control.pixels(cell.width, cell.height);
            if (bar.isNull()) {
                *error = QStringLiteral("the control showed no pixels");
                return {};
            }
            painter.drawImage(margin + labelWidth + col * (cell.width + gap), y, bar);
        }
    }
    return sheet;
}

}  // namespace render
