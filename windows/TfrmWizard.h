#pragma once

#include "common/SettingsStore.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The welcome page the main window shows in place of the item grid: greets the user (asking the
// name once), switches the two capture sources, opens the sources page of the settings, searches
// and takes feedback. Borderless, it fills its parent and follows the parent's size. Closing it
// deletes it (later, never inside one of its own handlers).
class TfrmWizard : public QWidget {
    Q_OBJECT

public:
    // What the wizard asks of the main window. Each may be empty.
    struct Callbacks {
        // Starts (true) or stops (false) file-activity tracking.
        std::function<void(bool on)> setTracking;
        // Opens the settings dialog on its sources page; after OK its Clipboard and Shell states,
        // nullopt on Cancel. The dialog has written and saved its settings by then.
        std::function<std::optional<std::pair<bool, bool>>()> moreOptions;
        // The main window's search for the text.
        std::function<void(const QString& text)> search;
        // "Send": the feedback mail.
        std::function<void()> sendFeedback;
        // The wizard is closing: the main window forgets its reference. Called once at most.
        std::function<void()> closed;
    };

    // The check boxes take ClipboardAsSource and ShellAsSource through their handlers, so a true
    // setting is written and saved again and (for Shell) starts tracking. The count is shown as
    // it is now and never updated.
    TfrmWizard(SettingsStore& settings, FolderSource dataFolder, qint64 itemCount, Callbacks callbacks,
               QWidget* parent = nullptr);
    ~TfrmWizard() override;

    // The handlers, as the controls' signals run them.
    void txtYourNameExit();
    void cbClipboardClick(bool checked);
    void cbShellClick(bool checked);
    void btnMoreOptionsClick();
    void txtSearchItemEnter();
    void mFeedbackChange();

    QGroupBox* Frame() const { return m_frame; }
    QLabel* cxLabel1() const { return m_cxLabel1; }
    QLineEdit* txtYourName() const { return m_txtYourName; }
    QLabel* cxLabel2() const { return m_cxLabel2; }
    QCheckBox* cbClipboard() const { return m_cbClipboard; }
    QCheckBox* cbShell() const { return m_cbShell; }
    QPushButton* btnMoreOptions() const { return m_btnMoreOptions; }
    QLabel* cxLabel3() const { return m_cxLabel3; }
    QLineEdit* txtSearchItem() const { return m_txtSearchItem; }
    QLabel* cxLabel4() const { return m_cxLabel4; }
    QLabel* cxLabel5() const { return m_cxLabel5; }
    QPlainTextEdit* mFeedback() const { return m_mFeedback; }
    QPushButton* btnSend() const { return m_btnSend; }

    static constexpr int kMaxNameLength = 25;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildControls();
    void Greet();
    void FillParent();
    void Save();
    void NotifyClosed();

    SettingsStore& m_settings;
    FolderSource m_dataFolder;
    Callbacks m_callbacks;
    QString m_greeting; // "Hi", translated
    bool m_closedNotified = false;
    bool m_inNameExit = false;
    QWidget* m_filledParent = nullptr; // the parent whose size the wizard follows

    QGroupBox* m_frame = nullptr;
    QLabel* m_cxLabel1 = nullptr;
    QLineEdit* m_txtYourName = nullptr;
    QLabel* m_cxLabel2 = nullptr;
    QCheckBox* m_cbClipboard = nullptr;
    QCheckBox* m_cbShell = nullptr;
    QPushButton* m_btnMoreOptions = nullptr;
    QLabel* m_cxLabel3 = nullptr;
    QLineEdit* m_txtSearchItem = nullptr;
    QLabel* m_cxLabel4 = nullptr;
    QLabel* m_cxLabel5 = nullptr;
    QPlainTextEdit* m_mFeedback = nullptr;
    QPushButton* m_btnSend = nullptr;
};
