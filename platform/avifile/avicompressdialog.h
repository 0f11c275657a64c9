#pragma once

#include "platform/avifile/avicompressoptions.h"

#include <QDialog>

#include <memory>

namespace Ui {
class AviCompressDialog;
}

namespace avifile {

// The choice of a video compressor for an AVI stream, with its key-frame interval and data rate.
// Enter accepts, Escape cancels.
class cAviCompressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit cAviCompressDialog(const TAviCompressOptions& initial, QWidget* parent = nullptr);
    ~cAviCompressDialog() override;

    TAviCompressOptions options() const;

    // Shows the dialog; false when the user cancelled it, else `options` holds the choice.
    static bool choose(QWidget* parent, TAviCompressOptions& options);

private:
    void updateControls();

    std::unique_ptr<Ui::AviCompressDialog> mUi;
};

} // namespace avifile
