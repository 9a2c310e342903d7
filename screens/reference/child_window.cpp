#include "screens/reference/child_window.h"

#include "forms/controls.h"
#include "forms/guard.h"

#include <QGroupBox>
#include <QPushButton>

namespace reference {

ChildWindow::ChildWindow(const QString& name) : forms::Form(name) {}

void ChildWindow::unloaded()
{
    forms::setMainEnabled(true);
}

ChildWindow::Buttons ChildWindow::addSaveDeleteReturn(QWidget* parent, const QFont& font)
{
    using forms::addButton;
    Buttons b;
    b.Frame3 = forms::addFrame(parent, QStringLiteral("Frame3"), QString(), 120, 120, 1695, 2055);
    b.cmdnew = addButton(b.Frame3, QStringLiteral("cmdnew"), QStringLiteral("ثبت "), 120, 240, 1455, 495, font);
    b.cmddel = addButton(b.Frame3, QStringLiteral("cmddel"), QStringLiteral("حذف"), 120, 840, 1455, 495, font);
    b.cmdexit = addButton(b.Frame3, QStringLiteral("cmdexit"), QStringLiteral("بازگشت"), 120, 1440, 1455, 495, font);
    connect(b.cmdnew, &QPushButton::clicked, this, [this] { forms::guarded([this] { save(); }); });
    connect(b.cmddel, &QPushButton::clicked, this, [this] { forms::guarded([this] { remove(); }); });
    connect(b.cmdexit, &QPushButton::clicked, this, [this] { unloadForm(); });
    return b;
}

} // namespace reference
