#include "screens/students/photo.h"

#include "forms/controls.h"
#include "forms/twips.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

namespace students {

namespace {

PhotoKind kindOfFormat(const QByteArray& format)
{
    if (format == "bmp") return PhotoKind::Bmp;
    if (format == "jpeg" || format == "jpg") return PhotoKind::Jpeg;
    return PhotoKind::None;
}

// The picture format of what the device holds, judged by its first bytes only.
PhotoKind kindOfDevice(QIODevice* device)
{
    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    return reader.canRead() ? kindOfFormat(reader.format()) : PhotoKind::None;
}

// A BMP or JPEG picture whose header gives an allowed size. Reads the header only.
bool usablePicture(QImageReader& reader)
{
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead() || kindOfFormat(reader.format()) == PhotoKind::None) return false;
    return photoSizeAllowed(reader.size());
}

}  // namespace

bool photoSizeAllowed(const QSize& size)
{
    return size.width() > 0 && size.height() > 0 && qint64(size.width()) * size.height() <= kMaxPhotoPixels;
}

PhotoKind photoKind(const QByteArray& bytes)
{
    if (bytes.isEmpty()) return PhotoKind::None;
    QByteArray copy = bytes;  // shares the data; QBuffer needs a non-const array
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly)) return PhotoKind::None;
    return kindOfDevice(&buffer);
}

QImage decodePhoto(const QByteArray& bytes, const QSize& size)
{
    if (bytes.isEmpty()) return QImage();
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly)) return QImage();
    QImageReader reader(&buffer);
    if (!usablePicture(reader)) return QImage();
    // The photo box stretches the picture to fill it: scale to the box, aspect ignored.
    // A JPEG is then decoded at the reduced size directly.
    if (size.isValid() && !size.isEmpty()) reader.setScaledSize(size);
    QImage image = reader.read();
    if (!image.isNull() && size.isValid() && !size.isEmpty() && image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

PhotoFile readPhotoFile(const QString& path)
{
    PhotoFile result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = unreadablePhotoMessage();
        return result;
    }
    // Look at the first bytes before reading the whole file: anything that is not a BMP or
    // JPEG picture is refused without being loaded.
    if (kindOfDevice(&file) == PhotoKind::None) {
        result.error = notAPhotoMessage();
        return result;
    }
    // Then its size, from the header alone: a picture too large to decode is refused unread.
    if (!file.seek(0)) {
        result.error = unreadablePhotoMessage();
        return result;
    }
    {
        QImageReader header(&file);
        if (!usablePicture(header)) {
            result.error = notAPhotoMessage();
            return result;
        }
    }
    if (!file.seek(0)) {
        result.error = unreadablePhotoMessage();
        return result;
    }
    QByteArray bytes = file.readAll();
    const qint64 expected = file.size();
    file.close();
    if (bytes.size() != expected) {
        result.error = unreadablePhotoMessage();
        return result;
    }
    if (decodePhoto(bytes, QSize(32, 32)).isNull()) {
        result.error = notAPhotoMessage();
        return result;
    }
    result.bytes = std::move(bytes);
    return result;
}

bool showPhoto(QLabel* box, const QByteArray& bytes)
{
    const qreal ratio = box->devicePixelRatioF();
    const QSize pixels = (QSizeF(box->size()) * ratio).toSize();
    const QImage image = decodePhoto(bytes, pixels);
    if (image.isNull()) {
        clearPhoto(box);
        return false;
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    box->setPixmap(pixmap);
    return true;
}

QLabel* addPhotoBox(QWidget* frame, int left, int top, int width, int height)
{
    auto* box = new QLabel(frame);
    box->setObjectName(QStringLiteral("Image1"));
    box->setScaledContents(true);
    forms::placeTwips(box, left, top, width, height);
    forms::setAccessibleCaption(box, QStringLiteral("عکس"));
    return box;
}

void clearPhoto(QLabel* box)
{
    box->setPixmap(QPixmap());
    box->clear();
}

QString unreadablePhotoMessage() { return QStringLiteral("فايل عکس خوانده نشد؛ عکس قبلي تغيير نکرد."); }

QString notAPhotoMessage() { return QStringLiteral("فايل انتخاب شده عکس BMP يا JPEG نيست؛ عکس قبلي تغيير نکرد."); }

}  // namespace students
