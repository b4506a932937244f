#pragma once

#include "platform/SoundPlayer.h"

// Sound through Qt Multimedia; the media player is made at the first sound, not at start-up.
class QtSoundPlayer : public SoundPlayer {
public:
    void PlayToEnd(const QString& path) override;
};
