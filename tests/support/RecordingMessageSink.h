#pragma once

#include "common/MessageSink.h"

#include <QStringList>

// Records what would be shown to the user. Installs itself for its lifetime and puts the
// previous sink back afterwards.
class RecordingMessageSink : public MessageSink {
public:
    RecordingMessageSink() : m_previous(CurrentMessageSink()) { SetMessageSink(this); }
    ~RecordingMessageSink() override { SetMessageSink(m_previous); }
    RecordingMessageSink(const RecordingMessageSink&) = delete;
    RecordingMessageSink& operator=(const RecordingMessageSink&) = delete;

    void ShowMessage(const QString& text) override { m_messages.append(text); }

    const QStringList& messages() const { return m_messages; }

private:
    MessageSink* m_previous;
    QStringList m_messages;
};
