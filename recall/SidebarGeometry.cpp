#include "recall/SidebarGeometry.h"

namespace SidebarGeometry {

QPolygon Shape(int width, int height)
{
    return QPolygon({QPoint(0, 0), QPoint(0, height), QPoint(kTabSize, height),
                     QPoint(kTabSize, height - kTabSize), QPoint(width, height - kTabSize), QPoint(width, 0)});
}

int DefaultLeft(int screenWidth)
{
    return screenWidth - kWidth - kDefaultRightGap;
}

std::vector<int> SlideTops(int currentTop)
{
    std::vector<int> tops;
    if (currentTop == kClosedTop) {
        // The loop runs while the top is below 2, so the last top set is exactly 0.
        for (int top = kClosedTop; top < kOpenTop + 2; top += kOpenStep)
            tops.push_back(top);
    } else {
        for (int top = currentTop; top >= kClosedTop; top -= kCloseStep)
            tops.push_back(top);
    }
    return tops;
}

std::optional<int> DragLeft(int pointerX, int currentX, int windowWidth, int screenWidth)
{
    if (pointerX == currentX)
        return std::nullopt;
    if (pointerX + windowWidth > screenWidth - kEdgeMargin || pointerX <= kEdgeMargin)
        return std::nullopt;
    return pointerX;
}

} // namespace SidebarGeometry
