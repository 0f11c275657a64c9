#pragma once

#include "widgets/timeline/orbtimelineview.h"
#include "widgets/timeline/timelinecontext.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>

#include <memory>

// A shown timeline view with a data context the test owns, a clock the test moves, and the
// viewport's geometry worked out the way the view lays itself out.
class TimelineFixture : public ::testing::Test
{
protected:
    // Wednesday 2024-06-12 00:00 UTC.
    static constexpr double kWednesday = 1718150400;

    void SetUp() override;
    void TearDown() override;

    // Sizes the viewport and lets the layout settle.
    void setViewport(int width, int height);
    QImage render();
    void tick(); // one request-timer tick at the current clock
    bool timerActive() const;

    double previewMiddle() const { return (W - 2) / 2; }
    double previewWidth() const { return W - 1; }
    int time2x(double t) const;
    double x2time(int x) const;
    int textHeight() const;
    int middleRow() const { return (H - 8) / 2; }
    int scaleTop() const { return middleRow() - textHeight(); }
    int scaleBottom() const { return middleRow(); }
    int activityBottom() const { return scaleTop() - 1; }
    int previewTop() const { return middleRow() + 1; }
    int previewBottom() const { return H - 8; }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons);
    void click(QPoint at);
    void drag(QPoint from, QPoint to);

    std::unique_ptr<OrbTimelineView> view;
    orbtimeline::DataContext data;
    qint64 now = 1000000;
    int W = 401;
    int H = 80;
};

// The colour of a library picture at a pixel.
QColor pictureColor(const char* name, int x, int y);

// Largest channel difference.
int distance(const QColor& a, const QColor& b);
