/*
 * Drives a web page by scripts and copies the view's picture into a painter's image. Construction
 * fills the page text and starts a timer; until loadFinished, mLoading holds back drawing and new
 * positions, while zoom and type scripts queue in mPending. Afterwards commands go out as
 * JavaScript and their effect comes back through pageChanged, which stores the reported view and
 * marks the image stale. draw renders again only while mImageValid is false, so whatever alters
 * the picture must lead to invalidate or resize.
 */
#include "viewer/channels/googlegpsmap.h"

#include "viewer/channels/dspgpschannel.h"
#include "settings/ovsettings.h"
#include "render/image/drawimg.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

namespace {

const QString kDefaultTileServer = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
constexpr int kScriptWaitMs = 2000;
constexpr int kMinViewport = 100;

// A JavaScript string literal that cannot end the script element it stands in.
QString scriptString(const QString& text)
{
    // The array gives the text hi as ["hi"]; cutting the first and last character leaves the
    // quoted, escaped string.
    QString json = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    json = json.mid(1, json.size() - 2);
    return json.replace(QLatin1String("</"), QLatin1String("<\\/"));
}

} // namespace

QString GoogleGPSMap::tileServer()
{
    const QString address =
        OVSettings::value(QStringLiteral("GPS/TileServer"), kDefaultTileServer).toString().trimmed();
    // Only web addresses: the text becomes the source of the map's tile images.
    const QUrl url(address);
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return kDefaultTileServer;
    return address;
}

QString GoogleGPSMap::pageFor(int zoom, int mapType, const QString& tileServer)
{
    QFile file(QStringLiteral(":/resources/ymap-pan-controlled.htm"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The numbers go in before the address: arg fills the lowest placeholder left, and an address
    // holding %20 would offer it one of its own.
    QString page = QString::fromUtf8(file.readAll()).arg(zoom).arg(mapType);
    return page.replace(QLatin1String("@TILE_SERVER@"), scriptString(tileServer));
}

QString GoogleGPSMap::moveScript(const QGeoPositionInfo& position)
{
    const QGeoCoordinate c = position.coordinate();
    return QStringLiteral("Move_to(%1, %2);").arg(c.latitude()).arg(c.longitude());
}

GoogleGPSMap::GoogleGPSMap(int zoom, int mapType, int loadDelayMs)
    : mView(std::make_unique<QWebEngineView>()), mChannel(std::make_unique<QWebChannel>())
{
    registerGeoPositionType();
    // Drawn off-screen only: the view is laid out and rendered but never shown on a screen.
    mView->setAttribute(Qt::WA_DontShowOnScreen);
    mView->resize(kMinViewport, kMinViewport);
    mView->show();
    mChannel->registerObject(QStringLiteral("bridge"), this);
    mView->page()->setWebChannel(mChannel.get());
    QWebEnginePage* page = mView->page();
    connect(page, &QWebEnginePage::loadFinished, this, &GoogleGPSMap::invalidate);
    connect(page, &QWebEnginePage::loadStarted, this, &GoogleGPSMap::loadStarted);
    connect(page, &QWebEnginePage::loadFinished, this, &GoogleGPSMap::loadFinished);
    // Numbers only enter the page's script.
    mPageText = pageFor(zoom, mapType, tileServer());
    // Set before loadStarted arrives, so that scripts sent during the delay are queued and not run
    // in an empty page.
    mLoading = true;
    QTimer::singleShot(loadDelayMs < 0 ? kLoadDelayMs : loadDelayMs, this, &GoogleGPSMap::loadHtml);
}

GoogleGPSMap::~GoogleGPSMap()
{
    // mChannel is declared after mView and so destroyed first; without this the page would still
    // be tied to it.
    mView->page()->setWebChannel(nullptr);
}

void GoogleGPSMap::loadHtml()
{
    mView->setHtml(mPageText, QUrl(QStringLiteral("qrc:/resources/")));
}

void GoogleGPSMap::loadStarted()
{
    mLoading = true;
}

void GoogleGPSMap::loadFinished(bool)
{
    // Cleared before the resize below, which leaves the view alone while loading.
    mLoading = false;
    QStringList scripts;
    if (mPosition.isValid())
        scripts << moveScript(mPosition);
    // Queued scripts follow the move in the order they were given, so of two queued zooms the
    // later one wins.
    scripts << mPending;
    mPending.clear();
    resize(mViewSize);
    if (!scripts.isEmpty())
        mView->page()->runJavaScript(scripts.join(QLatin1Char('\n')));
}

void GoogleGPSMap::invalidate()
{
    mImageValid = false;
}

void GoogleGPSMap::checkUpdates()
{
    const int z = zoom();
    const int t = mapType();
    // Both last values start at 0: a first report of zoom 14 emits, a repeat of the same zoom and
    // type does not.
    if (z != mLastZoom || t != mLastMapType) {
        mLastZoom = z;
        mLastMapType = t;
        emit repaintRequested();
    }
}

void GoogleGPSMap::pageChanged(double latitude, double longitude, int zoom, int mapType)
{
    mPlacemark = QPointF(latitude, longitude);
    mZoom = zoom;
    // Types 0 to 4 are kept; 5 or -1 becomes 0.
    mMapType = mapType >= 0 && mapType < kMapTypes ? mapType : 0;
    invalidate();
    checkUpdates();
}

QVariant GoogleGPSMap::evaluate(const QString& script)
{
    // The answer may come after the wait has been given up: it then lands in state of its own.
    struct Answer
    {
        QVariant value;
        bool done = false;
        QPointer<QEventLoop> loop;
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    answer->loop = &loop;
    mView->page()->runJavaScript(script, [answer](const QVariant& value) {
        answer->value = value;
        answer->done = true;
        if (answer->loop)
            answer->loop->quit();
    });
    // A quit sent before exec would be lost, so an answer already in hand skips the loop.
    if (!answer->done) {
        // A page whose renderer has gone never answers: the wait is bounded.
        QTimer::singleShot(kScriptWaitMs, &loop, &QEventLoop::quit);
        // Timers and other non-input events still run in here, so slots of this object can be
        // called before evaluate returns.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    answer->loop = nullptr;
    return answer->done ? answer->value : QVariant();
}

int GoogleGPSMap::zoom()
{
    return mZoom;
}

int GoogleGPSMap::mapType()
{
    return mMapType;
}

void GoogleGPSMap::run(const QString& script)
{
    if (mLoading)
        mPending << script;
    else
        mView->page()->runJavaScript(script);
}

void GoogleGPSMap::setZoom(int zoom)
{
    // -1 asks for no change. mZoom is not set here; it follows when the page reports its new view.
    if (zoom == -1)
        return;
    run(QStringLiteral("map.setZoom(%1);").arg(zoom));
}

void GoogleGPSMap::setMapType(int type)
{
    run(QStringLiteral("SetMapType(%1);").arg(type));
}

void GoogleGPSMap::resize(const QSize& size)
{
    mViewSize = size;
    mImage = size.isValid() ? QImage(size, QImage::Format_ARGB32) : QImage();
    if (!mLoading) {
        // For a size of 60 by 40 the view stays 100 by 100, and the image takes its top left part.
        mView->resize(std::max(size.width(), kMinViewport), std::max(size.height(), kMinViewport));
        if (mPosition.isValid())
            mView->page()->runJavaScript(moveScript(mPosition));
    }
    mImageValid = false;
}

void GoogleGPSMap::setPosition(const QGeoPositionInfo& position)
{
    // A position that comes while loading is dropped, not queued; the GPS painter offers it again
    // at its next prepare with data.
    if (mLoading || position == mPosition)
        return;
    mPosition = position;
    mView->page()->runJavaScript(moveScript(position));
}

void GoogleGPSMap::draw(cDrawImg* target)
{
    if (mLoading || mImageValid || !target || mImage.isNull())
        return;
    mImage.fill(Qt::transparent);
    {
        QPainter painter(&mImage);
        mView->render(&painter);
    }
    // On failure mImageValid stays false, so the next draw tries again.
    if (!target->beginUpdate())
        return;
    target->fillRect(target->rect(), Qt::transparent);
    target->drawImage(target->rect(), mImage, mImage.rect());
    target->endUpdate();
    mImageValid = true;
}

bool GoogleGPSMap::event(QEvent* e)
{
    // The web view takes its input through its focus proxy; the view itself serves while there is
    // none.
    QObject* receiver = mView->focusProxy() ? static_cast<QObject*>(mView->focusProxy()) : mView.get();
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        const QPointF p = m->position();
        // At width 200, x from 0 to 199 is inside. Moves outside are dropped, but presses and
        // releases pass, so a drag ending outside still gets its release.
        const bool inside = p.x() >= 0 && p.y() >= 0 && p.x() <= mViewSize.width() - 1 && p.y() <= mViewSize.height() - 1;
        if (inside || m->type() != QEvent::MouseMove)
            QCoreApplication::postEvent(receiver, new QMouseEvent(m->type(), p, m->globalPosition(), m->button(),
                                                                  m->buttons(), m->modifiers()));
        e->ignore();
        return false;
    }
    case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(e);
        QCoreApplication::postEvent(receiver, new QWheelEvent(w->position(), w->globalPosition(), w->pixelDelta(),
                                                              w->angleDelta(), w->buttons(), w->modifiers(),
                                                              w->phase(), w->inverted()));
        e->ignore();
        return false;
    }
    default:
        return GPSMap::event(e);
    }
}
