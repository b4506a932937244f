#include "browse/preview/TfrmPreview.h"

#include "browse/preview/PreviewPane.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Beside the temporary folder, not in it: the main pane empties that folder at every reload,
// while this window still shows and plays its files.
QString OwnFolderTemplate(const AppFolders& folders)
{
    const QString parent = folders.dataFolder + QLatin1String(kDetachedFolderName);
    QDir().mkpath(parent);
    return parent + QStringLiteral("Detached-XXXXXX");
}

} // namespace

TfrmPreview::TfrmPreview(const ClipboardItem& item, const PreviewPane& mainPane, const AppFolders& folders,
                         SettingsStore& settings, const TypeImageList* typeImages, Dialogs* dialogs,
                         Content content)
    : QWidget(mainPane.window(), Qt::Tool)
    , m_ownFolder(OwnFolderTemplate(folders))
    , m_folders(folders)
    , m_pane(nullptr)
{
    if (!m_ownFolder.isValid())
        throw std::runtime_error(m_ownFolder.errorString().toStdString());
    const QString own = m_ownFolder.path() + u'/';
    m_folders.dataFolder = own;
    m_folders.tempFolder = own + QStringLiteral("Temp/");
    QDir().mkpath(m_folders.tempFolder);

    setObjectName(QStringLiteral("frmPreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(item.Caption);
    resize(561, 463);
    const QScreen* screen = mainPane.screen() ? mainPane.screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());

    m_pane = new PreviewPane(m_folders, settings, typeImages, dialogs, this);
    m_pane->SetAlwaysShowProgress(true);
    // A detached address item gets the same composer as the main pane's.
    if (mainPane.EmailContext())
        m_pane->SetEmailContext(*mainPane.EmailContext());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pane);

    if (content == Content::OwnItem)
        m_pane->ShowItem(item);
    else
        m_pane->ShowCopyOf(mainPane, item);
}

TfrmPreview::~TfrmPreview()
{
    // The pane lets go of its files before the own folder goes.
    delete m_pane;
}
