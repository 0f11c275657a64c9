/*
 * Turns a target path into the file names of successive parts and looks for names that are free on
 * disk. ChooseFirst settles the stem and sets the number to 0; ChooseNext counts up from there
 * with the same stem, so it must come second. Nothing is reserved: a name is free only at the
 * moment of the check.
 */
#include "bricks/sources/saver/savenames.h"

#include <QFileInfo>

namespace VideoSaving {

cSaveNames::cSaveNames(const QString& target)
{
    const QFileInfo info(target);
    mAvi = info.suffix().compare(QLatin1String("avi"), Qt::CaseInsensitive) == 0;
    mTarget = info.absoluteFilePath();
    mFolder = info.absolutePath();
    // Only the last suffix goes: "cam.front.avi" gives "cam.front".
    mBase = info.completeBaseName();
    mStem = mBase;
}

TPartNames cSaveNames::Part(int number) const
{
    const QString stem = number == 0 ? mStem : QStringLiteral("%1_%2").arg(mStem).arg(number);
    TPartNames names;
    if (number == 0 && !mAvi)
        names.archive = mTarget;
    else
        names.archive = mFolder + u'/' + stem + QLatin1String(".vrc3");
    if (mAvi)
        names.avi = mFolder + u'/' + stem + QLatin1String(".avi");
    return names;
}

bool cSaveNames::Taken(const TPartNames& names) const
{
    // The converter takes every existing file it is given for an input, so the AVI must be new too.
    return QFileInfo::exists(names.archive) || (!names.avi.isEmpty() && QFileInfo::exists(names.avi));
}

std::optional<TPartNames> cSaveNames::ChooseFirst()
{
    mNumber = 0;
    if (!mAvi) {
        mStem = mBase;
        return Part(0);
    }
    for (int k = 0; k < kMaxTries; ++k) {
        mStem = k == 0 ? mBase : QStringLiteral("%1 (%2)").arg(mBase).arg(k);
        const TPartNames first = Part(0);
        if (!Taken(first))
            return first;
    }
    mStem = mBase;
    return std::nullopt;
}

std::optional<TPartNames> cSaveNames::ChooseNext()
{
    // mNumber moves only on success. If it is 1 and rec_2 is taken, rec_3 is returned and the
    // number becomes 3.
    for (int n = mNumber + 1; n <= mNumber + kMaxTries; ++n) {
        const TPartNames next = Part(n);
        if (!Taken(next)) {
            mNumber = n;
            return next;
        }
    }
    return std::nullopt;
}

} // namespace VideoSaving
