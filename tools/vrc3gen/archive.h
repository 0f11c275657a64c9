#pragma once

#include "tools/vrc3gen/video.h"

#include "bricks/messages/container/format.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

// What an archive made by vrc3gen holds.
struct TVideoSpec
{
    int channel = 0;
    eVideoCodec codec = eVideoCodec::Mpeg4;
    int width = 320;
    int height = 240;
    int fps = 10;
    QString esFile; // an elementary stream made elsewhere; empty: made by ffmpeg
};

struct TSoundSpec
{
    int channel = 16;
    bool ima = true; // IMA ADPCM, else 16-bit PCM
    int rate = 8000;
    int frequency = 440; // of the sine
};

struct TTextSpec
{
    int channel = 128;
    QByteArray text; // "%1" becomes the record's number
};

struct TEventSpec
{
    int channel = 250;
    int ms = 0; // from the start of the recording
    QByteArray text;
};

struct TGenSpec
{
    vrc3::eGeneration generation = vrc3::eGeneration::Vrc3;
    QByteArray name = "vrc3gen";
    uint32_t start = 1700000000; // Unix seconds of the first chunk
    int durationMs = 9000;
    QByteArray zone = "UTC+0";
    QList<TVideoSpec> video;
    QList<TSoundSpec> sound;
    QList<TTextSpec> text;
    QList<int> binary;
    bool gps = false;
    int gpsChannel = 253;
    bool patrol = false; // patrol tracks and panoramas on the raw binary channel 252
    QList<TEventSpec> events;
    int soundBlockMs = 100;
    int maxPiece = 65535;
    bool archiveHeaders = false;
    int indexItems = 0;
    bool activity = false;
    int garbage = 0;
    int truncate = 0;
    bool overrun = false;
    bool endMarker = false;
    QString ffmpeg = "ffmpeg";
    QString dumpDir; // when set, each video channel's elementary stream is written there as <channel>.es
};

// The sample archive of the run command: three cameras, sound, text, GPS, events and raw binary
// data over 30 seconds.
TGenSpec sampleSpec();

bool generateArchive(const TGenSpec& spec, QByteArray& out, QString& error);
