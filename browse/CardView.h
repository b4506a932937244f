#pragma once

#include "browse/ItemFilterProxy.h"
#include "browse/ItemModel.h"
#include "browse/ItemView.h"

#include <QRect>

class CardDelegate;
class CardList;
class CardRows;
class QListView;

// The "Default" view: one card per item, newest first, in a list that lays out and draws only
// what is visible, so it stays quick with 100,000 items. Group and Notes are edited in place by
// a double click on them (F2 edits Notes).
//
// A change of the search through Proxy() is told by filterOrGroupingChanged() once the event
// loop runs, after the proxy has filtered.
class CardView : public ItemView {
    Q_OBJECT

public:
    explicit CardView(ItemModel& model, QWidget* parent = nullptr);
    ~CardView() override;

    ItemFilterProxy& Proxy() override;
    int RecordCount() const override;
    int FocusedIndex() const override;
    int FocusedTableRow() const override;
    void FocusIndex(int index) override;
    QList<int> SelectedTableRows() const override;
    void Deselect(const QList<int>& tableRows) override;
    void PostEditor() override;
    void SetGroupNames(const QStringList& names) override;

    // The list that shows the cards, and what draws them.
    QListView& List() const;
    CardDelegate& Delegate() const { return *m_delegate; }
    // The card at that view index in the list's viewport; empty when there is none.
    QRect CardRect(int index) const;
    // Opens the in-place editor of Group or Notes on the card at that view index; false when
    // that field cannot be edited there.
    bool EditField(int index, ItemColumn field);

private:
    friend class CardList;

    ItemFilterProxy* m_proxy = nullptr;
    CardRows* m_rows = nullptr; // what the list shows: the proxy's rows
    CardDelegate* m_delegate = nullptr;
    CardList* m_list = nullptr;
    bool m_filterNoticePending = false;
    void ScrollToFocusedCardIfPending();

    bool m_scrollWhenSeen = false; // focused out of sight: scrolled to once seen
};
