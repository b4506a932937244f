#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

class QAudioOutput;
class QMediaPlayer;
class QPushButton;
class QSlider;
class QVideoWidget;

// The page written beside the settings for a media file, "playable.html": three lines, each
// ended by CR LF, embedding the file. A ".swf" file (that very spelling) gets the plain embed,
// any other file the player embed. The path goes in as an encoded file:// URL, escaped for an
// attribute.
QString PlayablePageHtml(const QString& mediaPath);
// Writes PlayablePageHtml as UTF-8 to dataFolder + "playable.html"; the path, or "" on failure.
QString WritePlayablePage(const QString& dataFolder, const QString& mediaPath);

// Plays a sound or video file in the preview: the picture above, a play/pause button and a
// position slider below.
class MediaPage : public QWidget {
    Q_OBJECT

public:
    explicit MediaPage(QWidget* parent = nullptr);
    ~MediaPage() override;

    // Makes the file ready to play from its beginning; the user starts it.
    void Offer(const QString& path);
    // Stops and lets go of the file.
    void Stop();
    // The file being played; empty after Stop.
    QUrl Source() const;
    QMediaPlayer* Player() const { return m_player; }

private:
    void TogglePlaying();
    void ShowState();

    QMediaPlayer* m_player;
    QAudioOutput* m_audio;
    QVideoWidget* m_video;
    QPushButton* m_playPause;
    QSlider* m_position;
};
