#pragma once

#include "tools/fake-parking/parkinghost.h"

#include "apps/parking/link/linktiming.h"
#include "apps/parking/records/onlinerecord.h"
#include "apps/parking/settings/parkingsettings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QList>

#include <functional>
#include <memory>

// The client's settings pointed at simulated parking recorders on 127.0.0.2 and 127.0.0.3 (same
// ports, as the client has one port setting for both), short link waits, and a work folder in
// the test's private home.
class ParkingNet : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the second recorder on 127.0.0.3 with the ports of the first.
    void startSecond();
    static OnLineRecord pass(cFakeParkingHost& host, const QString& number, int second);

    Settings* settings = nullptr;
    cFakeParkingHost first;
    cFakeParkingHost second;
};

// Collects the events posted to it, in order.
class EventSink : public QObject
{
public:
    ~EventSink() override;
    struct Item
    {
        int type;
        std::unique_ptr<QEvent> event;
    };
    template <class E> QList<const E*> all(QEvent::Type type) const
    {
        QList<const E*> out;
        for (const auto& i : items)
            if (i.type == type)
                out << static_cast<const E*>(i.event.get());
        return out;
    }
    // Waits, processing events, until the condition holds.
    bool waitFor(const std::function<bool()>& ready, int timeoutMs = 20000);
    std::vector<Item> items;

protected:
    bool event(QEvent* e) override;
};
