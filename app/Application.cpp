#include "app/Application.h"

#include "app/ErrorReports.h"

#include <QEvent>

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    return DeliverReportingErrors([&] { return QApplication::notify(receiver, event); });
}

bool Application::event(QEvent* event)
{
    if (event->type() == QEvent::Quit)
        emit quitRequested();
    return QApplication::event(event);
}
