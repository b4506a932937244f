#pragma once

#include <QPolygon>

#include <optional>
#include <vector>

// The sidebar's shape, positions and movements, apart from any window so they can be checked
// on their own.
namespace SidebarGeometry {

inline constexpr int kWidth = 270;
inline constexpr int kHeight = 345;
inline constexpr int kMinHeight = 100;
// The tab at the lower left that stays on screen when the sidebar is closed.
inline constexpr int kTabSize = 30;
inline constexpr int kTabControlHeight = 315;
inline constexpr int kButtonSize = 25;
inline constexpr int kButtonLeft = 2;
inline constexpr int kButtonTop = 318;
inline constexpr int kClosedTop = -320;
inline constexpr int kOpenTop = 0;
inline constexpr int kOpenStep = 8;
inline constexpr int kCloseStep = 1;
// How far from the right screen edge a new sidebar's right edge lies.
inline constexpr int kDefaultRightGap = 100;
// No drag brings an edge of the sidebar this close to the screen's side.
inline constexpr int kEdgeMargin = 30;
inline constexpr int kCaptionLength = 50;

// The window's outline: a full-width body above, the tab below at the left.
QPolygon Shape(int width, int height);

// Where a sidebar goes when the settings do not say: 100 pixels left of the right screen edge.
int DefaultLeft(int screenWidth);

// Every top the open/close button sets, in order, starting from the current top: a closed
// sidebar slides down in steps of 8 to 0, any other slides up pixel by pixel to the closed top.
std::vector<int> SlideTops(int currentTop);

// The new left edge while the sidebar is dragged with the pointer at screen x, or nothing when
// it stays: the pointer has not moved, or the sidebar would come too close to a screen side.
std::optional<int> DragLeft(int pointerX, int currentX, int windowWidth, int screenWidth);

} // namespace SidebarGeometry
