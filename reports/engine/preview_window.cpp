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
#include <QProgressDialog>
#include <QElapsedTimer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <chrono>
#include <future>

namespace reports::engine {

namespace {

constexpr double kZoomSteps[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
constexpr int kPageMargin = 12;  // pixels of grey around the paper

}  // namespace

// The paper of the current page at the current zoom.
class PageView : public QWidget {
public:
    explicit PageView(ReportPreview* preview) : QWidget(nullptr), m_preview(preview)
    {
        setObjectName(QStringLiteral("PageView"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // The paper's size in pixels at a zoom (1.0: real size on this screen).
    QSize paperPixels(double zoom) const
    {
        const auto& document = m_preview->document();
        const int paperWidth = document ? document->paperWidth() : 11906;
        const int paperHeight = document ? document->paperHeight() : 16838;
        const double perTwip = logicalDpiX() / 1440.0 * zoom;
        return QSize(std::max(1, int(paperWidth * perTwip)),
                     std::max(1, int(paperHeight * perTwip * logicalDpiY() / logicalDpiX())));
    }

    void updateSize()
    {
        setFixedSize(paperPixels(m_preview->zoom()) + QSize(2 * kPageMargin, 2 * kPageMargin));
        update();
    }

protected:
    // Ctrl and the wheel zoom, as in every document viewer.
    void wheelEvent(QWheelEvent* event) override
    {
        if (!(event->modifiers() & Qt::ControlModifier)) return QWidget::wheelEvent(event);
        if (event->angleDelta().y() > 0)
            m_preview->zoomIn();
        else if (event->angleDelta().y() < 0)
            m_preview->zoomOut();
        event->accept();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        const auto& document = m_preview->document();
        if (!document || document->pageCount() == 0) return;
        const QRect paper(QPoint(kPageMargin, kPageMargin), paperPixels(m_preview->zoom()));
        painter.fillRect(paper.translated(3, 3), QColor(0x50, 0x50, 0x50));
        painter.fillRect(paper, Qt::white);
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
    button->setToolTip(tip.isEmpty() ? text : tip);
    button->setAccessibleName(tip.isEmpty() ? text : tip);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->setFont(forms::vbFont("Tahoma", 9));
    return button;
}

// A progress display for long work on the window's thread: the work calls step() after
// each page or line; step() keeps the window painted and tells whether to go on.
class Progress {
public:
    Progress(QWidget* window, const QString& label, int total)
        : m_dialog(label, QStringLiteral("لغو"), 0, std::max(total, 1), window)
    {
        m_dialog.setWindowTitle(QStringLiteral("Vorlan1"));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(400);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setValue(0);
        m_clock.start();
    }
    ~Progress() { m_dialog.close(); }

    bool step(int done)
    {
        // Events every few hundredths of a second: the window repaints and the cancel
        // button answers, without slowing the work down.
        if (m_first || m_clock.elapsed() >= 30) {
            m_first = false;
            m_clock.restart();
            m_dialog.setValue(done);
            QCoreApplication::processEvents();
        }
        return !m_dialog.wasCanceled();
    }
    void setLabel(const QString& label) { m_dialog.setLabelText(label); }

private:
    QProgressDialog m_dialog;
    QElapsedTimer m_clock;
    bool m_first = true;
};

void addShortcut(QWidget* window, const QKeySequence& keys, std::function<void()> run)
{
    auto* action = new QAction(window);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, window, std::move(run));
    window->addAction(action);
}

}  // namespace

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
        if (m_exactPages < 0) forms::guarded([this] { print(); });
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

ReportPreview::~ReportPreview() = default;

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
    m_loadingLabel->setText(cancelled ? QStringLiteral("ساختن بقیه صفحه‌ها لغو شد؛ فقط صفحه‌های نخست آماده است.")
                                      : QStringLiteral("بقیه صفحه‌ها ساخته نشد؛ فقط صفحه‌های نخست آماده است."));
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
    m_shown = m_document ? m_document->page(page) : Page();
}

void ReportPreview::goToPage(int page)
{
    const int target = std::clamp(page, 0, std::max(0, pageCount() - 1));
    if (target == m_page) return;
    showPage(target);
    m_scroll->verticalScrollBar()->setValue(0);
    m_view->update();
    updateControls();
}

void ReportPreview::setZoom(double factor)
{
    m_zoom = std::clamp(factor, kZoomSteps[0], kZoomSteps[std::size(kZoomSteps) - 1]);
    m_view->updateSize();
    updateControls();
}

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
    const QSize real = m_view->paperPixels(1.0);
    const int room = m_scroll->viewport()->width() - 2 * kPageMargin;
    if (real.width() > 0 && room > 0) setZoom(double(room) / real.width());
}

void ReportPreview::fitPage()
{
    const QSize real = m_view->paperPixels(1.0);
    const QSize room = m_scroll->viewport()->size() - QSize(2 * kPageMargin, 2 * kPageMargin);
    if (real.isEmpty() || room.isEmpty()) return;
    setZoom(std::min(double(room.width()) / real.width(), double(room.height()) / real.height()));
}

void ReportPreview::print()
{
    completeLoading();  // the whole report
    if (pageCount() == 0) return;
    const std::shared_ptr<const ReportDocument> document = m_document;  // kept for the run
    const PageSource source = pagesOf(*document);
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, source);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("چاپ"));
    dialog.setMinMax(1, pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    // The output file's path reads left to right inside the right-to-left dialog.
    for (QLineEdit* path : dialog.findChildren<QLineEdit*>(QStringLiteral("filename")))
        path->setLayoutDirection(Qt::LeftToRight);
    if (dialog.exec() != QDialog::Accepted) return;
    int from = 0, to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        from = to = m_page + 1;
    }
    const int first = from > 0 ? from : 1;
    const int last = to > 0 ? std::min(to, pageCount()) : pageCount();
    Progress progress(this, QStringLiteral("در حال چاپ گزارش..."), last - first + 1);
    const PrintResult result =
        printPages(printer, source, first, last, [&progress](int done, int) { return progress.step(done); });
    if (result == PrintResult::Failed)
        forms::MsgBox(QStringLiteral("گزارش چاپ نشد. چاپگر آماده نیست."), forms::vbCritical);
}

QString ReportPreview::askExportPath(const QString& filter, const QString& extension, const QString& title)
{
    // The report's caption proposes the name (the window's name when it has none); a name
    // typed without the extension gets it.
    QString proposed = caption().trimmed();
    if (proposed.isEmpty()) proposed = name();
    QString path = forms::ShowSave(this, filter, proposed + extension, title);
    if (!path.isEmpty() && !path.endsWith(extension, Qt::CaseInsensitive)) path += extension;
    return path;
}

void ReportPreview::exportPdf()
{
    completeLoading();  // the whole report
    if (pageCount() == 0) return;
    const QString path =
        askExportPath(QStringLiteral("pdf|*.pdf"), QStringLiteral(".pdf"), QStringLiteral("ذخیره گزارش به صورت PDF"));
    if (!path.isEmpty()) exportPdfTo(path);  // empty: cancelled, nothing written
}

bool ReportPreview::exportPdfTo(const QString& path)
{
    completeLoading();  // the whole report
    if (pageCount() == 0) return false;
    const std::shared_ptr<const ReportDocument> document = m_document;  // kept for the run
    Progress progress(this, QStringLiteral("در حال ساختن فایل PDF..."), pageCount());
    const PrintResult result =
        writePdf(pagesOf(*document), path, [&progress](int done, int) { return progress.step(done); });
    if (result == PrintResult::Done) return true;
    if (result == PrintResult::Failed)
        forms::MsgBox(QStringLiteral("فایل PDF ساخته نشد. مسیر را بررسی کنید: ") + path, forms::vbCritical);
    return false;
}

QString ReportPreview::reportDate() const
{
    const PrintContext context = m_document ? m_document->context() : PrintContext();
    return longDateText(context.today, context.locale);
}

void ReportPreview::exportExcel()
{
    completeLoading();  // the whole report
    if (!m_document || sheet().isEmpty()) return;
    const QString path = askExportPath(QStringLiteral("Excel|*.xlsx"), QStringLiteral(".xlsx"),
                                       QStringLiteral("ذخیره گزارش به صورت Excel"));
    if (!path.isEmpty()) exportExcelTo(path);  // empty: cancelled, nothing written
}

bool ReportPreview::exportExcelTo(const QString& path)
{
    completeLoading();  // the whole report
    if (!m_document) return false;
    const SheetLayout sheetLayout = sheet();
    if (sheetLayout.isEmpty()) return false;
    // The sheet is written on a worker thread over the report's rows, which nothing changes
    // while the window lives; the window's thread keeps the window painted and the
    // progress display moving.
    const std::shared_ptr<const RowSet> rows = m_document->rows();
    std::atomic<int> done {0};
    std::atomic<bool> cancel {false};
    Progress progress(this, QStringLiteral("در حال ساختن فایل Excel..."), rows->size());
    std::future<XlsxResult> work = std::async(std::launch::async, [&sheetLayout, rows, path, &done, &cancel] {
        return writeXlsx(sheetLayout, *rows, path, &done, &cancel);
    });
    bool labelled = false;
    while (work.wait_for(std::chrono::milliseconds(15)) != std::future_status::ready) {
        const int written = done.load();
        if (written >= rows->size() && !labelled) {
            progress.setLabel(QStringLiteral("در حال بستن فایل Excel..."));
            labelled = true;
        }
        if (!progress.step(written)) cancel = true;
    }
    const XlsxResult result = work.get();
    switch (result) {
    case XlsxResult::Done: return true;
    case XlsxResult::Cancelled: return false;
    case XlsxResult::TooManyRows:
        forms::MsgBox(
            QStringLiteral(
                "این گزارش بیش از یک میلیون سطر دارد و در یک کاربرگ Excel جا نمی‌شود؛ فایلی ساخته نشد."),
            forms::vbCritical);
        return false;
    case XlsxResult::DiskFull:
        forms::MsgBox(QStringLiteral("فایل Excel ساخته نشد: دیسک پر است. جایی را خالی کنید و دوباره امتحان کنید؛ "
                                     "فایل قبلی دست نخورده است."),
                      forms::vbCritical);
        return false;
    case XlsxResult::Failed: break;
    }
    forms::MsgBox(QStringLiteral("فایل Excel ساخته نشد. مسیر را بررسی کنید: ") + path, forms::vbCritical);
    return false;
}

void ReportPreview::updateControls()
{
    const int pages = pageCount();
    // While the rest is being made the whole count is not known yet.
    m_pageLabel->setText(pages == 0         ? QString()
                         : m_exactPages >= 0 ? QStringLiteral("صفحه %1").arg(m_page + 1)
                                             : QStringLiteral("صفحه %1 از %2").arg(m_page + 1).arg(pages));
    m_view->setAccessibleName(caption().trimmed() + QLatin1Char(' ') + m_pageLabel->text());
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < pages);
    m_last->setEnabled(m_page + 1 < pages);
    // Printing and exports are for the whole report.
    const bool whole = m_exactPages < 0;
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
