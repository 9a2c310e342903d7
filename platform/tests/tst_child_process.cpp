// A helper program in a process of its own under limits: its output read with a time limit,
// its arguments as given, its exit told, and a child that loops, grows, crashes or goes quiet
// ended without harm to us.
#include "platform/child_process.h"

#include <QElapsedTimer>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

QString helper() { return QStringLiteral(CHILD_HELPER); }

// Everything the child writes until its output ends; after `timeoutMs` of quiet the child is
// ended and "(quiet)" added.
QByteArray readAll(platform::LimitedChild& child, int timeoutMs = 20000)
{
    QByteArray all;
    char buffer[4096];
    for (;;) {
        const qint64 n = child.read(buffer, sizeof buffer, timeoutMs);
        if (n == platform::LimitedChild::TimedOut) {
            child.kill();
            return all + "(quiet)";
        }
        if (n <= 0) break;
        all.append(buffer, n);
    }
    return all;
}

// Wine runs our Windows programs here; it keeps no account of a job's memory or CPU time.
bool underWine()
{
#ifdef Q_OS_WIN
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace

class TestChildProcess : public QObject {
    Q_OBJECT

private slots:
    void aChildSpeaksAndEnds_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("status");
        QTest::newRow("speaks and ends well") << QStringList {"speak", "VJR1"} << QByteArray("VJR1") << 0;
        QTest::newRow("ends with a status") << QStringList {"status", "3"} << QByteArray() << 3;
        // Blanks, quotes, backslashes before a quote and at the end, an empty one, Persian.
        const QStringList odd {
            "C:\\Program Files\\Vorlan1\\DataBase.mdb", "say \"hi\"", "a\\\\\"b", "end\\", "", "Tbl_base:Bid,basename",
            "پرونده‌ی قدیمی.mdb"};
        QByteArray joined;
        for (const QString& a : odd) joined += a.toUtf8() + '\0';
        QTest::newRow("arguments as given") << (QStringList {"args"} + odd) << joined << 0;
    }

    void aChildSpeaksAndEnds()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, output);
        QFETCH(int, status);
        platform::LimitedChild child;
        QString why;
        QVERIFY2(child.start(helper(), args, {}, &why), qPrintable(why));
        QVERIFY(child.running());
        QCOMPARE(readAll(child), output);
        QVERIFY(child.running());
        const platform::ChildExit e = child.wait();
        QVERIFY(e.known);
        QVERIFY(!e.signaled);
        QCOMPARE(e.status, status);
        QVERIFY(!child.running());
    }

    void aQuietChildIsNotWaitedForLong()
    {
        platform::LimitedChild child;
        QString why;
        QVERIFY2(child.start(helper(), {"silent"}, {}, &why), qPrintable(why));
        QElapsedTimer t;
        t.start();
        char c;
        QCOMPARE(child.read(&c, 1, 300), qint64(platform::LimitedChild::TimedOut));
        QVERIFY(t.elapsed() >= 250);
        child.kill();
        QVERIFY(!child.running());
        QVERIFY(t.elapsed() < 10000);
    }

    void aChildPastItsLimitsEndsBadly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("grows") << "grow";
        QTest::newRow("spins") << "spin";
        QTest::newRow("crashes") << "crash";
    }

    void aChildPastItsLimitsEndsBadly()
    {
        QFETCH(QString, kind);
        if (kind != "crash" && underWine()) QSKIP("Wine does not hold a job to its memory or CPU time");
        platform::ChildLimits limits;
        limits.memoryBytes = qint64(256) << 20;
        limits.cpuSeconds = 1;
        platform::LimitedChild child;
        QString why;
        QElapsedTimer t;
        t.start();
        QVERIFY2(child.start(helper(), {kind}, limits, &why), qPrintable(why));
        const QByteArray said = readAll(child, 30000);
        QVERIFY2(!said.endsWith("(quiet)"), "the child was not ended by its limit");
        const platform::ChildExit e = child.wait();
        QVERIFY(e.known);
        QVERIFY2(e.signaled || e.status != 0, qPrintable(QString::fromUtf8(said)));
        // Ended by its limit, not by running its course.
        QVERIFY(t.elapsed() < 30000);
        if (kind == "grow") QVERIFY2(said.toInt() <= 256, said.constData());
    }

    void aProgramThatIsNotThereDoesNotRun()
    {
        platform::LimitedChild child;
        QString why;
        // POSIX learns of it only in the child, which then ends with status 127; Windows at once.
        if (child.start(helper() + QStringLiteral("-nothing-here"), {}, {}, &why)) {
            QCOMPARE(readAll(child), QByteArray());
            QCOMPARE(child.wait().status, 127);
        } else {
            QVERIFY(!why.isEmpty());
        }
        QVERIFY(!child.running());
        // The same object starts the next child.
        QVERIFY2(child.start(helper(), {"speak", "x"}, {}, &why), qPrintable(why));
        QCOMPARE(readAll(child), QByteArray("x"));
        QCOMPARE(child.wait().status, 0);
    }
};

QTEST_MAIN(TestChildProcess)
#include "tst_child_process.moc"
