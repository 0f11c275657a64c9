#pragma once

// The waits of the on-line link and its photo retries. Tests make them small; the program keeps
// the defaults.
struct LinkTiming
{
    int connectTimeoutMs = 30000;
    int reconnectFirstMs = 250; // pause after the first failed connection attempt
    int reconnectMaxMs = 8000;  // the pause doubles up to this
    int photoRetryPauseMs = 3000;
    int photoRetryTotalMs = 60000;
    int deviceIdTotalMs = 10000;
    int deviceIdPauseMs = 3000;
    int photoTimeoutMs = 30000;
};

LinkTiming linkTiming();
void setLinkTiming(const LinkTiming& timing);
