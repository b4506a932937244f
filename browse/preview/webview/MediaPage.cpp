/*
 * Joins a media player to a video surface, a play/pause button and a position slider. Clicks and
 * drags go to the player, and what the controls show comes back through its signals, so the button
 * also changes when a file ends by itself. Offer loads a file without starting it; Stop sets an
 * empty source, after which Source is empty too.
 */
#include "browse/preview/webview/MediaPage.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>
#include <limits>

namespace {

// Player times are 64-bit milliseconds and a slider's value is an int: -5 becomes 0, and a time
// past 2147483647 (about 24.8 days) stays there.
int SliderValue(qint64 milliseconds)
{
    return static_cast<int>(std::clamp<qint64>(milliseconds, 0, std::numeric_limits<int>::max()));
}

} // namespace

MediaPage::MediaPage(const MediaPageLabels& labels, QWidget* parent)
    : QWidget(parent)
    , m_labels(labels)
    , m_player(new QMediaPlayer(this))
    , m_audio(new QAudioOutput(this))
    , m_video(new QVideoWidget(this))
    , m_playPause(new QPushButton(this))
    , m_position(new QSlider(Qt::Horizontal, this))
{
    m_player->setAudioOutput(m_audio);
    m_player->setVideoOutput(m_video);
    m_playPause->setObjectName(QStringLiteral("btnPlayPause"));
    m_position->setObjectName(QStringLiteral("sldPosition"));

    auto* controls = new QHBoxLayout;
    controls->addWidget(m_playPause);
    controls->addWidget(m_position, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_video, 1);
    layout->addLayout(controls);

    connect(m_playPause, &QPushButton::clicked, this, &MediaPage::TogglePlaying);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MediaPage::ShowState);
    connect(m_player, &QMediaPlayer::durationChanged, this,
            [this](qint64 duration) { m_position->setRange(0, SliderValue(duration)); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // While the user drags, the slider is theirs.
        if (!m_position->isSliderDown())
            m_position->setValue(SliderValue(position));
    });
    // sliderMoved comes only from the user's drag, not from setValue, so the player's own position
    // reports do not return to it as seeks.
    connect(m_position, &QSlider::sliderMoved, m_player, [this](int value) { m_player->setPosition(value); });
    ShowState();
}

MediaPage::~MediaPage()
{
    // Stopped while the labels and the button still exist, as a change of state runs ShowState,
    // which uses both.
    m_player->stop();
}

void MediaPage::Offer(const QString& path)
{
    m_player->stop();
    m_position->setValue(0);
    m_player->setSource(QUrl::fromLocalFile(path));
}

void MediaPage::Stop()
{
    m_player->stop();
    m_player->setSource(QUrl());
    m_position->setRange(0, 0);
}

QUrl MediaPage::Source() const
{
    return m_player->source();
}

void MediaPage::TogglePlaying()
{
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else
        m_player->play();
}

void MediaPage::ShowState()
{
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    m_playPause->setText(playing ? m_labels.pause : m_labels.play);
    m_playPause->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}
