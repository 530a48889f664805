// Fitting texts into controls that keep the rectangles they were designed
// with. The control keeps its size; its font shrinks, never below a floor
// where text stops being readable, until its texts fit; a text that still
// does not fit is offered whole as the control's tooltip.
#pragma once

#include <QFont>
#include <QStringList>

class QComboBox;
class QLabel;
class QListWidget;

// The smallest pixel size fitted text may take.
inline constexpr int kMinFittedPixelSize = 9;

// Pixels of width the current item's text has inside a drop-down list box:
// its edit field (frame and arrow taken off) less the text's own margins.
int ComboTextRoom(const QComboBox* Box);
// Pixels of width an item's text has inside a list box: its viewport less
// the margins the item view draws text with.
int ListTextRoom(const QListWidget* List);

// The largest pixel size, from Font's own down to kMinFittedPixelSize, at
// which each of Texts is at most Room pixels wide in Font's family;
// kMinFittedPixelSize when none is.
int FittingPixelSize(const QFont& Font, const QStringList& Texts, int Room);

// Gives Box the largest size of Designed at which all its items fit, and
// from then on keeps its tooltip the current item's text whenever that text
// is still wider than the room. Call once, when the items are in place.
void FitComboItems(QComboBox* Box, const QFont& Designed);
// Gives Label the largest size of Designed at which its text is at most
// Room pixels wide, then the width of its text (Room at most) and the
// height of a line, so no part of a glyph is cut; a text that still does
// not fit is its tooltip. Call again when the text changes.
void FitLabelText(QLabel* Label, const QFont& Designed, int Room);
// The same for the items List holds now, a tooltip on each item that does
// not fit. Call again when the items change.
void FitListItems(QListWidget* List, const QFont& Designed);
