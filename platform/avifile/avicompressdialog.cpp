/*
 * Fills the form from a set of compression options, keeps the controls in step with the chosen
 * codec, and reads the form back into a new set of options. The codec travels as item data of the
 * combo box, so its list position carries no meaning. All enabling is decided in updateControls,
 * which runs once after the initial fill and again on each relevant change. The static entry point
 * runs the dialog modally and touches the caller's options only on acceptance.
 */
#include "platform/avifile/avicompressdialog.h"

#include "ui_avicompressdialog.h"

#include <QPushButton>

namespace avifile {

namespace {
const eAviCodec kCodecs[] = {eAviCodec::FullFrames, eAviCodec::Mjpeg, eAviCodec::Mpeg4Part2};
}

cAviCompressDialog::cAviCompressDialog(const TAviCompressOptions& initial, QWidget* parent)
    : QDialog(parent), mUi(std::make_unique<Ui::AviCompressDialog>())
{
    mUi->setupUi(this);
    for (eAviCodec codec : kCodecs) {
        mUi->cbCompressor->addItem(codecTitle(codec), int(codec));
        // Without a match the first entry stays current.
        if (codec == initial.codec)
            mUi->cbCompressor->setCurrentIndex(mUi->cbCompressor->count() - 1);
    }
    mUi->slQuality->setValue(initial.quality);
    mUi->cbKeyFrames->setChecked(initial.keyFrames);
    mUi->sbKeyFrames->setValue(initial.keyFrameEvery);
    mUi->cbDataRate->setChecked(initial.dataRateLimit);
    mUi->sbDataRate->setValue(initial.dataRateKBps);
    mUi->buttonBox->button(QDialogButtonBox::Ok)->setDefault(true);
    // Connected only after the initial values are in, so the fill does not trigger updates on a
    // half-filled form; hence the explicit call below.
    connect(mUi->cbCompressor, &QComboBox::currentIndexChanged, this, &cAviCompressDialog::updateControls);
    connect(mUi->cbKeyFrames, &QCheckBox::toggled, this, &cAviCompressDialog::updateControls);
    connect(mUi->cbDataRate, &QCheckBox::toggled, this, &cAviCompressDialog::updateControls);
    connect(mUi->slQuality, &QSlider::valueChanged, this, &cAviCompressDialog::updateControls);
    updateControls();
    mUi->cbCompressor->setFocus();
}

cAviCompressDialog::~cAviCompressDialog() = default;

void cAviCompressDialog::updateControls()
{
    const auto codec = eAviCodec(mUi->cbCompressor->currentData().toInt());
    const bool compressed = codec != eAviCodec::FullFrames;
    const bool interframe = codec == eAviCodec::Mpeg4Part2;
    mUi->cbKeyFrames->setEnabled(interframe);
    mUi->sbKeyFrames->setEnabled(interframe && mUi->cbKeyFrames->isChecked());
    mUi->cbDataRate->setEnabled(compressed);
    mUi->sbDataRate->setEnabled(compressed && mUi->cbDataRate->isChecked());
    // Quality and data rate exclude each other: ticking the data rate greys the slider, as the
    // encoder then ignores the quality.
    mUi->slQuality->setEnabled(compressed && !mUi->cbDataRate->isChecked());
    mUi->lblQualityValue->setText(QString::number(mUi->slQuality->value()));
}

TAviCompressOptions cAviCompressDialog::options() const
{
    TAviCompressOptions o;
    // Greyed controls are read too, so their settings survive a round trip through the dialog.
    o.codec = eAviCodec(mUi->cbCompressor->currentData().toInt());
    o.quality = mUi->slQuality->value();
    o.keyFrames = mUi->cbKeyFrames->isChecked();
    o.keyFrameEvery = mUi->sbKeyFrames->value();
    o.dataRateLimit = mUi->cbDataRate->isChecked();
    o.dataRateKBps = mUi->sbDataRate->value();
    return o;
}

bool cAviCompressDialog::choose(QWidget* parent, TAviCompressOptions& options)
{
    cAviCompressDialog dialog(options, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options = dialog.options();
    return true;
}

} // namespace avifile
