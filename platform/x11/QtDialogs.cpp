#include "platform/x11/QtDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const QString kTitle = QStringLiteral("Tuck.in");

// Shown at the bottom right of the screen, where the notification area usually is; it takes
// no focus, so typing in another application goes on undisturbed.
class AlertPopup : public QWidget {
public:
    AlertPopup(const QString& text, int milliseconds)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setObjectName(QStringLiteral("AlertPopup"));
        setWindowTitle(kTitle);
        auto* layout = new QVBoxLayout(this);
        auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(kTitle), this);
        auto* body = new QLabel(text, this);
        body->setObjectName(QStringLiteral("AlertText"));
        body->setWordWrap(true);
        layout->addWidget(title);
        layout->addWidget(body);
        setMinimumWidth(280);
        adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.right() - width() - 16, area.bottom() - height() - 16);
        }
        if (milliseconds > 0)
            QTimer::singleShot(milliseconds, this, &QWidget::close);
    }
};

} // namespace

void QtDialogs::Information(QWidget* owner, const QString& text)
{
    if (m_ending) {
        std::fprintf(stderr, "tuckin: %s\n", text.toLocal8Bit().constData());
        return;
    }
    QMessageBox::information(owner, kTitle, text);
    if (m_ending) // given up unread, perhaps
        std::fprintf(stderr, "tuckin: %s\n", text.toLocal8Bit().constData());
}

Dialogs::Answer QtDialogs::Question(QWidget* owner, const QString& text, Buttons buttons)
{
    QMessageBox::StandardButtons shown = QMessageBox::Yes | QMessageBox::No;
    if (buttons == Buttons::YesNoCancel)
        shown |= QMessageBox::Cancel;
    else if (buttons == Buttons::Ok)
        shown = QMessageBox::Ok;
    // Asked of nobody, or given up: the answer that changes nothing.
    const Answer unanswered = buttons == Buttons::YesNo ? Answer::No : buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    if (m_ending) {
        std::fprintf(stderr, "tuckin: %s (not asked: Tuck.in is ending)\n", text.toLocal8Bit().constData());
        return unanswered;
    }
    const QMessageBox::StandardButton answer = QMessageBox::question(owner, kTitle, text, shown);
    if (m_ending)
        return unanswered;
    switch (answer) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Ok: return Answer::Ok;
    default: return Answer::Cancel;
    }
}

void QtDialogs::Alert(const QString& text, int milliseconds)
{
    (new AlertPopup(text, milliseconds))->show();
}

void QtDialogs::ShowProgressAlert(const QString& text)
{
    CloseProgressAlert();
    m_progress = new AlertPopup(text, 0);
    m_progress->show();
}

void QtDialogs::CloseProgressAlert()
{
    if (m_progress)
        m_progress->close();
}

bool QtDialogs::AskText(QWidget* owner, const QString& title, const QString& prompt, QString* text)
{
    if (m_ending)
        return false;
    bool ok = false;
    const QString entered = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, *text, &ok);
    if (ok && !m_ending)
        *text = entered;
    return ok && !m_ending;
}

void QtDialogs::EndForShutdown()
{
    m_ending = true;
    // Each of these runs a loop of its own that holds up whatever opened it, the end included.
    QWidget* closed = nullptr;
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (popup == closed) // one that refuses to close stays; the dialogs are still ended
            break;
        popup->close();
        closed = popup;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isVisible() && dialog->windowModality() != Qt::NonModal)
            dialog->reject();
    }
}
