// Plays the clerk inside a packaged program, for the package checks: loaded with LD_PRELOAD
// into the program started offscreen, it waits for the main window and, when
// VORLAN_DRIVE_COURSE="Cid|name|level|units" is set, opens the courses window from the menu,
// types the course, presses its save button and takes the message box the program answers
// with. It writes what it saw on standard output, a line each:
//
//   main window: shown
//   message: <the text of the message box>
//
// then ends the program: status 0, or 3 with a line saying what never came when nothing
// happened within VORLAN_DRIVE_SECONDS (default 60).
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QWidget* visibleWidget(const QString& name)
{
    for (QWidget* w : QApplication::allWidgets()) {
        if (w->objectName() == name && w->isVisible()) return w;
    }
    return nullptr;
}

class Driver : public QObject {
public:
    Driver() : QObject(qApp)
    {
        m_course = qEnvironmentVariable("VORLAN_DRIVE_COURSE").split(QLatin1Char('|'));
        bool ok = false;
        const int seconds = qEnvironmentVariableIntValue("VORLAN_DRIVE_SECONDS", &ok);
        m_limitMs = (ok && seconds > 0 ? seconds : 60) * 1000;
        m_clock.start();
        // Looks again every tenth of a second, in the program's own loop or in a message
        // box's.
        auto* timer = new QTimer(this);
        timer->setInterval(100);
        connect(timer, &QTimer::timeout, this, &Driver::look);
        timer->start();
    }

private:
    enum class Step { MainWindow, CoursesWindow, Message, Done };

    void look()
    {
        if (m_clock.elapsed() > m_limitMs) {
            say(QStringLiteral("timed out waiting for the ") + waitingFor());
            std::_Exit(3);
        }
        switch (m_step) {
        case Step::MainWindow: {
            QWidget* main = visibleWidget(QStringLiteral("main"));
            if (!main) return;
            say(QStringLiteral("main window: shown"));
            if (m_course.size() != 4) return finish();
            auto* item = main->findChild<QAction*>(QStringLiteral("a4"));
            if (!item) {
                say(QStringLiteral("no menu item for the courses window"));
                std::_Exit(3);
            }
            item->trigger();
            m_step = Step::CoursesWindow;
            return;
        }
        case Step::CoursesWindow: {
            QWidget* form = visibleWidget(QStringLiteral("Form1"));
            if (!form) return;
            const char* boxes[] = {"txtid", "txtnam", "txtbase", "txtvahed"};
            for (int i = 0; i < 4; ++i) {
                auto* box = form->findChild<QLineEdit*>(QString::fromLatin1(boxes[i]));
                if (!box) {
                    say(QStringLiteral("no box ") + QString::fromLatin1(boxes[i]));
                    std::_Exit(3);
                }
                box->setText(m_course[i]);
            }
            auto* save = form->findChild<QPushButton*>(QStringLiteral("cmdnew"));
            if (!save) {
                say(QStringLiteral("no save button"));
                std::_Exit(3);
            }
            // Pressed from the loop: its message box waits in a loop of its own.
            QMetaObject::invokeMethod(save, &QAbstractButton::click, Qt::QueuedConnection);
            m_step = Step::Message;
            return;
        }
        case Step::Message: {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->buttons().isEmpty()) return;
            say(QStringLiteral("message: ") + box->text());
            box->buttons().first()->click();
            return finish();
        }
        case Step::Done: return;
        }
    }

    void finish()
    {
        m_step = Step::Done;
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    }

    QString waitingFor() const
    {
        switch (m_step) {
        case Step::MainWindow: return QStringLiteral("main window");
        case Step::CoursesWindow: return QStringLiteral("courses window");
        case Step::Message: return QStringLiteral("message box");
        case Step::Done: break;
        }
        return QStringLiteral("end");
    }

    QStringList m_course;
    qint64 m_limitMs = 60000;
    QElapsedTimer m_clock;
    Step m_step = Step::MainWindow;
};

void startDriver() { new Driver; }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
