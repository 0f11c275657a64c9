// Converts an archive part to AVI with the export program's own conversion, without its options
// window and compressor dialog (camera 0, uncompressed): the saver runs it in place of the
// interactive "vrctoavi" in tests, through OSTROVID_VRCTOAVI. Usage: unattendedavi ARCHIVE AVI
#include "apps/export/vrctoavi/aviconversion.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: unattendedavi ARCHIVE AVI\n");
        return 2;
    }
    vrcexport::TAviRun run;
    run.cameras = {0};
    try {
        vrcexport::cAviConversion conversion(run);
        conversion.saver().setChooser([](avifile::TAviCompressOptions&) { return true; });
        conversion.create(args.at(2));
        const bool whole = conversion.read(args.at(1));
        conversion.finish();
        return whole ? 0 : 1;
    } catch (const QString& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
}
