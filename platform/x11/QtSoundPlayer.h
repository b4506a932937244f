#pragma once

#include "platform/SoundPlayer.h"

// Sound through Qt Multimedia, which lives in the sound module (libtuckin_sound.so, see
// platform/RuntimeModule.h) opened at the first sound, not at start-up.
class QtSoundPlayer : public SoundPlayer {
public:
    void PlayToEnd(const QString& path) override;
};
