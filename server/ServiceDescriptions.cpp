/*
 * Holds the fixed UPnP texts of the server and assembles them on request. The two SCPD documents
 * are one shared head plus a body of their own, joined on first use and then kept for the life of
 * the program. The source protocol list is instead built on each call: SourceProtocolInfo walks
 * kProtocols, splits each group into entries, and FourthField expands every entry into its DLNA
 * form. All data is constant, so callers need no order of calls.
 */
#include "server/ServiceDescriptions.h"

namespace {

// Leaves the scpd element open; each body below must close it, or the joined document is not
// well-formed XML.
constexpr const char* kScpdHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<scpd xmlns=\"urn:schemas-upnp-org:service-1-0\"><specVersion><major>1</major><minor>0</minor></specVersion>";

// The helper macros work by joining adjacent string literals at compile time, so their arguments
// must be literals and not variables.
#define VXM_ARG(name, dir, var) \
  "<argument><name>" name "</name><direction>" dir "</direction><relatedStateVariable>" var \
  "</relatedStateVariable></argument>"
// events is the literal "yes" or "no". Variables that need an allowedValueList are written out by
// hand below, since this form has no room for one.
#define VXM_VAR(events, name, type) \
  "<stateVariable sendEvents=\"" events "\"><name>" name "</name><dataType>" type "</dataType></stateVariable>"
// The four results shared by Browse and Search, kept in one place so that both actions declare
// them in the same order.
#define VXM_BROWSE_OUT                                                                                  \
  VXM_ARG("Result", "out", "A_ARG_TYPE_Result") VXM_ARG("NumberReturned", "out", "A_ARG_TYPE_Count")    \
  VXM_ARG("TotalMatches", "out", "A_ARG_TYPE_Count") VXM_ARG("UpdateID", "out", "A_ARG_TYPE_UpdateID")
// The four paging inputs shared by Browse and Search. They follow the arguments of each action
// that differ, and argument order is part of the UPnP action signature.
#define VXM_PAGING                                                                                     \
  VXM_ARG("Filter", "in", "A_ARG_TYPE_Filter") VXM_ARG("StartingIndex", "in", "A_ARG_TYPE_Index")       \
  VXM_ARG("RequestedCount", "in", "A_ARG_TYPE_Count") VXM_ARG("SortCriteria", "in", "A_ARG_TYPE_SortCriteria")

// Every relatedStateVariable named in an action must also stand in the state table of the same
// document, so a new argument may need a new VXM_VAR as well. ContainerUpdateIDs is the reverse
// case: no action uses it, and it is declared for its events alone.
constexpr const char* kContentDirectory =
    "<actionList>"
    "<action><name>Browse</name><argumentList>" VXM_ARG("ObjectID", "in", "A_ARG_TYPE_ObjectID")
        VXM_ARG("BrowseFlag", "in", "A_ARG_TYPE_BrowseFlag") VXM_PAGING VXM_BROWSE_OUT "</argumentList></action>"
    "<action><name>GetSortCapabilities</name><argumentList>" VXM_ARG("SortCaps", "out", "SortCapabilities")
    "</argumentList></action>"
    "<action><name>GetSystemUpdateID</name><argumentList>" VXM_ARG("Id", "out", "SystemUpdateID")
    "</argumentList></action>"
    "<action><name>GetSearchCapabilities</name><argumentList>" VXM_ARG("SearchCaps", "out", "SearchCapabilities")
    "</argumentList></action>"
    "<action><name>Search</name><argumentList>" VXM_ARG("ContainerID", "in", "A_ARG_TYPE_ObjectID")
        VXM_ARG("SearchCriteria", "in", "A_ARG_TYPE_SearchCriteria") VXM_PAGING VXM_BROWSE_OUT
    "</argumentList></action>"
    "<action><name>X_GetFeatureList</name><argumentList>" VXM_ARG("FeatureList", "out", "A_ARG_TYPE_FeatureList")
    "</argumentList></action>"
    "<action><name>X_SetBookmark</name><argumentList>"
        VXM_ARG("ObjectID", "in", "A_ARG_TYPE_Bookmark_ObjectID")
        VXM_ARG("PosSecond", "in", "A_ARG_TYPE_Bookmark_PosSecond")
        VXM_ARG("CategoryType", "in", "A_ARG_TYPE_Bookmark_CategoryType")
        VXM_ARG("RID", "in", "A_ARG_TYPE_Bookmark_RID") VXM_ARG("Result", "out", "A_ARG_TYPE_Result")
    "</argumentList></action>"
    "</actionList><serviceStateTable>"
    "<stateVariable sendEvents=\"no\"><name>A_ARG_TYPE_BrowseFlag</name><dataType>string</dataType>"
    "<allowedValueList><allowedValue>BrowseMetadata</allowedValue><allowedValue>BrowseDirectChildren</allowedValue>"
    "</allowedValueList></stateVariable>"
    VXM_VAR("yes", "ContainerUpdateIDs", "string") VXM_VAR("yes", "SystemUpdateID", "ui4")
    VXM_VAR("no", "A_ARG_TYPE_Count", "ui4") VXM_VAR("no", "A_ARG_TYPE_SortCriteria", "string")
    VXM_VAR("no", "A_ARG_TYPE_SearchCriteria", "string") VXM_VAR("no", "SortCapabilities", "string")
    VXM_VAR("no", "A_ARG_TYPE_Index", "ui4") VXM_VAR("no", "A_ARG_TYPE_ObjectID", "string")
    VXM_VAR("no", "A_ARG_TYPE_UpdateID", "ui4") VXM_VAR("no", "A_ARG_TYPE_Result", "string")
    VXM_VAR("no", "SearchCapabilities", "string") VXM_VAR("no", "A_ARG_TYPE_Filter", "string")
    VXM_VAR("no", "A_ARG_TYPE_FeatureList", "string") VXM_VAR("no", "A_ARG_TYPE_Bookmark_ObjectID", "string")
    VXM_VAR("no", "A_ARG_TYPE_Bookmark_PosSecond", "ui4")
    VXM_VAR("no", "A_ARG_TYPE_Bookmark_CategoryType", "string")
    VXM_VAR("no", "A_ARG_TYPE_Bookmark_RID", "string")
    "</serviceStateTable></scpd>";

// The same rule holds here: each argument's variable is declared in the table below. The
// connection, transport and rendering IDs are i4, which is signed, so they can carry a negative
// value such as -1, unlike the ui4 counters of the ContentDirectory.
constexpr const char* kConnectionManager =
    "<actionList>"
    "<action><name>GetCurrentConnectionInfo</name><argumentList>"
        VXM_ARG("ConnectionID", "in", "A_ARG_TYPE_ConnectionID") VXM_ARG("RcsID", "out", "A_ARG_TYPE_RcsID")
        VXM_ARG("AVTransportID", "out", "A_ARG_TYPE_AVTransportID")
        VXM_ARG("ProtocolInfo", "out", "A_ARG_TYPE_ProtocolInfo")
        VXM_ARG("PeerConnectionManager", "out", "A_ARG_TYPE_ConnectionManager")
        VXM_ARG("PeerConnectionID", "out", "A_ARG_TYPE_ConnectionID")
        VXM_ARG("Direction", "out", "A_ARG_TYPE_Direction")
        VXM_ARG("Status", "out", "A_ARG_TYPE_ConnectionStatus") "</argumentList></action>"
    "<action><name>GetProtocolInfo</name><argumentList>" VXM_ARG("Source", "out", "SourceProtocolInfo")
        VXM_ARG("Sink", "out", "SinkProtocolInfo") "</argumentList></action>"
    "<action><name>GetCurrentConnectionIDs</name><argumentList>"
        VXM_ARG("ConnectionIDs", "out", "CurrentConnectionIDs") "</argumentList></action>"
    "</actionList><serviceStateTable>"
    VXM_VAR("no", "A_ARG_TYPE_ProtocolInfo", "string")
    "<stateVariable sendEvents=\"no\"><name>A_ARG_TYPE_ConnectionStatus</name><dataType>string</dataType>"
    "<allowedValueList><allowedValue>OK</allowedValue><allowedValue>ContentFormatMismatch</allowedValue>"
    "<allowedValue>InsufficientBandwidth</allowedValue><allowedValue>UnreliableChannel</allowedValue>"
    "<allowedValue>Unknown</allowedValue></allowedValueList></stateVariable>"
    VXM_VAR("no", "A_ARG_TYPE_AVTransportID", "i4") VXM_VAR("no", "A_ARG_TYPE_RcsID", "i4")
    VXM_VAR("no", "A_ARG_TYPE_ConnectionID", "i4") VXM_VAR("no", "A_ARG_TYPE_ConnectionManager", "string")
    VXM_VAR("yes", "SourceProtocolInfo", "string") VXM_VAR("yes", "SinkProtocolInfo", "string")
    "<stateVariable sendEvents=\"no\"><name>A_ARG_TYPE_Direction</name><dataType>string</dataType>"
    "<allowedValueList><allowedValue>Input</allowedValue><allowedValue>Output</allowedValue></allowedValueList>"
    "</stateVariable>"
    VXM_VAR("yes", "CurrentConnectionIDs", "string")
    "</serviceStateTable></scpd>";

#undef VXM_ARG
#undef VXM_VAR
#undef VXM_BROWSE_OUT
#undef VXM_PAGING

// One MIME type and its fourth fields; "A"/"B" after a '|' name the flags,
// "op=NN" the operation value.
struct SProtocolGroup {
  // Becomes the third field of the protocol entry as it stands. It may hold parameters with ';',
  // as in audio/l16;rate=44100;channels=1, because only the fields text is split.
  const char* mime;
  // Must not end in ';': the splitter would see one more, empty entry and emit a bare
  // "DLNA.ORG_PN=". A lone "*" stands for any fourth field.
  const char* fields;  // ';'-separated entries
};
// Table order is output order. A profile may be listed twice with different options, as MP3 and
// MP3|op=01 are, and each gives an entry of its own. No text here may contain a comma, since
// commas separate the entries of the finished list. The last group yields the catch-all
// http-get:*:*:*.
constexpr SProtocolGroup kProtocols[] = {
    {"video/3gpp", "*"}, {"video/avi", "*"}, {"video/divx", "*"},
    {"video/mp4",
     "*;AVC_MP4_BL_CIF15_AAC|A;AVC_MP4_BL_CIF15_AAC_520|A;AVC_MP4_BL_CIF15_AAC_LTP|A;AVC_MP4_BL_CIF15_AAC_LTP_520|A;"
     "AVC_MP4_BL_CIF15_BSAC|A;AVC_MP4_BL_CIF30_AAC_912|A;AVC_MP4_BL_CIF30_AAC_LTP|A;AVC_MP4_BL_CIF30_AAC_LTP_MULT5|A;"
     "AVC_MP4_BL_CIF30_AAC_MULT5|A;AVC_MP4_BL_CIF30_AC3|A;AVC_MP4_BL_CIF30_BSAC|A;AVC_MP4_BL_CIF30_BSAC_MULT5|A;"
     "AVC_MP4_BL_CIF30_MPEG1_L3|A;AVC_MP4_BL_L2_CIF30_AAC|A;AVC_MP4_BL_L3_SD_AAC|A;AVC_MP4_BL_L3L_SD_AAC|A;"
     "AVC_MP4_MP_SD_AAC_LTP|A;AVC_MP4_MP_SD_AAC_LTP_MULT5|A;AVC_MP4_MP_SD_AAC_LTP_MULT7|A;AVC_MP4_MP_SD_AAC_MULT5|A;"
     "AVC_MP4_MP_SD_AC3|A;MPEG4_P2_3GPP_SP_L0B_AAC|A;MPEG4_P2_MP4_ASP_AAC|A;MPEG4_P2_MP4_ASP_L4_SO_AAC|A;"
     "MPEG4_P2_MP4_ASP_L5_SO_AAC|A;MPEG4_P2_MP4_SP_AAC|A;MPEG4_P2_MP4_SP_AAC_LTP|A;MPEG4_P2_MP4_SP_L2_AAC|A;"
     "MPEG4_P2_MP4_SP_L2_AMR|A"},
    {"video/MP4V-ES", "*"},
    {"video/mpeg",
     "*;AVC_TS_HD_EU_ISO;MPEG_PS_NTSC;MPEG_PS_NTSC_XAC3;MPEG_PS_PAL;MPEG_PS_PAL|op=01;MPEG_PS_PAL_XAC3;"
     "MPEG_TS_SD_EU_ISO;MPEG_TS_SD_KO_ISO;MPEG_TS_SD_NA_ISO;MPEG1"},
    {"video/quicktime", "*"},
    {"video/vnd.dlna.mpeg-tts",
     "*;AVC_TS_HD_60_AC3_T;MPEG_PS_NTSC;MPEG_PS_PAL;MPEG_TS_SD_EU;MPEG_TS_SD_EU_T;MPEG_TS_SD_KO;MPEG_TS_SD_KO_T;"
     "MPEG_TS_SD_NA;MPEG_TS_SD_NA|op=11|B;MPEG_TS_SD_NA_T"},
    {"video/x-avi", "*"}, {"video/x-divx", "*"}, {"video/x-flv", "*"}, {"video/x-matroska", "*"},
    {"video/x-mkv", "*"},
    {"video/x-ms-asf", "*;MPEG4_P2_ASF_ASP_L4_SO_G726;MPEG4_P2_ASF_ASP_L5_SO_G726;MPEG4_P2_ASF_SP_G726;VC1_ASF_AP_L1_WMA"},
    {"video/x-ms-avi", "*"}, {"video/x-msvideo", "*"},
    {"video/x-ms-wmv",
     "*;WMDRM_WMVHIGH_FULL;WMDRM_WMVHIGH_PRO;WMDRM_WMVMED_BASE;WMDRM_WMVMED_FULL;WMDRM_WMVMED_PRO;WMDRM_WMVSPLL_BASE;"
     "WMDRM_WMVSPML_BASE;WMDRM_WMVSPML_MP3;WMVHIGH_FULL;WMVHIGH_PRO;WMVMED_BASE;WMVMED_FULL;WMVMED_PRO;WMVSPLL_BASE;"
     "WMVSPML_BASE;WMVSPML_MP3"},
    {"audio/L16", "*;LPCM"}, {"audio/l16;rate=44100;channels=1", "LPCM"}, {"audio/l16;rate=44100;channels=2", "LPCM"},
    {"audio/L16;rate=48000;channels=2", "LPCM"}, {"audio/mp3", "*"}, {"audio/mp4", "*;AAC_ISO_320"},
    {"audio/mpeg", "*;MP3;MP3|op=01;MP3X"}, {"audio/mpeg3", "*"}, {"audio/mpegurl", "*"},
    {"audio/x-ms-wma", "*;WMABASE;WMAFULL;WMAPRO;WMDRM_WMABASE;WMDRM_WMAFULL;WMDRM_WMAPRO"},
    {"image/jpeg", "*;JPEG_LRG;JPEG_LRG|B;JPEG_MED;JPEG_MED|B;JPEG_SM;JPEG_SM|B;JPEG_TN"},
    {"image/png", "*;PNG_LRG;PNG_LRG_ICO|op=01"}, {"image/x-ycbcr-yuv420", "*"}, {"*", "*"},
};

// Both flag values are 32 hexadecimal digits and are copied into the field unchanged, so a
// replacement must keep that length.
constexpr const char* kFlagsA = "ED100000000000000000000000000000";
constexpr const char* kFlagsB = "01500000000000000000000000000000";

// "NAME|op=01|B" -> "DLNA.ORG_PN=NAME;DLNA.ORG_OP=01;DLNA.ORG_FLAGS=...".
std::string FourthField(const std::string& entry) {
  // The wildcard has no profile name, so it must leave before the DLNA prefix is added.
  if (entry == "*")
    return entry;
  size_t bar = entry.find('|');
  // Without a '|' bar is npos, substr takes the whole entry and the loop is skipped: MPEG1 becomes
  // DLNA.ORG_PN=MPEG1.
  std::string field = "DLNA.ORG_PN=" + entry.substr(0, bar);
  // Each round handles the text between one '|' and the next. For MPEG_TS_SD_NA|op=11|B, bar
  // starts at 13 and next is 19, so part is the 5 characters op=11; the second round finds no
  // further '|' and takes B. The options come out in the order written, so op must precede the
  // flag letter in the table.
  while (bar != std::string::npos) {
    const size_t next = entry.find('|', bar + 1);
    const std::string part = entry.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
    // rfind with position 0 tests only for a prefix. Whatever is neither an op= part nor "A" gets
    // kFlagsB, so a third flag letter would need its own branch here.
    if (part.rfind("op=", 0) == 0)
      field += ";DLNA.ORG_OP=" + part.substr(3);
    else
      field += std::string(";DLNA.ORG_FLAGS=") + (part == "A" ? kFlagsA : kFlagsB);
    bar = next;
  }
  return field;
}

}  // namespace

const char* CServiceDescriptions::ContentDirectoryScpd() {
  // Built once, on the first call; C++ makes the initialization of a local static thread-safe. The
  // static also keeps the returned pointer valid after the function returns.
  static const std::string text = std::string(kScpdHead) + kContentDirectory;
  return text.c_str();
}

const char* CServiceDescriptions::ConnectionManagerScpd() {
  static const std::string text = std::string(kScpdHead) + kConnectionManager;
  return text.c_str();
}

// The names form one comma-separated list across several literals. Each literal but the last must
// end in a comma, or two names would merge into one.
const char* CServiceDescriptions::SearchCapabilities() {
  return "@id,@refID,dc:title,upnp:class,upnp:genre,upnp:artist,upnp:author,upnp:author@role,upnp:album,"
         "dc:creator,res@size,res@duration,res@protocolInfo,res@protection,dc:publisher,dc:language,"
         "upnp:originalTrackNumber,dc:date,upnp:producer,upnp:rating,upnp:actor,upnp:director,upnp:toc,"
         "dc:description,microsoft:userRatingInStars,microsoft:userEffectiveRatingInStars,microsoft:userRating,"
         "microsoft:userEffectiveRating,microsoft:serviceProvider,microsoft:artistAlbumArtist,"
         "microsoft:artistPerformer,microsoft:artistConductor,microsoft:authorComposer,"
         "microsoft:authorOriginalLyricist,microsoft:authorWriter,upnp:userAnnotation,upnp:channelName,"
         "upnp:longDescription,upnp:programTitle";
}

// Not a copy of the search list: res@bitrate, microsoft:year and microsoft:sourceUrl appear only
// here, while @id, @refID, upnp:class and the artist and author names are only searchable. A
// property meant for both must be added to both.
const char* CServiceDescriptions::SortCapabilities() {
  return "dc:title,upnp:genre,upnp:album,dc:creator,res@size,res@duration,res@bitrate,dc:publisher,dc:language,"
         "upnp:originalTrackNumber,dc:date,upnp:producer,upnp:rating,upnp:actor,upnp:director,upnp:toc,"
         "dc:description,microsoft:year,microsoft:userRatingInStars,microsoft:userEffectiveRatingInStars,"
         "microsoft:userRating,microsoft:userEffectiveRating,microsoft:serviceProvider,microsoft:artistAlbumArtist,"
         "microsoft:artistPerformer,microsoft:artistConductor,microsoft:authorComposer,"
         "microsoft:authorOriginalLyricist,microsoft:authorWriter,microsoft:sourceUrl,upnp:userAnnotation,"
         "upnp:channelName,upnp:longDescription,upnp:programTitle";
}

// Joins one http-get entry for each field of each group. The audio/mpeg group,
// "*;MP3;MP3|op=01;MP3X", gives four entries; its third is
// http-get:*:audio/mpeg:DLNA.ORG_PN=MP3;DLNA.ORG_OP=01.
std::string CServiceDescriptions::SourceProtocolInfo() {
  std::string list;
  for (const auto& group : kProtocols) {
    std::string fields = group.fields;
    size_t start = 0;
    while (start <= fields.size()) {
      const size_t end = fields.find(';', start);
      const std::string entry = fields.substr(start, end == std::string::npos ? std::string::npos : end - start);
      // Testing the whole list, not the position in the group, puts commas between groups too and
      // none at the front.
      if (!list.empty())
        list += ',';
      list += std::string("http-get:*:") + group.mime + ":" + FourthField(entry);
      // The last entry has no ';' after it, and this break is what ends the loop: start is at most
      // fields.size() after the step below.
      if (end == std::string::npos)
        break;
      start = end + 1;
    }
  }
  return list;
}
