#pragma once

#include "viewer/channels/painter.h"
#include "viewer/channels/patrolinfo.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QVariant>

#include <array>
#include <memory>

class cDrawFontMap;
class QMenu;
class QUndoStack;

// Draws a patrol channel's panorama as a strip at the bottom of the window with the track over
// it, and lets the operator mark cells of 11.25° × 11.25° on it (with undo and redo). The marked
// cells leave as a 32-byte mask (row r in bytes 4r .. 4r + 3, column c as bit c % 8 of byte
// 4r + c / 8); a right click asks the camera to look at the clicked pan and tilt.
class OVFRONT_EXPORT PatrolPainter : public Painter
{
    Q_OBJECT

public:
    static constexpr int kCell = 1125;    // hundredths of a degree per cell
    static constexpr int kColumns = 32;
    static constexpr int kRows = 8;
    static constexpr int kMaskBytes = 32;
    static constexpr int kUndoLimit = 10;

    PatrolPainter();
    ~PatrolPainter() override;

    bool event(QEvent* e) override;
    void setChannel(DspChannel* channel) override;
    void prepare() override;
    void draw(cDrawImg* target) override;
    void setGeometry(const QRect& g) override;

    // Adds the cells of a stored 32-byte mask to the selection; a shorter mask adds nothing.
    void setMask(const QByteArray& mask);

    // The angle window of a covered rectangle: widened to whole cells.
    static QRect windowFor(QRect covered);
    // A window's size in cells.
    static QSize cellsOf(const QRect& window);
    // The mask of a selection made in a window.
    static QByteArray maskOf(const QRegion& selection, const QRect& window);
    // A selection moved from one window to another.
    static QRegion convert(const QRegion& cells, const QRect& from, const QRect& to);

    bool isShown() const { return mVisible; }
    QRect area() const { return mArea; }
    QRect toggleBox() const { return mToggleBox; }
    QRect angleWindow() const { return mWindow; }
    const QRegion& selection() const { return mSelection; }
    QRect dragCells() const { return mDragCells; }
    // Where the track's area and marker are drawn in the window.
    QRect trackAreaPlace() const { return mTrackAreaPlace; }
    QRect trackMarkerPlace() const { return mTrackMarkerPlace; }
    QUndoStack* undoStack() const { return mUndoStack; }
    // The cell under a point of the window, (-1, -1) outside the panorama.
    QPoint cellAt(const QPoint& p) const;
    // The shared menu whose actions' shortcuts the painters honour.
    static QMenu* menu();

signals:
    void selectionChanged();
    // The screen should draw again at once.
    void strongUpdateWanted();
    // The selection's mask, for the window context to keep.
    void maskChanged(const QByteArray& mask);
    // A camera command for the context's video channel: "PTZ", pan, tilt, "-1".
    void engineControl(const QVariant& command);

public slots:
    void showHide();
    void undo();
    void redo();
    void clear();
    void disconnectMenu();

private:
    void layout();
    void setWindow(const QRect& window);
    void renderPanorama();
    void renderSelection();
    void renderGrid();
    void renderTrack();
    void publishMask();
    void pushStep(bool added, const QRegion& cells);
    void convertSelection(const QRect& from);
    QRect panoramaPlace() const;
    bool windowHasWidth() const;

    bool mVisible = true;
    QRect mToggleBox;
    QRect mArea;
    std::unique_ptr<cDrawFontMap> mFont;
    cDrawImg mPanorama;
    cDrawImg mNotReady;
    cDrawImg mSelectionImage;
    cDrawImg mGrid;
    cDrawImg mTrackArea;
    cDrawImg mTrackMarker;
    QRect mTrackAreaPlace;
    QRect mTrackMarkerPlace;
    bool mPanoramaDirty = true;
    PatrolInfo mInfo;
    QRect mWindow;
    QRegion mSelection;
    QPoint mPressPos;
    bool mDragging = false;
    bool mAdding = true;
    QRect mDragCells;
    bool mSelectionDirty = true;
    QUndoStack* mUndoStack;
};
