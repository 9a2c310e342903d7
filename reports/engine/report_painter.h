#pragma once
// The one painter of the page model: the preview, the printer and PDF files all draw
// through paintPage, so what the clerk sees is what prints.
#include "reports/engine/page_model.h"

#include <QString>

class QPainter;
class QPrinter;

namespace reports::engine {

// Paints one page with the painter's current transform mapping twips to its device.
// Sets up fonts from the page items' controls (the layouts' fonts are mapped at start-up).
void paintPageTwips(QPainter& painter, const PageModel& model, int pageIndex);

// Paints one page into a rectangle of the painter's device (the paper's edges fill it).
void paintPage(QPainter& painter, const PageModel& model, int pageIndex, const QRectF& target);

// Sets the printer to the report's paper, portrait, painting to the paper's edges.
void preparePrinter(QPrinter& printer, const PageModel& model);

// Prints pages fromPage..toPage (counting from 1; 0, 0: all) on an already set-up printer,
// one page at a time. Returns false when the printer could not be started.
bool printPages(QPrinter& printer, const PageModel& model, int fromPage = 0, int toPage = 0);

// Writes the whole report as a PDF file, painting one page at a time. Returns false when the
// file could not be written.
bool writePdf(const PageModel& model, const QString& path);

} // namespace reports::engine
