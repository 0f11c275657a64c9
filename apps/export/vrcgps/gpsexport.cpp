/*
 * Builds and feeds the signal chain that turns archive bytes into a track file. Headers go from
 * the parser to the text extractor and data records to the GPS filter; both feed the chosen
 * writer, whose output goes to the file saver. The filter string alone selects the form, by the
 * pattern it contains. The reading loop pushes blocks through the chain, each handled before the
 * next is read.
 */
#include "apps/export/vrcgps/gpsexport.h"

#include "apps/export/common/vrc3parser.h"
#include "apps/export/vrcgps/filesaver.h"
#include "apps/export/vrcgps/gpsgpx.h"
#include "apps/export/vrcgps/gpskml.h"
#include "apps/export/vrcgps/gpsplt.h"
#include "apps/export/vrcgps/gpsraw.h"
#include "apps/export/vrcgps/hdrtxts.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace gpsfilters {
// The chain recognises a form by the pattern in the parentheses, so translations must keep it.
// This one matches no writer, which selects the raw text.
QString raw()
{
    return QCoreApplication::translate("CWinMain", "Raw GPS output file (*.txt)");
}
QString gpx()
{
    return QCoreApplication::translate("CWinMain", "GPS Exchange Format (*.gpx)");
}
QString plt()
{
    return QCoreApplication::translate("CWinMain", "OziExplorer track (*.plt)");
}
QString kml()
{
    return QCoreApplication::translate("CWinMain", "GoogleEarth track (*.kml)");
}
} // namespace gpsfilters

QString filterExtension(const QString& filter)
{
    // The leading part is greedy, so the capture starts at the last dot before the closing
    // parenthesis: "(*.tar.gz)" would give ".gz".
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("^.*\\(*(\\..+)\\)$")));
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString proposedOutput(const QString& input, const QString& extension)
{
    static const QRegularExpression lastExtension(QStringLiteral("\\.\\w+$"));
    // Only the last extension goes: "a.b.vrc3" with ".gpx" becomes "a.b.gpx". A name without one
    // is returned unchanged.
    return QString(input).replace(lastExtension, extension);
}

namespace {

// Connects the writer to both sources if the filter contains its pattern; otherwise the writer
// stays unconnected and the result is false.
template <class Writer>
bool connectWriter(const QString& filter, const char* pattern, cGpsRaw& raw, cHdrTxts& texts, Writer& writer)
{
    if (!filter.contains(QLatin1String(pattern)))
        return false;
    QObject::connect(&raw, &cGpsRaw::signal_Data, &writer,
                     qOverload<const QByteArray&>(&cGpsWriter::slot_Data));
    QObject::connect(&texts, &cHdrTxts::signal_Data, &writer,
                     qOverload<int, const QString&>(&cGpsWriter::slot_Data));
    return true;
}

} // namespace

cGpsChain::cGpsChain(const QString& filter, const QString& outputFile)
    : mSaver(std::make_unique<cFileSaver>(outputFile)), mParser(std::make_unique<vrcexport::cVrc3Parser>()),
      mHdrTxts(std::make_unique<cHdrTxts>()), mRaw(std::make_unique<cGpsRaw>()),
      mGpx(std::make_unique<cGpsGpx>()), mPlt(std::make_unique<cGpsPlt>()), mKml(std::make_unique<cGpsKml>())
{
    using vrcexport::cVrc3Parser;
    QObject::connect(mParser.get(), qOverload<const vrcexport::HDR_T&>(&cVrc3Parser::signal_Data),
                     mHdrTxts.get(), &cHdrTxts::slot_Data);
    QObject::connect(mParser.get(), qOverload<const vrcexport::DATA_T&>(&cVrc3Parser::signal_Data),
                     mRaw.get(), &cGpsRaw::slot_Data);

    // Tracks whose output goes to the file, starting with the raw text. If a filter named several
    // forms, the last match would be the one saved.
    QObject* last = mRaw.get();
    if (connectWriter(filter, "*.gpx", *mRaw, *mHdrTxts, *mGpx))
        last = mGpx.get();
    if (connectWriter(filter, "*.plt", *mRaw, *mHdrTxts, *mPlt))
        last = mPlt.get();
    if (connectWriter(filter, "*.kml", *mRaw, *mHdrTxts, *mKml))
        last = mKml.get();
    // The cast in the other branch holds because last is then one of the three writers.
    if (last == mRaw.get())
        QObject::connect(mRaw.get(), &cGpsRaw::signal_Data, mSaver.get(), &cFileSaver::slot_Data);
    else
        QObject::connect(static_cast<cGpsWriter*>(last), &cGpsWriter::signal_Data, mSaver.get(),
                         &cFileSaver::slot_Data);
}

cGpsChain::~cGpsChain()
{
    // The writers write their closing bytes while the file saver still takes them.
    mKml.reset();
    mPlt.reset();
    mGpx.reset();
    mRaw.reset();
    mHdrTxts.reset();
    mParser.reset();
    // Last, because this closes the file that the writers' closing bytes go to.
    mSaver.reset();
}

void cGpsChain::slot_Data(const QByteArray& bytes)
{
    mParser->slot_Data(bytes);
}

qint64 cGpsChain::readFrom(QIODevice& input, qint64 max)
{
    return mParser->appendFrom(input, max);
}

void readInto(QIODevice& input, cGpsChain& chain, const std::function<bool(int percent)>& progress)
{
    const qint64 total = input.size();
    // The end of the input and a read error both stop the loop, with no difference reported to the
    // caller.
    while (chain.readFrom(input, kReadBlock) > 0) {
        // Multiplied in 64 bits and narrowed after the division, so large files do not overflow:
        // 65536 of 262144 bytes give 25. A device that reports no size shows 100 throughout.
        const int percent = total > 0 ? int(input.pos() * 100 / total) : 100;
        if (progress && !progress(percent))
            break;
    }
}
