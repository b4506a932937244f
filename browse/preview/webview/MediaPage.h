#pragma once

#include "browse/preview/WebModule.h"

#include <QString>
#include <QUrl>
#include <QWidget>

class QAudioOutput;
class QMediaPlayer;
class QPushButton;
class QSlider;
class QVideoWidget;

// Plays a sound or video file in the preview: the picture above, a play/pause button and a
// position slider below.
class MediaPage : public QWidget, public PreviewMediaPage {
    Q_OBJECT

public:
    MediaPage(const MediaPageLabels& labels, QWidget* parent = nullptr);
    ~MediaPage() override;

    QWidget* Widget() override { return this; }
    void Offer(const QString& path) override;
    void Stop() override;
    QUrl Source() const override;
    QMediaPlayer* Player() const { return m_player; }

private:
    void TogglePlaying();
    void ShowState();

    MediaPageLabels m_labels;
    QMediaPlayer* m_player;
    QAudioOutput* m_audio;
    QVideoWidget* m_video;
    QPushButton* m_playPause;
    QSlider* m_position;
};
