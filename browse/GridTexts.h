#pragma once

class ItemBrowser;

// Shows the grid's own texts in the current language (common/Translation.h): the column
// captions of the table view, its group rows with their ",0 Items" count, the footer's item
// count, the relative dates of Last Used ("Today", "Yesterday", ...) and the filter lists'
// "(All)" and "(Blank)", and the card view's captions. Each is looked up from its English text
// whenever it is shown, so a second call changes nothing and a new language counts at once.
void TranslateGridTexts(ItemBrowser& browser);
