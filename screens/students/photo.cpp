#include "screens/students/photo.h"

#include "forms/controls.h"
#include "forms/twips.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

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

// ---- JPEG: decoded by the JPEG library itself, at the size shown, whole or not at all ----------

struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

// A warning says the picture is not whole (cut short, or data lost in it): a failure too.
void jpegMessage(j_common_ptr info, int level)
{
    if (level < 0) std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// What a picture in several scans (a progressive one) keeps of its whole picture while it is
// decoded, whatever the size it is shown at: a block of coefficients per 8 x 8 pixels of each
// component.
qint64 coefficientBytes(const jpeg_decompress_struct& info)
{
    qint64 total = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& c = info.comp_info[i];
        const qint64 width = qint64(c.width_in_blocks) + c.h_samp_factor;
        const qint64 height = qint64(c.height_in_blocks) + c.v_samp_factor;
        total += width * height * qint64(sizeof(JBLOCK));
    }
    return total;
}

// Decodes a JPEG at the smallest of the library's scales (eighths) not below `size` (its own
// size when `size` is empty). A null image when it does not decode whole, claims more pixels
// than allowed, or would take more than kPhotoDecodeBudget to decode; then the cost is
// judged from the header, before anything is decoded.
QImage decodeJpeg(const QByteArray& bytes, const QSize& size)
{
    QImage image;
    std::vector<JSAMPLE> row;
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegFailed;
    errors.base.emit_message = jpegMessage;
    jpeg_create_decompress(&info);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return QImage();
    }
    info.mem->max_memory_to_use = kPhotoDecodeBudget;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (!photoSizeAllowed(QSize(int(std::min<JDIMENSION>(info.image_width, 1 << 30)),
                                int(std::min<JDIMENSION>(info.image_height, 1 << 30))))) {
        jpeg_destroy_decompress(&info);
        return QImage();
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    if (size.isValid() && !size.isEmpty()) {
        const double factor =
            std::min(double(info.image_width) / size.width(), double(info.image_height) / size.height());
        info.scale_num = std::clamp(int(std::ceil(8 / factor)), 1, 8);
        info.scale_denom = 8;
    }
    jpeg_calc_output_dimensions(&info);
    const qint64 pixels = qint64(info.output_width) * info.output_height * 4;
    const qint64 kept = jpeg_has_multiple_scans(&info) ? coefficientBytes(info) : 0;
    if (pixels + kept > kPhotoDecodeBudget) {
        jpeg_destroy_decompress(&info);
        return QImage();
    }
    jpeg_start_decompress(&info);
    image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    if (image.isNull()) {
        jpeg_destroy_decompress(&info);
        return QImage();
    }
    if (cmyk) row.resize(std::size_t(info.output_width) * 4);
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        JSAMPROW line = cmyk ? row.data() : reinterpret_cast<JSAMPROW>(image.scanLine(y));
        jpeg_read_scanlines(&info, &line, 1);
        if (cmyk) {
            // Stored inverted, as Adobe writes it: each ink times the black.
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (JDIMENSION x = 0; x < info.output_width; ++x) {
                const JSAMPLE* p = row.data() + 4 * x;
                const int k = p[3];
                out[x] = qRgb(p[0] * k / 255, p[1] * k / 255, p[2] * k / 255);
            }
        }
    }
    // Reading on to the end marker: a file cut short fails here at the latest.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

// ---- BMP -----------------------------------------------------------------------------------

quint32 le32(const QByteArray& b, int at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
        | quint32(quint8(b[at + 3])) << 24;
}
int le16(const QByteArray& b, int at) { return quint8(b[at]) | quint8(b[at + 1]) << 8; }

// Whether the bytes hold all the pixels their BMP header promises, and no more pixels than
// decoding within kPhotoDecodeBudget allows (a BMP is decoded at its own size).
bool bmpIsWholeAndAffordable(const QByteArray& b)
{
    if (b.size() < 26 || !b.startsWith("BM")) return false;
    const qint64 offset = le32(b, 10);
    const quint32 header = le32(b, 14);
    qint64 width = 0, height = 0;
    int bits = 0;
    quint32 compression = 0;
    if (header == 12) {
        width = le16(b, 18);
        height = le16(b, 20);
        bits = le16(b, 24);
    } else if (header >= 40 && b.size() >= 54) {
        width = qint32(le32(b, 18));
        height = qint32(le32(b, 22));
        bits = le16(b, 28);
        compression = le32(b, 30);
    } else {
        return false;
    }
    height = height < 0 ? -height : height;
    if (width <= 0 || height <= 0 || width * height * 4 > kPhotoDecodeBudget) return false;
    if (offset < 14 + header || offset > b.size()) return false;
    switch (compression) {
    case 0:  // plain rows
    case 3:  // rows with bit masks
    case 6: {
        const qint64 stride = (width * bits + 31) / 32 * 4;
        return b.size() - offset >= stride * height;
    }
    case 1:  // run lengths of 8-bit pixels
    case 2: {  // of 4-bit pixels
        // Pairs up to the end-of-picture mark: a file cut short never reaches it.
        qint64 at = offset;
        while (at + 1 < b.size()) {
            const int count = quint8(b[at]), code = quint8(b[at + 1]);
            at += 2;
            if (count > 0 || code == 0) continue;
            if (code == 1) return true;
            if (code == 2) {
                at += 2;
                continue;
            }
            const int literal = compression == 1 ? code : (code + 1) / 2;
            at += literal + (literal & 1);
        }
        return false;
    }
    default: return false;
    }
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
    QImage image;
    if (kindOfFormat(reader.format()) == PhotoKind::Jpeg) {
        // Decoded at the reduced size directly.
        image = decodeJpeg(bytes, size);
    } else {
        if (!bmpIsWholeAndAffordable(bytes)) return QImage();
        image = reader.read();
    }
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
        result.error = damagedPhotoMessage();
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

QString damagedPhotoMessage()
{
    return QStringLiteral("فايل عکس ناقص يا خراب است، يا براي نشان دادن خيلي بزرگ است؛ عکس قبلي تغيير نکرد.");
}

QString notAPhotoMessage() { return QStringLiteral("فايل انتخاب شده عکس BMP يا JPEG نيست؛ عکس قبلي تغيير نکرد."); }

}  // namespace students
