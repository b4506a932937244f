#pragma once

#include <QString>

// Where failures reach the user: the GUI installs a sink that shows a message box titled
// "Tuck.in"; tests install one that records. Texts arrive already translated.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void ShowMessage(const QString& text) = 0;
};

// The installed sink; without one, messages go to standard error so they are never lost.
void SetMessageSink(MessageSink* sink);
MessageSink* CurrentMessageSink();
void ShowUserMessage(const QString& text);
