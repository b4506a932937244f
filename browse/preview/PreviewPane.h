#pragma once

#include "browse/preview/TfrmEmail.h"
#include "store/ItemTable.h"

#include <QImage>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

struct AppFolders;
class Dialogs;
class PreviewMediaPage;
class PreviewWebView;
class QGroupBox;
class QPushButton;
class QTextDocument;
class QLabel;
class QListWidget;
class QScrollArea;
class QStackedWidget;
class QTextBrowser;
class QTreeWidget;
class SettingsStore;
class TypeImageList;
struct WebLoadFailure;

// Which item commands the shown item allows; the main window combines them with its own state.
struct PreviewCommands {
    bool deleteCopySave = false;
    bool detach = false;
    bool openEdit = false;

    bool operator==(const PreviewCommands&) const = default;
};
Q_DECLARE_METATYPE(PreviewCommands)

// The content preview: one viewer at a time (text, web page, picture, folder tree, media player
// or the e-mail composer's place) with the versions of a stored file above it.
class PreviewPane : public QWidget {
    Q_OBJECT

public:
    // Link: a link item's address (and the title its copy carried), its page not loaded yet or
    // not loaded because the load failed, with a button that loads it.
    enum class Viewer { None, Text, Web, Picture, Tree, Media, Email, Link };

    // The folders are read at each use (the working folder can move); they, the settings, the
    // pictures and the dialogs must outlive the pane. typeImages and dialogs may be null.
    PreviewPane(const AppFolders& folders, SettingsStore& settings, const TypeImageList* typeImages,
                Dialogs* dialogs, QWidget* parent = nullptr);
    ~PreviewPane() override;

    // Shows the item: its stored file or folder (unpacked first when kept zipped), its link, its
    // HTML or its text, and the versions of its file. A link's page is loaded only when the
    // setting LoadWebPages is on; otherwise the link viewer waits for LoadLinkedPage. Throws
    // std::runtime_error when the item's archive cannot be unpacked or its HTML page cannot be
    // made; the pane is then left cleared apart from the viewer that was being filled, and the
    // cursor and commands are restored.
    void ShowItem(const ClipboardItem& item);
    // Shows a file by its kind; "Cannot preview this file" when it has none the pane can show.
    void PreviewFile(const QString& path);
    // Empties and hides every viewer, stops playing and loading, closes a progress popup.
    void ClearPreview();
    // Clears the preview and shows the sign-in page in the web view, with scripts on for it
    // alone; every address the view reaches goes to addressReached until the preview is
    // cleared. False when the web view cannot be made (the text viewer says why).
    bool StartSignIn(const QUrl& address, std::function<void(const QUrl&)> addressReached);
    // Shows what another pane shows now, for the detached preview: its tree, picture and text
    // are copied; an HTML item's page is made again and a link's page loaded again when the
    // source shows it (else the address alone); a file that the web view or the player needs
    // is unpacked anew (when kept zipped) into this pane's own temporary folder.
    void ShowCopyOf(const PreviewPane& source, const ClipboardItem& item);

    // Loads the page of the link shown in the link viewer (its "Load page" button). While it
    // loads the web view shows; when the load fails the link viewer comes back and says why.
    void LoadLinkedPage();

    // After a copy back of a text or link item: the text that went to the clipboard, in the text
    // viewer.
    void ShowCopiedText(const QString& text);
    // A picture copied in another application, shown while it is being stored.
    void ShowCopiedPicture(const QImage& picture);

    // Texts longer than this show their beginning only.
    static constexpr qsizetype kPreviewTextChars = 256 * 1024;
    // Of a text file, at most this many bytes are read and shown.
    static constexpr qint64 kPreviewFileBytes = 1024 * 1024;

    // The item's file or folder for handing to another program. One kept zipped is unpacked
    // into a folder of its own beside the detached previews' folders, which no reload empties,
    // so the program keeps its file while the preview moves on. "" when the item has none, or
    // when its archive cannot be unpacked (the reason then goes to error).
    QString FileForOpening(const ClipboardItem& item, QString* error = nullptr) const;

    // Reads the setting ClippedTextSize again.
    void ApplyTextSize();

    // Editing in the text viewer: typing a new text item, or changing a text or rich-text item.
    // While a mode is on, the viewer takes input and "Save changes" shows above it.
    enum class EditMode { None, AddText, OpenEdit };
    void BeginEditing(EditMode mode);
    // Back to read-only; the text typed stays shown.
    void EndEditing();
    EditMode Editing() const { return m_editMode; }
    // What the viewer holds: its plain text, and its content as a document (for rich text).
    QString EditedText() const;
    const QTextDocument* EditedDocument() const;
    // Progress popups whatever the setting ShowProgressPopup says.
    void SetAlwaysShowProgress(bool always) { m_alwaysShowProgress = always; }

    // The web view (a QWebEngineView of the web module); nullptr until a page was first shown,
    // and while the module cannot be opened.
    QWidget* WebView() const;
    // The text viewer's text.
    QString ShownText() const;
    // The link viewer's texts: the address with the title above it when there is one, and the
    // line under them (what to do, or why the page did not load).
    QString ShownLink() const;
    QString LinkStatus() const;
    // Where the shown item's file or folder was looked for: the temporary folder when it was
    // unpacked there, else the working folder.
    const QString& ItemFolder() const { return m_itemFolder; }
    Viewer CurrentViewer() const { return m_viewer; }
    // The page the e-mail composer goes into; it shows the address until then.
    QWidget* EmailComposerSlot() const { return m_emailPage; }
    // What the e-mail composer needs from the main window. Until it is given, an address item
    // shows its address only.
    void SetEmailContext(EmailComposerContext context);
    const std::optional<EmailComposerContext>& EmailContext() const { return m_emailContext; }
    // The composer of the address item shown; nullptr when none.
    TfrmEmail* EmailComposer() const { return m_emailComposer; }
    // The item last given to ShowItem or copied by ShowCopyOf.
    const ClipboardItem& ShownItem() const { return m_item; }
    // The picture shown, at its own size.
    const QImage& ShownPicture() const { return m_picture; }
    // The file being played; empty when none.
    QString MediaFile() const;
    // True while a text file asked for is still being read in the background.
    bool ReadingTextFile() const { return m_readingTextFile; }

signals:
    // A web or mail link of the text or of a local page was clicked: the system opens it.
    void linkActivated(const QUrl& url);
    // Sent at the end of every ShowItem.
    void commandsChanged(const PreviewCommands& commands);
    // "Save changes" was clicked.
    void saveChangesClicked();
    // An earlier version was double-clicked: the desktop opens it.
    void openFileWanted(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Unpacks the item's archive when it is kept zipped; the folder its file or folder is in.
    QString PrepareItemFolder(const ClipboardItem& item, const QString& tempFolder) const;

    // The viewers of the web module, made on first use; nullptr when the module cannot be
    // opened, and the text viewer says why.
    PreviewWebView* EnsureWebView();
    PreviewMediaPage* EnsureMediaPage();
    void ShowModuleMissing(const QString& what, const QString& reason);
    void Show(Viewer viewer);

    void ShowFolderTree(const QString& path, const QString& caption);
    void ShowLink(const ClipboardItem& item, bool load);
    void ShowLinkPage(const QString& status);
    void ShowEmailPlaceholder(const QString& address);
    void FreeEmailComposer();
    void ShowHtmlItem(const ClipboardItem& item);
    void ShowPlainText(const QString& text, bool wrap);
    void ShowRichText(const QString& rtf);
    void SetTextWrap(bool wrap);
    void ShowCannotPreview();
    void ShowPicture(const QImage& picture);
    void ShowZipListing(const QString& path);
    void LoadTextFile(const QString& path, bool richText);
    void ShowTextFileStart(const QByteArray& bytes, bool cut, bool richText);
    void ShowVersions(const ClipboardItem& item, const QString& path);
    void OpenLink(const QUrl& url);
    void OnDownloadRefused();
    void OnLoadingChanged(bool finished, const QUrl& url, const WebLoadFailure& failure);
    void OnAddressReached(const QUrl& url);
    void ScalePicture();

    void ShowProgress(const QString& text);
    void CloseProgress();

    const AppFolders& m_folders;
    SettingsStore& m_settings;
    const TypeImageList* m_typeImages;
    Dialogs* m_dialogs;

    QPushButton* m_saveChanges = nullptr;
    EditMode m_editMode = EditMode::None;
    QGroupBox* m_versionsBox;
    QListWidget* m_versions;
    QStackedWidget* m_stack;
    QWidget* m_emptyPage;
    QTextBrowser* m_text;
    QScrollArea* m_pictureArea;
    QLabel* m_pictureLabel;
    QTreeWidget* m_tree;
    QWidget* m_emailPage;
    QLabel* m_emailAddress;
    QWidget* m_linkPage;
    QTextBrowser* m_linkText;
    QLabel* m_linkStatus;
    QPushButton* m_loadPage;
    QUrl m_linkAddress; // the address the link viewer shows
    QWidget* m_emailPlaceholder;
    std::optional<EmailComposerContext> m_emailContext;
    QPointer<TfrmEmail> m_emailComposer;
    PreviewWebView* m_web = nullptr;
    PreviewMediaPage* m_media = nullptr;

    Viewer m_viewer = Viewer::None;
    ClipboardItem m_item;
    QString m_itemFolder;
    QString m_shownFile; // the file PreviewFile was last given
    QString m_fullText;  // the whole text while the viewer shows only its beginning
    QImage m_picture;
    bool m_alwaysShowProgress = false;
    bool m_progressOpen = false;
    bool m_waitingForSite = false;
    std::function<void(const QUrl&)> m_signInAddresses; // while a sign-in page is shown
    bool m_readingTextFile = false;
    // Changes with every text file asked for and every clearing: a file read late for an
    // earlier request is dropped.
    std::uint64_t m_textFileRequest = 0;
    // Changes with every ShowItem and ClearPreview: a folder still being listed stops when it
    // does (the events handled meanwhile can show another item).
    std::uint64_t m_generation = 0;
};
