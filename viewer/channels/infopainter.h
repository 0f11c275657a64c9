#pragma once

#include "viewer/channels/painter.h"
#include "platform/intake/channelinfo.h"

#include <QMap>

#include <array>
#include <memory>

class cDrawFontMap;

// Draws a window's information overlay: source and channel name, frame rate, frame index, bit
// rate, source time, an activity bar and an icon of the playback operation, each switched by a
// setting.
class OVFRONT_EXPORT InfoPainter : public Painter
{
    Q_OBJECT

public:
    enum Cache
    {
        SourceName,
        ChannelName,
        FrameRate,
        FrameIndex,
        BitRate,
        SourceTime,
        CacheCount
    };
    static constexpr int kMargin = 8;
    static constexpr int kIconWidth = 64;
    static constexpr int kIconHeight = 16;

    InfoPainter();
    ~InfoPainter() override;

    void prepare() override;
    void draw(cDrawImg* target) override;
    void reconfig() override;

    const ChannelInfo& info() const { return mInfo; }
    const textCache& cache(Cache which) const { return mCaches[size_t(which)]; }
    bool hasIcon(int status) const { return mIcons.contains(status); }
    // How often the activity image was drawn.
    int activityDraws() const { return mActivityDraws; }

private:
    void updateActivity();

    ChannelInfo mInfo;
    std::unique_ptr<cDrawFontMap> mFont;
    std::array<textCache, CacheCount> mCaches;
    cDrawImg mActivity;
    int mLastProgress = -1;
    QMap<int, cDrawImg*> mIcons;
    bool mActivityEnabled = false;
    bool mIconEnabled = false;
    int mActivityDraws = 0;
};
