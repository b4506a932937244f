/*
 * Checks the card list in a real window: order, search, focus, mouse and keys, editing in place,
 * hints, layout and the amount drawn. The tests fill the table, call Show(), send Qt test events
 * to the list or its viewport, and read the result from the view, the table or recorded signals.
 * Two countings run side by side: a card index goes from the newest item down, a table row follows
 * the order of adding, and the view's proxy translates between them. After an edit most tests let
 * the event loop run before they look again.
 */
#include "browse/CardDelegate.h"
#include "browse/CardView.h"
#include "store/TypeImageList.h"

#include <gtest/gtest.h>

#include <functional>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <memory>
#include <ostream>
#include <vector>

// Failures show texts as texts.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// A fixed start for the items' times; what the tests rely on is the distance from it, which
// decides the order of the cards.
constexpr ItemTime kNoon = 1'750'000'000'000LL;
// In milliseconds, the unit of ItemTime.
constexpr ItemTime kMinute = 60'000;

ClipboardItem Item(const QString& caption, ItemTime lastUsed)
{
    ClipboardItem item;
    item.Caption = caption;
    item.TheContent = caption;
    item.LastUsed = lastUsed;
    // The hint test expects this same size, formatted, in the size field.
    item.ItemSize = 2.5;
    return item;
}

// Records the order of what the view tells.
class SignalLog : public QObject {
public:
    // The log is the context object of the connections, so they end when it is destroyed.
    explicit SignalLog(CardView& view)
    {
        connect(&view, &ItemView::mousePressed, this, [this] { entries << QStringLiteral("pressed"); });
        connect(&view, &ItemView::cellClicked, this,
                [this](int row, int column) { entries << QStringLiteral("cell %1 %2").arg(row).arg(column); });
        connect(&view, &ItemView::contextMenuWanted, this, [this](const QPoint& at) {
            entries << QStringLiteral("menu");
            menuAt = at;
        });
        connect(&view, &ItemView::recordDoubleClicked, this,
                [this](int row) { entries << QStringLiteral("double %1").arg(row); });
    }

    QStringList entries;
    // In global coordinates; set only when a menu was asked for.
    QPoint menuAt;
};

class CardViewTest : public ::testing::Test {
protected:
    // Creates the view anew and waits until its window is exposed, since clicks and painting need
    // a shown window. It returns void because ASSERT_TRUE cannot be used in a function that
    // returns a value.
    void Show(int width = 560, int height = 720)
    {
        view = std::make_unique<CardView>(model);
        view->resize(width, height);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // The captions of the cards in view order.
    QStringList Captions() const
    {
        QStringList captions;
        for (int i = 0; i < view->RecordCount(); ++i)
            captions << table.Row(view->Proxy().TableRow(i)).Caption;
        return captions;
    }

    // The list takes its mouse events and paints here, so clicks and filters go to this widget and
    // not to the list.
    QWidget* Viewport() const { return view->List().viewport(); }

    // In viewport coordinates for the current scroll position, so a card must be in sight before
    // this point is clicked.
    QPoint FieldCentre(int index, ItemColumn field) const
    {
        return view->Delegate().FieldRect(view->CardRect(index), view->List().font(), field).center();
    }

    // Looks for a visible editor of the given type. Closed editors can linger as hidden children
    // until Qt deletes them, so finding a child is not enough. With QWidget as the type, a visible
    // child of the viewport of whatever kind counts.
    template <typename Editor>
    Editor* OpenEditor() const
    {
        for (Editor* editor : Viewport()->findChildren<Editor*>()) {
            if (editor->isVisible())
                return editor;
        }
        return nullptr;
    }

    // processEvents() does not carry out deferred deletions, so they are sent explicitly. Pointers
    // to an editor that was closed must not be used after this call.
    static void DropClosedEditors()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The order matters: the model refers to the table and the pictures, and the view to the
    // model, so destruction in reverse order takes the view first.
    ItemTable table;
    TypeImageList pictures;
    ItemModel model{table, &pictures};
    std::unique_ptr<CardView> view;
};

TEST_F(CardViewTest, NewestFirstTiesInTableOrderNewCaptureOnTop)
{
    table.Append(Item(QStringLiteral("old"), kNoon));
    table.Append(Item(QStringLiteral("tie first"), kNoon + 2 * kMinute));
    table.Append(Item(QStringLiteral("middle"), kNoon + kMinute));
    table.Append(Item(QStringLiteral("tie second"), kNoon + 2 * kMinute));
    Show();
    // The two ties share the latest time and keep the order in which they were added; the other
    // two follow by age.
    EXPECT_EQ(Captions(), (QStringList{"tie first", "tie second", "middle", "old"}));

    table.Append(Item(QStringLiteral("just copied"), kNoon + 3 * kMinute));
    QCoreApplication::processEvents();
    ASSERT_EQ(view->RecordCount(), 5);
    EXPECT_EQ(Captions().first(), QStringLiteral("just copied"));
    // The new card is the one drawn at the top of the list.
    const QModelIndex top = view->List().indexAt(QPoint(20, CardDelegate::kIndent + 4));
    ASSERT_TRUE(top.isValid());
    // The new item was the fifth added, so it is table row 4 although its card is on top.
    EXPECT_EQ(view->Proxy().TableRow(top.row()), 4);
}

TEST_F(CardViewTest, AnEditRepaintsThatCard)
{
    for (int i = 0; i < 3; ++i)
        table.Append(Item(QStringLiteral("item %1").arg(i), kNoon + i * kMinute));
    Show();

    // Which areas of the viewport get painted after the edit.
    struct PaintWatch : QObject {
        QRegion painted;
        // Returns false so that the list still gets the event and paints as usual.
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } watch;
    Viewport()->installEventFilter(&watch);
    // Lets the painting caused by showing the window finish. The region is then emptied, so what
    // it holds later comes after the edit.
    QTest::qWait(50);
    watch.painted = QRegion();
    const int card = view->Proxy().ProxyRow(1);
    table.Edit(1, [](ClipboardItem& item) { item.Notes = QStringLiteral("changed"); });
    QTest::qWait(50);
    EXPECT_TRUE(watch.painted.intersects(view->CardRect(card)));
    // Asks for the text at the Notes field as well, to show that the repainted card has the new
    // value.
    EXPECT_EQ(view->Delegate().TextAt(view->Proxy().index(card, 0), view->CardRect(card), view->List().font(),
                                      FieldCentre(card, ItemColumn::Notes)),
              QStringLiteral("changed"));
}

TEST_F(CardViewTest, SearchNarrowsTheCardsAndTellsTheChange)
{
    table.Append(Item(QStringLiteral("alpha one"), kNoon));
    table.Append(Item(QStringLiteral("beta"), kNoon + kMinute));
    table.Append(Item(QStringLiteral("Alpha two"), kNoon + 2 * kMinute));
    table.Append(Item(QStringLiteral("gamma"), kNoon + 3 * kMinute));
    // The caption "beta" does not contain the word, so a search for it finds this item through its
    // notes.
    table.Edit(1, [](ClipboardItem& item) { item.Notes = QStringLiteral("about alpha too"); });
    Show();
    QSignalSpy changes(view.get(), &ItemView::filterOrGroupingChanged);

    struct Case {
        const char* search;
        QStringList captions;
    };
    const QStringList all{"gamma", "Alpha two", "beta", "alpha one"};
    // Case is ignored and % stands for a run of characters of any length. "alpha%two" leaves out
    // "beta", whose notes have "alpha too" but no "two" after it.
    const Case cases[] = {
        {"ALPHA", {"Alpha two", "beta", "alpha one"}},
        {"alpha%two", {"Alpha two"}},
        {"nothing like it", {}},
        {"%", all},
        // The same cards as before: still a new search.
        {"", all},
    };
    // Goes up by one with each case: the change is told once for a search, even from "%" to the
    // empty one, where the cards stay the same.
    int told = 0;
    for (const Case& c : cases) {
        view->Proxy().SetSearch(QString::fromUtf8(c.search));
        QCoreApplication::processEvents();
        EXPECT_EQ(Captions(), c.captions) << c.search;
        EXPECT_EQ(view->RecordCount(), c.captions.size()) << c.search;
        EXPECT_EQ(changes.size(), ++told) << c.search;
    }
}

TEST_F(CardViewTest, FocusAndSelectionInViewOrder)
{
    for (int i = 0; i < 40; ++i)
        table.Append(Item(QStringLiteral("item %1").arg(i), kNoon + i * kMinute));
    Show();
    view->FocusIndex(2);
    EXPECT_EQ(view->FocusedIndex(), 2);
    // With 40 items, card i shows table row 39 - i: card 2 is row 37, and card 35 further down is
    // row 4.
    EXPECT_EQ(view->FocusedTableRow(), 37);
    EXPECT_EQ(view->SelectedTableRows(), QList<int>{37});

    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, FieldCentre(0, ItemColumn::Caption));
    // Ctrl adds card 0 to the selection and moves the focus there. The rows come in view order, so
    // 39 stands before 37.
    EXPECT_EQ(view->SelectedTableRows(), (QList<int>{39, 37}));
    EXPECT_EQ(view->FocusedIndex(), 0);

    // Far down: the selection is cleared and the card scrolled into sight.
    view->FocusIndex(35);
    EXPECT_EQ(view->SelectedTableRows(), QList<int>{4});
    EXPECT_TRUE(Viewport()->rect().contains(view->CardRect(35)));

    // The cards run from 0 to 39, so 40 is one past the end: the selection is emptied, not left on
    // card 35.
    view->FocusIndex(40);
    EXPECT_TRUE(view->SelectedTableRows().isEmpty());

    // No cards, no focus.
    view->Proxy().SetSearch(QStringLiteral("no such item"));
    EXPECT_EQ(view->FocusedIndex(), -1);
    EXPECT_EQ(view->FocusedTableRow(), -1);
}

TEST_F(CardViewTest, PressesReportTheFieldAndFocusTheCard)
{
    for (int i = 0; i < 4; ++i)
        table.Append(Item(QStringLiteral("item %1").arg(i), kNoon + i * kMinute));
    // Table row 2 is card 1 of the four. The cases also press flag fields on card 2, which has no
    // flags set, so a press is reported whether the flag is on or off.
    table.Edit(2, [](ClipboardItem& item) {
        item.Favorite = true;
        item.Protected = true;
    });
    Show();
    SignalLog log(*view);

    struct Case {
        int card;
        ItemColumn field;
        Qt::MouseButton button;
        // The column the signal must carry: the field's own number for Favorite and Protected, -1
        // for the other fields tried here.
        int column;
    };
    const Case cases[] = {
        {1, ItemColumn::Favorite, Qt::LeftButton, static_cast<int>(ItemColumn::Favorite)},
        {2, ItemColumn::Protected, Qt::LeftButton, static_cast<int>(ItemColumn::Protected)},
        {0, ItemColumn::Caption, Qt::LeftButton, -1},
        {3, ItemColumn::TheImage, Qt::LeftButton, -1},
        {2, ItemColumn::Favorite, Qt::RightButton, static_cast<int>(ItemColumn::Favorite)},
        {1, ItemColumn::Notes, Qt::RightButton, -1},
    };
    for (const Case& c : cases) {
        log.entries.clear();
        const QPoint at = FieldCentre(c.card, c.field);
        QTest::mouseClick(Viewport(), c.button, {}, at);
        const int row = view->Proxy().TableRow(c.card);
        // The order is part of the check: the press comes first, then the cell, and for the right
        // button the menu last.
        QStringList expected{QStringLiteral("pressed"), QStringLiteral("cell %1 %2").arg(row).arg(c.column)};
        if (c.button == Qt::RightButton)
            expected << QStringLiteral("menu");
        EXPECT_EQ(log.entries, expected) << c.card << ' ' << static_cast<int>(c.field);
        EXPECT_EQ(view->FocusedIndex(), c.card);
        EXPECT_EQ(view->SelectedTableRows(), QList<int>{row});
        if (c.button == Qt::RightButton) {
            // The signal gives screen coordinates, so the clicked point is mapped before it is
            // compared.
            EXPECT_EQ(log.menuAt, Viewport()->mapToGlobal(at));
        }
    }

    // Below the last card: no card, so no menu.
    log.entries.clear();
    const QPoint below(40, view->CardRect(3).bottom() + 30);
    // Makes sure that the point really lies off the cards; otherwise the check below would prove
    // nothing.
    ASSERT_FALSE(view->List().indexAt(below).isValid());
    QTest::mouseClick(Viewport(), Qt::RightButton, {}, below);
    // The press itself is still told, but no cell.
    EXPECT_EQ(log.entries, QStringList{QStringLiteral("pressed")});
}

TEST_F(CardViewTest, GroupIsEditedInPlaceCutAndTold)
{
    table.Append(Item(QStringLiteral("older"), kNoon));
    table.Append(Item(QStringLiteral("newer"), kNoon + kMinute));
    Show();
    view->SetGroupNames({QStringLiteral("Work"), QStringLiteral("Home")});
    QSignalSpy edited(view.get(), &ItemView::groupEdited);

    // Typed: the editor takes 50 characters, Enter commits.
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, FieldCentre(0, ItemColumn::Group));
    // This is card 0, the newer item, which is table row 1.
    auto* combo = OpenEditor<QComboBox>();
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Work"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Home"));
    // The editor must stay within the Group field and not cover its neighbours.
    EXPECT_TRUE(view->Delegate().FieldRect(view->CardRect(0), view->List().font(), ItemColumn::Group)
                    .contains(combo->geometry()));
    // 80 characters: the first 50 are kept, which is all 30 of the a's and 20 of the b's.
    const QString typed = QString(30, u'a') + QString(50, u'b');
    QTest::keyClicks(combo->lineEdit(), typed);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    DropClosedEditors();
    EXPECT_EQ(table.Row(1).Group, typed.left(kGroupMaxLength));
    ASSERT_EQ(edited.size(), 1);
    // The signal carries the cut text, the same as the table now holds.
    EXPECT_EQ(edited.at(0).at(0).toString(), typed.left(kGroupMaxLength));
    EXPECT_EQ(OpenEditor<QComboBox>(), nullptr);

    // Picked from the list: taken at once.
    ASSERT_TRUE(view->EditField(1, ItemColumn::Group));
    // The first combo box is gone by now, so the pointer has to be fetched again.
    combo = OpenEditor<QComboBox>();
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test emits it itself.
    emit combo->activated(1);
    DropClosedEditors();
    // Card 1 is the older item, table row 0.
    EXPECT_EQ(table.Row(0).Group, QStringLiteral("Home"));
    ASSERT_EQ(edited.size(), 2);
    EXPECT_EQ(edited.at(1).at(0).toString(), QStringLiteral("Home"));
    EXPECT_EQ(OpenEditor<QComboBox>(), nullptr);
    EXPECT_TRUE(table.Row(0).Notes.isEmpty());
}

TEST_F(CardViewTest, NotesAreEditedByF2OrDoubleClick)
{
    table.Append(Item(QStringLiteral("older"), kNoon));
    table.Append(Item(QStringLiteral("newer"), kNoon + kMinute));
    Show();
    QSignalSpy edited(view.get(), &ItemView::groupEdited);

    // F2 acts on the focused card, here the older item in table row 0.
    view->FocusIndex(1);
    QTest::keyClick(&view->List(), Qt::Key_F2);
    auto* line = OpenEditor<QLineEdit>();
    ASSERT_NE(line, nullptr);
    QTest::keyClicks(line, QStringLiteral("call back"));
    QTest::keyClick(line, Qt::Key_Return);
    DropClosedEditors();
    EXPECT_EQ(table.Row(0).Notes, QStringLiteral("call back"));

    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, FieldCentre(0, ItemColumn::Notes));
    line = OpenEditor<QLineEdit>();
    ASSERT_NE(line, nullptr);
    // The other card's editor starts from its own empty notes, not from the text typed before.
    EXPECT_TRUE(line->text().isEmpty());
    QTest::keyClicks(line, QStringLiteral("keep"));
    QTest::keyClick(line, Qt::Key_Return);
    DropClosedEditors();
    EXPECT_EQ(table.Row(1).Notes, QStringLiteral("keep"));
    EXPECT_TRUE(table.Row(1).Group.isEmpty());
    // Editing notes must not be announced as a change of group.
    EXPECT_EQ(edited.size(), 0);
}

TEST_F(CardViewTest, OnlyGroupAndNotesOpenEditors)
{
    ClipboardItem item = Item(QStringLiteral("locked"), kNoon);
    // Protected does not lock the fields: Group and Notes still open their editors on this item
    // below.
    item.Protected = true;
    item.Favorite = true;
    table.Append(item);
    Show();
    SignalLog log(*view);

    for (const ItemColumn field : {ItemColumn::Protected, ItemColumn::Favorite, ItemColumn::Caption,
                                  ItemColumn::CopiedFrom, ItemColumn::LastUsed, ItemColumn::ItemSize}) {
        log.entries.clear();
        QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, FieldCentre(0, field));
        EXPECT_EQ(OpenEditor<QWidget>(), nullptr) << static_cast<int>(field);
        EXPECT_TRUE(log.entries.contains(QStringLiteral("double 0"))) << static_cast<int>(field);
        // Asking for the editor directly is refused too, so the limit does not lie in the double
        // click alone.
        EXPECT_FALSE(view->EditField(0, field)) << static_cast<int>(field);
    }
    // The double clicks on the flag fields have not changed this one.
    EXPECT_TRUE(table.Row(0).Protected);

    for (const ItemColumn field : {ItemColumn::Group, ItemColumn::Notes}) {
        log.entries.clear();
        QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, FieldCentre(0, field));
        EXPECT_NE(OpenEditor<QWidget>(), nullptr) << static_cast<int>(field);
        // A double click that opens an editor is used up by it and must not also count as one on
        // the card.
        EXPECT_FALSE(log.entries.contains(QStringLiteral("double 0"))) << static_cast<int>(field);
        // Escape closes the editor, so the next field starts without one.
        QTest::keyClick(OpenEditor<QWidget>(), Qt::Key_Escape);
        DropClosedEditors();
    }
}

TEST_F(CardViewTest, DeleteIsTakenAndArrowsTellTheirRelease)
{
    table.Append(Item(QStringLiteral("older"), kNoon));
    table.Append(Item(QStringLiteral("newer"), kNoon + kMinute));
    Show();
    view->FocusIndex(0);
    QSignalSpy deletes(view.get(), &ItemView::deletePressed);
    QSignalSpy releases(view.get(), &ItemView::upDownReleased);

    // A Delete the list took never reaches the widgets around it.
    struct KeyWatch : QObject {
        int deletesSeen = 0;
        // Qt passes a key press that a widget ignores on to its parent. A filter on the view
        // around the list therefore sees the Delete just when the list did not take it.
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete)
                ++deletesSeen;
            return false;
        }
    } watch;
    view->installEventFilter(&watch);

    QTest::keyClick(&view->List(), Qt::Key_Delete);
    EXPECT_EQ(deletes.size(), 1);
    EXPECT_EQ(watch.deletesSeen, 0);
    // The view tells of the key and leaves the table as it is; deleting is up to the receiver of
    // the signal.
    EXPECT_EQ(table.RowCount(), 2);

    QTest::keyClick(&view->List(), Qt::Key_Down);
    EXPECT_EQ(view->FocusedIndex(), 1);
    // One release for the one key stroke, and the focus has moved by then.
    EXPECT_EQ(releases.size(), 1);
    QTest::keyClick(&view->List(), Qt::Key_Up);
    EXPECT_EQ(view->FocusedIndex(), 0);
    EXPECT_EQ(releases.size(), 2);
}

// Enter does what a double click on the card does; Ctrl+C asks for the card to be copied back.
TEST_F(CardViewTest, EnterAndCopyKeysActOnTheFocusedCard)
{
    table.Append(Item(QStringLiteral("older"), kNoon));
    table.Append(Item(QStringLiteral("newer"), kNoon + kMinute));
    Show();
    view->FocusIndex(1);
    QStringList log;
    QObject::connect(view.get(), &ItemView::recordDoubleClicked,
                     [&log](int row) { log << QStringLiteral("double %1").arg(row); });
    QObject::connect(view.get(), &ItemView::copyPressed, [&log](int row) { log << QStringLiteral("copy %1").arg(row); });
    QTest::keyClick(&view->List(), Qt::Key_Return);
    // The Enter key of the number pad has a key code of its own, apart from Key_Return, and must
    // do the same.
    QTest::keyClick(&view->List(), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(&view->List(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(log, (QStringList{"double 0", "double 0", "copy 0"})) << "the older card is second, newest first";
}

TEST_F(CardViewTest, HintsShowTheTextUnderThePointer)
{
    ClipboardItem item = Item(QStringLiteral("A caption far too long to fit on one card line, so it is cut short "
                                             "when drawn but whole in the hint"),
                              kNoon);
    item.ApplicationName = QStringLiteral("kwrite");
    item.Favorite = true;
    table.Append(item);
    Show();
    const QModelIndex card = view->Proxy().index(0, 0);
    const QRect rect = view->CardRect(0);
    const QFont font = view->List().font();
    const CardDelegate& delegate = view->Delegate();

    struct Case {
        ItemColumn field;
        bool onCaption;
        QString text;
    };
    // The pointer over a caption gives the field's name and over a value the whole value. A flag
    // that is set gives its name, and one that is not set gives no hint, as with Protected here.
    const Case cases[] = {
        {ItemColumn::Caption, false, item.Caption},
        {ItemColumn::Caption, true, QStringLiteral("Caption")},
        {ItemColumn::ApplicationName, false, QStringLiteral("kwrite")},
        {ItemColumn::Favorite, false, QStringLiteral("Favorite")},
        {ItemColumn::Protected, false, QString()},
        {ItemColumn::ItemSize, false, ItemModel::FormatSize(2.5)},
    };
    for (const Case& c : cases) {
        const QRect field = delegate.FieldRect(rect, font, c.field);
        // The caption sits at the left of its field, the value at the right.
        const QPoint at = c.onCaption ? QPoint(field.left() + 3, field.center().y())
                                      : QPoint(field.right() - 3, field.center().y());
        EXPECT_EQ(delegate.FieldAt(rect, font, at), static_cast<int>(c.field));
        EXPECT_EQ(delegate.TextAt(card, rect, font, at), c.text) << static_cast<int>(c.field);
    }
    EXPECT_EQ(delegate.FieldAt(rect, font, rect.topLeft()), -1) << "the border";

    // The list asks the delegate when the pointer rests.
    const QRect application = delegate.FieldRect(rect, font, ItemColumn::ApplicationName);
    const QPoint at(application.right() - 3, application.center().y());
    // Sending the event by hand spares the wait for a resting pointer and goes the way the list
    // would get it.
    QHelpEvent rest(QEvent::ToolTip, at, Viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(Viewport(), &rest);
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("kwrite"))) << QToolTip::text().toStdString();
    // Takes the hint away so that it does not stay up into the next test.
    QToolTip::hideText();
}

TEST_F(CardViewTest, CardsFollowTheWidthAndTheFont)
{
    table.Append(Item(QStringLiteral("only"), kNoon));
    Show(700, 400);
    QCoreApplication::processEvents();
    // The gap of kIndent is left on both sides of the card.
    EXPECT_EQ(view->CardRect(0).width(), Viewport()->width() - 2 * CardDelegate::kIndent);

    view->resize(200, 400);
    QCoreApplication::processEvents();
    // A window 200 pixels wide is narrower than a card may get: the card stops at its minimum
    // width, and no horizontal scroll bar appears for the rest.
    EXPECT_EQ(view->CardRect(0).width(), CardDelegate::kMinimumWidth);
    EXPECT_FALSE(view->List().horizontalScrollBar()->isVisible());

    // Taken before the font changes, to compare with afterwards.
    const int height = view->CardRect(0).height();
    QFont larger = view->font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    view->setFont(larger);
    QCoreApplication::processEvents();
    EXPECT_GT(view->CardRect(0).height(), height);
}

TEST_F(CardViewTest, HundredThousandItemsDrawOnlyTheVisibleCards)
{
    constexpr int kItems = 100'000;
    std::vector<ClipboardItem> rows;
    rows.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        ClipboardItem item = Item(QStringLiteral("item %1").arg(i), kNoon + i * 1000LL);
        // The rows go in through Reset, not Append, so the test numbers them itself: 1 to 100,000,
        // with 100,001 passed along as the number after the last.
        item.ID = i + 1;
        rows.push_back(std::move(item));
    }
    table.Reset(std::move(rows), kItems + 1);
    Show(560, 720);

    // Counts the cards drawn while keeping the real drawing.
    struct CountingDelegate : CardDelegate {
        // Mutable because paint() is const and still has to count.
        mutable int painted = 0;
        void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
        {
            ++painted;
            CardDelegate::paint(painter, option, index);
        }
    } counting;
    // The list does not take ownership of a delegate, so one on the stack will do. The view's own
    // must be put back before this one goes out of scope.
    view->List().setItemDelegate(&counting);
    // Grabbing draws the view right here, so the count is complete when the call returns.
    const QImage shot = view->grab().toImage();
    view->List().setItemDelegate(&view->Delegate());

    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(view->RecordCount(), kItems);
    EXPECT_EQ(view->Proxy().TableRow(0), kItems - 1);
    // The distance from one card to the next: its height plus the gap.
    const int cardHeight = view->CardRect(0).height() + CardDelegate::kIndent;
    EXPECT_GT(counting.painted, 0);
    // The two extra cards allow for those cut off at the edges. If the viewport were 700 pixels
    // high and a card with its gap took 150, the limit would be 4 + 2 = 6 of the 100,000.
    EXPECT_LE(counting.painted, Viewport()->height() / cardHeight + 2);
}

} // namespace

TEST_F(CardViewTest, AListOutOfSightIsScrolledToItsFocusedCardWhenSeenAgain)
{
    for (int i = 0; i < 40; ++i)
        table.Append(Item(QStringLiteral("item %1").arg(i), kNoon + i * kMinute));
    Show();
    struct Case {
        const char* name;
        std::function<void(QWidget&)> leave;
        std::function<void(QWidget&)> come_back;
    };
    // Two ways of being out of sight, each with its way back: hiding the widget, and minimising a
    // window that is not hidden.
    const Case cases[] = {
        {"hidden", [](QWidget& w) { w.hide(); }, [](QWidget& w) { w.show(); }},
        {"minimised", [](QWidget& w) { w.setWindowState(Qt::WindowMinimized); },
         [](QWidget& w) { w.setWindowState(Qt::WindowNoState); }},
    };
    for (const Case& c : cases) {
        // Each round starts from the top, so card 35 is out of view before the list goes away.
        view->FocusIndex(0);
        ASSERT_TRUE(Viewport()->rect().contains(view->CardRect(0))) << c.name;
        c.leave(*view);
        view->FocusIndex(35);
        // The selection moves at once, even while nothing can be seen; the scrolling is checked
        // only after the return.
        EXPECT_EQ(view->SelectedTableRows(), QList<int>{4}) << c.name;
        c.come_back(*view);
        QCoreApplication::processEvents();
        EXPECT_TRUE(Viewport()->rect().contains(view->CardRect(35))) << c.name;
    }
}

TEST_F(CardViewTest, SelectionAndFocusStayOnTheirCardsWhenATouchReordersThem)
{
    for (int i = 0; i < 6; ++i)
        table.Append(Item(QStringLiteral("item %1").arg(i), kNoon + i * kMinute));
    Show();
    view->FocusIndex(3); // table row 2
    ASSERT_EQ(view->FocusedTableRow(), 2);
    // The oldest card becomes the newest: every card before it moves down.
    table.Edit(0, [](ClipboardItem& item) { item.LastUsed = kNoon + 10 * kMinute; });
    QCoreApplication::processEvents();
    EXPECT_EQ(Captions().first(), QStringLiteral("item 0"));
    EXPECT_EQ(view->FocusedTableRow(), 2);
    // The cards now run through table rows 0, 5, 4, 3, 2, 1, so row 2 has gone from card 3 to card
    // 4 and the focus went with it.
    EXPECT_EQ(view->FocusedIndex(), 4);
    EXPECT_EQ(view->SelectedTableRows(), QList<int>{2});
    // A row deleted before the focused one.
    table.Delete(5);
    QCoreApplication::processEvents();
    // The deleted row 5 stood above the focused card but after it in the table, so the item keeps
    // row number 2.
    EXPECT_EQ(view->SelectedTableRows(), QList<int>{2});
    // The list must have as many rows as the view counts cards, with nothing left over from the
    // deleted one.
    EXPECT_EQ(Captions().size(), view->List().model()->rowCount());
}
