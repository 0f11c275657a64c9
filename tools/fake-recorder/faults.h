#pragma once

#include <QByteArray>

// The fault switches of a simulated recorder. Counts apply to the next answers of their kind
// across all connections; -1 means every one.
struct TRecorderFaults
{
    int refuseLogins = 0; // logins answered with the refusal, whatever was given
    int garbleLogins = 0; // logins answered with loginGarbage instead of an answer, whatever was given
    QByteArray loginGarbage = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
    int slowMs = 0;             // wait before every answer
    int stallAnswers = 0;       // archive answers that stop part-way; the connection stays open, silent
    int closeAnswers = 0;       // archive answers after part of which the connection is closed
    int cutAt = -1;             // bytes of a stalled or closed answer that go out (-1: half of it)
    int splitBytes = 0;         // every write goes out in pieces of at most this many bytes
    int endlessAnswers = 0;     // archive answers that never end: text records follow them for ever
    bool floodNotReady = false; // after a "not ready" indexing state, bytes nobody asked for, for ever
    int indexedPercent = 100;
    int livePaceMs = 3000; // between live chunks; 0: as fast as the connection takes them
};
