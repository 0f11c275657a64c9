#pragma once

#include "platform/gantry/controller.h"

#include <cstdint>
#include <functional>
#include <memory>

// The engine controller the viewer plays through: one brick chain per source, shared by every
// channel of that source, one master clock for all of them, and the engine channels that carry
// pictures, information, events and messages to the display channels. It lives in the engine
// thread and is called only there.
class cV2Controller : public Controller
{
    Q_OBJECT

public:
    // The clock's steady time (ms) comes from `steady` when given, so a test can drive the play.
    explicit cV2Controller(std::function<int64_t()> steady = {});
    ~cV2Controller() override;

    int speed() const override;
    QDateTime timePosition() const override;
    void setSpeed(int speed) override;
    void setTimePosition(const QDateTime& position) override;
    Channel* createChannel(QDomElement element) override;
    void deleteChannel(Channel* channel) override;
    QStringList diskList() const override;
    void refreshFolderList(const QString& disk) override;
    void shutdown() override;
    void saveVideo(const VideoSaving::Params& params) override;
    void cancelVideoSave() override;

    // How many source chains run now (each shared by the channels of its source).
    int sourceCount() const;

    // As a brick: a source's request for the user ("UIRq") is run in the GUI thread.
    bool onCtrl(const cMemBlock& block) override;

public slots:
    // Kept and handed to every video decoder made from now on ("HWac" in its configuration);
    // decoders already running keep decoding as they do.
    void slot_AccelerateMe(const QVariant& context) override;

private:
    // A refused or failed save: logged and shown on the channels it was asked for.
    void saveFailed(const QString& text);

    struct TImpl;
    std::unique_ptr<TImpl> d;
};
