#pragma once

// The network readers' time-outs and retry delays. A test can shorten them all at once with the
// environment variable OSTROVID_NET_TIME_SCALE (a factor such as 0.02), read once per process;
// delays of a millisecond or two stay as they are, and nothing scaled drops below kScaledFloorMs
// (or below itself, when shorter).
namespace netproto {

inline constexpr int kScaledFloorMs = 250;

// `ms` scaled by the process's factor.
int netMs(int ms);
// The factor in use (1 unless the environment says otherwise).
double netTimeScale();

// The readers' delays, unscaled.
inline constexpr int kLoginWaitMs = 3000;        // a connection attempt until the login is asked
inline constexpr int kLoginAnswerMs = 60000;     // the login written until its answer
inline constexpr int kRefusedRetryMs = 3000;     // after a refused login (doubled per refusal)
inline constexpr int kRefusedRetryMaxMs = 60000; // the longest wait after refusals
inline constexpr int kFailureRetryMs = 5000;     // after a failed or closed connection
inline constexpr int kAnswerMs = 30000;          // silence in an answer
inline constexpr int kIndexStateMs = 1000;       // the indexing state, then taken as ready
inline constexpr int kLiveSilenceMs = 60000;     // silence in a live stream
inline constexpr int kRetryMs = 100;             // a live reconnection after a play or a watchdog
inline constexpr int kPreviewClockMs = 10000;    // no chunk finished for this long: previews go out

} // namespace netproto
