#pragma once

#include <QApplication>

// The application object. An error that escapes an event handler goes to the error reporter
// instead of ending the program without a word.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

signals:
    // The application is asked to quit (the session manager at the real end of the session),
    // before its windows are asked to close.
    void quitRequested();

protected:
    bool event(QEvent* event) override;
};
