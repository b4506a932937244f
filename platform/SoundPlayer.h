#pragma once

#include <QString>

// Plays a sound file to its end before returning (the window keeps painting meanwhile).
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // A missing or unplayable file is skipped without a word.
    virtual void PlayToEnd(const QString& path) = 0;
};
