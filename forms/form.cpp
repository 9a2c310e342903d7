#include "forms/form.h"
#include "forms/form_internal.h"
#include "forms/layout_fit.h"

#include "forms/twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

namespace forms {

namespace {

struct Registry {
    QHash<QString, FormFactory> factories;
    QHash<QString, QPointer<Form>> loaded;
    QPointer<QWidget> main;
    QPointer<Form> lastActive;  // the window of ours that was activated last
    std::function<void()> endHandler;
    std::optional<QMargins> frame;  // the window manager's frame, once a window reported it
};

Registry& registry()
{
    static Registry r;
    return r;
}

}  // namespace

Form::Form(const QString& name, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(name);
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_DeleteOnClose, false);
    Registry& r = registry();
    if (Form* old = r.loaded.value(name)) {
        // A second instance replaces the first: there is one window of each name.
        old->m_unloading = true;
        old->deleteLater();
    }
    r.loaded.insert(name, this);
}

Form::~Form()
{
    Registry& r = registry();
    auto it = r.loaded.find(objectName());
    if (it != r.loaded.end() && (it->isNull() || it->data() == this)) r.loaded.erase(it);
}

void Form::setCaption(const QString& caption)
{
    m_caption = caption;
    // The toolkit reads "[*]" as the place of its unsaved-changes mark and drops it; a
    // doubled one shows as itself.
    setWindowTitle(QString(caption).replace(QLatin1String("[*]"), QLatin1String("[*][*]")));
}

namespace {

// Platforms without a window manager: the frame they report is not drawn by anyone.
bool framelessPlatform()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

}  // namespace

QMargins windowFrame(const QWidget* window)
{
    if (window->windowFlags() & Qt::FramelessWindowHint) return {};
    if (!framelessPlatform() && window->isVisible() && window->windowHandle()) {
        const QMargins reported = window->windowHandle()->frameMargins();
        if (!reported.isNull()) return reported;
    }
    Registry& r = registry();
    if (r.frame) return *r.frame;
    if (framelessPlatform()) return {};
    const int border = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return QMargins(border, title + border, border, border);
}

void setWindowFrame(std::optional<QMargins> frame) { registry().frame = frame; }

void Form::setTwipsSize(int width, int height)
{
    m_outer = twipsSize(width, height);
    applyOuterSize();
}

void Form::applyOuterSize()
{
    if (m_outer.isEmpty()) return;
    m_frameUsed = windowFrame(this);
    // Where a layout's controls reach further than its outer size leaves room for inside
    // the frame, the window grows just enough to show them whole, with a little air.
    QSize inner = m_outer.shrunkBy(m_frameUsed);
    shiftControls(0);
    const QRect controls = childrenRect();
    if (controls.isValid()) inner = inner.expandedTo(QSize(controls.right() + 1, controls.bottom() + 1) + QSize(4, 4));
    m_layoutWidth = inner.width();
    resize(inner);
    shiftControls(width() - m_layoutWidth);
}

void Form::shiftControls(int shift)
{
    if (layout() || m_layoutWidth < 0 || shift == m_shift) return;
    for (QObject* child : children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (control && !control->isWindow()) control->move(control->x() + shift - m_shift, control->y());
    }
    m_shift = shift;
}

void Form::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    shiftControls(width() - m_layoutWidth);
}

void Form::keepOnScreen()
{
    if (isMaximized() || isFullScreen()) return;
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect area = s->availableGeometry();
    const QMargins frame = windowFrame(this);
    const QSize room = area.size().shrunkBy(frame);
    if (width() > room.width() || height() > room.height()) resize(size().boundedTo(room));
    const QSize outer = size().grownBy(frame);
    const QPoint at(qMax(area.left(), qMin(x(), area.right() + 1 - outer.width())),
                    qMax(area.top(), qMin(y(), area.bottom() + 1 - outer.height())));
    if (at != pos()) move(at);
}

void Form::adoptFrame()
{
    // Once the window manager has framed the window, its area is sized again for that frame
    // (and centred again when it was centred for a guessed one).
    if (m_outer.isEmpty() || isMaximized() || isFullScreen() || !windowHandle() || framelessPlatform()) return;
    const QMargins reported = windowHandle()->frameMargins();
    if (reported.isNull() || reported == m_frameUsed) return;
    registry().frame = reported;
    const bool recentre = m_centredByUs;
    applyOuterSize();
    if (recentre) centerOnScreen();
    keepOnScreen();
    m_centredByUs = false;
}

int Form::twipsWidth() const
{
    const QMargins frame = windowFrame(this);
    return (width() + frame.left() + frame.right()) * kTwipsPerPixel;
}

int Form::twipsHeight() const
{
    const QMargins frame = windowFrame(this);
    return (height() + frame.top() + frame.bottom()) * kTwipsPerPixel;
}

void Form::centerOnScreen()
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect area = s->availableGeometry();
    // Centred as a whole, frame included (a window's place is its frame's top left corner).
    const QSize outer = size().grownBy(windowFrame(this));
    move(area.center() - QPoint(outer.width() / 2, outer.height() / 2));
    m_centerPending = false;
    keepOnScreen();
}

void Form::hideControlBox() { setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint); }

void Form::showModeless()
{
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

bool Form::unloadForm() { return close(); }

void Form::activate() { activated(); }

bool Form::event(QEvent* e)
{
    if (e->type() == QEvent::Move || e->type() == QEvent::WindowActivate) adoptFrame();
    // A window activates when it becomes the active one among the program's windows: on
    // opening and on coming back from another of them. Coming back from a message box, a
    // file dialog or another program is no activation.
    if (e->type() == QEvent::WindowActivate && !m_unloading) {
        Registry& r = registry();
        if (r.lastActive != this) {
            r.lastActive = this;
            activate();
        }
    }
    return QWidget::event(e);
}

void Form::showEvent(QShowEvent* e)
{
    // The controls are all there now: size the window for them and its frame, and let every
    // label's text stand by the box it names.
    applyOuterSize();
    standLabelsByTheirBoxes(this);
    if (m_centerPending && !isMaximized() && !isFullScreen()) {
        centerOnScreen();
        m_centredByUs = true;
    }
    keepOnScreen();
    // The window manager frames a new window a moment after it shows: look for its frame
    // for a little while.
    if (!m_outer.isEmpty() && !framelessPlatform()) {
        auto* look = new QTimer(this);
        look->setInterval(40);
        int tries = 0;
        connect(look, &QTimer::timeout, this, [this, look, tries]() mutable {
            adoptFrame();
            if ((windowHandle() && !windowHandle()->frameMargins().isNull()) || ++tries > 25) look->deleteLater();
        });
        look->start();
    }
    QWidget::showEvent(e);
}

void Form::closeEvent(QCloseEvent* e)
{
    if (m_unloading) {
        e->accept();
        return;
    }
    if (!queryUnload()) {
        e->ignore();
        return;
    }
    m_unloading = true;
    Registry& r = registry();
    auto it = r.loaded.find(objectName());
    if (it != r.loaded.end() && it->data() == this) r.loaded.erase(it);
    unloaded();
    e->accept();
    deleteLater();
}

void registerForm(const QString& name, FormFactory factory) { registry().factories.insert(name, std::move(factory)); }

bool isRegistered(const QString& name) { return registry().factories.contains(name); }

Form* findForm(const QString& name)
{
    Registry& r = registry();
    auto it = r.loaded.find(name);
    if (it == r.loaded.end()) return nullptr;
    if (it->isNull()) {
        r.loaded.erase(it);
        return nullptr;
    }
    return it->data();
}

Form* form(const QString& name)
{
    if (Form* f = findForm(name)) return f;
    Registry& r = registry();
    auto factory = r.factories.find(name);
    if (factory == r.factories.end()) return nullptr;
    Form* f = (*factory)();
    if (f) r.loaded.insert(name, f);
    return f;
}

Form* show(const QString& name)
{
    Form* f = form(name);
    if (f) f->showModeless();
    return f;
}

Form* showAfresh(const QString& name)
{
    if (!unload(name)) return findForm(name);
    return show(name);
}

bool unload(const QString& name)
{
    Form* f = findForm(name);
    return f ? f->unloadForm() : true;
}

void unloadAll()
{
    const auto loaded = registry().loaded;
    registry().loaded.clear();
    for (const QPointer<Form>& f : loaded) delete f.data();
}

void setMainWindow(QWidget* main) { registry().main = main; }
QWidget* mainWindow() { return registry().main; }

void setMainEnabled(bool enabled)
{
    if (QWidget* m = registry().main) m->setEnabled(enabled);
}

Form* openFromMenu(const QString& name)
{
    Form* f = show(name);
    if (f) setMainEnabled(false);
    return f;
}

void endProgram()
{
    if (registry().endHandler) {
        registry().endHandler();
        return;
    }
    QCoreApplication::exit(0);
}

void setEndProgramHandler(std::function<void()> handler) { registry().endHandler = std::move(handler); }

}  // namespace forms
