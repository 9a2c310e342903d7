// progres-render: draws the Progress control to a PNG, e.g.
//   progres-render --style 9 --value 50 --size 657x33 --color 0xC56A31 --out bar.png
//   progres-render --gallery --out gallery.png
#include "render.h"

#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>

int main(int argc, char** argv)
{
    // Our flags are read before Qt sees them: Qt would take --style for its own.
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    // A command-line tool: no display needed unless one was asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    render::Options options;
    QString error;
    if (!render::ParseArguments(args, &options, &error)) {
        std::fprintf(stderr, "progres-render: %s\n\n%s", qPrintable(error), qPrintable(render::Usage()));
        return render::kBadUsage;
    }
    if (options.help) {
        std::fputs(qPrintable(render::Usage()), stdout);
        return render::kOk;
    }

    bool badValue = false;
    const QString libraryDir = QCoreApplication::applicationDirPath();
    const QImage image = options.gallery ? render::RenderGallery(options, libraryDir, &error, &badValue)
                                         : render::RenderOne(options, libraryDir, &error, &badValue);
    if (image.isNull()) {
        std::fprintf(stderr, "progres-render: %s\n", qPrintable(error));
        return badValue ? render::kBadUsage : render::kFailed;
    }

    QImageWriter writer(options.out, "png");
    if (!writer.write(image)) {
        std::fprintf(stderr, "progres-render: cannot write %s: %s\n", qPrintable(options.out),
                     qPrintable(writer.errorString()));
        return render::kFailed;
    }
    return render::kOk;
}
