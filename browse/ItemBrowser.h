#pragma once

#include "browse/ItemModel.h"
#include "common/BackgroundWork.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>

class QImage;

class CardView;
class Dialogs;
class ItemView;
class PreviewPane;
class QAction;
class QStackedWidget;
class ResearchView;
class SettingsStore;
class TypeImageList;
struct AppFolders;
struct PreviewCommands;

// The main window's commands the browsing enables and disables.
struct BrowserActions {
    QList<QAction*> actionsGroup; // every entry of the "Actions" group
    QAction* copyClipboard = nullptr;
    QAction* deleteSelected = nullptr;
    QAction* openEdit = nullptr;
    QAction* saveAs = nullptr;
    QAction* detach = nullptr;
    QAction* saveLayout = nullptr;
    QAction* defaultLayout = nullptr;
    QAction* exportExcel = nullptr;
};

// The grid area and the preview pane: the card view ("Default") and the table view
// ("Research") over the item table, the search, the focus rules, and the preview of the focused
// item, which reloads only when the focus moves to another item (told apart by ID, not by its
// place in the view) or a reload was asked for.
class ItemBrowser : public QObject {
    Q_OBJECT

public:
    enum class Level { Research = 1, Default = 2 };

    ItemBrowser(ItemTable& table, const TypeImageList& typeImages, SettingsStore& settings, const AppFolders& folders,
                Dialogs* dialogs, const BrowserActions& actions, QStackedWidget* gridArea,
                QStackedWidget* previewArea, QObject* parent = nullptr);
    ~ItemBrowser() override;

    // View switching; byUser records the choice in ActiveLevel.
    void dxNavBar1DefaultClick(bool byUser);
    void dxNavBar1ResearchClick(bool byUser);
    // At start-up: the view ActiveLevel names, without recording the choice.
    void ShowStartView();
    Level ShownLevel() const { return m_level; }
    ItemView& ShownView() const;

    // The search box's buttons: 0 searches for the text, 1 clears.
    void beFilterPropertiesButtonClick(int button, const QString& text);
    // The text of the last search, "" when none.
    QString SearchText() const;

    void FocusFirstRecord();
    // After a capture (also of the program's own copy back): the card view, newest first, goes
    // to its first card; the table view keeps its focused item and selects only that row. The
    // preview is loaded again.
    void FocusAfterCapture();
    // Focuses the record of that item table row in the shown view and shows it; false when the
    // view does not show it (its search or filters hide it).
    bool FocusTableRow(int tableRow);
    void ShowFocusedItem();
    // A click on a data record (column an ItemColumn, or -1): the cell's own action, then the
    // preview reloads when the focused record is not the one shown.
    void CellClick(int tableRow, int column);
    void ClearPreview();
    // A picture copied in another application, shown while it is stored; the next refresh
    // shows the focused item again.
    void ShowCopiedPicture(const QImage& picture);

    // Enables or disables every entry of the "Actions" group (its Tag: 1 enabled, 0 not).
    void EnableGroupItems(bool enabled);
    bool ActionsEnabled() const { return m_actionsTag == 1; }

    // The table view's layout: saved to "DataLayout.stm", back to the built-in one, restored
    // when the store is loaded.
    void dxNavBar1SaveLayoutClick();
    void dxNavBar1DefaultLayoutClick();
    void RestoreLayoutFromFile();
    // A sort order chosen by a header click: the layout is saved with it.
    void KeepLayout();

    // "Export to Excel": asks for the file, then writes the shown view's visible columns and
    // records (search and filters honoured, groups expanded) in the format its extension
    // chooses. "Export succeeded" only when every cell went in whole; else the error, or what
    // the file lacks.
    void dxNavBar1ExporToExcelClick();
    // Asks for the file to export to; empty when the user cancels. Tests give the name here.
    using ExportFileChooser = std::function<QString()>;
    void SetExportFileChooser(ExportFileChooser chooser) { m_chooseExportFile = std::move(chooser); }
    // What waits while the export lets events run (captures, the window's input).
    void SetWorkHold(WorkHold hold) { m_workHold = std::move(hold); }
    // "Logbook" or "Wizard" took the grid's place: there is no grid view to export.
    void GridViewReplaced();

    // Settings the views show: the LastUsed pattern, the group names, the text size.
    void ApplySettings();

    // Writes what an in-place Group or Notes editor of either view holds and closes it; a Group
    // written so goes to the front of the group list, which is saved. For closing the window.
    void PostOpenEditors();

    // The record whose preview is shown; -1 when none or a reload is wanted.
    int fCurrentSelectedRow = -1;
    // The ID of the item the preview shows; kNoItem when none.
    static constexpr std::int32_t kNoItem = -1;
    std::int32_t ShownItemId() const { return m_shownId; }

    ItemModel& Model() { return *m_model; }
    CardView& Cards() const { return *m_cards; }
    ResearchView& Research() const { return *m_research; }
    PreviewPane& Preview() const { return *m_preview; }
    const QByteArray& OriginalLayout() const { return m_originalLayout; }

signals:
    // The message line at the top of the window.
    void statusMessage(const QString& text);
    // The preview pane was emptied: what stands over the grid instead of it goes too.
    void previewCleared();
    // The right button over selected records: the item menu.
    void itemMenuWanted(const QPoint& globalPosition);
    void deleteRequested();
    void recordDoubleClicked(int tableRow);
    // Ctrl+C on a record of either view.
    void copyPressed(int tableRow);
    // Clicks on the marks of a record.
    void protectedCellClicked(int tableRow);
    void favoriteCellClicked(int tableRow);
    void reminderCellClicked(int tableRow);
    void groupEdited(const QString& group);
    // A link in the text viewer was clicked.
    void linkActivated(const QUrl& url);

private:
    void Connect(ItemView& view);
    void OnMousePressed();
    void OnGroupRowPressed();
    void OnPreviewCommands(const PreviewCommands& commands);
    void SetItemCommands(bool enabled);
    void RecordLevel(Level level);
    QString ChooseExportFile() const;

    ItemTable& m_table;
    SettingsStore& m_settings;
    const AppFolders& m_folders;
    Dialogs* m_dialogs;
    WorkHold m_workHold;
    BrowserActions m_actions;
    QStackedWidget* m_gridArea;
    std::unique_ptr<ItemModel> m_model;
    CardView* m_cards = nullptr;
    ResearchView* m_research = nullptr;
    PreviewPane* m_preview = nullptr;
    Level m_level = Level::Default;
    bool m_started = false;
    int m_actionsTag = 1;
    QString m_search;
    QByteArray m_originalLayout;
    std::int32_t m_shownId = kNoItem;
    bool m_previewPending = false; // the focus moved while the window was minimised
    ExportFileChooser m_chooseExportFile;
};
