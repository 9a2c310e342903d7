// A second program for the photo tests, run as a child process so that its memory is its own:
//
//   photo_helper <file>   reads the photo file as the registration window does and shows it
//                         in a box of the archive's size; prints "accepted" or "refused",
//                         then how much the peak memory rose above idle, in KB
#include "screens/students/photo.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

#include <sys/resource.h>

namespace {

long peakKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) return 64;
    const long idle = peakKb();
    const students::PhotoFile file = students::readPhotoFile(QString::fromLocal8Bit(argv[1]));
    // The archive shows a stored photo whatever the registration thought of it.
    QFile raw(QString::fromLocal8Bit(argv[1]));
    raw.open(QIODevice::ReadOnly);
    const QImage shown = students::decodePhoto(raw.readAll(), QSize(153, 218));
    std::printf("%s\n%ld\n", file.ok() && !shown.isNull() ? "accepted" : "refused", peakKb() - idle);
    return 0;
}
