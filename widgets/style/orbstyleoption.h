#pragma once

#include "widgets/orbstyle_export.h"

#include <QStyleOptionButton>

// The style option of a tab panel button: a push-button option plus the button's place in its
// row, which decides the rounded corners. Type and version stay those of the push-button option,
// so only the tab panel button element (OrbStyle::CE_OrbTabPanelButton) may be painted with it.
class ORBSTYLE_EXPORT OrbStyleOptionPanelButton : public QStyleOptionButton
{
public:
    enum RowPosition
    {
        First = 0,
        Middle = 1,
        Last = 2,
        Only = 3
    };

    OrbStyleOptionPanelButton() = default;
    OrbStyleOptionPanelButton(const OrbStyleOptionPanelButton&) = default;
    OrbStyleOptionPanelButton& operator=(const OrbStyleOptionPanelButton&) = default;

    int position = Only;
};
