#pragma once

class QWidget;
class SettingsStore;

// Translates a window's fixed texts in place when it is created (common/Translation.h): its
// title and, for every child widget and action in creation order, the texts, hints and status
// texts of buttons, labels, group boxes, tabs, tool boxes, menus and actions, the entries of
// fixed lists (combo boxes that cannot be typed in, list widgets, tree widgets) and the column
// captions of tables over a QStandardItemModel.
//
// What the user typed or owns is never looked up: the text of line edits, text edits, spin
// boxes and editable combo boxes, and any widget with the dynamic property "tuckinUserText" set
// to true. An entry of a fixed combo box keeps its English text as item data (Qt::UserRole),
// seeded here when it has none, so values stored from the list stay English. Empty texts stay
// empty. Translated texts are not kept apart from the English ones: a second call looks up the
// texts as they are now.
//
// With settings given and its Language "English" nothing is touched; without, texts whose
// translation is the text itself are left as they are.
void TranslateForm(QWidget* window, const SettingsStore* settings = nullptr);

// The dynamic property that marks a widget whose text is the user's own.
inline constexpr char kUserTextProperty[] = "tuckinUserText";
