#pragma once
// Student photos: the raw bytes of a BMP or JPEG file, stored whole in Tbl_student.Picture.
//
// Nothing records which of the two kinds a stored photo is; the decoder tells them apart by
// the content. Photos are always decoded from memory and scaled straight to the photo box,
// so showing one writes no file anywhere and never builds a full-size bitmap of a large JPEG.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QLabel;
class QWidget;

namespace students {

enum class PhotoKind { None, Bmp, Jpeg };

// The kind of picture the bytes hold, by their content (not by any file name).
PhotoKind photoKind(const QByteArray& bytes);

// The largest picture accepted, in pixels: 200 million, so every camera photo passes (a
// 200-megapixel phone photo is 16320 x 12240), while a file of a few hundred bytes whose
// header claims 30000 x 30000 pixels, which would cost gigabytes to decode, is refused. The
// size is judged from the picture's header alone, before anything is decoded.
inline constexpr qint64 kMaxPhotoPixels = 200'000'000;
bool photoSizeAllowed(const QSize& size);

// The memory decoding one photo may take, whatever the bytes claim: a JPEG is decoded at the
// size it is shown, but one in several scans (progressive) keeps coefficients of its whole
// picture; a BMP is decoded at its own size. A photo that would take more is refused from its
// header, before anything is decoded.
inline constexpr qint64 kPhotoDecodeBudget = 48 << 20;

// Decodes BMP or JPEG bytes stretched to exactly `size`; a null image when the bytes are
// not a readable BMP or JPEG picture, do not hold the whole picture their header promises
// (a file cut short, damaged data), claim more pixels than kMaxPhotoPixels or would cost
// more than kPhotoDecodeBudget to decode (then nothing is decoded).
QImage decodePhoto(const QByteArray& bytes, const QSize& size);

// Reads a photo file the clerk chose: its bytes exactly as the file holds them, once they
// are known to be a BMP or JPEG picture of an allowed size that decodes. On failure `error` holds the Persian
// message for the clerk and `bytes` is empty.
struct PhotoFile {
    QByteArray bytes;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
PhotoFile readPhotoFile(const QString& path);

// The photo box (Image1): shows the bytes stretched to fill it. Returns false, and leaves
// the box empty, when the bytes do not decode.
bool showPhoto(QLabel* box, const QByteArray& bytes);
// Empties the photo box (it keeps its visibility).
void clearPhoto(QLabel* box);
// The photo box Image1 of a layout, in twips inside `frame`, which stretches its picture.
QLabel* addPhotoBox(QWidget* frame, int left, int top, int width, int height);

// The clerk's messages for a photo file that cannot be used.
QString unreadablePhotoMessage();
QString notAPhotoMessage();
// A picture that does not decode whole, or would cost too much memory to decode.
QString damagedPhotoMessage();

}  // namespace students
