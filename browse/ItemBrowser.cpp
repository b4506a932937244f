/*
 * Runs a card view and a table view over one shared item model and keeps a preview pane in step
 * with the focused record of the view on show. View signals arrive through Connect;
 * ShowFocusedItem leads to CellClick, which decides whether the preview is loaded again.
 * fCurrentSelectedRow and m_shownId carry that decision: a row of -1 asks for a reload, while an
 * unchanged ID prevents one. The search text is kept here and handed to a view when it is shown.
 * Layout files, the export and the enabled state of the window's commands are handled here too.
 */
#include "browse/ItemBrowser.h"

#include "browse/CardView.h"
#include "browse/ItemCommands.h"
#include "browse/ItemFilterProxy.h"
#include "browse/preview/PreviewPane.h"
#include "browse/ResearchView.h"
#include "browse/export/SpreadsheetExport.h"
#include "browse/export/ViewExport.h"
#include "common/AppFolders.h"
#include "common/MessageSink.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "platform/Dialogs.h"
#include "store/LayoutFile.h"
#include "store/TypeImageList.h"

#include <QAction>
#include <QFileDialog>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <QStackedWidget>

#include <algorithm>
#include <exception>

// The model has to exist before the views, which take a reference to it, and ApplySettings comes
// last because it touches the model, both views and the preview. The stacked widgets own the views
// and the pane once they are added; only the model is owned here.
ItemBrowser::ItemBrowser(ItemTable& table, const TypeImageList& typeImages, SettingsStore& settings,
                         const AppFolders& folders, Dialogs* dialogs, const BrowserActions& actions,
                         QStackedWidget* gridArea, QStackedWidget* previewArea, QObject* parent)
    : QObject(parent)
    , m_table(table)
    , m_settings(settings)
    , m_folders(folders)
    , m_dialogs(dialogs)
    , m_actions(actions)
    , m_gridArea(gridArea)
    , m_model(std::make_unique<ItemModel>(table, &typeImages))
{
    m_cards = new CardView(*m_model, gridArea);
    m_cards->setObjectName(QStringLiteral("cxGrid1DBCardView1"));
    m_research = new ResearchView(*m_model, gridArea);
    m_research->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    gridArea->addWidget(m_cards);
    gridArea->addWidget(m_research);
    m_preview = new PreviewPane(folders, settings, &typeImages, dialogs, previewArea);
    m_preview->setObjectName(QStringLiteral("pnlPreviewPane"));
    previewArea->addWidget(m_preview);
    previewArea->setCurrentWidget(m_preview);

    // The table view's own layout, before any saved one is applied.
    m_originalLayout = m_research->BuiltInLayout();

    Connect(*m_cards);
    Connect(*m_research);
    connect(m_research, &ResearchView::sortChosen, this, &ItemBrowser::KeepLayout);
    connect(m_preview, &PreviewPane::commandsChanged, this, &ItemBrowser::OnPreviewCommands);
    connect(m_preview, &PreviewPane::linkActivated, this, &ItemBrowser::linkActivated);
    SetItemCommands(false);
    ApplySettings();
}

ItemBrowser::~ItemBrowser() = default;

// Both views sit on the same model, so the hidden one can raise signals too. The handlers for cell
// clicks, filter changes and coming back in sight therefore compare the sender with ShownView()
// before they touch the focus or the preview.
void ItemBrowser::Connect(ItemView& view)
{
    connect(&view, &ItemView::mousePressed, this, &ItemBrowser::OnMousePressed);
    connect(&view, &ItemView::cellClicked, this, [this, &view](int tableRow, int column) {
        if (&view == &ShownView())
            CellClick(tableRow, column);
    });
    connect(&view, &ItemView::groupRowPressed, this, &ItemBrowser::OnGroupRowPressed);
    connect(&view, &ItemView::contextMenuWanted, this, [this, &view](const QPoint& position) {
        if (!view.SelectedTableRows().isEmpty())
            emit itemMenuWanted(position);
    });
    connect(&view, &ItemView::deletePressed, this, &ItemBrowser::deleteRequested);
    connect(&view, &ItemView::upDownReleased, this, &ItemBrowser::ShowFocusedItem);
    connect(&view, &ItemView::recordDoubleClicked, this, &ItemBrowser::recordDoubleClicked);
    connect(&view, &ItemView::copyPressed, this, &ItemBrowser::copyPressed);
    connect(&view, &ItemView::filterOrGroupingChanged, this, [this, &view] {
        if (&view == &ShownView())
            FocusFirstRecord();
    });
    connect(&view, &ItemView::filterChanged, this, [this, &view] {
        if (&view != &ShownView())
            return;
        // A filter that hides every record has to empty the preview explicitly: with a focused
        // index of -1, CellClick returns without clearing it.
        if (view.RecordCount() == 0)
            ClearPreview();
        else
            ShowFocusedItem();
    });
    connect(&view, &ItemView::groupEdited, this, &ItemBrowser::groupEdited);
    // Catches up on the load that CellClick put off while the window was minimised.
    connect(&view, &ItemView::inSightAgain, this, [this, &view] {
        if (&view == &ShownView() && m_previewPending) {
            m_previewPending = false;
            ShowFocusedItem();
        }
    });
}

ItemView& ItemBrowser::ShownView() const
{
    if (m_level == Level::Research)
        return *m_research;
    return *m_cards;
}

// Saved at once, so ShowStartView finds the choice at the next start. The enum's own numbers are
// stored (1 for Research, 2 for Default), so renumbering them would change what existing settings
// mean.
void ItemBrowser::RecordLevel(Level level)
{
    m_settings.SetInteger(SettingKeys::ActiveLevel, static_cast<int>(level));
    m_settings.Save();
}

// The commands are set before the early return, so a click on the view already shown still
// restores them, for example after GridViewReplaced disabled the export. The layout commands are
// off because the layout belongs to the table view.
void ItemBrowser::dxNavBar1DefaultClick(bool byUser)
{
    // The calendar, the wizard and the gallery are released here once they exist.
    EnableGroupItems(true);
    if (m_actions.saveLayout)
        m_actions.saveLayout->setEnabled(false);
    if (m_actions.defaultLayout)
        m_actions.defaultLayout->setEnabled(false);
    if (m_actions.exportExcel)
        m_actions.exportExcel->setEnabled(true);
    // m_level starts as Default, so without m_started the first call would return here and never
    // show or focus a card.
    if (m_started && m_level == Level::Default)
        return;
    if (byUser)
        RecordLevel(Level::Default);
    m_started = true;
    m_level = Level::Default;
    // A search made while the other view was shown has not reached this one, so it is applied
    // before the records are counted and the first is focused.
    m_cards->Proxy().SetSearch(m_search);
    m_gridArea->setCurrentWidget(m_cards);
    if (m_cards->RecordCount() > 0) {
        m_cards->FocusIndex(0);
        ShowFocusedItem();
    } else {
        ClearPreview();
    }
}

void ItemBrowser::dxNavBar1ResearchClick(bool byUser)
{
    EnableGroupItems(true);
    if (m_actions.exportExcel)
        m_actions.exportExcel->setEnabled(true);
    // Unlike the card view's check, this one lets a call with byUser false through, even when the
    // table view is already shown.
    if (byUser && m_started && m_level == Level::Research)
        return;
    if (byUser)
        RecordLevel(Level::Research);
    if (m_actions.saveLayout)
        m_actions.saveLayout->setEnabled(true);
    if (m_actions.defaultLayout)
        m_actions.defaultLayout->setEnabled(true);
    m_started = true;
    // Has to change before ShowFocusedItem, which works on ShownView() and would otherwise read
    // the card view's focus.
    m_level = Level::Research;
    m_research->Proxy().SetSearch(m_search);
    m_gridArea->setCurrentWidget(m_research);
    if (m_research->RecordCount() > 0) {
        m_research->FocusIndex(0);
        ShowFocusedItem();
    } else {
        ClearPreview();
    }
}

void ItemBrowser::ShowStartView()
{
    if (m_settings.Integer(SettingKeys::ActiveLevel) == static_cast<int>(Level::Research)) {
        dxNavBar1ResearchClick(false);
        if (m_research->GroupColumn()) {
            // The window opens with every group closed, the first group row focused.
            m_research->CollapseGroups();
            fCurrentSelectedRow = -1;
            // With a group row focused this ends in OnGroupRowPressed, which empties the preview
            // that the switch above had filled for the first record.
            ShowFocusedItem();
        }
    } else {
        m_research->CollapseGroups();
        dxNavBar1DefaultClick(false);
    }
}

void ItemBrowser::beFilterPropertiesButtonClick(int button, const QString& text)
{
    // Both views show the same search; a blank one clears it. The hidden view takes it when it
    // is shown, so a search over a large store filters only once.
    m_search = (button == 0 && !text.trimmed().isEmpty()) ? text : QString();
    {
        // The search replaces the table view's whole filter, and Clear removes it: the column
        // filters go either way. The first record is focused once, below.
        const QSignalBlocker quiet(m_research);
        m_research->ClearColumnFilters();
    }
    ShownView().Proxy().SetSearch(m_search);
    // Gets past the early return in FocusFirstRecord: the first place may be focused already and
    // yet hold another item after the search.
    fCurrentSelectedRow = -1;
    FocusFirstRecord();
}

QString ItemBrowser::SearchText() const
{
    return m_search;
}

// An empty table leaves everything as it is, while a table whose records are all filtered out
// empties the preview. When the first place is already focused and no reload is wanted, nothing
// happens.
void ItemBrowser::FocusFirstRecord()
{
    if (m_table.RowCount() == 0)
        return;
    ItemView& view = ShownView();
    if (view.RecordCount() == 0) {
        ClearPreview();
        return;
    }
    if (view.FocusedIndex() == 0 && fCurrentSelectedRow != -1)
        return;
    view.FocusIndex(0);
    fCurrentSelectedRow = 0;
    ShowFocusedItem();
}

void ItemBrowser::FocusAfterCapture()
{
    fCurrentSelectedRow = -1;
    if (m_table.RowCount() == 0)
        return;
    // A focused group row counts as a focus too; otherwise a capture would pull the user from the
    // group to the first record.
    const bool nothingFocused = m_research->FocusedIndex() < 0 && !m_research->FocusedIsGroupRow();
    if (m_level != Level::Research || nothingFocused) {
        FocusFirstRecord();
        return;
    }
    m_research->SelectFocusedRow();
    ShowFocusedItem();
}

bool ItemBrowser::FocusTableRow(int tableRow)
{
    ItemView& view = ShownView();
    ItemFilterProxy& proxy = view.Proxy();
    if (!proxy.sourceModel())
        return false;
    // The mapped index is invalid for a row the proxy filters out and for one outside the source
    // model, so both return false before the focus moves.
    const QModelIndex at = proxy.mapFromSource(proxy.sourceModel()->index(tableRow, 0));
    if (!at.isValid())
        return false;
    view.FocusIndex(at.row());
    ShowFocusedItem();
    return true;
}

// Setting the row to -1 overrides the ID comparison in CellClick, so the focused item is loaded
// again even if it is the one shown. Column -1 means that no cell was clicked.
void ItemBrowser::ShowFocusedItem()
{
    fCurrentSelectedRow = -1;
    ItemView& view = ShownView();
    if (view.FocusedIsGroupRow()) {
        OnGroupRowPressed();
        return;
    }
    CellClick(view.FocusedTableRow(), -1);
}

// tableRow serves only the cell's own signal. The preview follows the view's focus, which is read
// after the signal because its handler may have changed the table and moved the rows.
void ItemBrowser::CellClick(int tableRow, int column)
{
    if (tableRow >= 0 && tableRow < m_table.RowCount()) {
        switch (static_cast<ItemColumn>(column)) {
        case ItemColumn::Protected: emit protectedCellClicked(tableRow); break;
        case ItemColumn::Favorite: emit favoriteCellClicked(tableRow); break;
        case ItemColumn::WithReminder:
            if (m_level == Level::Research)
                emit reminderCellClicked(tableRow);
            break;
        default: break;
        }
    }
    ItemView& view = ShownView();
    const int focused = view.FocusedIndex();
    const int row = view.FocusedTableRow();
    const bool hasRecord = view.RecordCount() > 0 && row >= 0 && row < m_table.RowCount();
    const std::int32_t focusedId = hasRecord ? m_table.Row(row).ID : kNoItem;
    // The item is compared, not its place: a touch or a new item re-sorts the rows under the
    // focus, and the preview must never show another item than the focused one.
    if (fCurrentSelectedRow == -1 ? focused == -1 : focusedId == m_shownId) {
        // With item 7 shown at place 0, a newer item can push it to place 1: the IDs still match,
        // so only the place is updated and the preview stays.
        fCurrentSelectedRow = focused;
        return;
    }
    // What is being typed is never thrown away by a reload (a capture refocuses the grid).
    if (m_preview->Editing() != PreviewPane::EditMode::None)
        return;
    // A minimised window's preview is filled when the window is restored: copies that come in
    // meanwhile cost no text layout each.
    if (view.isVisible() && !view.IsInSight()) {
        // m_shownId keeps naming the item still in the pane; the flag makes the inSightAgain
        // handler force the load later.
        fCurrentSelectedRow = focused;
        m_previewPending = true;
        return;
    }
    ClearPreview();
    // Has to follow ClearPreview, which resets the row to -1; left so, the next click on the same
    // record would load it again.
    fCurrentSelectedRow = focused;
    if (!hasRecord)
        return;
    // Set before the load, so an item whose preview throws counts as shown and its message does
    // not come back at each further click on it.
    m_shownId = focusedId;
    try {
        m_preview->ShowItem(m_table.Row(row));
    } catch (const std::exception& error) {
        ShowUserMessage(QString::fromStdString(error.what()));
    }
}

void ItemBrowser::ClearPreview()
{
    fCurrentSelectedRow = -1;
    m_shownId = kNoItem;
    m_preview->ClearPreview();
    emit previewCleared();
}

// Clearing first also forgets the shown item, so the next ShowFocusedItem replaces the picture.
// During an edit, or with a null picture, the pane is left alone.
void ItemBrowser::ShowCopiedPicture(const QImage& picture)
{
    if (m_preview->Editing() != PreviewPane::EditMode::None || picture.isNull())
        return;
    ClearPreview();
    m_preview->ShowCopiedPicture(picture);
}

void ItemBrowser::OnMousePressed()
{
    emit statusMessage(QString());
    // A press in the grid leaves an edit without saving it.
    if (m_preview->Editing() != PreviewPane::EditMode::None) {
        m_preview->EndEditing();
        // Makes the click that follows reload even the same item, so the stored content replaces
        // the abandoned text.
        fCurrentSelectedRow = -1;
    }
}

// The commands are switched off after the pane is cleared, so a commandsChanged signal raised by
// the clearing cannot leave them on.
void ItemBrowser::OnGroupRowPressed()
{
    ClearPreview();
    SetItemCommands(false);
}

void ItemBrowser::SetItemCommands(bool enabled)
{
    for (QAction* action : {m_actions.deleteSelected, m_actions.copyClipboard, m_actions.openEdit, m_actions.saveAs,
                            m_actions.detach}) {
        if (action)
            action->setEnabled(enabled);
    }
}

void ItemBrowser::OnPreviewCommands(const PreviewCommands& commands)
{
    for (QAction* action : {m_actions.deleteSelected, m_actions.copyClipboard, m_actions.saveAs}) {
        if (action)
            action->setEnabled(commands.deleteCopySave);
    }
    if (m_actions.detach)
        m_actions.detach->setEnabled(commands.detach);
    // Editing needs the "Actions" group to be enabled as well as the pane's consent.
    if (m_actions.openEdit)
        m_actions.openEdit->setEnabled(commands.openEdit && ActionsEnabled());
}

void ItemBrowser::EnableGroupItems(bool enabled)
{
    for (QAction* action : m_actions.actionsGroup) {
        if (action)
            action->setEnabled(enabled);
    }
    m_actionsTag = enabled ? 1 : 0;
}

void ItemBrowser::dxNavBar1SaveLayoutClick()
{
    if (m_level != Level::Research)
        return;
    QString error;
    if (!SaveGridLayout(m_folders.dataFolder, m_research->SaveLayout(), &error)) {
        ShowUserMessage(error);
        return;
    }
    emit statusMessage(Translate(QStringLiteral("Data layout was saved")));
}

// Saves as well as restores, since RestoreLayoutFromFile would otherwise bring the former layout
// back. m_originalLayout was taken in the constructor, before any file was applied.
void ItemBrowser::dxNavBar1DefaultLayoutClick()
{
    m_research->RestoreLayout(m_originalLayout);
    QString error;
    if (!SaveGridLayout(m_folders.dataFolder, m_research->SaveLayout(), &error))
        ShowUserMessage(error);
}

void ItemBrowser::KeepLayout()
{
    // Written as the view stands, so the order is there at the next start; a failure is told on
    // the message line, as a header click asks for no answer.
    QString error;
    if (!SaveGridLayout(m_folders.dataFolder, m_research->SaveLayout(), &error))
        emit statusMessage(error);
}

void ItemBrowser::RestoreLayoutFromFile()
{
    if (const auto layout = RestoreGridLayout(m_folders.dataFolder))
        m_research->RestoreLayout(*layout);
}

void ItemBrowser::GridViewReplaced()
{
    if (m_actions.exportExcel)
        m_actions.exportExcel->setEnabled(false);
}

QString ItemBrowser::ChooseExportFile() const
{
    if (m_chooseExportFile)
        return m_chooseExportFile();
    // The static dialog function knows no default suffix; the suffix follows the chosen type.
    struct FileType {
        const char* filter;
        const char* suffix;
    };
    static constexpr FileType kTypes[] = {{"Excel (*.xlsx)", "xlsx"}, {"Excel (*.xls)", "xls"}, {"Text (*.txt)", "txt"}};
    QFileDialog dialog(m_gridArea ? m_gridArea->window() : nullptr, Translate(QStringLiteral("Export to Excel")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const FileType& type : kTypes)
        filters << QString::fromLatin1(type.filter);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    // The signal comes when the user changes the type, so the xlsx set above serves until then.
    // With "Text (*.txt)" chosen, the typed name "list" comes back as "list.txt".
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        for (const FileType& type : kTypes) {
            if (filter == QLatin1String(type.filter))
                dialog.setDefaultSuffix(QString::fromLatin1(type.suffix));
        }
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

void ItemBrowser::dxNavBar1ExporToExcelClick()
{
    const QString path = ChooseExportFile();
    if (path.isEmpty())
        return;
    ItemView& view = ShownView();
    // An edit still open in a cell is part of what the user sees.
    view.PostEditor();
    const ExportTable table = ItemViewExport(view);

    // An empty button text gives a dialog without a Cancel button.
    QProgressDialog progress(Translate(QStringLiteral("Exporting...")), QString(), 0, 1000,
                             m_gridArea ? m_gridArea->window() : nullptr);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // Both are off so that the dialog neither hides nor resets when it reaches 1000 before the
    // file is finished; close() ends it.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    ExportResult result;
    {
        // The window paints meanwhile; what the user does and new copies wait for the file.
        const NestedWork work(m_workHold);
        result = ExportToFile(
            path, table,
            [&progress](qint64 done, qint64 total) {
                // Progress is shown in thousandths: 250 of 2000 gives 125. The check prevents a
                // division by zero, and the cap keeps a count beyond the total within the range.
                if (total > 0)
                    progress.setValue(static_cast<int>(std::min<qint64>(1000, done * 1000 / total)));
            },
            work.Stepper());
    }
    progress.close();

    if (!result.ok) {
        ShowUserMessage(result.error);
        return;
    }
    if (!result.Succeeded()) {
        ShowUserMessage(result.lost.join(u'\n'));
        return;
    }
    // A fixed text, as it reads in every language.
    const QString done = QStringLiteral("Export succeeded");
    if (m_dialogs)
        m_dialogs->Information(m_gridArea ? m_gridArea->window() : nullptr, done);
    else
        ShowUserMessage(done);
}

void ItemBrowser::PostOpenEditors()
{
    QStringList groups;
    // Names are collected first because ApplySettings replaces the group lists of both views and
    // should wait until both editors are closed. The lambda refers to the local list, so it must
    // be disconnected before this method returns.
    const QMetaObject::Connection collect =
        connect(this, &ItemBrowser::groupEdited, this, [&groups](const QString& group) { groups.append(group); });
    m_cards->PostEditor();
    m_research->PostEditor();
    disconnect(collect);
    if (groups.isEmpty())
        return;
    // Each name goes to the front in turn: after A and then B, B stands first.
    for (const QString& group : groups)
        RememberGroupName(m_settings, group);
    ApplySettings();
}

void ItemBrowser::ApplySettings()
{
    m_model->SetDateTimePattern(m_settings.String(SettingKeys::DateFormat), m_settings.String(SettingKeys::TimeFormat));
    m_research->FitTimeColumns();
    const QStringList groups = m_settings.List(SettingKeys::Groups);
    m_cards->SetGroupNames(groups);
    m_research->SetGroupNames(groups);
    m_preview->ApplyTextSize();
}
