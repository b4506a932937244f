#pragma once

#include "online/Sharing.h"
#include "store/ItemTable.h"

#include <QString>
#include <QUrl>

#include <functional>

class SettingsStore;

// What the share command needs of the item: it is remembered when the command starts, so the
// post after a sign-in sends the item the user chose.
struct ShareItem {
    QString caption;
    QString content;
    int contentType = ContentTypes::Text;
    // The item's stored file, unpacked when kept zipped (PreviewPane::FileForOpening); "" with
    // the reason in *error when there is none. Asked only for a photo.
    std::function<QString(QString* error)> storedFile;
};

struct ShareHooks {
    // Clears the preview, shows its web view with scripts on for this page only and loads the
    // address; every address the view reaches afterwards goes to SignInAddressReached.
    std::function<void(const QUrl& address)> startSignIn;
    // The main window's status line.
    std::function<void(const QString& text)> showStatus;
    // Shows the focused item in the preview again.
    std::function<void()> showFocusedItem;
};

// Posts an item on the social network: signs in through the preview's web view when there is
// no token, exchanges a short-lived token, posts a picture as a photo and anything else as a
// text, and signs in once more when the network turns the token down.
class ShareCommands {
public:
    ShareCommands(SettingsStore& settings, SharingConfig config, ShareHooks hooks);

    // Whether the item menu offers the command: one selected item, no group row, a text, link
    // (or e-mail address) or picture item, and secure connections available.
    static bool CanShare(int selectedCount, bool groupRowSelected, const ClipboardItem& focused, bool tlsAvailable);
    static ShareItem ItemToShare(const ClipboardItem& item, std::function<QString(QString* error)> storedFile);

    // The menu command: posts with the stored token, or signs in first.
    void ShareonFacebook1Click(const ShareItem& item);
    // Posts the remembered item with the stored token and acts on the answer.
    void PostToFacebook();
    // Each address the web view reaches; only the sign-in's redirect page is acted on, and only
    // during a sign-in this object started.
    void SignInAddressReached(const QUrl& address);

    bool SigningIn() const { return !m_state.isEmpty(); }

private:
    void StartSignIn();
    void EndSignIn();
    void Finish(const QString& status, bool posted);
    void StoreToken(const QString& token, std::optional<qint64> expiresIn);

    SettingsStore& m_settings;
    SharingConfig m_config;
    ShareHooks m_hooks;

    ShareItem m_item;
    QString m_state;            // of the sign-in under way; empty when none is
    int m_rejections = 0;       // of the current command
    bool m_busy = false;        // a request is under way
    bool m_previewTaken = false; // the sign-in replaced the preview
};
