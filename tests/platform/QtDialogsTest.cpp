#include "platform/x11/QtDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

namespace {

QWidget* FindAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("AlertPopup") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

} // namespace

TEST(QtDialogs, AlertShowsItsTextUnderTheProgramsTitleAndClosesByItself)
{
    QtDialogs dialogs;
    dialogs.Alert(QStringLiteral("Tuck.in failed to keep the last item"), 300);
    QWidget* alert = FindAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Tuck.in"));
    const auto* text = alert->findChild<QLabel*>(QStringLiteral("AlertText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Tuck.in failed to keep the last item"));
    EXPECT_FALSE(alert->isActiveWindow()) << "an alert never takes the focus from another program";
    for (int waited = 0; FindAlert() && waited < 10000; waited += 50)
        QTest::qWait(50);
    EXPECT_EQ(FindAlert(), nullptr);
}
