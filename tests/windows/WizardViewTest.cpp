#include "windows/WizardView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

void DeleteLater()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(WizardView, OneWizardAtATimeGoneWithAnotherViewOrAfterItsSearch)
{
    QTemporaryDir dir;
    SettingsStore settings;
    settings.SetString(SettingKeys::UserName, QStringLiteral("Ann"));
    // The grid area: its first page is the grid the wizard stands in place of.
    QStackedWidget grid;
    auto* cards = new QWidget;
    grid.addWidget(cards);
    grid.resize(600, 400);
    grid.show();
    QStringList searched;
    TfrmWizard::Callbacks callbacks;
    callbacks.search = [&searched](const QString& text) { searched << text; };
    int counted = 0;
    WizardView view(settings, [&dir] { return dir.path() + u'/'; }, &grid, callbacks, [&counted] {
        ++counted;
        return qint64(12);
    });

    view.Show();
    TfrmWizard* const made = view.Wizard();
    ASSERT_NE(made, nullptr);
    const QPointer<TfrmWizard> first = made;
    EXPECT_EQ(grid.findChild<TfrmWizard*>(), made);
    EXPECT_TRUE(made->isVisible());
    EXPECT_FALSE(cards->isVisible()) << "shown in place of the grid";
    view.Show();
    EXPECT_EQ(view.Wizard(), made) << "entering the view again keeps the wizard";
    EXPECT_EQ(counted, 1) << "the count is taken when the wizard is made";

    view.Free();
    EXPECT_EQ(view.Wizard(), nullptr);
    EXPECT_TRUE(cards->isVisible()) << "the grid is back";
    DeleteLater();
    EXPECT_TRUE(first.isNull()) << "another view frees the wizard";

    view.Show();
    TfrmWizard* const again = view.Wizard();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(cards->isVisible());
    const QPointer<TfrmWizard> second = again;
    again->txtSearchItem()->setText(QStringLiteral("invoice"));
    QTest::keyClick(again->txtSearchItem(), Qt::Key_Return);
    EXPECT_EQ(searched, QStringList{QStringLiteral("invoice")});
    EXPECT_EQ(view.Wizard(), nullptr) << "forgotten before the search ran";
    EXPECT_TRUE(cards->isVisible()) << "the search shows the grid";
    DeleteLater();
    EXPECT_TRUE(second.isNull());
}
