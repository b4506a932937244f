#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QScrollArea;
class QThreadPool;

// The picture gallery ("Images"): a borderless child that fills its parent, with the pictures
// of the working folder listed once at creation (sorted by name), one shown at a time at its own
// size above a strip of thumbnails. Thumbnails and the shown picture are read on a worker pool;
// a picture that cannot be read gets a placeholder and a short text. The gallery may be deleted
// at any time, also while reads are still running.
class TfrmImageSlider : public QWidget {
    Q_OBJECT

public:
    enum class Thumbnail { Loading, Ready, Unreadable };

    // CreateImageSlider: lists the pictures and starts reading their thumbnails.
    TfrmImageSlider(const QString& workingFolder, QWidget* parent = nullptr);
    ~TfrmImageSlider() override;

    // Full paths of the pictures, in the strip's order.
    const QStringList& Pictures() const { return m_pictures; }
    Thumbnail ThumbnailState(int index) const;
    // The picture chosen in the strip; -1 when none (as at the start).
    int SelectedIndex() const { return m_selected; }
    // Shows the picture at index as a click on its thumbnail does.
    void SelectPicture(int index);
    // The picture on show (null while none is, or it is still being read or unreadable), and
    // the text shown in its place.
    const QImage& ShownPicture() const { return m_shownPicture; }
    QString ShownText() const;
    QListWidget* Strip() const { return m_strip; }

    // The pool the reads run on; it lives as long as the application.
    static QThreadPool* ThumbnailPool();
    static constexpr int kThumbnailSize = 96;

signals:
    void thumbnailLoaded(int index);
    // The picture chosen last has been read (or found unreadable) and is shown.
    void pictureShown(int index);

private:
    struct Delivery;

    void StartThumbnail(int index);
    void ThumbnailRead(int index, const QImage& image);
    void PictureRead(std::uint64_t generation, int index, const QImage& image);
    static QImage Placeholder();

    QStringList m_pictures;
    std::vector<Thumbnail> m_states;
    std::shared_ptr<Delivery> m_delivery;
    std::uint64_t m_showGeneration = 0;
    int m_selected = -1;
    QImage m_shownPicture;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_picture = nullptr;
    QListWidget* m_strip = nullptr;
};
