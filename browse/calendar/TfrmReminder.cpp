/*
 * Builds a small dialog for choosing a date and time. The chosen value lives in the deWhen edit:
 * the Now and Today buttons write to it, while OK and Cancel just end the dialog with accept or
 * reject. CreateReminder fills in the starting value and centres the dialog, leaving it hidden for
 * the caller to show.
 */
#include "browse/calendar/TfrmReminder.h"

#include "common/Translation.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

TfrmReminder::TfrmReminder(QWidget* parent)
    : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("frmReminder"));
    setWindowTitle(Translate(QStringLiteral("Reminder")));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(Translate(QStringLiteral("When:")), this), 0, 0);
    deWhen = new QDateTimeEdit(this);
    deWhen->setObjectName(QStringLiteral("deWhen"));
    deWhen->setCalendarPopup(true);
    // The user's short date with a four-digit year: a two-digit one would be read as a year of
    // the last century.
    QString format = QLocale().dateTimeFormat(QLocale::ShortFormat);
    // "dd/MM/yy" becomes "dd/MM/yyyy". A format that already has four digits must be skipped,
    // because replace would double each pair into eight letters.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    deWhen->setDisplayFormat(format);
    layout->addWidget(deWhen, 0, 1);
    btnNow = new QPushButton(Translate(QStringLiteral("Now")), this);
    btnToday = new QPushButton(Translate(QStringLiteral("Today")), this);
    layout->addWidget(btnNow, 0, 2);
    layout->addWidget(btnToday, 0, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(Translate(QStringLiteral("OK")), this);
    btnCancel = new QPushButton(Translate(QStringLiteral("Cancel")), this);
    btnOK->setDefault(true);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons, 1, 0, 1, 4);

    connect(btnNow, &QPushButton::clicked, this, [this] { deWhen->setDateTime(QDateTime::currentDateTime()); });
    // Today keeps the chosen time of day.
    connect(btnToday, &QPushButton::clicked, this, [this] { deWhen->setDate(QDate::currentDate()); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmReminder* TfrmReminder::CreateReminder(const QDateTime& aWhen, QWidget* parent)
{
    auto* dialog = new TfrmReminder(parent);
    dialog->deWhen->setDateTime(aWhen);
    // The size must be final before the move, because centring uses half of it. With the screen's
    // centre at (960, 540) and a 300 by 100 dialog, whose own centre is (149, 49), the dialog goes
    // to (811, 491). Without a primary screen it is not moved.
    dialog->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
    return dialog;
}
