#include "app/Application.h"

#include "common/MessageSink.h"
#include "common/Translation.h"

#include <QEvent>

#include <exception>

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowUserMessage(Translate(QStringLiteral("An unexpected error occurred")) + QStringLiteral(":\r\n")
                        + QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowUserMessage(Translate(QStringLiteral("An unexpected error occurred")));
    }
    return false;
}

bool Application::event(QEvent* event)
{
    if (event->type() == QEvent::Quit)
        emit quitRequested();
    return QApplication::event(event);
}
