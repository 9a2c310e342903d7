#include "reports/engine/preview_window.h"

#include "forms/controls.h"
#include "forms/file_dialog.h"
#include "forms/guard.h"
#include "forms/message_box.h"
#include "reports/engine/report_painter.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QFutureWatcher>
#include <QPromise>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <atomic>

namespace reports::engine {

namespace {

// Keep these ascending and whole percents: zoomIn() takes the first larger step, zoomOut() walks
// the array backwards, setZoom() uses the two ends as its limits, and updateControls() finds a
// step in the zoom box by its percentage text.
constexpr double kZoomSteps[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
// Counted on both sides of the paper in updateSize() and in the fit methods, so these must agree
// on it. It also has to stay wider than the 3 pixel shadow drawn in paintEvent().
constexpr int kPageMargin = 12;  // pixels of grey around the paper

}  // namespace

// The paper of the current page at the current zoom.
class PageView : public QWidget {
public:
    // Created without a parent, because the scroll area takes ownership in setWidget(). The
    // preview pointer is a plain back reference, not an owner.
    explicit PageView(ReportPreview* preview) : QWidget(nullptr), m_preview(preview)
    {
        setObjectName(QStringLiteral("PageView"));
        // Qt no longer clears the background with this attribute, so paintEvent() must cover the
        // whole widget itself, even when there is no page to show.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // The paper's size in pixels at a zoom (1.0: real size on this screen).
    QSize paperPixels(double zoom) const
    {
        // Without a document a default paper size stands in, so the view still has a sensible size
        // before setDocument().
        const auto& document = m_preview->document();
        const int paperWidth = document ? document->paperWidth() : 11906;
        const int paperHeight = document ? document->paperHeight() : 16838;
        // Paper sizes are in twips, 1440 to the inch. At 96 dpi and zoom 1.0 a twip is 1/15 pixel,
        // so 11906 x 16838 twips become 793 x 1122 pixels, fractions cut off. The height is
        // rescaled by the vertical dpi for screens whose two resolutions differ, and the lower
        // limit of 1 keeps a tiny paper from vanishing.
        const double perTwip = logicalDpiX() / 1440.0 * zoom;
        return QSize(std::max(1, int(paperWidth * perTwip)),
                     std::max(1, int(paperHeight * perTwip * logicalDpiY() / logicalDpiX())));
    }

    // Call after a change of zoom or document. A paper of 793 x 1122 pixels gives a widget of 817
    // x 1146, and the scroll area derives its scroll bars from that. The update() is needed
    // because a new document with the same paper size changes no geometry and would otherwise
    // cause no repaint.
    void updateSize()
    {
        setFixedSize(paperPixels(m_preview->zoom()) + QSize(2 * kPageMargin, 2 * kPageMargin));
        update();
    }

protected:
    // Ctrl and the wheel zoom, as in every document viewer.
    void wheelEvent(QWheelEvent* event) override
    {
        // Without Ctrl the base class ignores the event, which lets it travel up to the scroll
        // area and scroll the page.
        if (!(event->modifiers() & Qt::ControlModifier)) return QWidget::wheelEvent(event);
        if (event->angleDelta().y() > 0)
            m_preview->zoomIn();
        else if (event->angleDelta().y() < 0)
            m_preview->zoomOut();
        // Accepted even when the vertical delta is 0, so that a wheel turn with Ctrl held does not
        // scroll the page as well.
        event->accept();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Must come before the early return below: this fill is what covers the widget when there
        // is nothing to show.
        painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        const auto& document = m_preview->document();
        if (!document || document->pageCount() == 0) return;
        const QRect paper(QPoint(kPageMargin, kPageMargin), paperPixels(m_preview->zoom()));
        painter.fillRect(paper.translated(3, 3), QColor(0x50, 0x50, 0x50));
        painter.fillRect(paper, Qt::white);
        // Items that reach past the paper's edge are cut there instead of being drawn over the
        // grey margin and the shadow.
        painter.setClipRect(paper);
        paintPage(painter, m_preview->shownPage(), pagesOf(*document), QRectF(paper));
    }

private:
    ReportPreview* m_preview;
};

namespace {

QToolButton* toolButton(QWidget* parent, const QString& name, const QString& text, const QString& tip = {})
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    // Several buttons carry only an arrow or a sign, so the tip also serves as the accessible
    // name. Without a tip the text itself is used for both.
    button->setToolTip(tip.isEmpty() ? text : tip);
    button->setAccessibleName(tip.isEmpty() ? text : tip);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->setFont(forms::vbFont("Tahoma", 9));
    return button;
}

void addShortcut(QWidget* window, const QKeySequence& keys, std::function<void()> run)
{
    auto* action = new QAction(window);
    action->setShortcut(keys);
    // The keys work wherever the focus is inside this window, for example in the zoom box, and not
    // in other windows of the program.
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, window, std::move(run));
    window->addAction(action);
}

}  // namespace

// A print or an export on the worker. The worker sees only the counters and what its work
// holds (a copy of the report, the printer); the window's thread polls the counters for
// the progress display and the cancel.
struct ReportPreview::Job {
    std::atomic<int> done {0};
    std::atomic<bool> cancel {false};
    int total = 0;
    QString closingLabel;  // shown once every step is done but the file is still being closed
    std::function<bool(int)> finish;
    // Children of the window, let go of once the job has ended (the watcher is the sender of
    // the signal that ends it).
    QFutureWatcher<int>* watcher = nullptr;
    QTimer* poll = nullptr;
    std::unique_ptr<QProgressDialog> dialog;
};

ReportPreview::ReportPreview(const QString& name, const QString& caption) : forms::Form(name)
{
    setCaption(caption);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("PreviewBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 4, 6, 4);

    // Read right to left: paging first, then zoom, then print and export.
    // The arrows point the way the pages run: in a right-to-left window the next page is
    // to the left.
    m_first = toolButton(bar, QStringLiteral("cmdFirst"), QStringLiteral("▶|"), QStringLiteral("صفحه اول"));
    m_previous = toolButton(bar, QStringLiteral("cmdPrevious"), QStringLiteral("▶"), QStringLiteral("صفحه قبل"));
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setObjectName(QStringLiteral("lblPage"));
    m_pageLabel->setFont(forms::vbFont("Tahoma", 9));
    m_pageLabel->setAlignment(Qt::AlignCenter);
    m_pageLabel->setMinimumWidth(110);
    m_next = toolButton(bar, QStringLiteral("cmdNext"), QStringLiteral("◀"), QStringLiteral("صفحه بعد"));
    m_last = toolButton(bar, QStringLiteral("cmdLast"), QStringLiteral("|◀"), QStringLiteral("صفحه آخر"));

    auto* zoomOutButton =
        toolButton(bar, QStringLiteral("cmdZoomOut"), QStringLiteral("−"), QStringLiteral("کوچکنمایی"));
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("cboZoom"));
    m_zoomBox->setFont(forms::vbFont("Tahoma", 9));
    m_zoomBox->setAccessibleName(QStringLiteral("بزرگنمایی"));
    for (double step : kZoomSteps) m_zoomBox->addItem(QStringLiteral("%1%").arg(int(step * 100)), step);
    m_zoomBox->addItem(QStringLiteral("عرض صفحه"), -1.0);
    m_zoomBox->addItem(QStringLiteral("تمام صفحه"), -2.0);
    auto* zoomInButton = toolButton(bar, QStringLiteral("cmdZoomIn"), QStringLiteral("+"), QStringLiteral("بزرگنمایی"));

    auto* printButton = toolButton(bar, QStringLiteral("cmdPrint"), QStringLiteral("چاپ..."));
    auto* pdfButton = toolButton(bar, QStringLiteral("cmdExport"), QStringLiteral("ذخیره PDF..."));
    m_print = printButton;
    m_pdf = pdfButton;
    m_loadingLabel = new QLabel(bar);
    m_loadingLabel->setObjectName(QStringLiteral("lblLoading"));
    m_loadingLabel->setFont(forms::vbFont("Tahoma", 9));
    m_loadingLabel->hide();
    m_cancelLoading = toolButton(bar, QStringLiteral("cmdCancelLoading"), QStringLiteral("لغو"),
                                 QStringLiteral("لغو ساختن بقیه صفحه‌ها"));
    m_cancelLoading->hide();
    m_excel = toolButton(bar, QStringLiteral("cmdExcel"), QStringLiteral("ذخيره Excel..."));
    auto* closeButton = toolButton(bar, QStringLiteral("cmdClose"), QStringLiteral("بستن"));

    // Two groups, paging and zoom, then print, export and close: side by side where the
    // screen has the room, one above the other where it has not.
    auto* browse = new QHBoxLayout;
    browse->addWidget(m_first);
    browse->addWidget(m_previous);
    browse->addWidget(m_pageLabel);
    browse->addWidget(m_next);
    browse->addWidget(m_last);
    browse->addSpacing(16);
    browse->addWidget(zoomOutButton);
    browse->addWidget(m_zoomBox);
    browse->addWidget(zoomInButton);
    browse->addStretch(1);
    auto* output = new QHBoxLayout;
    output->addWidget(printButton);
    output->addWidget(pdfButton);
    output->addWidget(m_excel);
    output->addSpacing(16);
    output->addWidget(m_loadingLabel);
    output->addWidget(m_cancelLoading);
    output->addStretch(1);
    output->addWidget(closeButton);
    row->setSpacing(16);
    row->addLayout(browse);
    row->addLayout(output, 1);

    m_view = new PageView(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("PageArea"));
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setWidget(m_view);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(m_scroll, 1);

    connect(m_first, &QToolButton::clicked, this, [this] { forms::guarded([this] { firstPage(); }); });
    connect(m_previous, &QToolButton::clicked, this, [this] { forms::guarded([this] { previousPage(); }); });
    connect(m_next, &QToolButton::clicked, this, [this] { forms::guarded([this] { nextPage(); }); });
    connect(m_last, &QToolButton::clicked, this, [this] { forms::guarded([this] { lastPage(); }); });
    connect(zoomOutButton, &QToolButton::clicked, this, [this] { forms::guarded([this] { zoomOut(); }); });
    connect(zoomInButton, &QToolButton::clicked, this, [this] { forms::guarded([this] { zoomIn(); }); });
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) {
        forms::guarded([this, index] {
            const double choice = m_zoomBox->itemData(index).toDouble();
            if (choice == -1.0)
                fitWidth();
            else if (choice == -2.0)
                fitPage();
            else
                setZoom(choice);
        });
    });
    connect(printButton, &QToolButton::clicked, this, [this] { forms::guarded([this] { print(); }); });
    connect(pdfButton, &QToolButton::clicked, this, [this] { forms::guarded([this] { exportPdf(); }); });
    connect(m_excel, &QToolButton::clicked, this, [this] { forms::guarded([this] { exportExcel(); }); });
    connect(closeButton, &QToolButton::clicked, this, [this] { forms::guarded([this] { unloadForm(); }); });
    connect(m_cancelLoading, &QToolButton::clicked, this, [this] { forms::guarded([this] { cancelLoading(); }); });

    addShortcut(this, QKeySequence(Qt::Key_PageDown), [this] { forms::guarded([this] { nextPage(); }); });
    addShortcut(this, QKeySequence(Qt::Key_PageUp), [this] { forms::guarded([this] { previousPage(); }); });
    addShortcut(this, QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { forms::guarded([this] { firstPage(); }); });
    addShortcut(this, QKeySequence(Qt::CTRL | Qt::Key_End), [this] { forms::guarded([this] { lastPage(); }); });
    addShortcut(this, QKeySequence::ZoomIn, [this] { forms::guarded([this] { zoomIn(); }); });
    addShortcut(this, QKeySequence::ZoomOut, [this] { forms::guarded([this] { zoomOut(); }); });
    addShortcut(this, QKeySequence::Print, [this] {
        if (m_exactPages < 0 && !m_job) forms::guarded([this] { print(); });
    });
    addShortcut(this, QKeySequence(Qt::Key_Escape), [this] { forms::guarded([this] { unloadForm(); }); });

    // Room for the paper at its real width, and most of the screen's height.
    const QScreen* s = QGuiApplication::primaryScreen();
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1280, 1000);
    const int width = std::min(area.width() - 40, 900);
    if (row->sizeHint().width() > width) row->setDirection(QBoxLayout::TopToBottom);
    resize(width, std::min(area.height() - 40, std::max(400, int(area.height() * 0.9))));
    updateControls();
}

namespace {

// Waits for a job's worker to end; what it threw is taken up where the job ends.
template <class J> void waitForWorker(J& job)
{
    try {
        job.watcher->future().waitForFinished();
    } catch (...) {
    }
}

}  // namespace

ReportPreview::~ReportPreview()
{
    // A job still running stops at its next page or line; its file is not left behind.
    if (m_job) {
        m_job->cancel = true;
        waitForWorker(*m_job);
    }
}

// Uses showPage() rather than goToPage(), which returns early when the page number stays the same
// and would leave the old document's first page on display. The cached model is dropped first, as
// it belongs to the previous document. A null document leaves an empty page.
void ReportPreview::setDocument(std::shared_ptr<const ReportDocument> document)
{
    m_document = std::move(document);
    m_model.reset();
    showPage(0);
    m_view->updateSize();
    updateControls();
}

void ReportPreview::beginLoading(int exactPages)
{
    m_exactPages = std::max(exactPages, 1);
    m_loading = true;
    m_loadingLabel->show();
    m_cancelLoading->show();
    loadingProgress(0);
    updateControls();
}

void ReportPreview::loadingProgress(double fraction)
{
    if (!m_loading) return;
    m_loadingLabel->setText(QStringLiteral("در حال ساختن بقیه صفحه‌ها... %1٪")
                                .arg(wholeNumberText(std::clamp(int(fraction * 100), 0, 99),
                                                     m_document ? m_document->context().locale : QLocale())));
}

void ReportPreview::loadingDone(std::shared_ptr<const ReportDocument> whole)
{
    if (!m_loading) return;
    m_loading = false;
    m_exactPages = -1;
    m_document = std::move(whole);
    m_model.reset();
    showPage(std::clamp(m_page, 0, std::max(0, pageCount() - 1)));
    m_loadingLabel->hide();
    m_cancelLoading->hide();
    m_view->update();
    updateControls();
}

void ReportPreview::loadingStopped(bool cancelled)
{
    if (!m_loading) return;
    m_loading = false;
    m_cancelLoading->hide();
    m_loadingLabel->setText(
        cancelled
            ? QStringLiteral(
                "ساختن بقیه صفحه‌ها لغو شد؛ فقط صفحه‌های نخست آماده است.")
            : QStringLiteral(
                "بقیه صفحه‌ها ساخته نشد؛ فقط صفحه‌های نخست آماده است."));
    updateControls();
}

const PageModel& ReportPreview::pageModel() const
{
    const_cast<ReportPreview*>(this)->completeLoading();
    if (!m_model) m_model = m_document ? m_document->model() : PageModel();
    return *m_model;
}

void ReportPreview::showPage(int page)
{
    m_page = page;
    try {
        m_shown = m_document ? m_document->page(page) : Page();
    } catch (const RecordsChanged&) {
        m_shown = Page();
        outdated();
    } catch (const data::StoreError& error) {
        // Lines that could not be read (the file locked too long, gone): a blank page, said
        // once the event has ended; paging to it again reads it again.
        m_shown = Page();
        QTimer::singleShot(0, this, [error] { forms::showStoreError(error); });
    }
}

void ReportPreview::outdated()
{
    QTimer::singleShot(0, this, [this] { forms::guarded([this] { documentOutdated(); }); });
}

void ReportPreview::goToPage(int page)
{
    // Numbers outside the report land on its nearest end: with 5 pages, 7 becomes 4 and -1 becomes
    // 0. The inner max keeps the upper limit at 0 for an empty report, because std::clamp requires
    // limits in order.
    const int target = std::clamp(page, 0, std::max(0, pageCount() - 1));
    if (target == m_page) return;
    showPage(target);
    m_scroll->verticalScrollBar()->setValue(0);
    m_view->update();
    updateControls();
}

void ReportPreview::setZoom(double factor)
{
    // Fitted zooms need not be one of the steps, but they too are held between 0.25 and 4.0.
    m_zoom = std::clamp(factor, kZoomSteps[0], kZoomSteps[std::size(kZoomSteps) - 1]);
    m_view->updateSize();
    updateControls();
}

// Goes to the next larger step, also from a fitted zoom: 1.08 becomes 1.25, where zoomOut() would
// give 1.0. The small tolerance keeps a zoom that equals a step up to rounding from choosing that
// same step again. At the largest step nothing happens.
void ReportPreview::zoomIn()
{
    for (double step : kZoomSteps)
        if (step > m_zoom + 1e-6) return setZoom(step);
}

void ReportPreview::zoomOut()
{
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it < m_zoom - 1e-6) return setZoom(*it);
}

void ReportPreview::fitWidth()
{
    // Measured at zoom 1.0, so the result does not depend on the present zoom. With a viewport 884
    // pixels wide and a paper of 793, the room is 860 and the zoom about 1.08.
    const QSize real = m_view->paperPixels(1.0);
    const int room = m_scroll->viewport()->width() - 2 * kPageMargin;
    if (real.width() > 0 && room > 0) setZoom(double(room) / real.width());
}

void ReportPreview::fitPage()
{
    const QSize real = m_view->paperPixels(1.0);
    const QSize room = m_scroll->viewport()->size() - QSize(2 * kPageMargin, 2 * kPageMargin);
    if (real.isEmpty() || room.isEmpty()) return;
    // The smaller ratio lets both sides fit: a room of 860 x 700 for a paper of 793 x 1122 gives
    // 1.08 and 0.62, so 0.62 is used. The check above rules out a division by zero and a negative
    // room.
    setZoom(std::min(double(room.width()) / real.width(), double(room.height()) / real.height()));
}

void ReportPreview::print()
{
    if (m_job) return;
    completeLoading();  // the whole report
    if (pageCount() == 0) return;
    // The worker prints a copy of the report, whatever the window does meanwhile.
    const auto document = std::make_shared<const ReportDocument>(*m_document);
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    preparePrinter(*printer, pagesOf(*document));
    QPrintDialog dialog(printer.get(), this);
    dialog.setWindowTitle(QStringLiteral("چاپ"));
    dialog.setMinMax(1, pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    // The output file's path reads left to right inside the right-to-left dialog.
    for (QLineEdit* path : dialog.findChildren<QLineEdit*>(QStringLiteral("filename")))
        path->setLayoutDirection(Qt::LeftToRight);
    if (dialog.exec() != QDialog::Accepted) return;
    int from = 0, to = 0;
    if (printer->printRange() == QPrinter::PageRange) {
        from = printer->fromPage();
        to = printer->toPage();
    } else if (printer->printRange() == QPrinter::CurrentPage) {
        from = to = m_page + 1;
    }
    const int first = from > 0 ? from : 1;
    const int last = to > 0 ? std::min(to, pageCount()) : pageCount();
    startJob(
        QStringLiteral("در حال چاپ گزارش..."), last - first + 1,
        [document, printer, first, last](Job& job) {
            return int(printPages(*printer, pagesOf(*document), first, last, [&job](int done, int) {
                job.done = done;
                return !job.cancel;
            }));
        },
        [](int result) {
            if (result != int(PrintResult::Done) && result != int(PrintResult::Cancelled))
                forms::MsgBox(QStringLiteral("گزارش چاپ نشد. چاپگر آماده نیست."), forms::vbCritical);
            return result == int(PrintResult::Done);
        });
}

QString ReportPreview::askExportPath(const QString& filter, const QString& extension, const QString& title)
{
    // The report's caption proposes the name (the window's name when it has none); a name
    // typed without the extension gets it.
    QString proposed = caption().trimmed();
    if (proposed.isEmpty()) proposed = name();
    QString path = forms::ShowSave(this, filter, proposed + extension, title);
    // An empty path stays empty, because the callers read it as a cancel. Case is ignored, so a
    // name ending in ".PDF" does not get a second extension.
    if (!path.isEmpty() && !path.endsWith(extension, Qt::CaseInsensitive)) path += extension;
    return path;
}

bool ReportPreview::exportPdf()
{
    if (m_job) return false;
    completeLoading();  // the whole report
    if (pageCount() == 0) return false;
    const QString path =
        askExportPath(QStringLiteral("pdf|*.pdf"), QStringLiteral(".pdf"), QStringLiteral("ذخیره گزارش به صورت PDF"));
    return !path.isEmpty() && startPdfExport(path);  // empty: cancelled, nothing written
}

bool ReportPreview::startPdfExport(const QString& path)
{
    if (m_job) return false;
    completeLoading();  // the whole report
    if (pageCount() == 0) return false;
    const auto document = std::make_shared<const ReportDocument>(*m_document);
    startJob(
        QStringLiteral("در حال ساختن فایل PDF..."), pageCount(),
        [document, path](Job& job) {
            return int(writePdf(pagesOf(*document), path, [&job](int done, int) {
                job.done = done;
                return !job.cancel;
            }));
        },
        [path](int result) {
            if (result != int(PrintResult::Done) && result != int(PrintResult::Cancelled))
                forms::MsgBox(QStringLiteral("فایل PDF ساخته نشد. مسیر را بررسی کنید: ") + path, forms::vbCritical);
            return result == int(PrintResult::Done);
        });
    return true;
}

bool ReportPreview::exportPdfTo(const QString& path) { return startPdfExport(path) && waitForJob(); }

QString ReportPreview::reportDate() const
{
    // Takes the document's own date and locale, so the text agrees with the dates on its pages
    // even if the day has changed since it was opened.
    const PrintContext context = m_document ? m_document->context() : PrintContext();
    return longDateText(context.today, context.locale);
}

bool ReportPreview::exportExcel()
{
    if (m_job) return false;
    completeLoading();  // the whole report
    if (!m_document || sheet().isEmpty()) return false;
    const QString path = askExportPath(QStringLiteral("Excel|*.xlsx"), QStringLiteral(".xlsx"),
                                       QStringLiteral("ذخیره گزارش به صورت Excel"));
    return !path.isEmpty() && startExcelExport(path);  // empty: cancelled, nothing written
}

bool ReportPreview::startExcelExport(const QString& path)
{
    if (m_job) return false;
    completeLoading();  // the whole report
    if (!m_document) return false;
    auto sheetLayout = std::make_shared<const SheetLayout>(sheet());
    if (sheetLayout->isEmpty()) return false;
    // The report's lines: held by the document, which nothing changes while anyone holds it,
    // or read again by it in blocks.
    const std::shared_ptr<const ReportDocument> document = m_document;
    const qint64 lines = document->lineCount();
    startJob(
        QStringLiteral("در حال ساختن فایل Excel..."), int(std::min<qint64>(lines, kSheetRowLimit)),
        [sheetLayout, document, lines, path](Job& job) {
            return int(writeXlsx(
                *sheetLayout, lines,
                [&document](const std::function<bool(const RowSet&)>& each) { return document->eachLineBlock(each); },
                path, &job.done, &job.cancel));
        },
        [path](int result) {
            switch (XlsxResult(result)) {
            case XlsxResult::Done: return true;
            case XlsxResult::Cancelled: return false;
            case XlsxResult::TooManyRows:
                forms::MsgBox(QStringLiteral("این گزارش بیش از یک میلیون سطر دارد و در یک کاربرگ Excel جا "
                                             "نمی‌شود؛ فایلی ساخته نشد."),
                              forms::vbCritical);
                return false;
            case XlsxResult::DiskFull:
                forms::MsgBox(QStringLiteral("فایل Excel ساخته نشد: دیسک پر است. جایی را خالی کنید و دوباره امتحان "
                                             "کنید؛ فایل قبلی دست نخورده است."),
                              forms::vbCritical);
                return false;
            case XlsxResult::Failed: break;
            default: break;  // a worker that failed outright
            }
            forms::MsgBox(QStringLiteral("فایل Excel ساخته نشد. مسیر را بررسی کنید: ") + path, forms::vbCritical);
            return false;
        });
    m_job->closingLabel = QStringLiteral("در حال بستن فایل Excel...");
    return true;
}

bool ReportPreview::exportExcelTo(const QString& path) { return startExcelExport(path) && waitForJob(); }

void ReportPreview::startJob(const QString& label, int total, std::function<int(Job&)> work,
                             std::function<bool(int)> finish)
{
    m_job = std::make_unique<Job>();
    Job* job = m_job.get();
    job->total = total;
    job->finish = std::move(finish);

    // Beside the window, not modal to it: a modal progress display would run the events of
    // the window's thread from inside its own updates.
    job->dialog = std::make_unique<QProgressDialog>(label, QStringLiteral("لغو"), 0, std::max(total, 1), this);
    job->dialog->setWindowTitle(QStringLiteral("Vorlan1"));
    job->dialog->setWindowModality(Qt::NonModal);
    job->dialog->setMinimumDuration(400);
    job->dialog->setAutoClose(false);
    job->dialog->setAutoReset(false);
    job->dialog->setValue(0);
    connect(job->dialog.get(), &QProgressDialog::canceled, this, [this] { cancelJob(); });

    // The display follows the counters a few times a second.
    job->poll = new QTimer(this);
    job->poll->setInterval(30);
    connect(job->poll, &QTimer::timeout, this, [this] { showJobProgress(); });
    job->poll->start();
    job->watcher = new QFutureWatcher<int>(this);
    connect(job->watcher, &QFutureWatcher<int>::finished, this, [this] { endJob(); });

    auto promise = std::make_shared<QPromise<int>>();
    job->watcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, job, work = std::move(work)] {
        try {
            promise->addResult(work(*job));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    updateControls();
}

void ReportPreview::showJobProgress()
{
    if (!m_job) return;
    if (m_job->dialog->wasCanceled()) m_job->cancel = true;
    const int done = m_job->done.load();
    if (done >= m_job->total && !m_job->closingLabel.isEmpty()) {
        m_job->dialog->setLabelText(m_job->closingLabel);
        m_job->closingLabel.clear();
    }
    m_job->dialog->setValue(std::min(done, std::max(m_job->total, 1)));
}

void ReportPreview::cancelJob()
{
    if (m_job) m_job->cancel = true;
}

void ReportPreview::endJob()
{
    if (!m_job || !m_job->watcher->future().isFinished()) return;
    const std::unique_ptr<Job> ended = std::move(m_job);
    ended->poll->stop();
    ended->poll->deleteLater();
    ended->watcher->deleteLater();
    ended->dialog->close();
    int result = -1;  // a worker that failed outright: neither done nor cancelled
    bool outdatedRecords = false;
    try {
        result = ended->watcher->future().result();
    } catch (const RecordsChanged&) {
        outdatedRecords = true;
    } catch (...) {
    }
    // The job is over before its outcome is told: a message box runs events, and the
    // buttons are back by then.
    updateControls();
    if (outdatedRecords) {
        // Nothing went out (a print is aborted, a file never takes its name); the report is
        // made again from the records as they are now.
        forms::showStoreError(RecordsChanged());
        outdated();
        emit jobFinished(false);
        return;
    }
    const bool done = ended->finish(result);
    emit jobFinished(done);
}

bool ReportPreview::waitForJob()
{
    if (!m_job) return false;
    bool outcome = false;
    const QMetaObject::Connection told =
        connect(this, &ReportPreview::jobFinished, this, [&outcome](bool done) { outcome = done; });
    waitForWorker(*m_job);
    endJob();
    disconnect(told);
    return outcome;
}

void ReportPreview::updateControls()
{
    const int pages = pageCount();
    // While the rest is being made the whole count is not known yet.
    m_pageLabel->setText(pages == 0              ? QString()
                             : m_exactPages >= 0 ? QStringLiteral("صفحه %1").arg(m_page + 1)
                                                 : QStringLiteral("صفحه %1 از %2").arg(m_page + 1).arg(pages));
    m_view->setAccessibleName(caption().trimmed() + QLatin1Char(' ') + m_pageLabel->text());
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < pages);
    m_last->setEnabled(m_page + 1 < pages);
    // Printing and exports are for the whole report, one at a time.
    const bool whole = m_exactPages < 0 && !m_job;
    m_excel->setEnabled(m_document != nullptr && whole);
    m_print->setEnabled(whole);
    m_pdf->setEnabled(whole);
    const int percent = int(std::lround(m_zoom * 100));
    // A fitted zoom that is none of the steps shows its percentage as the box's hint.
    const int index = m_zoomBox->findText(QStringLiteral("%1%").arg(percent));
    m_zoomBox->setPlaceholderText(QStringLiteral("%1%").arg(percent));
    m_zoomBox->setCurrentIndex(index);
}

}  // namespace reports::engine
