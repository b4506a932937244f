#include "app/CommandLine.h"
#include "app/fMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = ParseCommandLine(arguments);

    // Console commands never need a display.
    if (IsConsoleCommand(commandLine)) {
        QCoreApplication app(argc, argv);
        return RunConsoleCommand(commandLine, stdout, stderr);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tuck.in"));
    TfrmMain window(ResolveAppHome(commandLine.home));
    if (!window.FormCreate())
        return 1;
    window.show();
    return QApplication::exec();
}
