#include "tests/support/activation.h"

#include "forms/form.h"
#include "tests/support/test_database.h"

#include <QApplication>
#include <QWidget>
#include <memory>

namespace testing_support {

bool makeActive(QWidget* window)
{
    if (!window->isVisible()) window->show();
    window->raise();
    window->activateWindow();
    processEvents();
    return QApplication::activeWindow() == window;
}

bool comeBackTo(QWidget* window)
{
    // A window of the program that is none of the windows under test.
    auto other = std::make_unique<forms::Form>(QStringLiteral("AnotherWindowOfTheProgram"));
    other->resize(200, 100);
    if (!makeActive(other.get())) return false;
    other.reset();
    processEvents();
    return makeActive(window);
}

}  // namespace testing_support
