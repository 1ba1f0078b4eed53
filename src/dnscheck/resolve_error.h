#pragma once
// The resolver's one error type and the one place that turns it into the text the page shows.

#include <string>

#include "dnscheck/dns_message.h"
#include "dnscheck/dns_name.h"

namespace quorvane::dnscheck {

enum class ResolveErrorKind {
  no_record,  // NXDOMAIN, NOERROR without records, SERVFAIL
  io,         // detail: the system's error text
  protocol,   // detail: what was wrong with the message, or its other response code
  timed_out,
  no_connections,  // no name server to ask
  message,         // detail: the text itself
};

struct ResolveError {
  ResolveErrorKind kind = ResolveErrorKind::message;
  std::string detail;
  DnsName name;                     // no_record: the query
  RecordType type = RecordType::a;  // no_record: the query
  bool trusted = false;             // no_record: a negative answer the server may be trusted on

  static ResolveError of(ResolveErrorKind kind, std::string detail = {}) {
    ResolveError error;
    error.kind = kind;
    error.detail = std::move(detail);
    return error;
  }
  static ResolveError no_record(DnsName name, RecordType type, bool trusted);
  static ResolveError io(std::string detail) { return of(ResolveErrorKind::io, std::move(detail)); }
  static ResolveError protocol(std::string detail) {
    return of(ResolveErrorKind::protocol, std::move(detail));
  }
  static ResolveError timed_out() { return of(ResolveErrorKind::timed_out); }
  static ResolveError no_connections() { return of(ResolveErrorKind::no_connections); }
};

std::string resolve_error_text(const ResolveError& error);

// Of two errors met while asking several servers the more specific one is kept; between equals, the
// later one.
const ResolveError& more_specific(const ResolveError& earlier, const ResolveError& later);

}  // namespace quorvane::dnscheck
