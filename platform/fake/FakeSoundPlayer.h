#pragma once

#include "platform/SoundPlayer.h"

#include <QFileInfo>
#include <QStringList>

// Test double: records the files it would have played (only those that exist).
class FakeSoundPlayer : public SoundPlayer {
public:
    QStringList played;
    void PlayToEnd(const QString& path) override
    {
        if (QFileInfo(path).isFile())
            played << path;
    }
};
