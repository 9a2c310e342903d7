#pragma once
// Form: the base of every window of the program, and the registry of single instances.
//
// Each window is one instance known by its layout name ("Form1", "Frm_Student", ...).
// forms::form("Form1") builds it if it is not loaded; unloading (close box, Unload) runs
// queryUnload (which may cancel) and unload, then discards the window, so nothing typed
// survives a close. A hidden window stays loaded. Windows hand each other values through
// calls the receiving window supplies, never by writing into its controls; tests reach a
// control by its name: forms::control<QLineEdit>("Frm_Student", "txtbase").
//
// The window convention: a main-menu command shows its window modeless and then disables
// the main window (openFromMenu); the window re-enables it when it unloads
// (setMainEnabled(true) in its unload()). Pickers open with show() and touch nothing else.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <QMargins>

namespace forms {

class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(const QString& name, QWidget* parent = nullptr);
    ~Form() override;

    QString name() const { return objectName(); }

    // Caption, size and place, in the layouts' terms.
    // The caption shows exactly as given (a "[*]" in a name is not the toolkit's marker).
    void setCaption(const QString& caption);
    QString caption() const { return m_caption; }
    // The layouts' sizes are outer sizes, the title bar and border included: the window's
    // own area is what is left inside the window manager's frame (or, where the layout's
    // controls reach further, as much as shows them whole).
    void setTwipsSize(int width, int height);
    int twipsWidth() const;
    int twipsHeight() const;
    void centerOnScreen();
    // Moves the window, frame included, wholly onto the screen's available area, and makes it
    // smaller where it is larger than that area (its controls keep to its right edge).
    void keepOnScreen();
    // No system menu and no minimize, maximize or close button.
    void hideControlBox();

    // Show modeless and bring to the front (an open window is only brought to the front).
    void showModeless();
    // Unload: returns false when queryUnload cancelled.
    bool unloadForm();

    // Runs the activation steps (what becoming the active window does). Called by the
    // window system on activation; tests may call it directly.
    void activate();

protected:
    // The layout's events. activated(): each time the window becomes the active window.
    virtual void activated() {}
    // Return false to cancel the unload.
    virtual bool queryUnload() { return true; }
    virtual void unloaded() {}

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A window without a layout of its own keeps its controls against its right edge, where
    // reading starts, when it is made wider or narrower than its layout.
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyOuterSize();
    void adoptFrame();
    void shiftControls(int shift);

    QString m_caption;
    QSize m_outer;  // the layout's outer size in pixels; empty when none was given
    QMargins m_frameUsed;  // the frame the window's area was sized for
    int m_layoutWidth = -1;  // the width the controls' places were given for
    int m_shift = 0;  // how far the controls stand right of their places
    bool m_centerPending = true;
    bool m_centredByUs = false;
    bool m_unloading = false;
};

using FormFactory = std::function<Form*()>;

void registerForm(const QString& name, FormFactory factory);
bool isRegistered(const QString& name);
// The loaded instance, built when it is not loaded (as referring to a form loads it).
// nullptr when no window of that name is registered.
Form* form(const QString& name);
template <class T> T* form(const QString& name) { return qobject_cast<T*>(form(name)); }
// The loaded instance or nullptr; never builds.
Form* findForm(const QString& name);
template <class T> T* findForm(const QString& name) { return qobject_cast<T*>(findForm(name)); }
// Builds if needed, shows modeless and brings to the front.
Form* show(const QString& name);
// Unloads the window if it is loaded, then builds and shows it anew, so it reads its rows
// afresh (the reports: each opening prints the rows as they are then).
Form* showAfresh(const QString& name);
// Unloads if loaded; false when the window refused.
bool unload(const QString& name);
// Unloads every loaded window at once without asking (tests, end of the program).
void unloadAll();

// A control of a loaded window by its name (tests); nullptr when the window is not loaded.
template <class T = QWidget> T* control(const QString& formName, const QString& controlName)
{
    Form* f = findForm(formName);
    return f ? f->findChild<T*>(controlName) : nullptr;
}

// The frame the window manager draws around a window of ours: what a shown window reports,
// else what the last one reported, else none where windows have no frame (offscreen), else
// a title bar and border as the style draws them. setWindowFrame() sets what is known.
QMargins windowFrame(const QWidget* window);
void setWindowFrame(std::optional<QMargins> frame);

// The main window and its enable convention.
void setMainWindow(QWidget* main);
QWidget* mainWindow();
void setMainEnabled(bool enabled);
// Shows the window modeless, then disables the main window.
Form* openFromMenu(const QString& name);

// Ends the program at once, running no window's closing steps.
void endProgram();

}  // namespace forms
