/*
 * Runs an options window inside a frame as if it were a modal dialog and carries the frame's
 * placement from run to run in the ini. The window is first put into the frame, then the frame is
 * shown under a local event loop that ends when it closes or hides, and its placement is saved
 * afterwards. The session name is the ini section, so loading and saving must be given the same
 * one.
 */
#include "apps/export/common/toolframe.h"

#include "apps/export/common/windowplacement.h"
#include "settings/inifile/inifile.h"
#include "widgets/window/orbwindow.h"
#include "widgets/window/orbwindowtitle.h"

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>

namespace vrcexport {

namespace {

// Ends a local event loop when the watched window closes.
class cCloseWatcher : public QObject
{
public:
    cCloseWatcher(QWidget& window, QEventLoop& loop) : mLoop(loop) { window.installEventFilter(this); }

protected:
    // Hide counts as well as Close, since code can hide the window without a close event. The
    // event is passed on, so the window still handles it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide)
            mLoop.quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& mLoop;
};

void placeFrame(OrbWindow& frame, CIniFile& ini, const QByteArray& session, QSize defaultSize)
{
    const QRect saved(ini.value(session, "winLeft", 100), ini.value(session, "winTop", 100),
                      ini.value(session, "winWidth", defaultSize.width()),
                      ini.value(session, "winHeight", defaultSize.height()));
    // The normal rectangle is set before a maximised show, so the frame has one to return to when
    // it is restored.
    frame.setGeometry(reachableGeometry(saved));
    if (ini.value(session, "fullscreen", QByteArray("false")) == "true")
        frame.showMaximized();
    else
        frame.show();
}

} // namespace

void dressFrame(OrbWindow& frame, QWidget& window, CIniFile& ini)
{
    const QString title = window.windowTitle();
    frame.setWindowTitle(QStringLiteral("<i><FONT size=\"-1\">") + title +
                         QStringLiteral("</FONT><FONT size=\"1\" align=right>&nbsp;<br>") +
                         QString::fromUtf8(ini.value("common", "options_version", QByteArray())) +
                         QStringLiteral("</FONT></i>"));
    // The qualified call reaches QWidget's own setter, which gets the title without the markup.
    frame.QWidget::setWindowTitle(title);
    frame.setCentralWidget(&window);
    frame.orbWindowTitle()->setHiddenDevice(true);
}

void showFrameUntilClosed(OrbWindow& frame, CIniFile& ini, const QByteArray& session, QSize defaultSize)
{
    QEventLoop loop;
    cCloseWatcher watcher(frame, loop);
    placeFrame(frame, ini, session, defaultSize);
    // A frame that is already hidden again has spent its quit() on a loop not yet running;
    // entering the loop then would wait for an event that has passed.
    if (frame.isVisible())
        loop.exec();
}

void saveFramePlacement(const OrbWindow& frame, CIniFile& ini, const QByteArray& session)
{
    const bool maximized = frame.isMaximized();
    ini.setValue(session, "fullscreen", maximized ? QByteArray("true") : QByteArray("false"));
    // Returning here leaves the rectangle stored earlier untouched, instead of overwriting it with
    // the size of the screen.
    if (maximized)
        return;
    const QRect g = frame.geometry();
    ini.setValue(session, "winLeft", g.left());
    ini.setValue(session, "winTop", g.top());
    ini.setValue(session, "winWidth", g.width());
    ini.setValue(session, "winHeight", g.height());
}

bool pressDialogButton(QDialogButtonBox* box, const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        box->button(QDialogButtonBox::Ok)->click();
        return true;
    case Qt::Key_Escape:
        box->button(QDialogButtonBox::Cancel)->click();
        return true;
    }
    return false;
}

} // namespace vrcexport
