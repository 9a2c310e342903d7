#pragma once
// The report preview window: shows a finished report page by page, zooms, prints through
// the system's print dialog and exports a PDF file. It opens without waiting and disables
// no other window. Each report window of the program is one of these, known by the
// report's name.
#include "forms/form.h"
#include "reports/engine/page_model.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;

namespace reports::engine {

class PageView;

class ReportPreview : public forms::Form {
    Q_OBJECT
public:
    ReportPreview(const QString& name, const QString& caption);
    ~ReportPreview() override;

    // Shows this report from its first page.
    void setPageModel(PageModel model);
    const PageModel& pageModel() const { return m_model; }

    // Paging; pages count from 0 here.
    int currentPage() const { return m_page; }
    int pageCount() const { return m_model.pageCount(); }
    void goToPage(int page);
    void firstPage() { goToPage(0); }
    void previousPage() { goToPage(m_page - 1); }
    void nextPage() { goToPage(m_page + 1); }
    void lastPage() { goToPage(pageCount() - 1); }

    // Zoom: 1.0 is the paper at its real size on the screen.
    double zoom() const { return m_zoom; }
    void setZoom(double factor);
    void zoomIn();
    void zoomOut();
    void fitWidth();
    void fitPage();

    // Print through the system's print dialog.
    void print();
    // Ask for a file name and export the report to it as PDF.
    void exportPdf();
    // Export to that file; a failure tells the clerk and returns false.
    bool exportPdfTo(const QString& path);

private:
    void updateControls();

    PageModel m_model;
    int m_page = 0;
    double m_zoom = 1.0;
    PageView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_pageLabel = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QToolButton* m_first = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_last = nullptr;
};

} // namespace reports::engine
