// Runs settings operations given on its command line and prints one line per result, so that a
// test can use the program folder of a copy of this program as "the running program's folder".
#include "settings/ovsettings.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments().mid(1);
    auto flag = [](const QString& word) { return word != QLatin1String("local"); };
    for (int i = 0; i < args.size(); ++i) {
        const QString op = args.at(i);
        if (op == QLatin1String("get") && i + 3 < args.size()) {
            const QString fallback = args.at(i + 2);
            const QVariant def = fallback == QLatin1String("@invalid") ? QVariant() : QVariant(fallback);
            const QVariant v = OVSettings::value(args.at(i + 1), def, flag(args.at(i + 3)));
            out << (v.isValid() ? v.toString() : QStringLiteral("@invalid")) << '\n';
            i += 3;
        } else if (op == QLatin1String("set") && i + 3 < args.size()) {
            OVSettings::setValue(args.at(i + 1), args.at(i + 2), flag(args.at(i + 3)));
            i += 3;
        } else if (op == QLatin1String("softVersion")) {
            out << OVSettings::softVersion() << '\n';
        } else if (op == QLatin1String("setSoftVersion") && i + 1 < args.size()) {
            OVSettings::setSoftVersion(args.at(++i));
        } else if (op == QLatin1String("configPath") && i + 1 < args.size()) {
            out << OVSettings::configPath(flag(args.at(++i))) << '\n';
        } else if (op == QLatin1String("karn3Setup")) {
            out << OVSettings::karn3Setup() << '\n';
        } else if (op == QLatin1String("sync")) {
            OVSettings::sync();
        } else {
            out << "bad operation " << op << '\n';
            return 2;
        }
    }
    out.flush();
    return 0;
}
