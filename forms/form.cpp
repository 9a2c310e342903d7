#include "forms/form.h"
#include "forms/form_internal.h"

#include "forms/twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>

namespace forms {

namespace {

struct Registry {
    QHash<QString, FormFactory> factories;
    QHash<QString, QPointer<Form>> loaded;
    QPointer<QWidget> main;
    QPointer<Form> lastActive;  // the window of ours that was activated last
    std::function<void()> endHandler;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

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

void Form::setTwipsSize(int width, int height)
{
    resize(twips(width), twips(height));
}

int Form::twipsWidth() const { return width() * kTwipsPerPixel; }
int Form::twipsHeight() const { return height() * kTwipsPerPixel; }

void Form::centerOnScreen()
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect area = s->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
    m_centerPending = false;
}

void Form::hideControlBox()
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

void Form::showModeless()
{
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

bool Form::unloadForm()
{
    return close();
}

void Form::activate()
{
    activated();
}

bool Form::event(QEvent* e)
{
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
    if (m_centerPending && !isMaximized() && !isFullScreen()) centerOnScreen();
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

void registerForm(const QString& name, FormFactory factory)
{
    registry().factories.insert(name, std::move(factory));
}

bool isRegistered(const QString& name)
{
    return registry().factories.contains(name);
}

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

void setEndProgramHandler(std::function<void()> handler)
{
    registry().endHandler = std::move(handler);
}

} // namespace forms
