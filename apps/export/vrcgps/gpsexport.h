#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class cFileSaver;
class cGpsGpx;
class cGpsKml;
class cGpsPlt;
class cGpsRaw;
class cHdrTxts;
namespace vrcexport {
class cVrc3Parser;
}

// The save-dialog filters of the four forms, in the order the window offers them.
namespace gpsfilters {
QString raw();
QString gpx();
QString plt();
QString kml();
} // namespace gpsfilters

// The extension a save-dialog filter names (".gpx" for "GPS Exchange Format (*.gpx)"), or empty.
QString filterExtension(const QString& filter);
// The input's name with its last extension replaced.
QString proposedOutput(const QString& input, const QString& extension);

// The exporter's chain from archive bytes to the output file: the parser, the header texts, the
// GPS text filter and the writer the filter names (none: the raw text itself). Destroying it
// finishes the writers before the file is closed.
class cGpsChain
{
public:
    cGpsChain(const QString& filter, const QString& outputFile);
    ~cGpsChain();
    cGpsChain(const cGpsChain&) = delete;
    cGpsChain& operator=(const cGpsChain&) = delete;

    void slot_Data(const QByteArray& bytes);
    // The same with up to max bytes read from the input into the parser; the read's result.
    qint64 readFrom(QIODevice& input, qint64 max);

private:
    // In construction order; destroyed in the order the file needs (see the destructor).
    std::unique_ptr<cFileSaver> mSaver;
    std::unique_ptr<vrcexport::cVrc3Parser> mParser;
    std::unique_ptr<cHdrTxts> mHdrTxts;
    std::unique_ptr<cGpsRaw> mRaw;
    std::unique_ptr<cGpsGpx> mGpx;
    std::unique_ptr<cGpsPlt> mPlt;
    std::unique_ptr<cGpsKml> mKml;
};

inline constexpr qint64 kReadBlock = 65536;

// Reads the input to its end in blocks into the chain (open it unbuffered: the parser's buffer
// takes the blocks). After each block `progress` gets the
// percentage read; it returns false to stop early (the user cancelled).
void readInto(QIODevice& input, cGpsChain& chain, const std::function<bool(int percent)>& progress);
