/*
 * Turns a receiver's decoded RDS fields and FM status into one JSON text line, and tells whether
 * that content moved since the previous look. RdsJsonLine builds the line piece by piece: fixed
 * fields through snprintf into a small buffer, the PS and RT arrays through AppendJsonString, and
 * AF codes and group counts with empty entries skipped. RdsChangeTracker keeps a full copy of the
 * last fields it was given, so the caller can print a line only when something differs.
 */
#include "cli/rds_json.h"

#include <cstdio>
#include <cstring>

namespace zv {
namespace {

void AppendJsonString(std::string& out, const char* text, std::size_t maxChars, bool stopAtReturn) {
  out += '"';
  for (std::size_t i = 0; i < maxChars && text[i] != '\0'; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (stopAtReturn && c == '\r') break;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
      out += escaped;
    }
  }
  out += '"';
}

}  // namespace

std::string RdsJsonLine(int vrx, double seconds, const RdsVrxFields& rds, const RXbase::FmStatus& status,
                        bool final) {
  std::string out;
  char buf[96];
  std::snprintf(buf, sizeof buf, "{\"vrx\":%d,\"t\":%.2f,\"pi\":\"%04X\",\"ps\":", vrx, seconds,
                static_cast<unsigned>(rds.pi));
  out += buf;
  // The bound is the array size minus one, so the last byte of ps is never read.
  AppendJsonString(out, rds.ps, sizeof rds.ps - 1, false);
  out += ",\"rt\":";
  AppendJsonString(out, rds.rt, sizeof rds.rt - 1, true);
  std::snprintf(buf, sizeof buf, ",\"pty\":%d,\"af\":[", static_cast<int>(rds.pty));
  out += buf;
  bool first = true;
  for (std::uint8_t code : rds.af) {
    if (code == 0) continue;
    // AF code c is 87.5 + 0.1 c MHz; printed from the integer so 98.1 never becomes 98.09999.
    const int tenthsMhz = 875 + code;
    std::snprintf(buf, sizeof buf, "%s%d.%d", first ? "" : ",", tenthsMhz / 10, tenthsMhz % 10);
    out += buf;
    first = false;
  }
  std::snprintf(buf, sizeof buf, "],\"sync\":%s,\"ber\":%.6g,\"sync_errors\":%d,\"crc_errors\":%d,",
                status.rdsSync ? "true" : "false", rds.ber, static_cast<int>(rds.syncErrors),
                static_cast<int>(rds.crcErrors));
  out += buf;
  std::snprintf(buf, sizeof buf, "\"stereo\":%s,\"pilot\":%.3f,\"groups\":{", status.stereo ? "true" : "false",
                static_cast<double>(status.pilotLevel));
  out += buf;
  first = true;
  // JSON keys must be strings, so the group type index is printed in quotes.
  for (std::size_t type = 0; type < rds.groupTypeCounts.size(); ++type) {
    if (rds.groupTypeCounts[type] == 0) continue;
    std::snprintf(buf, sizeof buf, "%s\"%zu\":%d", first ? "" : ",", type, static_cast<int>(rds.groupTypeCounts[type]));
    out += buf;
    first = false;
  }
  out += '}';
  if (final) out += ",\"final\":true";
  out += '}';
  return out;
}

// Ber, stereo and pilot level are not compared, so a change in those alone reports nothing. Strcmp
// stops at each string's zero, so bytes after it do not count.
bool RdsChangeTracker::Changed(const RdsVrxFields& rds, bool sync) {
  const bool changed = !seen_ || sync != lastSync_ || rds.pi != last_.pi || rds.pty != last_.pty ||
                       std::strcmp(rds.ps, last_.ps) != 0 || std::strcmp(rds.rt, last_.rt) != 0 ||
                       rds.af != last_.af || rds.syncErrors != last_.syncErrors ||
                       rds.crcErrors != last_.crcErrors || rds.groupTypeCounts != last_.groupTypeCounts;
  // The copy is updated on every call, so the next call compares against this call, not against
  // the last line that was printed.
  seen_ = true;
  last_ = rds;
  lastSync_ = sync;
  return changed;
}

}  // namespace zv
