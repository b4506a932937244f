#include "platform/x11/QtSoundPlayer.h"

#include "platform/RuntimeModule.h"

#include <QFileInfo>
#include <QtGlobal>

namespace {
using PlayToEndFunction = void (*)(const QString&);
} // namespace

void QtSoundPlayer::PlayToEnd(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return;
    // Looked up at the first sound; a missing module means silence, said once.
    static const PlayToEndFunction play = [] {
        QString error;
        const auto function =
            reinterpret_cast<PlayToEndFunction>(ResolveRuntimeModule(QStringLiteral("sound"), "TuckinPlaySoundToEnd", &error));
        if (!function)
            qWarning("Sounds are off: %s", qPrintable(error));
        return function;
    }();
    if (play)
        play(path);
}
