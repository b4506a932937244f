#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// What a child run of this test program gave.
struct ChildRun {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
    bool Passed() const { return finished && exitCode == 0 && out.contains(QStringLiteral("[  PASSED  ] 1 test")); }
};

// Runs one disabled test of this test program in a child process on the X server, with
// QT_SCALE_FACTOR set: the scale must be chosen before the application starts. extra adds to the
// child's environment.
inline ChildRun RunScaledChild(const QString& test, const QString& scale,
                               const QProcessEnvironment& extra = QProcessEnvironment(), int timeoutMs = 120000)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    environment.insert(extra);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + test});
    ChildRun run;
    run.finished = child.waitForFinished(timeoutMs);
    if (!run.finished) {
        child.kill();
        child.waitForFinished();
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.out = QString::fromUtf8(child.readAllStandardOutput());
    run.err = QString::fromUtf8(child.readAllStandardError());
    return run;
}
