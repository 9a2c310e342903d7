#pragma once
// The report preview window: shows a report page by page, zooms, prints through the
// system's print dialog and exports a PDF file or a spreadsheet. It opens without waiting
// and disables no other window. Each report window of the program is one of these, known
// by the report's name.
//
// The window builds only the page it shows (the report is measured once when it is set),
// so a report of fifty thousand pages opens as fast as one of five. Printing and exports
// run on a worker thread, page by page (line by line), over a copy of the report; the
// window's thread shows their progress and a cancel and stays free for painting. While one
// runs, printing and exporting are disabled: no second one starts inside the first.
#include "forms/form.h"
#include "reports/engine/page_model.h"
#include "reports/engine/paginator.h"
#include "reports/engine/xlsx_writer.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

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
    void setDocument(std::shared_ptr<const ReportDocument> document);
    const std::shared_ptr<const ReportDocument>& document() const { return m_document; }
    // Every page of the report, built when first asked for (tests and small reports).
    const PageModel& pageModel() const;
    // The page on the screen.
    const Page& shownPage() const { return m_shown; }

    // Paging; pages count from 0 here.
    int currentPage() const { return m_page; }
    int pageCount() const
    {
        const int pages = m_document ? m_document->pageCount() : 0;
        return m_exactPages >= 0 ? std::min(pages, m_exactPages) : pages;
    }
    // Whether the report's later pages are still being made (the first ones are shown).
    bool isLoading() const { return m_loading; }
    // Waits until the whole report is shown (or its making stopped).
    void waitForWholeReport() { completeLoading(); }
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
    // Ask for a file name and export the report to it as PDF. Returns whether the export
    // started (not when the clerk cancelled the dialog).
    bool exportPdf();
    // Start the export to that file on the worker; false when nothing started (a print or
    // an export runs already, or the report has no pages). jobFinished tells how it ended.
    bool startPdfExport(const QString& path);
    // Export to that file and wait until the file is written: for callers without an event
    // loop of their own (tools, tests). A failure tells the clerk and returns false (a
    // cancel too, silently).
    bool exportPdfTo(const QString& path);

    // The same for the report's lines as a spreadsheet.
    bool exportExcel();
    bool startExcelExport(const QString& path);
    bool exportExcelTo(const QString& path);

    // Whether a print or an export is running.
    bool isBusy() const { return m_job != nullptr; }
    // The clerk's cancel of the running print or export.
    void cancelJob();
    // Waits, blocking, until the running print or export ends; its outcome (false also
    // when none runs). The window's thread receives no events meanwhile.
    bool waitForJob();

    // The spreadsheet of this report: its columns and totals; empty: no spreadsheet.
    virtual SheetLayout sheet() const { return {}; }

signals:
    // A print or an export ended: true when it was done whole; false when it failed (the
    // clerk has been told why) or was cancelled.
    void jobFinished(bool done);

protected:
    // The date as "%D" prints it in this report.
    QString reportDate() const;

    // A report whose rows come in the background: the document set holds the first rows, of
    // which only exactPages pages are the whole report's; the bar shows how far the rest has
    // come and a cancel, and printing and exports wait for the whole report.
    void beginLoading(int exactPages);
    void loadingProgress(double fraction);
    // The whole report, shown on the page the clerk is on.
    void loadingDone(std::shared_ptr<const ReportDocument> whole);
    // The rest did not come (cancelled or failed): the first pages stay, said so.
    void loadingStopped(bool cancelled);
    // The clerk's cancel; and a wait until the rest is in (or stopped), for whatever needs
    // the whole report.
    virtual void cancelLoading() {}
    virtual void completeLoading() {}
    // A report that reads its pages' lines again found the records written since it was
    // measured (RecordsChanged): it makes itself again. Called from the event loop, after
    // whatever found it has ended.
    virtual void documentOutdated() {}

private:
    struct Job;
    // Runs `work` on the worker with a progress display of `total` steps; `finish` then
    // reads the outcome on the window's thread, tells the clerk of a failure and says
    // whether the job was done.
    void startJob(const QString& label, int total, std::function<int(Job&)> work, std::function<bool(int)> finish);
    void showJobProgress();
    void endJob();
    void updateControls();
    void showPage(int page);
    // The report is made again once the event that found it outdated has ended.
    void outdated();
    // Asks for the file to export to; empty when the clerk cancelled.
    QString askExportPath(const QString& filter, const QString& extension, const QString& title);

    std::shared_ptr<const ReportDocument> m_document;
    int m_exactPages = -1;  // while loading: the pages shown so far
    bool m_loading = false;
    QLabel* m_loadingLabel = nullptr;
    QToolButton* m_cancelLoading = nullptr;
    QToolButton* m_print = nullptr;
    QToolButton* m_pdf = nullptr;
    Page m_shown;
    mutable std::optional<PageModel> m_model;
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
    QToolButton* m_excel = nullptr;
    std::unique_ptr<Job> m_job;  // the running print or export
};

}  // namespace reports::engine
