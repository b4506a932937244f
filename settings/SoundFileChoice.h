#pragma once

#include <QString>

#include <stdexcept>

class SettingsStore;

// A sound file that could not be put into the data folder; what() says which and why.
class SoundFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file the sound field names: the text itself when it holds a folder part, otherwise the
// file of that name in the data folder. Empty when the text is blank.
QString SoundFilePath(const QString& fieldText, const QString& dataFolder);

// Makes the sound file named by the settings dialog's field the one the program plays, and
// writes SoundFile (and PlaySound when there is no usable file):
// - a path to an existing file becomes the data folder's only .mp3/.wav file, kept under its own
//   name; a file that already lies in the data folder is used where it is;
// - a name without a folder that lies in the data folder changes nothing;
// - anything else (blank, a missing file) clears SoundFile and PlaySound.
// A new file is copied beside the others under a scratch name and renamed into place before the
// old sound files go, so a failed copy leaves the old files and settings as they were and
// throws SoundFileError.
void StoreSoundFileChoice(const QString& fieldText, const QString& dataFolder, SettingsStore& settings);
