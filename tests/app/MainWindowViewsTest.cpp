#include "app/SettingsWiring.h"
#include "app/fMain.h"
#include "browse/calendar/TfrmCalendar.h"
#include "browse/gallery/TfrmImageSlider.h"
#include "windows/TfrmWizard.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>

#include <functional>
#include <vector>

#include "app/AppTestSupport.h"
#include "support/ScaledChild.h"

namespace {

QRect RectIn(const QWidget* widget, const QWidget* ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

} // namespace

// The wizard and the Logbook stand in place of the grid, the gallery in place of grid and
// preview: while one shows, what it covers is hidden (nothing of it shows through or takes a
// click), and the view chosen next brings it back.
TEST(MainWindowViews, EachViewHidesWhatItCoversUntilAnotherViewIsChosen)
{
    AppTestHome test;
    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const MainWindowUi& ui = window.Ui();
    WizardView& wizard = window.SettingsDialogs()->Wizard();
    QWidget* const grid = ui.cxGrid1;
    QWidget* const preview = ui.pnlPreview;

    struct Case {
        const char* name;
        QAction* open; // nullptr: shown since the start (StartWizard is on by default)
        std::function<QWidget*()> page;
        std::vector<QWidget*> covered;
        std::vector<QWidget*> kept;
        std::function<void()> leave;
    };
    const auto wizardPage = [&wizard]() -> QWidget* { return wizard.Wizard(); };
    const auto calendarPage = [&window]() -> QWidget* { return window.Calendar().Calendar(); };
    const auto galleryPage = [&window]() -> QWidget* { return window.Gallery().Slider(); };
    const Case cases[] = {
        {"the wizard at start, left for Default", nullptr, wizardPage, {grid}, {preview},
         [&ui] { ui.dxNavBar1Default->trigger(); }},
        {"the Logbook, left for Research", ui.dxNavBar1Logbook, calendarPage, {grid}, {preview},
         [&ui] { ui.dxNavBar1Research->trigger(); }},
        {"the gallery, left for Default", ui.dxNavBar1Images, galleryPage, {grid, preview}, {},
         [&ui] { ui.dxNavBar1Default->trigger(); }},
        {"the Logbook, left for Default", ui.dxNavBar1Logbook, calendarPage, {grid}, {preview},
         [&ui] { ui.dxNavBar1Default->trigger(); }},
        {"the gallery, left for Research", ui.dxNavBar1Images, galleryPage, {grid, preview}, {},
         [&ui] { ui.dxNavBar1Research->trigger(); }},
        {"the wizard, left for Default", ui.dxNavBar1Wizard, wizardPage, {grid}, {preview},
         [&ui] { ui.dxNavBar1Default->trigger(); }},
        {"the wizard, left by its own search", ui.dxNavBar1Wizard, wizardPage, {grid}, {preview},
         [&wizard] {
             TfrmWizard* shown = wizard.Wizard();
             ASSERT_NE(shown, nullptr);
             shown->txtSearchItem()->setText(QStringLiteral("tuck"));
             QTest::keyClick(shown->txtSearchItem(), Qt::Key_Return);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.open)
            c.open->trigger();
        QWidget* page = c.page();
        ASSERT_NE(page, nullptr);
        QTRY_VERIFY(page->isVisible());
        for (QWidget* covered : c.covered)
            EXPECT_FALSE(covered->isVisible()) << covered->objectName().toStdString() << " is hidden";
        for (QWidget* kept : c.kept)
            EXPECT_TRUE(kept->isVisible()) << kept->objectName().toStdString() << " stays";
        EXPECT_TRUE(ui.pnlLeft->isVisible());
        // A click in the middle of the view lands on the view.
        QWidget* hit = window.childAt(page->mapTo(&window, page->rect().center()));
        EXPECT_TRUE(hit == page || page->isAncestorOf(hit));

        c.leave();
        EXPECT_EQ(c.page(), nullptr);
        for (QWidget* covered : c.covered)
            EXPECT_TRUE(covered->isVisible()) << covered->objectName().toStdString() << " is back";
        EXPECT_TRUE(preview->isVisible());
    }

    // Going from one view to the next straight away leaves only the last one on screen.
    ui.dxNavBar1Wizard->trigger();
    ui.dxNavBar1Logbook->trigger();
    EXPECT_EQ(wizard.Wizard(), nullptr);
    const TfrmCalendar* calendar = window.Calendar().Calendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_TRUE(calendar->isVisible());
    EXPECT_FALSE(grid->isVisible());
    ui.dxNavBar1Images->trigger();
    EXPECT_FALSE(window.Calendar().IsShown());
    ASSERT_TRUE(window.Gallery().IsShown());
    EXPECT_FALSE(grid->isVisible());
    EXPECT_FALSE(preview->isVisible());
    ui.dxNavBar1Wizard->trigger();
    EXPECT_FALSE(window.Gallery().IsShown());
    ASSERT_NE(wizard.Wizard(), nullptr);
    EXPECT_FALSE(grid->isVisible());
    EXPECT_TRUE(preview->isVisible());
    ui.dxNavBar1Default->trigger();
    EXPECT_TRUE(grid->isVisible());
}

// The Logbook takes the room its months and day list need from the preview; leaving it gives the
// room back, unless the user moved the splitter meanwhile.
TEST(MainWindowViews, TheLogbookGivesBackTheRoomItTook)
{
    AppTestHome test;
    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const MainWindowUi& ui = window.Ui();
    ui.dxNavBar1Default->trigger();
    QSplitter* splitter = ui.cxSplitter1;
    // Wide enough that the months and the day list fit beside the left strip and a preview at its
    // smallest; the panes then take their width from the window first.
    window.resize(1000, 720);
    int lastWidth = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const bool settled = splitter->width() == lastWidth;
        lastWidth = splitter->width();
        return settled;
    }));
    splitter->setSizes({300, splitter->width() - 300});
    const QList<int> before = splitter->sizes();

    ui.dxNavBar1Logbook->trigger();
    const TfrmCalendar* calendar = window.Calendar().Calendar();
    ASSERT_NE(calendar, nullptr);
    QTRY_VERIFY(calendar->width() >= calendar->minimumSizeHint().width());
    EXPECT_GT(splitter->sizes().first(), before.first()) << "the months and the day list need more than 300 pixels";
    ui.dxNavBar1Default->trigger();
    EXPECT_EQ(splitter->sizes(), before);

    ui.dxNavBar1Logbook->trigger();
    calendar = window.Calendar().Calendar();
    ASSERT_NE(calendar, nullptr);
    QTRY_VERIFY(calendar->width() >= calendar->minimumSizeHint().width());
    QList<int> moved = splitter->sizes();
    moved = {moved[0] + 40, moved[1] - 40};
    splitter->setSizes(moved);
    emit splitter->splitterMoved(moved[0], 1);
    ui.dxNavBar1Research->trigger();
    EXPECT_EQ(splitter->sizes(), moved) << "where the user left it";
}

// Run by the test below under a given QT_SCALE_FACTOR: the Logbook in the main window at its
// default size.
TEST(MainWindowViews, DISABLED_LogbookMonthsChild)
{
    AppTestHome test;
    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.Ui().dxNavBar1Logbook->trigger();
    ASSERT_TRUE(window.Calendar().IsShown());
    TfrmCalendar* calendar = window.Calendar().Calendar();
    ASSERT_NE(calendar, nullptr);
    QTRY_VERIFY(calendar->isVisible());
    EXPECT_FALSE(window.Ui().cxGrid1->isVisible());
    // The splitters make room for the view once its layout has settled.
    QTRY_VERIFY(calendar->width() >= calendar->minimumSizeHint().width()
                && calendar->height() >= calendar->minimumSizeHint().height());

    const QList<QCalendarWidget*>& months = calendar->NavigatorMonths();
    ASSERT_EQ(months.size(), TfrmCalendar::kNavigatorMonths);
    ASSERT_EQ(calendar->MonthTitles().size(), months.size());
    std::vector<QRect> taken; // every month and title so far, in the calendar's coordinates
    for (int i = 0; i < months.size(); ++i) {
        SCOPED_TRACE("month " + std::to_string(i + 1));
        QCalendarWidget* month = months[i];
        const QRect place = RectIn(month, calendar);
        EXPECT_TRUE(month->isVisible());
        EXPECT_TRUE(calendar->rect().contains(place)) << "the month lies whole in the view";
        EXPECT_GE(place.height(), month->sizeHint().height()) << "the month is not squeezed";
        EXPECT_GE(place.width(), month->sizeHint().width()) << "the month is not squeezed";
        QRect titlePlace;
        if (i == 0) {
            EXPECT_TRUE(month->isNavigationBarVisible()) << "the first month's bar names it and turns the pages";
        } else {
            const QLabel* title = calendar->MonthTitles()[i];
            ASSERT_NE(title, nullptr);
            EXPECT_TRUE(title->isVisible());
            const QDate shown(month->yearShown(), month->monthShown(), 1);
            EXPECT_EQ(shown, QDate(months[0]->yearShown(), months[0]->monthShown(), 1).addMonths(i));
            EXPECT_TRUE(title->text().contains(title->locale().standaloneMonthName(shown.month())))
                << title->text().toStdString();
            EXPECT_TRUE(title->text().contains(QString::number(shown.year()))) << title->text().toStdString();
            titlePlace = RectIn(title, calendar);
            EXPECT_LE(titlePlace.bottom(), place.top()) << "the title stands above its month";
            EXPECT_GE(titlePlace.height(), title->fontMetrics().height()) << "the title is not cut";
        }
        for (const QRect& other : taken) {
            EXPECT_FALSE(other.intersects(place)) << "months do not overlap";
            if (!titlePlace.isNull()) {
                EXPECT_FALSE(other.intersects(titlePlace)) << "a title does not overlap an earlier month";
            }
        }
        taken.push_back(place);
        if (!titlePlace.isNull())
            taken.push_back(titlePlace);
    }

    // The day list beside the months holds a caption of a few words.
    const CalendarDayGrid* day = calendar->Grid();
    EXPECT_TRUE(day->isVisible());
    const QRect dayPlace = RectIn(day, calendar);
    for (const QRect& other : taken)
        EXPECT_FALSE(other.intersects(dayPlace)) << "the day list is beside the months";
    EXPECT_GE(day->viewport()->width() - day->RulerWidth(),
              day->fontMetrics().horizontalAdvance(QStringLiteral("Notes from the Monday meeting")));
}

// At the window's default size, at scale 1 and 1.5 (QT_SCALE_FACTOR must be set before the
// application starts, so a child process of this program shows the Logbook): each month of the
// navigator is whole and titled, none overlaps another, and the day list beside them is readable.
TEST(MainWindowViews, LogbookMonthsAreWholeAndTitledAtScaleOneAndOneAndAHalf)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    for (const char* scale : {"1", "1.5"}) {
        SCOPED_TRACE(std::string("QT_SCALE_FACTOR=") + scale);
        const ChildRun child =
            RunScaledChild(QStringLiteral("MainWindowViews.DISABLED_LogbookMonthsChild"), QString::fromLatin1(scale));
        EXPECT_TRUE(child.Passed()) << child.out.toStdString() << child.err.toStdString();
    }
}
