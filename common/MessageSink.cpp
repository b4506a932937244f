/*
 * Routes each user message through one process-wide sink pointer, read anew at every call.
 */
#include "common/MessageSink.h"

#include <cstdio>

namespace {
// Not owned: replacing it deletes nothing.
MessageSink* g_sink = nullptr;
}

void SetMessageSink(MessageSink* sink)
{
    g_sink = sink;
}

MessageSink* CurrentMessageSink()
{
    return g_sink;
}

void ShowUserMessage(const QString& text)
{
    if (g_sink) {
        g_sink->ShowMessage(text);
        return;
    }
    std::fprintf(stderr, "Tuck.in: %s\n", text.toLocal8Bit().constData());
}
