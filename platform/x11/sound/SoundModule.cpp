// The sound module, libtuckin_sound.so: Qt Multimedia is opened with it at the first capture
// sound, not at the program's start.
#include <QAudioOutput>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

namespace {
// Longer than any capture sound; a player that never reports its end cannot hold the program.
constexpr int kLongestSoundMs = 30'000;
} // namespace

extern "C" Q_DECL_EXPORT void TuckinPlaySoundToEnd(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return;
    QMediaPlayer player;
    QAudioOutput output;
    player.setAudioOutput(&output);
    QEventLoop loop;
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, [&loop](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
            loop.quit();
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(kLongestSoundMs, &loop, &QEventLoop::quit);
    player.setSource(QUrl::fromLocalFile(path));
    player.play();
    // Clicks and keys wait until the sound ends: a command acting on the items in the middle of
    // the caller's work would find it half done.
    if (player.error() == QMediaPlayer::NoError)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}
