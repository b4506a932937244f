#include "browse/gallery/TfrmImageSlider.h"

#include "browse/ParentFiller.h"
#include "browse/gallery/GalleryPictures.h"
#include "common/Translation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>

#include <atomic>

namespace {

// The shown picture is read before any waiting thumbnail.
constexpr int kPicturePriority = 1;
constexpr int kThumbnailPriority = 0;

QString UnreadableText()
{
    return Translate(QStringLiteral("Cannot show this picture"));
}

} // namespace

// The link between the reads on the pool and the gallery. The gallery clears the receiver
// under the lock before it goes; a read that finishes later finds nobody and drops its result,
// and results already posted are discarded with the gallery's pending events.
struct TfrmImageSlider::Delivery {
    QMutex mutex;
    TfrmImageSlider* receiver = nullptr;
    std::atomic_bool cancelled{false};

    template <typename Handler>
    void Post(Handler handler)
    {
        QMutexLocker lock(&mutex);
        if (!receiver)
            return;
        TfrmImageSlider* target = receiver;
        QMetaObject::invokeMethod(
            target, [target, handler = std::move(handler)] { handler(target); }, Qt::QueuedConnection);
    }
};

TfrmImageSlider::TfrmImageSlider(const QString& workingFolder, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint)
    , m_pictures(ListGalleryPictures(workingFolder))
    , m_states(static_cast<std::size_t>(m_pictures.size()), Thumbnail::Loading)
    , m_delivery(std::make_shared<Delivery>())
{
    setObjectName(QStringLiteral("frmImageSlider"));
    setAutoFillBackground(true);
    m_delivery->receiver = this;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("isGallery"));
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setWidgetResizable(false);
    m_picture = new QLabel;
    m_picture->setAlignment(Qt::AlignCenter);
    m_scroll->setWidget(m_picture);
    layout->addWidget(m_scroll, 1);

    m_strip = new QListWidget(this);
    m_strip->setObjectName(QStringLiteral("icGallery"));
    m_strip->setViewMode(QListView::IconMode);
    m_strip->setFlow(QListView::LeftToRight);
    m_strip->setWrapping(false);
    m_strip->setMovement(QListView::Static);
    m_strip->setResizeMode(QListView::Adjust);
    m_strip->setUniformItemSizes(true);
    m_strip->setSpacing(4);
    m_strip->setIconSize(QSize(kThumbnailSize, kThumbnailSize));
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // One row of thumbnails and its scroll bar; the user does not resize it.
    const int scrollBar = m_strip->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_strip);
    m_strip->setFixedHeight(kThumbnailSize + 2 * m_strip->frameWidth() + scrollBar + 16);
    layout->addWidget(m_strip);

    // Empty thumbnails keep their place in the strip until their picture arrives.
    QPixmap blank(kThumbnailSize, kThumbnailSize);
    blank.fill(Qt::transparent);
    const QIcon waiting(blank);
    for (const QString& path : std::as_const(m_pictures)) {
        auto* item = new QListWidgetItem(waiting, QString(), m_strip);
        item->setToolTip(QFileInfo(path).fileName());
        item->setSizeHint(QSize(kThumbnailSize + 8, kThumbnailSize + 8));
    }
    connect(m_strip, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { SelectPicture(m_strip->row(item)); });
    connect(m_strip, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { SelectPicture(m_strip->row(item)); });
    // The arrow keys move the strip's highlight: the large picture goes along.
    connect(m_strip, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row != m_selected)
            SelectPicture(row);
    });

    for (int index = 0; index < m_pictures.size(); ++index)
        StartThumbnail(index);
    new ParentFiller(*this);
}

TfrmImageSlider::~TfrmImageSlider()
{
    m_delivery->cancelled = true;
    QMutexLocker lock(&m_delivery->mutex);
    m_delivery->receiver = nullptr;
}

QThreadPool* TfrmImageSlider::ThumbnailPool()
{
    // Two readers at most: the machine is shared with the rest of the program, and each read
    // may hold one full-size picture.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(qBound(1, QThread::idealThreadCount(), 2));
    }
    return pool;
}

TfrmImageSlider::Thumbnail TfrmImageSlider::ThumbnailState(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_states.size()))
        return Thumbnail::Unreadable;
    return m_states[static_cast<std::size_t>(index)];
}

QString TfrmImageSlider::ShownText() const
{
    return m_picture->text();
}

void TfrmImageSlider::StartThumbnail(int index)
{
    std::shared_ptr<Delivery> delivery = m_delivery;
    const QString path = m_pictures.at(index);
    ThumbnailPool()->start(
        [delivery, path, index] {
            if (delivery->cancelled)
                return;
            const QImage image = ReadGalleryPicture(path, QSize(kThumbnailSize, kThumbnailSize));
            delivery->Post([index, image](TfrmImageSlider* slider) { slider->ThumbnailRead(index, image); });
        },
        kThumbnailPriority);
}

void TfrmImageSlider::ThumbnailRead(int index, const QImage& image)
{
    if (index < 0 || index >= m_strip->count())
        return;
    const bool readable = !image.isNull();
    m_states[static_cast<std::size_t>(index)] = readable ? Thumbnail::Ready : Thumbnail::Unreadable;
    QListWidgetItem* item = m_strip->item(index);
    item->setIcon(QIcon(QPixmap::fromImage(readable ? image : Placeholder())));
    if (!readable)
        item->setToolTip(QFileInfo(m_pictures.at(index)).fileName() + QLatin1Char('\n') + UnreadableText());
    emit thumbnailLoaded(index);
}

void TfrmImageSlider::SelectPicture(int index)
{
    if (index < 0 || index >= m_pictures.size())
        return;
    m_selected = index;
    m_strip->setCurrentRow(index);
    // Whatever was shown goes; an older read still running is ignored when it ends.
    const std::uint64_t generation = ++m_showGeneration;
    m_shownPicture = QImage();
    m_picture->clear();
    m_picture->adjustSize();

    std::shared_ptr<Delivery> delivery = m_delivery;
    const QString path = m_pictures.at(index);
    ThumbnailPool()->start(
        [delivery, path, index, generation] {
            if (delivery->cancelled)
                return;
            const QImage image = ReadGalleryPicture(path);
            delivery->Post(
                [generation, index, image](TfrmImageSlider* slider) { slider->PictureRead(generation, index, image); });
        },
        kPicturePriority);
}

void TfrmImageSlider::PictureRead(std::uint64_t generation, int index, const QImage& image)
{
    if (generation != m_showGeneration)
        return;
    m_shownPicture = image;
    if (image.isNull()) {
        m_picture->setText(UnreadableText());
    } else {
        m_picture->setPixmap(QPixmap::fromImage(image));
    }
    m_picture->adjustSize();
    emit pictureShown(index);
}

QImage TfrmImageSlider::Placeholder()
{
    // A framed grey square with a cross: "there is a picture here, but it cannot be shown".
    QImage image(kThumbnailSize, kThumbnailSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xe4, 0xe4, 0xe4));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x90, 0x90, 0x90), 2));
    const QRectF frame(8, 8, kThumbnailSize - 16, kThumbnailSize - 16);
    painter.drawRect(frame);
    painter.setPen(QPen(QColor(0xb0, 0x30, 0x30), 3));
    const QRectF cross = frame.adjusted(18, 18, -18, -18);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
    return image;
}

