#pragma once

// The data folder's subfolder that holds the folders of open detached previews.
inline constexpr const char kDetachedFolderName[] = "Detached/";

#include "common/AppFolders.h"
#include "store/ItemTable.h"

#include <QTemporaryDir>
#include <QWidget>

class Dialogs;
class PreviewPane;
class SettingsStore;
class TypeImageList;

// A separate preview: a resizable tool window, titled with the item's caption. "Detach Preview"
// shows a copy of what the main preview shows; the sidebar's loads the item itself, whatever
// the main preview shows meanwhile. It has a folder of its own below the temporary folder for
// what it unpacks or writes, so the main preview's and the capture's folders stay as they are.
// Its progress popups show whatever the setting says. Deletes itself when closed.
class TfrmPreview : public QWidget {
    Q_OBJECT

public:
    enum class Content {
        CopyOfMainPane, // what the main pane shows now ("Detach Preview")
        OwnItem,        // the item, loaded by this window's own pane (the sidebar)
    };

    // Throws std::runtime_error when the item's archive cannot be unpacked or its HTML page
    // cannot be made.
    TfrmPreview(const ClipboardItem& item, const PreviewPane& mainPane, const AppFolders& folders,
                SettingsStore& settings, const TypeImageList* typeImages, Dialogs* dialogs,
                Content content = Content::CopyOfMainPane);
    ~TfrmPreview() override;

    PreviewPane& Pane() const { return *m_pane; }
    // The window's own folders: the temporary and data folders lie in its own folder.
    const AppFolders& OwnFolders() const { return m_folders; }

private:
    QTemporaryDir m_ownFolder;
    AppFolders m_folders;
    PreviewPane* m_pane;
};
