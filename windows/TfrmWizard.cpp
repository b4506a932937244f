#include "windows/TfrmWizard.h"

#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/Translation.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Marks a widget whose text is the user's own, so no translation pass touches it.
void MarkUserText(QWidget* widget)
{
    widget->setProperty("tuckinUserText", true);
}

QFont LargeBold(const QFont& base)
{
    QFont font = base;
    font.setBold(true);
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 1.8 : 16);
    return font;
}

} // namespace

TfrmWizard::TfrmWizard(SettingsStore& settings, FolderSource dataFolder, qint64 itemCount, Callbacks callbacks,
                       QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), m_settings(settings), m_dataFolder(std::move(dataFolder)),
      m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("frmWizard"));
    setAttribute(Qt::WA_DeleteOnClose);
    BuildControls();

    // The boxes take the stored states before their handlers are connected: writing back what
    // the settings already hold would save the settings file and restart tracking at every
    // opening (and at every start), for nothing.
    m_cbClipboard->setChecked(m_settings.Bool(SettingKeys::ClipboardAsSource));
    m_cbShell->setChecked(m_settings.Bool(SettingKeys::ShellAsSource));
    connect(m_cbClipboard, &QCheckBox::toggled, this, &TfrmWizard::cbClipboardClick);
    connect(m_cbShell, &QCheckBox::toggled, this, &TfrmWizard::cbShellClick);
    connect(m_txtYourName, &QLineEdit::returnPressed, this, &TfrmWizard::txtYourNameExit);
    m_txtYourName->installEventFilter(this);
    connect(m_txtSearchItem, &QLineEdit::returnPressed, this, &TfrmWizard::txtSearchItemEnter);
    connect(m_mFeedback, &QPlainTextEdit::textChanged, this, &TfrmWizard::mFeedbackChange);
    connect(m_btnMoreOptions, &QPushButton::clicked, this, &TfrmWizard::btnMoreOptionsClick);
    connect(m_btnSend, &QPushButton::clicked, this, [this] {
        if (m_callbacks.sendFeedback)
            m_callbacks.sendFeedback();
    });

    const bool askName = m_settings.String(SettingKeys::UserName).isEmpty();
    m_txtYourName->setVisible(askName);
    // Fixed at opening: the count is not followed while the wizard stays open.
    m_cxLabel4->setText(m_cxLabel4->text() + u' ' + QString::number(itemCount));
    if (!askName)
        Greet();
    FillParent();
}

TfrmWizard::~TfrmWizard()
{
    // The boxes lose the focus while they are destroyed; that is no leaving of the name box.
    m_txtYourName->removeEventFilter(this);
    if (m_filledParent)
        m_filledParent->removeEventFilter(this);
}

void TfrmWizard::BuildControls()
{
    auto* outer = new QVBoxLayout(this);
    m_frame = new QGroupBox(Translate(QStringLiteral("Welcome to Tuck.in")), this);
    outer->addWidget(m_frame);
    auto* layout = new QVBoxLayout(m_frame);

    m_greeting = Translate(QStringLiteral("Hi"));
    m_cxLabel1 = new QLabel(m_greeting, m_frame);
    m_cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    m_cxLabel1->setFont(LargeBold(font()));
    // The greeting carries the name as typed: markup in it is shown, not obeyed.
    m_cxLabel1->setTextFormat(Qt::PlainText);
    m_txtYourName = new QLineEdit(m_frame);
    m_txtYourName->setObjectName(QStringLiteral("txtYourName"));
    m_txtYourName->setMaxLength(kMaxNameLength);
    m_txtYourName->setFont(LargeBold(font()));
    QPalette grey = m_txtYourName->palette();
    grey.setColor(QPalette::Text, Qt::gray);
    m_txtYourName->setPalette(grey);
    MarkUserText(m_txtYourName);
    auto* greetingRow = new QHBoxLayout;
    greetingRow->addWidget(m_cxLabel1);
    greetingRow->addWidget(m_txtYourName);
    greetingRow->addStretch();
    layout->addLayout(greetingRow);

    m_cxLabel2 = new QLabel(Translate(QStringLiteral("Tuck.in should keep:")), m_frame);
    m_cxLabel2->setObjectName(QStringLiteral("cxLabel2"));
    layout->addWidget(m_cxLabel2);
    m_cbClipboard = new QCheckBox(Translate(QStringLiteral("Items that I copy to the clipboard")), m_frame);
    m_cbClipboard->setObjectName(QStringLiteral("cbClipboard"));
    layout->addWidget(m_cbClipboard);
    m_cbShell = new QCheckBox(Translate(QStringLiteral("Files that I work with (save, rename, create)")), m_frame);
    m_cbShell->setObjectName(QStringLiteral("cbShell"));
    layout->addWidget(m_cbShell);
    m_btnMoreOptions = new QPushButton(Translate(QStringLiteral("More options")), m_frame);
    m_btnMoreOptions->setObjectName(QStringLiteral("btnMoreOptions"));
    auto* optionsRow = new QHBoxLayout;
    optionsRow->addWidget(m_btnMoreOptions);
    optionsRow->addStretch();
    layout->addLayout(optionsRow);

    m_cxLabel3 = new QLabel(Translate(QStringLiteral("Find me an item/file:")), m_frame);
    m_cxLabel3->setObjectName(QStringLiteral("cxLabel3"));
    layout->addWidget(m_cxLabel3);
    m_txtSearchItem = new QLineEdit(m_frame);
    m_txtSearchItem->setObjectName(QStringLiteral("txtSearchItem"));
    MarkUserText(m_txtSearchItem);
    layout->addWidget(m_txtSearchItem);
    m_cxLabel4 = new QLabel(Translate(QStringLiteral("Items in the repository:")), m_frame);
    m_cxLabel4->setObjectName(QStringLiteral("cxLabel4"));
    layout->addWidget(m_cxLabel4);

    m_cxLabel5 = new QLabel(Translate(QStringLiteral("Send us a feedback:")), m_frame);
    m_cxLabel5->setObjectName(QStringLiteral("cxLabel5"));
    layout->addWidget(m_cxLabel5);
    m_mFeedback = new QPlainTextEdit(m_frame);
    m_mFeedback->setObjectName(QStringLiteral("mFeedback"));
    m_mFeedback->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MarkUserText(m_mFeedback);
    layout->addWidget(m_mFeedback, 1);
    m_btnSend = new QPushButton(Translate(QStringLiteral("Send")), m_frame);
    m_btnSend->setObjectName(QStringLiteral("btnSend"));
    m_btnSend->setEnabled(false);
    auto* sendRow = new QHBoxLayout;
    sendRow->addStretch();
    sendRow->addWidget(m_btnSend);
    layout->addLayout(sendRow);
}

void TfrmWizard::Greet()
{
    m_cxLabel1->setText(m_greeting + u' ' + m_settings.String(SettingKeys::UserName));
    MarkUserText(m_cxLabel1);
}

void TfrmWizard::Save()
{
    if (m_dataFolder)
        SaveSettings(m_dataFolder(), m_settings);
}

void TfrmWizard::txtYourNameExit()
{
    // Hiding the focused box moves the focus away, which comes back here.
    if (m_inNameExit || m_txtYourName->isHidden())
        return;
    const QString name = m_txtYourName->text();
    if (name.trimmed().isEmpty())
        return;
    m_inNameExit = true;
    m_settings.SetString(SettingKeys::UserName, name);
    Save();
    m_txtYourName->clear();
    m_txtYourName->hide();
    Greet();
    m_txtSearchItem->setFocus(Qt::OtherFocusReason);
    m_inNameExit = false;
}

void TfrmWizard::cbClipboardClick(bool checked)
{
    m_settings.SetBool(SettingKeys::ClipboardAsSource, checked);
    Save();
}

void TfrmWizard::cbShellClick(bool checked)
{
    m_settings.SetBool(SettingKeys::ShellAsSource, checked);
    Save();
    if (m_callbacks.setTracking)
        m_callbacks.setTracking(m_settings.Bool(SettingKeys::ShellAsSource));
}

void TfrmWizard::btnMoreOptionsClick()
{
    if (!m_callbacks.moreOptions)
        return;
    const QPointer<TfrmWizard> self(this);
    const std::optional<std::pair<bool, bool>> states = m_callbacks.moreOptions();
    if (!self || !states)
        return;
    m_cbClipboard->setChecked(states->first);
    const bool shellChanges = m_cbShell->isChecked() != states->second;
    m_cbShell->setChecked(states->second);
    // The dialog may have changed the tracked folders without touching the box: tracking starts
    // again from the stored settings either way (the box's handler did it when it changed).
    if (!shellChanges && m_callbacks.setTracking)
        m_callbacks.setTracking(m_settings.Bool(SettingKeys::ShellAsSource));
}

void TfrmWizard::txtSearchItemEnter()
{
    const QString text = m_txtSearchItem->text();
    if (text.trimmed().isEmpty())
        return;
    // The main window forgets the wizard before searching, so its search does not free it.
    NotifyClosed();
    const QPointer<TfrmWizard> self(this);
    if (m_callbacks.search)
        m_callbacks.search(text);
    if (self)
        close(); // deletes later: this handler is still running
}

void TfrmWizard::mFeedbackChange()
{
    m_btnSend->setEnabled(!m_mFeedback->toPlainText().isEmpty());
}

void TfrmWizard::NotifyClosed()
{
    if (m_closedNotified)
        return;
    m_closedNotified = true;
    if (m_callbacks.closed)
        m_callbacks.closed();
}

void TfrmWizard::FillParent()
{
    QWidget* parent = parentWidget();
    if (m_filledParent == parent)
        return;
    if (m_filledParent)
        m_filledParent->removeEventFilter(this);
    m_filledParent = parent;
    if (!parent)
        return;
    parent->installEventFilter(this);
    setGeometry(parent->rect());
}

void TfrmWizard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_txtYourName->isHidden())
        m_txtYourName->setFocus(Qt::OtherFocusReason);
    else
        m_txtSearchItem->setFocus(Qt::OtherFocusReason);
}

void TfrmWizard::closeEvent(QCloseEvent* event)
{
    NotifyClosed();
    QWidget::closeEvent(event);
}

bool TfrmWizard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_txtYourName && event->type() == QEvent::FocusOut) {
        // Leaving the box, not the application or for a menu of the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            txtYourNameExit();
    } else if (event->type() == QEvent::Resize && watched == m_filledParent) {
        setGeometry(m_filledParent->rect());
    }
    return QWidget::eventFilter(watched, event);
}

bool TfrmWizard::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        FillParent();
    return QWidget::event(event);
}
