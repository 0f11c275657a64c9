#pragma once

#include <QFile>
#include <QObject>

// Writes the bytes it is given into one file, created or emptied on construction. A file that
// cannot be opened loses every write.
class cFileSaver : public QObject
{
    Q_OBJECT
public:
    explicit cFileSaver(const QString& fileName, QObject* parent = nullptr);
    ~cFileSaver() override;

    bool isOpen() const { return mFile.isOpen(); }

public slots:
    void slot_Data(const QByteArray& bytes);

private:
    QFile mFile;
};
