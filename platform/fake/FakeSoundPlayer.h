#pragma once

#include "platform/SoundPlayer.h"

#include <QFileInfo>
#include <QStringList>

#include <functional>

// Test double: records the files it would have played (only those that exist).
class FakeSoundPlayer : public SoundPlayer {
public:
    QStringList played;
    // Runs while a sound "plays" (a test looks at the program's state then).
    std::function<void()> whilePlaying;
    void PlayToEnd(const QString& path) override
    {
        if (!QFileInfo(path).isFile())
            return;
        played << path;
        if (whilePlaying)
            whilePlaying();
    }
};
