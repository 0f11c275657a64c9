#pragma once

#include "render/image/drawengine.h"

#include <QList>
#include <QPointer>
#include <QRecursiveMutex>
#include <QRectF>

#include <map>
#include <memory>
#include <vector>

class QOpenGLContext;
class QOpenGLFunctions_2_1;
class QOpenGLWidget;
class cGLLineBlend;
class cGLTexture;
struct cGLDrawData;
struct cGLDrawItem;

// The engine that draws the screen with OpenGL into a QOpenGLWidget (a compatibility-profile
// context: quads, an orthographic pixel projection). Drawing is recorded: each image keeps its
// drawing steps from one update to the next, reusing their textures, and the screen's steps are
// played when its update ends, other images' steps nested through the model-view matrix.
class DRAWENGINE_EXPORT cGLEngine : public cDrawEngine
{
    Q_OBJECT

public:
    // A drawing step as it is played: what a test or a tool may look at.
    struct ItemInfo
    {
        enum Kind { Picture, Nested, Letter } kind = Picture;
        QRect source;
        QRect destination;
        const void* texture = nullptr; // the same for steps sharing a texture
        QSize textureSize;
        QSize pictureSize;
        QRectF texCoords; // left, top, width, height in texture units
        bool lineBlend = false;
        bool hardwareFrame = false;
        const cDrawImg* image = nullptr;
    };

    cGLEngine();
    ~cGLEngine() override;

    bool init(QWidget* host) override;
    bool beginUpdate(cDrawImg* img) override;
    bool endUpdate(cDrawImg* img) override;
    void destroyData(cDrawImg* img) override;
    void resize(cDrawImg* img, const QSize& size) override;
    void drawImage(const QRect& dst, cDrawImg& src, const QRect& srcRect) override;
    void drawImage(const QRect& dst, const QImage& src, const QRect& srcRect) override;
    void fillRect(const QRect& rect, const QColor& colour) override;
    void drawRect(const QRect& rect, const QColor& colour) override;
    void drawGradient(const QRect& rect, const QColor& edge, const QColor& centre) override;
    void drawText(const QRect& rect, int flags, const QString& text, const cDrawFontMap& fontMap) override;
    void drawHardwareFrame(const QRect& dst, const cHardwareFramePtr& frame, const QRect& srcRect) override;

    // The drawing steps of `img` in playing order.
    QList<ItemInfo> items(cDrawImg* img) const;
    // Whether standard-definition frames are drawn through the line-blend program.
    bool lineBlendBuilt() const;

    static cGLDrawData* toDrawData(cDrawImg* img);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    cGLDrawItem& takeItem(int kind, const QSize& pictureSize);
    ItemInfo describe(const cGLDrawItem& item) const;
    void drawPicture(const QRect& dst, const QImage& picture, const QRect& srcRect);
    cGLTexture* atlasTexture(const QImage& atlas);
    cGLDrawData* recordOf(cDrawImg* img);
    void discard(std::unique_ptr<cGLTexture> texture);
    void deleteItems(cGLDrawData* data, bool all);

    bool makeHostCurrent();
    void releaseContext(bool contextGone);
    void playScreen(cGLDrawData* data);
    void play(cGLDrawData* data, std::vector<cGLDrawData*>& path);
    void drawQuad(const cGLDrawItem& item);

    QOpenGLWidget* host() const;

    QPointer<QWidget> mHost;
    std::map<qint64, std::unique_ptr<cGLTexture>> mAtlasTextures;
    QRecursiveMutex mLock;
    QList<cGLDrawData*> mDataList;
    std::vector<std::unique_ptr<cGLTexture>> mDeadTextures;
    std::unique_ptr<cGLLineBlend> mLineBlend;
    QOpenGLContext* mContext = nullptr;
    QOpenGLFunctions_2_1* mGL = nullptr;
    bool mInHostPaint = false;
};
