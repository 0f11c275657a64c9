#pragma once

// An item that a source brick hands to the engine controller in a "UIRq" command; the
// controller runs it once in the GUI thread and does not delete it: the item deletes itself.
class CModalUIItem
{
public:
    virtual ~CModalUIItem() = default;
    virtual bool Run() = 0;
};
