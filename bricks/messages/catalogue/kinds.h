/*
 * Defines the 32-bit words, each built from a four-character tag, that tell blocks and their
 * contents apart. The block templates take a kind as a template argument, so the kinds must stay
 * compile-time constants. Notifications share one block kind and stream tags another, and a
 * receiver then reads the sub-kind from the record. Some tags serve in two groups, so a word has
 * meaning only together with the field it was read from.
 */
#pragma once

#include "platform/diduda/fourcc.h"
#include "platform/diduda/socketrecords.h"

#include <cstdint>

// Every message kind, notification sub-kind, message class and code, and the format words that
// travel between bricks. A receiver compares the node's kind with these, never the block's class.
namespace mk {

// Data blocks.
inline constexpr uint32_t kRawData = FOURCC("RDat");
inline constexpr uint32_t kVRC3Header = FOURCC("Hdr3");
inline constexpr uint32_t kVRC3HeaderPreview = FOURCC("HdP3");
inline constexpr uint32_t kVRC3Index = FOURCC("Idx3");
inline constexpr uint32_t kVRC3IndexPreview = FOURCC("IdP3");
inline constexpr uint32_t kVRC3ArchiveHeader = FOURCC("Adr3");
inline constexpr uint32_t kVRC3ArchiveHeaderPreview = FOURCC("AdP3");
inline constexpr uint32_t kVRC3Data = FOURCC("Dat3"); // class default of the data record blocks
inline constexpr uint32_t kVRC3DataPreview = FOURCC("DtP3");
inline constexpr uint32_t kVRC3Video = FOURCC("vid3");
inline constexpr uint32_t kVRC3Sound = FOURCC("snd3");
inline constexpr uint32_t kVRC3Text = FOURCC("txt3");
inline constexpr uint32_t kVRC3Image = FOURCC("img3");
inline constexpr uint32_t kVRC3Binary = FOURCC("bin3");
inline constexpr uint32_t kVRC3Unknown = FOURCC("unk3");
inline constexpr uint32_t kVRC3Preview = FOURCC("Prv3");
// Differs from kVRC3Video only in the case of its first letter, so comparisons must not fold case.
inline constexpr uint32_t kVRC3VideoView = FOURCC("Vid3"); // a "vid3" or "Prv3" block read as DATA_T_VIDEO
inline constexpr uint32_t kParserTag = FOURCC("TagP");
inline constexpr uint32_t kStreamTag = FOURCC("Tag ");
// Blocks of this kind use the same record type as stream tags, yet streamTagKind returns 0 for
// them because it accepts only kStreamTag.
inline constexpr uint32_t kDecoderTag = FOURCC("TagD");
inline constexpr uint32_t kCodedVideo = FOURCC("SCDV");
inline constexpr uint32_t kCodedPreview = FOURCC("CPrv");
// With a hardware-accelerated decoder the picture carries a surface descriptor in place of pixels,
// so the kind alone does not promise readable pixels.
inline constexpr uint32_t kRawVideo = FOURCC("VRaw");
inline constexpr uint32_t kRawPreview = FOURCC("RPrv");
inline constexpr uint32_t kCodedSound = FOURCC("SCDA");
inline constexpr uint32_t kRawSound = FOURCC("SRaw");
inline constexpr uint32_t kEncodedText = FOURCC("ETxt");
inline constexpr uint32_t kRawBinary = FOURCC("BRaw");
inline constexpr uint32_t kSaveProgress = FOURCC("SPrc");
// The default kind of cSaveResultBlock; progress blocks have the same int32_t payload, so only the
// kind tells progress from a result.
inline constexpr uint32_t kSaveFinished = FOURCC("SFin");
// The socket words are aliases of the nskind constants, so a change there reaches both names.
inline constexpr uint32_t kNSOpen = nskind::kOpen;
inline constexpr uint32_t kNSSend = nskind::kSend;
inline constexpr uint32_t kNSClose = nskind::kClose;
inline constexpr uint32_t kNSReceived = nskind::kReceived;
inline constexpr uint32_t kNSSync = nskind::kSync;
inline constexpr uint32_t kNSSynced = nskind::kSynced;
inline constexpr uint32_t kNSError = nskind::kError;

// Command blocks.
inline constexpr uint32_t kNotify = FOURCC("ntfy");
inline constexpr uint32_t kRequestChunk = FOURCC("Chun");
// Has the same 12-byte record as kRequestChunk; the separate kind marks a request to the parser
// and readers.
inline constexpr uint32_t kVRC3ChunkRequest = FOURCC("CRq3");
inline constexpr uint32_t kVRC3ParserChunkRequest = FOURCC("PCR3");
inline constexpr uint32_t kDataRequest = FOURCC("datr");
inline constexpr uint32_t kPlay = FOURCC("Play");
// Not interchangeable with kPlay: that record is 13 bytes with direction before speed, this one 21
// bytes with a leading position and speed before direction.
inline constexpr uint32_t kVRC3Play = FOURCC("Pla3");
inline constexpr uint32_t kGetTimeRange = FOURCC("GTmR");
inline constexpr uint32_t kGetActivity = FOURCC("GisR");
// Extends the 20-byte kGetActivity record to 24 bytes with a channel at the end, so the shared
// fields keep their offsets.
inline constexpr uint32_t kVRC3ActivityRequest = FOURCC("His3");
inline constexpr uint32_t kGetPreview = FOURCC("Prev");
inline constexpr uint32_t kChannelOn = FOURCC("ChOn");
inline constexpr uint32_t kArchivesRequest = FOURCC("ArcR");
// The payload is a 32-byte head and 56 bytes for each archive row, so three archives give 32 + 3 x
// 56 = 200 bytes.
inline constexpr uint32_t kArchivesInfo = FOURCC("ArcA");
inline constexpr uint32_t kSafeModeOn = FOURCC("sm+3");
// cSafeModeCmd defaults to the on kind, so a block that switches safe mode off needs this kind in
// its place.
inline constexpr uint32_t kSafeModeOff = FOURCC("sm-3");
inline constexpr uint32_t kRetry = FOURCC("retr");
inline constexpr uint32_t kNextEventFile = FOURCC("Lnef");
inline constexpr uint32_t kKill = FOURCC("Kill");
inline constexpr uint32_t kAuthorizationRequest = FOURCC("AnRt");
inline constexpr uint32_t kAuthorizationRespond = FOURCC("AnRd");
inline constexpr uint32_t kAuthorizationUpdate = FOURCC("AnUt");
// The record holds a raw pointer, so such a block has meaning only inside the process that made
// it.
inline constexpr uint32_t kModalUIRequest = FOURCC("UIRq");
inline constexpr uint32_t kPTZCommand = FOURCC("PTZc");
inline constexpr uint32_t kNetUrlUpdateResp = FOURCC("UURs");
inline constexpr uint32_t kSave = FOURCC("Save");
inline constexpr uint32_t kSaveCancel = FOURCC("SavC");
// The record is a QVariant rather than plain bytes, so it must be copied as an object.
inline constexpr uint32_t kHWAcceleration = FOURCC("HWac");
inline constexpr uint32_t kNSConnect = nskind::kConnect;

// Notification sub-kinds (the first word of every notification record).
inline constexpr uint32_t kNotifyMessage = FOURCC("NMsg");
inline constexpr uint32_t kVRC3Reset = FOURCC("rset");
// The chunk it carries has the 18-byte layout of kVRC3ParserChunkRequest, with a position of all
// ones when the chunk is unknown.
inline constexpr uint32_t kVRC3ChunkAvailable = FOURCC("IRN3");
inline constexpr uint32_t kVRC3ChunkFinished = FOURCC("Fin3");
inline constexpr uint32_t kActivityGist = FOURCC("Gist");
inline constexpr uint32_t kEventList = FOURCC("Evt ");
inline constexpr uint32_t kEventList2 = FOURCC("Evt2");
inline constexpr uint32_t kTimeRange = FOURCC("TimR");
inline constexpr uint32_t kReady = FOURCC("Rdy ");
inline constexpr uint32_t kDecoderReady = FOURCC("RdyD");
// The same tag as kSoundCfg: here it is a notification sub-kind, there a stream configuration
// class.
inline constexpr uint32_t kStreamConfig = FOURCC("SCfg");
inline constexpr uint32_t kSourceConfig = FOURCC("CCfg");
inline constexpr uint32_t kNetUrlUpdateReq = FOURCC("UURq");
// kSafeModeOn and kSafeModeOff above are also the sub-kinds of the safe-mode notifications.

// Stream tag sub-kinds.
inline constexpr uint32_t kTagStart = FOURCC("TagS");
inline constexpr uint32_t kTagFinish = FOURCC("TagF");
// The same tag as the block kind kDecoderTag, but this one is compared with the sub-kind inside a
// stream tag record.
inline constexpr uint32_t kTagDecoder = FOURCC("TagD");

// Stream configuration classes.
inline constexpr uint32_t kVideoCfg = FOURCC("VCfg");
inline constexpr uint32_t kSoundCfg = FOURCC("SCfg");
inline constexpr uint32_t kTextCfg = FOURCC("TCfg");

// Message classes of TNotifyMessage.
inline constexpr uint32_t kMsgWarning = FOURCC("Warn");
inline constexpr uint32_t kMsgError = FOURCC("Err ");
inline constexpr uint32_t kMsgGeneral = FOURCC("GMsg");
inline constexpr uint32_t kMsgClear = FOURCC("Cewg");

// Message codes of TNotifyMessage.
inline constexpr uint32_t kMsgEndOfFile = FOURCC("EOF ");
// messageNotify stores the code and the message class in separate fields, so a code by itself does
// not fix its class.
inline constexpr uint32_t kMsgIndexing = FOURCC("W008");
inline constexpr uint32_t kMsgNoArchive = FOURCC("W010");
inline constexpr uint32_t kMsgNoDisk = FOURCC("NoDt");
inline constexpr uint32_t kMsgConnection = FOURCC("E002");
inline constexpr uint32_t kMsgConnecting = FOURCC("G001");
inline constexpr uint32_t kMsgNoTimeRange = FOURCC("W003");
inline constexpr uint32_t kMsgWaitTimeRange = FOURCC("W005");
inline constexpr uint32_t kMsgWaitSync = FOURCC("WSyn");
inline constexpr uint32_t kMsgOffBySetup = FOURCC("OffS");
inline constexpr uint32_t kMsgOffByDetector = FOURCC("OffD");
inline constexpr uint32_t kMsgSignalLost = FOURCC("SLst");

// Formats (input and output format words of configurations and stream configurations).
inline constexpr uint32_t kFormatVrc3 = FOURCC("vrc3");
inline constexpr uint32_t kFormatVrc1 = FOURCC("vrc1");
inline constexpr uint32_t kFormatMany = FOURCC("many");
// Differs from kFormatMany only in its capital letter, so the two words are not equal.
inline constexpr uint32_t kKindMany = FOURCC("Many");
inline constexpr uint32_t kFormatMpeg4 = FOURCC("mp4v");
inline constexpr uint32_t kFormatH264 = FOURCC("H264");
inline constexpr uint32_t kFormatMjpeg = FOURCC("mjpe");
inline constexpr uint32_t kFormatIma = FOURCC("ima1");
// The trailing space is the fourth character of the tag and must be kept for the word to match.
inline constexpr uint32_t kFormatPcm = FOURCC("pcm ");
inline constexpr uint32_t kFormatSound = FOURCC("snd ");
inline constexpr uint32_t kFormatFrame = FOURCC("fram");
inline constexpr uint32_t kFormatUtf8 = FOURCC("utf8");
inline constexpr uint32_t kFormatKoi8 = FOURCC("koi8");

} // namespace mk
