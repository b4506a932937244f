#include "browse/preview/ShareCommands.h"

#include "common/BackgroundWork.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

// The network takes photos far smaller than this; a bigger file is not read into memory.
constexpr qint64 kLargestPhotoBytes = 64 * 1024 * 1024;

QString WithReason(const QString& text, const QString& reason)
{
    return reason.isEmpty() ? text : text + QStringLiteral(": ") + reason;
}

// Reads the photo; "" in *error when it worked.
QByteArray ReadPhoto(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    if (file.size() > kLargestPhotoBytes) {
        *error = QStringLiteral("the file is larger than %1 MB").arg(kLargestPhotoBytes / (1024 * 1024));
        return {};
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        *error = file.errorString();
    return bytes;
}

} // namespace

ShareCommands::ShareCommands(SettingsStore& settings, SharingConfig config, ShareHooks hooks)
    : m_settings(settings)
    , m_config(std::move(config))
    , m_hooks(std::move(hooks))
{
}

bool ShareCommands::CanShare(int selectedCount, bool groupRowSelected, const ClipboardItem& focused, bool tlsAvailable)
{
    if (selectedCount != 1 || groupRowSelected || !tlsAvailable)
        return false;
    const int type = focused.ContentType;
    // Link items hold e-mail addresses too.
    return type == ContentTypes::Text || type == ContentTypes::Link
        || (IsFileItem(type) && IsPhotoCaption(focused.Caption));
}

ShareItem ShareCommands::ItemToShare(const ClipboardItem& item, std::function<QString(QString* error)> storedFile)
{
    ShareItem share;
    share.caption = item.Caption;
    share.content = item.TheContent;
    share.contentType = item.ContentType;
    share.storedFile = std::move(storedFile);
    return share;
}

void ShareCommands::ShareonFacebook1Click(const ShareItem& item)
{
    if (m_busy)
        return;
    m_item = item;
    m_rejections = 0;
    EndSignIn();
    if (!m_settings.String(SettingKeys::AccessToken).isEmpty())
        PostToFacebook();
    else
        StartSignIn();
}

void ShareCommands::StartSignIn()
{
    const QString state = NewSignInState();
    const QUrl address = SignInAddress(m_config, state);
    if (!address.isValid() || address.isEmpty()) {
        Finish(WithReason(Translate("Could not sign in to Facebook"), QStringLiteral("the sign-in address is not an https address")),
               false);
        return;
    }
    m_state = state;
    m_previewTaken = true;
    if (m_hooks.startSignIn)
        m_hooks.startSignIn(address);
}

void ShareCommands::EndSignIn()
{
    m_state.clear();
}

void ShareCommands::SignInAddressReached(const QUrl& address)
{
    // Addresses reached while a request runs belong to no sign-in of ours.
    if (m_busy || !SigningIn())
        return;
    const SignInAnswer answer = ReadSignInAnswer(address, m_config.redirectPage, m_state);
    if (answer.outcome == SignInAnswer::Outcome::NotAnAnswer)
        return;
    // One answer per sign-in: whatever comes, the state is spent.
    EndSignIn();
    switch (answer.outcome) {
    case SignInAnswer::Outcome::NotAnAnswer:
        return;
    case SignInAnswer::Outcome::Refused:
        Finish(WithReason(Translate("Could not sign in to Facebook"), answer.why), false);
        return;
    case SignInAnswer::Outcome::Store:
        StoreToken(answer.token, answer.expiresIn);
        break;
    case SignInAnswer::Outcome::Exchange: {
        TokenAnswer exchanged;
        m_busy = true;
        try {
            RunWhileWindowsPaint([&] { exchanged = ExchangeToken(m_config, answer.token); });
        } catch (...) {
            m_busy = false;
            throw;
        }
        m_busy = false;
        if (!exchanged.ok) {
            Finish(WithReason(Translate("Could not sign in to Facebook"), exchanged.error), false);
            return;
        }
        StoreToken(exchanged.token, exchanged.expiresIn ? exchanged.expiresIn : answer.expiresIn);
        break;
    }
    }
    PostToFacebook();
}

void ShareCommands::StoreToken(const QString& token, std::optional<qint64> expiresIn)
{
    m_settings.SetString(SettingKeys::AccessToken, token);
    // The date is shown to the user only; an unknown lifetime leaves it empty.
    m_settings.SetString(SettingKeys::AccessTokenExpiration, expiresIn ? ExpiryDateText(*expiresIn) : QString());
    m_settings.Save();
}

void ShareCommands::PostToFacebook()
{
    if (m_busy)
        return;
    const QString token = m_settings.String(SettingKeys::AccessToken);
    if (token.isEmpty()) {
        StartSignIn();
        return;
    }

    const bool photo = IsPhotoCaption(m_item.caption);
    QString path;
    if (photo) {
        QString error;
        path = m_item.storedFile ? m_item.storedFile(&error) : QString();
        if (path.isEmpty()) {
            Finish(WithReason(Translate("Cannot read the picture"), error.isEmpty() ? m_item.caption : error), false);
            return;
        }
    }

    PostAnswer answer;
    QString readError;
    m_busy = true;
    try {
        RunWhileWindowsPaint([&] {
            if (!photo) {
                answer = PostText(m_config, token, m_item.content);
                return;
            }
            const QByteArray bytes = ReadPhoto(path, &readError);
            if (readError.isEmpty())
                answer = PostPhoto(m_config, token, QFileInfo(path).fileName(), bytes);
        });
    } catch (...) {
        m_busy = false;
        throw;
    }
    m_busy = false;
    if (!readError.isEmpty()) {
        Finish(WithReason(Translate("Cannot read the picture"), readError), false);
        return;
    }

    switch (answer.outcome) {
    case PostAnswer::Outcome::Posted:
        Finish(Translate("Successfully posted to Facebook"), true);
        return;
    case PostAnswer::Outcome::Rejected:
        m_settings.SetString(SettingKeys::AccessToken, QString());
        m_settings.Save();
        // One more sign-in per command: a token turned down twice is not a token problem.
        if (++m_rejections <= 1) {
            StartSignIn();
            return;
        }
        Finish(WithReason(Translate("Facebook refused the post"), answer.message), false);
        return;
    case PostAnswer::Outcome::Unreachable:
        Finish(WithReason(Translate("Could not reach Facebook"), answer.message), false);
        return;
    case PostAnswer::Outcome::Failed:
        Finish(WithReason(Translate("Facebook did not take the post"), answer.message), false);
        return;
    }
}

void ShareCommands::Finish(const QString& status, bool posted)
{
    if (m_hooks.showStatus)
        m_hooks.showStatus(status);
    // The sign-in page goes, and with it the scripts it was allowed.
    const bool refresh = posted || m_previewTaken;
    m_previewTaken = false;
    if (refresh && m_hooks.showFocusedItem)
        m_hooks.showFocusedItem();
}
