#pragma once
// The one painter of the page model: the preview, the printer and PDF files all draw
// through paintPage, so what the clerk sees is what prints.
#include "reports/engine/page_model.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QPainter;
class QPrinter;

namespace reports::engine {

class ReportDocument;

// Told after each page printed (done of total); returning false cancels the rest.
using PageProgress = std::function<bool(int done, int total)>;

// Pages to paint, one at a time: a whole page model or a document that builds each page
// when it is asked for.
struct PageSource {
    int pageCount = 0;
    int paperWidth = 0, paperHeight = 0;  // twips
    bool rightToLeft = true;
    QString caption;
    std::function<Page(int index)> page;  // counting from 0
};
PageSource pagesOf(const PageModel& model);
PageSource pagesOf(const ReportDocument& document);

// Paints one page into a rectangle of the painter's device (the paper's edges fill it).
void paintPage(QPainter& painter, const Page& page, const PageSource& source, const QRectF& target);

// Where and how the painter sets a page's texts (twips): the size of each text's font and,
// for one-line texts, the baseline its letters stand on. Labels of one font in one printing
// of a section share one size; every one-line text of a row shares one baseline.
struct TextPlacement {
    const PageItem* item = nullptr;
    QStringList families;  // the font's faces, in the order glyphs are looked for
    int pixelSize = 0;  // twips
    qreal baseline = 0;  // one-line texts; 0 for a wrapped text
};
QVector<TextPlacement> textPlacements(const Page& page);

// Paints one page into a rectangle of the painter's device (the paper's edges fill it).
void paintPage(QPainter& painter, const PageModel& model, int pageIndex, const QRectF& target);

// Sets the printer to the report's paper, portrait, painting to the paper's edges.
void preparePrinter(QPrinter& printer, const PageModel& model);
void preparePrinter(QPrinter& printer, const PageSource& source);

enum class PrintResult { Done, Cancelled, Failed };

// Prints pages fromPage..toPage (counting from 1; 0, 0: all) on an already set-up printer,
// one page at a time. Returns false when the printer could not be started. A page that
// cannot be made (its source throws) aborts the run and the exception goes on to the caller;
// writePdf then leaves no file.
bool printPages(QPrinter& printer, const PageModel& model, int fromPage = 0, int toPage = 0);
PrintResult printPages(QPrinter& printer, const PageSource& source, int fromPage, int toPage,
                       const PageProgress& progress);

// Writes the whole report as a PDF file, painting one page at a time. The file is written
// beside the chosen one and takes its name only when complete, so a cancelled or failed
// export leaves no file under that name (and an older file of that name as it was).
bool writePdf(const PageModel& model, const QString& path);
PrintResult writePdf(const PageSource& source, const QString& path, const PageProgress& progress = {});

}  // namespace reports::engine
