#pragma once

// The fault switches of a simulated parking recorder. Counts apply to the next events of their
// kind across all connections; -1 means every one.
struct TParkingFaults
{
    int refuseConnections = 0; // parking and file connections closed as soon as accepted
    int closeMidRecord = 0;    // records cut after cutAt bytes, then the stream connection closes
    int stallRecords = 0;      // records cut after cutAt bytes; the rest follows stallMs later
    int stallMs = 2000;
    int garbageRecords = 0;  // 192 bytes of noise in place of a record
    int oddDatagrams = 0;    // a short and a long datagram go out before the record's own
    int errorAnswers = 0;    // file transfers answered with an "Error" line
    int garbageAnswers = 0;  // file transfers answered with a line that is no answer
    int oversizeAnswers = 0; // file transfers answered with 1 MiB without a line end
    int hugeSizeAnswers = 0; // downloads announcing a size of 1 TiB, then silence
    int stallAnswers = 0;    // downloads stopping after cutAt bytes of data; connection stays open
    int closeAnswers = 0;    // downloads closing after cutAt bytes of data
    int cutAt = -1;          // bytes that go out of a cut record or answer (-1: half)
};
