#pragma once

#include <QString>

#include <optional>

namespace VideoSaving {

// The files of one part: the archive written, and the AVI it is converted to (empty when the target
// is not an AVI file).
struct TPartNames
{
    QString archive;
    QString avi;

    bool operator==(const TPartNames&) const = default;
};

// Names the files of a save. A target F/rec.avi (suffix in any case) is written as F/rec.vrc3 and
// converted to F/rec.avi, its later parts as F/rec_1.vrc3 -> F/rec_1.avi and so on; any other target
// is written where it points, its later parts as F/rec_1.vrc3, F/rec_2.vrc3...
//
// A plain target is the file the user chose and agreed to overwrite: it is always the first file.
// Every other name is one the user never saw, so the choose* calls skip names that are taken: an
// AVI save whose F/rec.vrc3 or F/rec.avi exists (the first may be the very archive being saved)
// moves to the stem "rec (1)", "rec (2)"..., since the converter names its output after its input
// and takes an existing AVI for one more input; a part whose names are taken takes the next free
// number.
class cSaveNames
{
public:
    explicit cSaveNames(const QString& target);

    bool Avi() const { return mAvi; }
    // The names by the rule alone: part 0 is the first file, 1, 2... the later parts.
    TPartNames Part(int number) const;

    // The first file's names, nothing when no free name is found.
    std::optional<TPartNames> ChooseFirst();
    // A later part's names with a number above the last chosen one.
    std::optional<TPartNames> ChooseNext();
    // The number of the part chosen last (0 for the first file).
    int Number() const { return mNumber; }

    static constexpr int kMaxTries = 1000;

private:
    bool Taken(const TPartNames& names) const;

    bool mAvi = false;
    QString mTarget; // absolute
    QString mFolder; // absolute
    QString mBase;   // the target's complete base name
    QString mStem;   // the base name of the files written (mBase unless that was taken)
    int mNumber = 0;
};

} // namespace VideoSaving
