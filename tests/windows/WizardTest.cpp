#include "windows/TfrmWizard.h"

#include "common/AppFolders.h"
#include "common/SettingsFile.h"
#include "common/Translation.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        NewParent();
    }
    // A fresh main window; the old one takes its wizard with it.
    void NewParent()
    {
        m_parent = std::make_unique<QWidget>();
        m_parent->resize(700, 600);
    }
    void TearDown() override
    {
        m_parent.reset();
        SetTranslator(nullptr);
    }

    QString Folder() const { return m_dir.path() + u'/'; }

    void Open(qint64 count = 7)
    {
        TfrmWizard::Callbacks callbacks;
        callbacks.setTracking = [this](bool on) { m_log << (on ? QStringLiteral("track on") : QStringLiteral("track off")); };
        callbacks.moreOptions = [this]() -> std::optional<std::pair<bool, bool>> {
            m_log << QStringLiteral("more options");
            // As the dialog does on OK: its boxes are written and saved before it returns.
            if (m_dialogResult) {
                m_settings.SetBool(SettingKeys::ClipboardAsSource, m_dialogResult->first);
                m_settings.SetBool(SettingKeys::ShellAsSource, m_dialogResult->second);
            }
            return m_dialogResult;
        };
        callbacks.search = [this](const QString& text) {
            m_log << QStringLiteral("search ") + text;
            m_aliveDuringSearch = !m_watch.isNull() && !m_wizard->isHidden();
        };
        callbacks.sendFeedback = [this] { m_log << QStringLiteral("send"); };
        callbacks.closed = [this] { m_log << QStringLiteral("closed"); };
        m_wizard = new TfrmWizard(m_settings, [this] { return Folder(); }, count, callbacks, m_parent.get());
        m_watch = m_wizard;
    }

    void ShowAndActivate()
    {
        m_parent->show();
        m_parent->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_parent.get()));
    }

    // What the settings file holds now.
    SettingsStore Saved() const
    {
        SettingsStore saved;
        saved.SetFromFileLines(LoadSettingsText(Folder() + QLatin1String(kSettingsFileName)));
        return saved;
    }

    QTemporaryDir m_dir;
    SettingsStore m_settings;
    std::unique_ptr<QWidget> m_parent;
    TfrmWizard* m_wizard = nullptr; // owned by the parent
    QPointer<TfrmWizard> m_watch;     // tells when it is gone
    QStringList m_log;
    std::optional<std::pair<bool, bool>> m_dialogResult;
    bool m_aliveDuringSearch = false;
};

TEST_F(WizardTest, BuildsEveryControlFillingItsParent)
{
    Open(42);
    ShowAndActivate();
    const QStringList names{"cxLabel1", "txtYourName", "cxLabel2", "cbClipboard", "cbShell", "btnMoreOptions",
                            "cxLabel3", "txtSearchItem", "cxLabel4", "cxLabel5", "mFeedback", "btnSend"};
    for (const QString& name : names)
        EXPECT_NE(m_wizard->findChild<QWidget*>(name), nullptr) << name.toStdString();
    EXPECT_EQ(m_wizard->Frame()->title(), QStringLiteral("Welcome to Tuck.in"));
    EXPECT_EQ(m_wizard->cxLabel1()->text(), QStringLiteral("Hi"));
    EXPECT_EQ(m_wizard->cbShell()->text(), QStringLiteral("Files that I work with (save, rename, create)"));
    EXPECT_EQ(m_wizard->cxLabel4()->text(), QStringLiteral("Items in the repository: 42"));
    EXPECT_EQ(m_wizard->txtYourName()->maxLength(), 25);
    EXPECT_TRUE(m_wizard->txtYourName()->property("tuckinUserText").toBool());
    EXPECT_TRUE(m_wizard->txtSearchItem()->property("tuckinUserText").toBool());
    EXPECT_TRUE(m_wizard->mFeedback()->property("tuckinUserText").toBool());
    EXPECT_FALSE(m_wizard->btnSend()->isEnabled());

    EXPECT_EQ(m_wizard->geometry(), m_parent->rect());
    m_parent->resize(500, 420);
    QTRY_COMPARE(m_wizard->geometry(), m_parent->rect());
    EXPECT_EQ(m_wizard->size(), QSize(500, 420));
}

TEST_F(WizardTest, FixedTextsAreTranslatedButNotTheUsersName)
{
    QFile language(Folder() + QStringLiteral("Deutsch.clf"));
    ASSERT_TRUE(language.open(QIODevice::WriteOnly));
    language.write("[Strings]\nHi=Hallo\nItems in the repository:=Eintr\xC3\xA4ge im Speicher:\nSend=Senden\n"
                   "Anna=Hanna\n");
    language.close();
    m_settings.SetString(SettingKeys::Language, QStringLiteral("Deutsch"));
    m_settings.SetString(SettingKeys::UserName, QStringLiteral("Anna"));
    Translator translator(m_settings, [this] { return Folder(); });
    SetTranslator(&translator);

    Open(3);
    EXPECT_EQ(m_wizard->cxLabel1()->text(), QStringLiteral("Hallo Anna"));
    EXPECT_TRUE(m_wizard->cxLabel1()->property("tuckinUserText").toBool());
    EXPECT_EQ(m_wizard->cxLabel4()->text(), QString::fromUtf8("Eintr\xC3\xA4ge im Speicher: 3"));
    EXPECT_EQ(m_wizard->btnSend()->text(), QStringLiteral("Senden"));
}

enum class NameAction { Enter, LeaveBox };

struct NameCase {
    const char* name;
    QString typed;
    NameAction action;
    std::optional<QString> stored; // nullopt: nothing stored, the box stays
};

TEST_F(WizardTest, TheNameIsAskedOnceAndConfirmedByEnterOrLeaving)
{
    const NameCase cases[] = {
        {"Enter", QStringLiteral("Ann"), NameAction::Enter, QStringLiteral("Ann")},
        {"leaving the box keeps the blanks typed", QStringLiteral(" Bob "), NameAction::LeaveBox,
         QStringLiteral(" Bob ")},
        {"longer than the box takes", QString(30, u'x'), NameAction::Enter, QStringLiteral("xxxxxxxxxxxxxxxxxxxxxxxxx")},
        {"blanks with Enter", QStringLiteral("   "), NameAction::Enter, std::nullopt},
        {"blanks on leaving", QStringLiteral("   "), NameAction::LeaveBox, std::nullopt},
        {"nothing on leaving", QString(), NameAction::LeaveBox, std::nullopt},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        NewParent();
        m_settings = SettingsStore();
        QFile::remove(Folder() + QLatin1String(kSettingsFileName));
        Open();
        ShowAndActivate();
        QLineEdit* box = m_wizard->txtYourName();
        ASSERT_TRUE(box->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), box);

        QTest::keyClicks(box, c.typed);
        if (c.action == NameAction::Enter)
            QTest::keyClick(box, Qt::Key_Return);
        else
            QTest::mouseClick(m_wizard->mFeedback()->viewport(), Qt::LeftButton);

        if (c.stored) {
            EXPECT_EQ(m_settings.String(SettingKeys::UserName), *c.stored);
            // The settings file keeps no blanks around a value.
            EXPECT_EQ(Saved().String(SettingKeys::UserName), c.stored->trimmed());
            EXPECT_TRUE(box->isHidden());
            EXPECT_TRUE(box->text().isEmpty());
            EXPECT_EQ(m_wizard->cxLabel1()->text(), QStringLiteral("Hi ") + *c.stored);
            EXPECT_TRUE(m_wizard->cxLabel1()->property("tuckinUserText").toBool());
            EXPECT_EQ(QApplication::focusWidget(), m_wizard->txtSearchItem());
        } else {
            EXPECT_FALSE(m_settings.ValueExists(QStringLiteral("General Settings"), QStringLiteral("UserName")));
            EXPECT_FALSE(Saved().ValueExists(QStringLiteral("General Settings"), QStringLiteral("UserName")));
            EXPECT_TRUE(box->isVisible());
            EXPECT_EQ(m_wizard->cxLabel1()->text(), QStringLiteral("Hi"));
            QWidget* expectedFocus = c.action == NameAction::Enter ? static_cast<QWidget*>(box) : m_wizard->mFeedback();
            EXPECT_EQ(QApplication::focusWidget(), expectedFocus);
        }
    }
}

// Markup in a name is part of the name: the greeting shows every character of it, as wide as
// the text itself, however the name came (stored before, or typed now).
TEST_F(WizardTest, ANameWithMarkupIsGreetedAsTyped)
{
    const QString names[] = {QStringLiteral("<u>Ann</u>"), QStringLiteral("<img src=\"x.png\">"),
                             QStringLiteral("<b>Bo</b> &amp; Co")};
    for (const bool typed : {false, true}) {
        for (const QString& name : names) {
            SCOPED_TRACE((typed ? "typed " : "stored ") + name.toStdString());
            NewParent();
            m_settings = SettingsStore();
            if (!typed)
                m_settings.SetString(SettingKeys::UserName, name);
            Open();
            ShowAndActivate();
            if (typed) {
                QTest::keyClicks(m_wizard->txtYourName(), name);
                QTest::keyClick(m_wizard->txtYourName(), Qt::Key_Return);
            }
            const QLabel* greeting = m_wizard->cxLabel1();
            EXPECT_EQ(greeting->text(), QStringLiteral("Hi ") + name);
            EXPECT_EQ(greeting->textFormat(), Qt::PlainText);
            EXPECT_GE(greeting->sizeHint().width(), greeting->fontMetrics().horizontalAdvance(greeting->text()))
                << "every character of the name takes its room";
        }
    }
}

TEST_F(WizardTest, AStoredNameGreetsAndTheSearchBoxHasTheFocus)
{
    m_settings.SetString(SettingKeys::UserName, QStringLiteral("Carol"));
    Open();
    EXPECT_TRUE(m_wizard->txtYourName()->isHidden());
    EXPECT_EQ(m_wizard->cxLabel1()->text(), QStringLiteral("Hi Carol"));
    ShowAndActivate();
    EXPECT_FALSE(m_wizard->txtYourName()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), m_wizard->txtSearchItem());
}

struct SourceCase {
    const char* name;
    bool clipboard;
    bool shell;
    QStringList logAtOpening;
};

TEST_F(WizardTest, SourceBoxesMirrorTheSettingsAndSwitchTracking)
{
    const SourceCase cases[] = {
        // Opening shows what is stored and runs no handler: nothing is saved or restarted.
        {"defaults", true, false, {}},
        {"both off", false, false, {}},
        {"tracking on", false, true, {}},
        {"both on", true, true, {}},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        delete m_wizard;
        m_log.clear();
        m_settings = SettingsStore();
        m_settings.SetBool(SettingKeys::ClipboardAsSource, c.clipboard);
        m_settings.SetBool(SettingKeys::ShellAsSource, c.shell);
        Open();
        EXPECT_EQ(m_wizard->cbClipboard()->isChecked(), c.clipboard);
        EXPECT_EQ(m_wizard->cbShell()->isChecked(), c.shell);
        EXPECT_EQ(m_log, c.logAtOpening);

        // A click switches tracking at once, both ways, and stores the state.
        m_log.clear();
        m_wizard->cbShell()->click();
        EXPECT_EQ(m_log, QStringList{!c.shell ? "track on" : "track off"});
        EXPECT_EQ(m_settings.Bool(SettingKeys::ShellAsSource), !c.shell);
        EXPECT_EQ(Saved().Bool(SettingKeys::ShellAsSource), !c.shell);
        m_wizard->cbShell()->click();
        EXPECT_EQ(m_log, QStringList({!c.shell ? "track on" : "track off", c.shell ? "track on" : "track off"}));
        EXPECT_EQ(Saved().Bool(SettingKeys::ShellAsSource), c.shell);

        m_wizard->cbClipboard()->click();
        EXPECT_EQ(m_settings.Bool(SettingKeys::ClipboardAsSource), !c.clipboard);
        EXPECT_EQ(Saved().Bool(SettingKeys::ClipboardAsSource), !c.clipboard);

        // Setting a box to the state it has runs nothing.
        m_log.clear();
        m_wizard->cbShell()->setChecked(c.shell);
        m_wizard->cbClipboard()->setChecked(!c.clipboard);
        EXPECT_TRUE(m_log.isEmpty());
        EXPECT_EQ(m_settings.Bool(SettingKeys::ClipboardAsSource), !c.clipboard);
    }
}

struct MoreOptionsCase {
    const char* name;
    bool shellBefore;
    std::optional<std::pair<bool, bool>> dialog; // nullopt: Cancel
    QStringList log;
    bool clipboardAfter;
    bool shellAfter;
};

TEST_F(WizardTest, MoreOptionsTakesTheDialogsSourcesAfterOk)
{
    const MoreOptionsCase cases[] = {
        {"OK ticking Shell starts tracking", false, std::pair{true, true}, {"more options", "track on"}, true, true},
        {"OK clearing Shell stops tracking", true, std::pair{true, false}, {"more options", "track off"}, true, false},
        // The tracked folders may have changed: tracking starts again from the stored state.
        {"OK with Shell on unchanged restarts tracking once", true, std::pair{true, true},
         {"more options", "track on"}, true, true},
        {"OK with Shell off unchanged", false, std::pair{true, false}, {"more options", "track off"}, true, false},
        {"OK clearing Clipboard", false, std::pair{false, false}, {"more options", "track off"}, false, false},
        {"Cancel", true, std::nullopt, {"more options"}, true, true},
    };
    for (const MoreOptionsCase& c : cases) {
        SCOPED_TRACE(c.name);
        delete m_wizard;
        m_settings = SettingsStore();
        m_settings.SetBool(SettingKeys::ShellAsSource, c.shellBefore);
        m_dialogResult = c.dialog;
        Open();
        m_log.clear();
        m_wizard->btnMoreOptions()->click();
        EXPECT_EQ(m_log, c.log);
        EXPECT_EQ(m_wizard->cbClipboard()->isChecked(), c.clipboardAfter);
        EXPECT_EQ(m_wizard->cbShell()->isChecked(), c.shellAfter);
        // The dialog saved what it wrote; the wizard's boxes agree with the settings.
        EXPECT_EQ(m_settings.Bool(SettingKeys::ClipboardAsSource), c.clipboardAfter);
        EXPECT_EQ(m_settings.Bool(SettingKeys::ShellAsSource), c.shellAfter);
    }
}

TEST_F(WizardTest, ASearchHandsOverTheTextAndClosesTheWizardLater)
{
    m_settings.SetString(SettingKeys::UserName, QStringLiteral("Dan"));
    Open();
    ShowAndActivate();
    QLineEdit* search = m_wizard->txtSearchItem();

    QTest::keyClicks(search, QStringLiteral("   "));
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_TRUE(m_log.isEmpty());
    EXPECT_TRUE(m_wizard->isVisible());

    search->clear();
    QTest::keyClicks(search, QStringLiteral(" invoice 7"));
    QTest::keyClick(search, Qt::Key_Return);
    // The main window forgets the wizard first; the wizard still stands while the search runs.
    EXPECT_EQ(m_log, QStringList({"closed", "search  invoice 7"}));
    EXPECT_TRUE(m_aliveDuringSearch);
    ASSERT_FALSE(m_watch.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(m_watch.isNull(), 10000);
    EXPECT_EQ(m_log.count(QStringLiteral("closed")), 1);
}

TEST_F(WizardTest, ClosingTellsTheMainWindowOnceAndDeletesLater)
{
    Open();
    ShowAndActivate();
    EXPECT_TRUE(m_wizard->close());
    EXPECT_EQ(m_log, QStringList{"closed"});
    ASSERT_FALSE(m_watch.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(m_watch.isNull(), 10000);
    EXPECT_EQ(m_log, QStringList{"closed"});
}

TEST_F(WizardTest, SendIsEnabledExactlyWhileTheMemoHoldsText)
{
    Open();
    ShowAndActivate();
    QPlainTextEdit* memo = m_wizard->mFeedback();
    QPushButton* send = m_wizard->btnSend();
    EXPECT_FALSE(send->isEnabled());
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Space); // blanks count as text
    EXPECT_TRUE(send->isEnabled());
    QTest::keyClick(memo, Qt::Key_Backspace);
    EXPECT_FALSE(send->isEnabled());
    QTest::keyClicks(memo, QStringLiteral("Great tool"));
    EXPECT_TRUE(send->isEnabled());
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_EQ(m_log, QStringList{"send"});
    memo->clear();
    EXPECT_FALSE(send->isEnabled());
}

} // namespace
