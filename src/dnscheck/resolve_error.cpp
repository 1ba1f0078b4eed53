/*
 * Builds no_record errors, renders every error kind as display text, and ranks the kinds so that
 * more_specific can choose between two errors.
 */
#include "dnscheck/resolve_error.h"

namespace quorvane::dnscheck {
namespace {

// Higher is more specific: no_record 4, io 3, protocol 2, timed_out 1, and no_connections and
// message 0.
int specificity(ResolveErrorKind kind) {
  switch (kind) {
    case ResolveErrorKind::no_record:
      return 4;
    case ResolveErrorKind::io:
      return 3;
    case ResolveErrorKind::protocol:
      return 2;
    case ResolveErrorKind::timed_out:
      return 1;
    case ResolveErrorKind::no_connections:
    case ResolveErrorKind::message:
      return 0;
  }
  // Reached only by a value outside the enumerators.
  return 0;
}

}  // namespace

ResolveError ResolveError::no_record(DnsName name, RecordType type, bool trusted) {
  ResolveError error = of(ResolveErrorKind::no_record);
  error.name = std::move(name);
  error.type = type;
  error.trusted = trusted;
  return error;
}

std::string resolve_error_text(const ResolveError& error) {
  switch (error.kind) {
    case ResolveErrorKind::no_record:
      return "no record found for name: " + error.name.text() + " type: " + record_type_text(error.type) +
             " class: IN";
    case ResolveErrorKind::io:
      return "io error: " + error.detail;
    case ResolveErrorKind::protocol:
      return "proto error: " + error.detail;
    case ResolveErrorKind::timed_out:
      return "request timed out";
    case ResolveErrorKind::no_connections:
      return "No connections available";
    case ResolveErrorKind::message:
      return error.detail;
  }
  return error.detail;
}

// Strictly greater keeps the earlier; a tie returns the later, so two timed_out errors give the
// second. The result refers to one of the arguments and must not outlive it.
const ResolveError& more_specific(const ResolveError& earlier, const ResolveError& later) {
  return specificity(earlier.kind) > specificity(later.kind) ? earlier : later;
}

}  // namespace quorvane::dnscheck
