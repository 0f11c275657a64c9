#pragma once

#include "platform/d3d9/d3d9.h"
#include "render/d3d9/dximgdata.h"
#include "render/image/drawengine.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The engine that renders the screen with Direct3D 9. Drawing calls are recorded per image; when
// the screen's update ends, the screen's recording (with every image drawn into it) becomes
// textured rectangles in one vertex buffer, drawn in batches and presented. The device and its
// recursive lock are handed to the engine controller as "dxengine_ctx" from `init`, so that the
// video decoder can decode into surfaces of the same device.
class DRAWENGINE_EXPORT cDXEngine : public cDrawEngine
{
    Q_OBJECT

public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<int64_t()>;
    // A lost device is reset no sooner than this after a failed attempt.
    static constexpr int64_t kResetRetryMs = 2000;
    // The vertex buffer: 10,000 rectangles of six vertices a frame.
    static constexpr int kMaxVertices = 60000;
    // Pictures of plain text kept for reuse (used only when no atlas could be had at all).
    static constexpr int kMaxTextImages = 256;

    // One run of rectangles drawn with one DrawPrimitive.
    struct Batch
    {
        int firstVertex = 0;
        int primitives = 0;
        double textureWidth = 0;
        double textureHeight = 0;
        IDirect3DTexture9* texture = nullptr;
        IDirect3DPixelShader9* shader = nullptr;
        bool blend = true;
    };

    cDXEngine();
    // With the clock the reset retry is measured by (tests step it by hand).
    explicit cDXEngine(Clock clock);
    ~cDXEngine() override;

    bool init(QWidget* host) override;
    bool beginUpdate(cDrawImg* img) override;
    bool endUpdate(cDrawImg* img) override;
    bool isActive() override;
    void destroyData(cDrawImg* img) override;
    void resize(cDrawImg* img, const QSize& size) override;
    void drawImage(const QRect& dst, cDrawImg& src, const QRect& srcRect) override;
    void drawImage(const QRect& dst, const QImage& src, const QRect& srcRect) override;
    void drawHardwareFrame(const QRect& dst, const cHardwareFramePtr& frame, const QRect& srcRect) override;
    void fillRect(const QRect& rect, const QColor& colour) override;
    void drawRect(const QRect& rect, const QColor& colour) override;
    void drawGradient(const QRect& rect, const QColor& edge, const QColor& centre) override;
    void drawText(const QRect& rect, int flags, const QString& text, const cDrawFontMap& fontMap) override;

    // Successful device resets so far.
    int resetCount() const { return mResetCount; }
    // The batches of the last rendered frame.
    const std::vector<Batch>& batches() const { return mBatches; }
    // The recorded commands of an image (empty when it has no record).
    std::vector<cDXCommand> commandsOf(cDrawImg* img) const;

private:
    bool create(HWND window);
    bool updateDevice();
    bool resetDevice();
    void destroy();
    IDirect3DDevice9& device() { return *mDevice; }
    IDirect3D9& d3d() { return *mD3D; }

    // Frame rendering.
    bool renderFrame();
    bool deviceReady();
    void prepareImage(cDrawImg* img, const QPointF& offset, const QRectF& rect, int depth);
    bool readyTexture(cDXImgData& cd);
    void pushVertex(float x, float y, float u, float v);
    void pushRect(const QRectF& dst, const QRectF& src, const QSizeF& textureSize, const cDXImgData& cd);

    // Recording.
    cDXImgData* appendImgData(cDrawImg* img);
    static cDXImgData* dataOf(const cDrawImg* img);
    cDrawImg* currentImage() const override;
    bool recording();
    bool isUpdating(cDrawImg* img) const;
    bool isScreenUpdate() const;
    void setPicture(const QRect& dst, const QRect& srcRect, const QImage& picture, const cHardwareFramePtr& frame);
    void releaseTexture(cDXImgData& cd);
    void releaseShader(cDXImgData& cd);
    cDrawImg* lookupColorTex(const QColor& colour);
    cDrawImg* lookupFontImage(const QImage& atlas);
    void drawPlainText(const QRect& rect, int flags, const QString& text, const cDrawFontMap& fontMap);
    void addAppControlledResource(cDXImgData* cd);
    void removeAppControlledResource(cDXImgData* cd);
    void releaseAllAppControlledResource();

    D3DPRESENT_PARAMETERS mD3DPP{};
    cDrawImg* mScreenImage = nullptr;
    QPointer<QWidget> mHost;
    HWND mWindow = nullptr;
    IDirect3D9* mD3D = nullptr;
    IDirect3DDevice9* mDevice = nullptr;
    IDirect3DVertexBuffer9* mVertexBuffer = nullptr;
    uint8_t* mVertices = nullptr;
    int mVertexCount = 0;
    std::vector<Batch> mBatches;
    int mResetCount = 0;
    QRecursiveMutex mDeviceLock;
    QHash<QRgb, cDrawImg*> mColorImages;
    QHash<qint64, cDrawImg*> mAtlasImages; // by the atlas picture's cache key
    QHash<QString, cDrawImg*> mTextImages; // plain text without an atlas, by font, size, alignment and text
    std::deque<QString> mTextOrder;        // oldest first
    std::vector<cDrawImg*> mUpdateStack;
    std::vector<cDXImgData*> mAppControlled;
    std::vector<cDrawImg*> mImages; // every image with a record
    Clock mClock;
    std::optional<int64_t> mLossTick; // the last reset attempt after a loss; none when no reset is pending
};
