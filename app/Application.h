#pragma once

#include <QApplication>

// The application object. An error that escapes an event handler is shown to the user instead
// of ending the program without a word.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
