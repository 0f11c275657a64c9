#pragma once

#include "viewer/channels/painter.h"

#include <QVariant>

#include <array>
#include <memory>

class cDrawFontMap;
class DspInfoChannel;
class GPSMap;

// Draws a window's GPS channel: the position's latitude, longitude, speed and source time over a
// map (the internet map, made on the first click into the window, or the scanned maps of the
// program folder, as the setting "GPS/GPS_portal_type" says); a notice on a gradient while there
// is no data. The internet map's zoom and type are kept in the channel's template element.
class OVFRONT_EXPORT GPSPainter : public Painter
{
    Q_OBJECT

public:
    enum Cache
    {
        SourceTime,
        Latitude,
        Longitude,
        Speed,
        CacheCount
    };

    GPSPainter();
    ~GPSPainter() override;

    bool event(QEvent* event) override;
    void setChannel(DspChannel* channel) override;
    void prepare() override;
    void draw(cDrawImg* target) override;
    void reconfig() override;
    void setGeometry(const QRect& geometry) override;

    void setInfoChannel(DspInfoChannel* info);

    GPSMap* map() const { return mMap.get(); }
    bool internetSelected() const { return mInternetSelected; }
    bool internetCreated() const { return mInternetCreated; }
    const textCache& cache(Cache which) const { return mCaches[size_t(which)]; }
    // The two message lines now shown, and the sizes their fonts were asked for.
    QString firstMessage() const { return mFirstText; }
    QString secondMessage() const { return mSecondText; }
    int largeFontSize() const;
    int smallFontSize() const;
    // Where the scanned maps are looked for; empty: the program folder's "Maps".
    void setMapsFolder(const QString& folder) { mMapsFolder = folder; }

public slots:
    void needSaveParams();

private:
    void createInternetMap();
    void deleteMap();
    void renderMessage(cDrawImg& image, const QString& text, const cDrawFontMap& font);
    void drawMessages(cDrawImg* target);

    std::unique_ptr<cDrawImg> mMapImage;
    std::unique_ptr<GPSMap> mMap;
    bool mInternetSelected = false;
    bool mInternetCreated = false;
    std::unique_ptr<cDrawFontMap> mFont;
    std::array<textCache, CacheCount> mCaches;
    DspInfoChannel* mInfoChannel = nullptr;
    std::unique_ptr<cDrawImg> mBackground;
    std::unique_ptr<cDrawFontMap> mLargeFont;
    std::unique_ptr<cDrawFontMap> mSmallFont;
    std::unique_ptr<cDrawImg> mFirstMessage;
    std::unique_ptr<cDrawImg> mSecondMessage;
    bool mRefreshPending = true;
    QVariant mData;
    QString mFirstText;
    QString mSecondText;
    QString mMapsFolder;
    int mLargeFontSize = 0;
    int mSmallFontSize = 0;
};
