#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>

#include <memory>

namespace vrcexport {

// Compressed pictures of one camera into 32-bit images through FFmpeg. The image emitted shares
// the decoder's pixel buffer: receivers copy what they keep.
class cVidDecoder : public QObject
{
    Q_OBJECT
public:
    // Pictures larger than this (after the sample-aspect stretch) are not converted.
    static constexpr int kMaxSide = 4096;

    explicit cVidDecoder(QObject* parent = nullptr);
    ~cVidDecoder() override;

    // The output height of a coded picture: stretched by den / num when the sample aspect is set
    // and not square, 0 when the result is out of bounds.
    static int outputHeight(int height, int num, int den);

public slots:
    bool create(const QString& decoderName);
    void append(const QByteArray& bytes);

signals:
    void onFrame(const QImage& image);

private:
    struct TFfmpeg;

    void release();
    bool convert();

    std::unique_ptr<TFfmpeg> mFf;
    int mCodedWidth = -1, mCodedHeight = -1, mCodedFormat = -1;
    QByteArray mPixels;
    QImage mImage;
};

} // namespace vrcexport
