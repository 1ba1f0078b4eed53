// The resolver against scriptable fake name servers on loopback.
#include "dnscheck/resolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "dnscheck/name_parse.h"
#include "fake_name_server.h"

namespace quorvane::dnscheck {
namespace {

using testing::FakeNameServer;
using testing::FakeQuery;
using testing::FakeRecord;
using testing::FakeReply;

// DNS record type numbers, as FakeRecord uses them: 1 is A and 28 is AAAA.
constexpr std::uint16_t kA = 1;
constexpr std::uint16_t kAaaa = 28;

ResolverOptions quick_options() {
  ResolverOptions options;
  options.request_timeout = std::chrono::milliseconds(150);  // silence would otherwise cost 5 s a request
  return options;
}

// The config's parts are the servers, the local domain and the search list, in that order. Tests
// that need servers_at_once pass the same three parts to Resolver::build directly.
std::unique_ptr<Resolver> resolver_for(std::vector<NameServerEntry> servers, HostTable hosts = {},
                                       std::optional<DnsName> local_domain = std::nullopt,
                                       std::vector<DnsName> search = {}) {
  ResolverConfig config{std::move(servers), std::move(local_domain), std::move(search)};
  auto built = Resolver::build(std::move(config), quick_options(), std::move(hosts));
  EXPECT_TRUE(built.ok());
  return std::move(built).value();
}

// `value()` assumes the text parses.
DnsName name(const std::string& text) { return parse_name_relaxed(text).value(); }

// An empty string is a lookup that ended without error and without addresses. CnameChains checks
// that case for other.example.
std::string outcome(const LookupResult& result) {
  if (result.error) return resolve_error_text(*result.error);
  std::string text;
  for (const auto& address : result.addresses) text += (text.empty() ? "" : " ") + address.to_string();
  return text;
}

// Only an A query gets a record, for the queried name. Every other type gets NOERROR with no
// records, so an address must come from the A step.
FakeReply answer_a(const FakeQuery& q, const std::string& address) {
  return q.type == kA ? FakeReply::records({{q.name, kA, address}}) : FakeReply::code(0);
}

// The name is shown lower-cased, with its final dot only when it was fully qualified ("x."). A
// message error's text is given unchanged.
TEST(ResolveError, TextsByKind) {
  EXPECT_EQ(resolve_error_text(ResolveError::no_record(name("Ab.example"), RecordType::aaaa, true)),
            "no record found for name: ab.example type: AAAA class: IN");
  EXPECT_EQ(resolve_error_text(ResolveError::no_record(name("x."), RecordType::a, false)),
            "no record found for name: x. type: A class: IN");
  EXPECT_EQ(resolve_error_text(ResolveError::io("Connection refused (os error 111)")),
            "io error: Connection refused (os error 111)");
  EXPECT_EQ(resolve_error_text(ResolveError::protocol("bad")), "proto error: bad");
  EXPECT_EQ(resolve_error_text(ResolveError::timed_out()), "request timed out");
  EXPECT_EQ(resolve_error_text(ResolveError::no_connections()), "No connections available");
  EXPECT_EQ(resolve_error_text(ResolveError::of(ResolveErrorKind::message, "as it is")), "as it is");
}

// From the cases, the ranking is: no record above io, io above protocol, protocol above time-out,
// time-out above a plain message. Between two errors of one kind, the later argument is kept (io
// "first" then "second" keeps "second").
TEST(ResolveError, RankingKeepsTheMoreSpecificAndTheLaterOfEquals) {
  const ResolveError no_record = ResolveError::no_record(name("a"), RecordType::a, false);
  const ResolveError io = ResolveError::io("first");
  const ResolveError io_later = ResolveError::io("second");
  const ResolveError protocol = ResolveError::protocol("p");
  const ResolveError timeout = ResolveError::timed_out();
  const ResolveError other = ResolveError::of(ResolveErrorKind::message, "m");
  struct Case {
    const ResolveError* earlier;
    const ResolveError* later;
    const ResolveError* kept;
  };
  const Case cases[] = {
      {&timeout, &no_record, &no_record}, {&no_record, &io, &no_record}, {&protocol, &io, &io},
      {&timeout, &protocol, &protocol},   {&other, &timeout, &timeout},  {&io, &io_later, &io_later},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_error_text(more_specific(*c.earlier, *c.later)), resolve_error_text(*c.kept));
  }
}

// Three configurations: local domain plus a search list with one fully qualified entry; the root
// as local domain; and nothing at all.
TEST(Resolver, CandidateOrder) {
  auto local = resolver_for({}, {}, name("corp.example"), {name("a.example"), name("b.example.")});
  auto rooted = resolver_for({}, {}, DnsName{{}, true});
  auto bare = resolver_for({});
  auto texts = [](const std::vector<DnsName>& names) {
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back(n.text());
    return out;
  };
  using Texts = std::vector<std::string>;
  // A single-label name tries the local domain and then each search entry, and the bare name comes
  // last.
  EXPECT_EQ(texts(local->candidates(name("host"))),
            (Texts{"host.corp.example", "host.a.example", "host.b.example.", "host"}));
  // A name with a dot is tried as it is first, then with each suffix.
  EXPECT_EQ(texts(local->candidates(name("www.site"))),
            (Texts{"www.site", "www.site.corp.example", "www.site.a.example", "www.site.b.example."}));
  EXPECT_EQ(texts(local->candidates(name("LocalHost"))),
            (Texts{"localhost", "localhost.corp.example", "localhost.a.example", "localhost.b.example."}));
  // A fully qualified name is its only candidate.
  EXPECT_EQ(texts(local->candidates(name("host.example."))), (Texts{"host.example."}));
  EXPECT_EQ(texts(rooted->candidates(name("host"))), (Texts{"host.", "host"}));
  EXPECT_EQ(texts(bare->candidates(name("host"))), (Texts{"host"}));
  // The empty name with the root as local domain gives the root "." and then the empty relative
  // name.
  EXPECT_EQ(texts(rooted->candidates(DnsName{})), (Texts{".", ""}));
  // 239 bytes in four labels: with "a.example" the query takes 254 octets, with "corp.example" 257, so
  // that candidate is left out although its labels hold only 250 bytes.
  const std::string long_name = std::string(63, 'x') + "." + std::string(63, 'x') + "." +
                                std::string(63, 'x') + "." + std::string(50, 'x');
  EXPECT_EQ(texts(local->candidates(name(long_name))),
            (Texts{long_name, long_name + ".a.example", long_name + ".b.example."}));
}

// Both records are for the query's own type, so the single UDP A query answers the lookup. TCP and
// AAAA are never used, and the name goes out lower-cased.
TEST(Resolver, ARecordsEndTheLookupWithoutAnAaaaQuery) {
  FakeNameServer server("127.0.0.2", [](const FakeQuery& q) {
    return FakeReply::records({{q.name, q.type, q.type == kA ? "192.0.2.1" : "2001:db8::1"},
                               {q.name, q.type, q.type == kA ? "192.0.2.1" : "2001:db8::2"}});
  });
  auto resolver = resolver_for({server.udp(true), server.tcp(true)});
  EXPECT_EQ(outcome(resolver->lookup(name("Dup.Example"))), "192.0.2.1 192.0.2.1");  // duplicates kept
  ASSERT_EQ(server.queries(), 1);
  EXPECT_EQ(server.log()[0].name, "dup.example");
}

// UDP carries A (empty) and AAAA (answered). The empty A reply is asked again over TCP, but the
// answered AAAA is not.
TEST(Resolver, OnlyAaaaRecordsGiveIpv6Addresses) {
  FakeNameServer server("127.0.0.2", [](const FakeQuery& q) {
    return q.type == kAaaa ? FakeReply::records({{q.name, kAaaa, "2001:db8::7"}}) : FakeReply::code(0);
  });
  auto resolver = resolver_for({server.udp(true), server.tcp(true)});
  EXPECT_EQ(outcome(resolver->lookup(name("v6.example"))), "2001:db8::7");
  // NOERROR without records is never trusted: TCP is asked too.
  EXPECT_EQ(server.udp_queries(), 2);
  EXPECT_EQ(server.tcp_queries(), 1);
}

// With servers_at_once set to 1, servers are asked in list order, so `second` would only be
// reached if `first` did not end both steps. The reported error names AAAA, the last type asked.
TEST(Resolver, TrustedNegativeAnswerEndsEachTransportAtTheFirstServer) {
  const auto nxdomain = [](const FakeQuery&) { return FakeReply::code(3); };
  FakeNameServer first("127.0.0.2", nxdomain);
  FakeNameServer second("127.0.0.3", nxdomain);
  ResolverOptions one_at_a_time = quick_options();
  one_at_a_time.servers_at_once = 1;
  auto serial =
      Resolver::build({{first.udp(true), first.tcp(true), second.udp(true), second.tcp(true)}, {}, {}},
                      one_at_a_time, {})
          .value();
  EXPECT_EQ(outcome(serial->lookup(name("NX.example"))),
            "no record found for name: nx.example type: AAAA class: IN");
  EXPECT_EQ(first.udp_queries(), 2);  // A and AAAA, each over UDP and then TCP
  EXPECT_EQ(first.tcp_queries(), 2);
  EXPECT_EQ(second.queries(), 0);
}

// Untrusted NXDOMAIN, SERVFAIL and empty NOERROR are each not final. Every server is asked for A
// and AAAA on both transports, and all three end as "no record".
TEST(Resolver, UntrustedNegativeAnswersAskTheOtherServers) {
  struct Case {
    const char* what;
    FakeReply reply;
  };
  const Case cases[] = {{"NXDOMAIN", FakeReply::code(3)},
                        {"SERVFAIL", FakeReply::code(2)},
                        {"NOERROR without records", FakeReply::code(0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The scripts capture `c` by reference. That holds because the servers are destroyed at the
    // end of each loop pass, before `c` goes.
    FakeNameServer first("127.0.0.2", [&](const FakeQuery&) { return c.reply; });
    FakeNameServer second("127.0.0.3", [&](const FakeQuery&) { return c.reply; });
    FakeNameServer third("127.0.0.4", [&](const FakeQuery&) { return c.reply; });
    auto resolver = resolver_for({first.udp(false), first.tcp(false), second.udp(false), second.tcp(false),
                                  third.udp(false), third.tcp(false)});
    EXPECT_EQ(outcome(resolver->lookup(name("gone.example"))),
              "no record found for name: gone.example type: AAAA class: IN");
    for (const auto* server : {&first, &second, &third}) {
      EXPECT_EQ(server->udp_queries(), 2);
      EXPECT_EQ(server->tcp_queries(), 2);
    }
  }
}

// Codes with a name are shown by it; an unnamed one such as 12 is shown as its number.
TEST(Resolver, OtherResponseCodesAreProtocolErrorsAndTheNextServerIsAsked) {
  struct Case {
    std::uint8_t rcode;
    const char* expected_alone;
  };
  const Case cases[] = {{5, "proto error: response code REFUSED"},
                        {1, "proto error: response code FORMERR"},
                        {4, "proto error: response code NOTIMP"},
                        {12, "proto error: response code 12"}};
  ResolverOptions one_at_a_time = quick_options();
  one_at_a_time.servers_at_once = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected_alone);
    FakeNameServer refusing("127.0.0.2", [&](const FakeQuery&) { return FakeReply::code(c.rcode); });
    FakeNameServer good("127.0.0.3", [](const FakeQuery& q) { return answer_a(q, "192.0.2.9"); });
    // Alone, trusted or not: neither transport's step ends at it, and the code is named.
    for (const bool trusted : {true, false}) {
      auto alone = resolver_for({refusing.udp(trusted), refusing.tcp(trusted)});
      EXPECT_EQ(outcome(alone->lookup(name("www.example"))), c.expected_alone);
    }
    // The factor 2 is the two passes of the trusted loop. Each pass sends two attempts of A and of
    // AAAA on each transport, which is 4.
    EXPECT_EQ(refusing.udp_queries(), 2 * 4);  // twice (attempts) A and AAAA, each over UDP and TCP
    EXPECT_EQ(refusing.tcp_queries(), 2 * 4);
    // Asked first, one server at a time: the next server's answer wins.
    for (const bool trusted : {true, false}) {
      auto beside =
          Resolver::build(
              {{refusing.udp(trusted), refusing.tcp(trusted), good.udp(trusted), good.tcp(trusted)}, {}, {}},
              one_at_a_time, {})
              .value();
      EXPECT_EQ(outcome(beside->lookup(name("www.example"))), "192.0.2.9");
    }
    // One UDP A query per pass of the trusted loop. The A answer ends the lookup before AAAA or
    // TCP is needed.
    EXPECT_EQ(good.udp_queries(), 2);
    EXPECT_EQ(good.tcp_queries(), 0);
  }
}

// A question-less reply is made with `without_question()`, which sets QDCOUNT to 0 in the fake
// server.
TEST(Resolver, RepliesWithoutAQuestionAreJudgedByTheirCode) {
  // Refusing servers may answer with the header alone. Such a reply is the query's answer when its code
  // says something; over UDP it must not be waited past.
  const std::string gone = "no record found for name: www.example type: AAAA class: IN";
  struct Case {
    const char* what;
    std::uint8_t rcode;
    std::string alone;
    std::string before_a_good_server;
  };
  const Case cases[] = {
      {"REFUSED", 5, "proto error: response code REFUSED", "192.0.2.9"},
      {"FORMERR", 1, "proto error: response code FORMERR", "192.0.2.9"},
      {"NOTIMP", 4, "proto error: response code NOTIMP", "192.0.2.9"},
      {"SERVFAIL", 2, gone, "192.0.2.9"},
      {"NXDOMAIN, trusted, ends the step", 3, gone, gone},
  };
  ResolverOptions one_at_a_time = quick_options();
  one_at_a_time.servers_at_once = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeNameServer bare("127.0.0.2",
                        [&](const FakeQuery&) { return FakeReply::code(c.rcode).without_question(); });
    FakeNameServer good("127.0.0.3", [](const FakeQuery& q) { return answer_a(q, "192.0.2.9"); });
    // UDP alone and UDP with TCP give the same result, so a question-less reply with a meaningful
    // code is taken at once rather than timed out.
    EXPECT_EQ(outcome(resolver_for({bare.udp(true)})->lookup(name("www.example"))), c.alone);
    EXPECT_EQ(outcome(resolver_for({bare.udp(true), bare.tcp(true)})->lookup(name("www.example"))), c.alone);
    auto beside = Resolver::build({{bare.udp(true), bare.tcp(true), good.udp(true), good.tcp(true)}, {}, {}},
                                  one_at_a_time, {})
                      .value();
    // A trusted NXDOMAIN ends the step at `bare`, so `good` is never reached. The other codes let
    // `good` answer.
    EXPECT_EQ(outcome(beside->lookup(name("www.example"))), c.before_a_good_server);
  }
  // NOERROR without a question answers nothing, and a question decides over the code.
  for (const auto& reply :
       {FakeReply::code(0).without_question(), FakeReply::code(5).about("other.example")}) {
    FakeNameServer server("127.0.0.2", [&](const FakeQuery&) { return reply; });
    // Over UDP the reply is ignored and the wait runs to the 150 ms time-out. Even REFUSED is
    // ignored when its question names another domain.
    EXPECT_EQ(outcome(resolver_for({server.udp(true)})->lookup(name("www.example"))), "request timed out");
    // When TCP is also listed, its lone mismatching reply is reported as a protocol error, and
    // that outranks the UDP time-out.
    EXPECT_EQ(outcome(resolver_for({server.udp(true), server.tcp(true)})->lookup(name("www.example"))),
              "proto error: response question does not match the query");
  }
}

// `followed_by` makes the fake server send the planted reply and then the right one for the same
// query. The resolver must skip the first and take the second.
TEST(Resolver, AnswersToAnotherQuestionAreDropped) {
  // A reply under the query's ID whose records give the asked name a planted address, but whose question
  // is another one; the right reply follows it.
  const auto planted = [](const FakeQuery& q) { return FakeReply::records({{q.name, kA, "203.0.113.66"}}); };
  struct Case {
    const char* what;
    std::function<FakeReply(const FakeQuery&)> script;
    std::string expected;
  };
  const Case cases[] = {
      {"another name, then the right reply",
       [&](const FakeQuery& q) {
         return planted(q).about("other.example").followed_by(answer_a(q, "192.0.2.7"));
       },
       "192.0.2.7"},
      {"a name one label longer",
       [&](const FakeQuery& q) {
         return planted(q).about("www." + q.name).followed_by(answer_a(q, "192.0.2.7"));
       },
       "192.0.2.7"},
      {"another type, then the right reply",
       [&](const FakeQuery& q) {
         // The same name under the AAAA type is still a foreign question for an A query.
         return planted(q).about(q.name, kAaaa).followed_by(answer_a(q, "192.0.2.7"));
       },
       "192.0.2.7"},
      {"the same name in other letter case is the same question",
       [&](const FakeQuery& q) { return answer_a(q, "192.0.2.8").about("WWW.Example"); }, "192.0.2.8"},
      // Over UDP the wait goes on until the time-out; over TCP, whose one message it is, it is an error.
      {"only the foreign reply", [&](const FakeQuery& q) { return planted(q).about("other.example"); },
       "proto error: response question does not match the query"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeNameServer server("127.0.0.2", c.script);
    auto resolver = resolver_for({server.udp(true), server.tcp(true)});
    EXPECT_EQ(outcome(resolver->lookup(name("www.example"))), c.expected);
  }
  // Over UDP alone, a foreign reply leaves the query unanswered.
  FakeNameServer foreign("127.0.0.2", [&](const FakeQuery& q) { return planted(q).about("other.example"); });
  // UDP alone: the only reply is foreign, so no answer is ever accepted.
  EXPECT_EQ(outcome(resolver_for({foreign.udp(true)})->lookup(name("www.example"))), "request timed out");
}

// The SERVFAIL servers are untrusted, so `good` is still asked. Its UDP A answer ends the lookup,
// and neither server sees a TCP query.
TEST(Resolver, FirstUsableAnswerWinsOverAFailingServer) {
  FakeNameServer failing("127.0.0.2", [](const FakeQuery&) { return FakeReply::code(2); });
  FakeNameServer good("127.0.0.3", [](const FakeQuery& q) { return answer_a(q, "192.0.2.9"); });
  auto resolver = resolver_for({failing.udp(false), failing.tcp(false), good.udp(false), good.tcp(false)});
  EXPECT_EQ(outcome(resolver->lookup(name("www.example"))), "192.0.2.9");
  EXPECT_EQ(good.tcp_queries() + failing.tcp_queries(), 0);
}

// Over UDP every reply is truncated with no records. Only the TCP A query answers, so each
// transport carries a single query.
TEST(Resolver, TruncationGoesOverToTcp) {
  FakeNameServer server("127.0.0.2", [](const FakeQuery& q) {
    if (q.transport == Transport::udp) return FakeReply::truncation();
    return answer_a(q, "192.0.2.20");
  });
  auto resolver = resolver_for({server.udp(true), server.tcp(true)});
  EXPECT_EQ(outcome(resolver->lookup(name("big.example"))), "192.0.2.20");
  EXPECT_EQ(server.udp_queries(), 1);
  EXPECT_EQ(server.tcp_queries(), 1);
}

// Over UDP the A reply carries its record but has the truncation bit set. AAAA gets an empty
// NOERROR that is never reached, since the A answer ends the lookup.
TEST(Resolver, TruncatedAnswerIsUsedWhenTcpFails) {
  FakeNameServer server("127.0.0.2", [](const FakeQuery& q) {
    FakeReply reply = answer_a(q, "192.0.2.21");
    reply.truncated = true;
    return q.type == kA ? reply : FakeReply::code(0);
  });
  auto resolver = resolver_for({server.udp(true)});  // no TCP entry: that step has no connection
  EXPECT_EQ(outcome(resolver->lookup(name("big.example"))), "192.0.2.21");
}

TEST(Resolver, ErrorsOfTheTransportStepsAndTheirRanking) {
  // A UDP and a TCP port nobody listens on: bind, note the port, close.
  const auto unused_port = [](auto protocol_socket) { return protocol_socket.local_endpoint().port(); };
  asio::io_context io;
  std::uint16_t closed_udp = unused_port(asio::ip::udp::socket(io, {asio::ip::make_address("127.0.0.5"), 0}));
  std::uint16_t closed_tcp =
      unused_port(asio::ip::tcp::acceptor(io, {asio::ip::make_address("127.0.0.5"), 0}));
  // Entry fields are address, port, transport and trusted, in the order FakeNameServer::udp builds
  // them.
  const NameServerEntry refused_udp{asio::ip::make_address("127.0.0.5"), closed_udp, Transport::udp, true};
  const NameServerEntry refused_tcp{asio::ip::make_address("127.0.0.5"), closed_tcp, Transport::tcp, true};

  FakeNameServer silent("127.0.0.2", [](const FakeQuery&) { return FakeReply::silence(); });
  FakeNameServer garbage("127.0.0.3", [](const FakeQuery&) { return FakeReply::garbage(); });
  FakeNameServer nxdomain("127.0.0.4", [](const FakeQuery&) { return FakeReply::code(3); });

  struct Case {
    const char* what;
    std::vector<NameServerEntry> servers;
    std::string expected;
  };
  const std::string refused = "io error: Connection refused (os error 111)";
  // Each case holds servers of a single behaviour or a pair that tests the ranking. The
  // negative-answer case marks every entry untrusted, so the NXDOMAIN does not end the step on its
  // own.
  const Case cases[] = {
      {"silence", {silent.udp(true), silent.tcp(true)}, "request timed out"},
      {"garbage", {garbage.udp(true), garbage.tcp(true)}, "proto error: unexpected end of input reached"},
      {"refused", {refused_udp, refused_tcp}, refused},
      {"io beats protocol", {garbage.udp(true), refused_tcp}, refused},
      {"protocol beats time-out",
       {silent.udp(true), garbage.tcp(true)},
       "proto error: unexpected end of input reached"},
      {"negative answer beats all",
       {silent.udp(false), garbage.udp(false), nxdomain.udp(false), refused_tcp},
       "no record found for name: q.example type: AAAA class: IN"},
      {"no servers", {}, "No connections available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcome(resolver_for(c.servers)->lookup(name("q.example"))), c.expected);
  }
  // A failed query is sent twice (the attempts setting), a negative answer once: A and AAAA, over UDP
  // and TCP, in the silence, time-out and negative-answer cases.
  EXPECT_EQ(silent.udp_queries(), 4 + 4 + 2);
  // Only the "silence" case lists `silent`'s TCP entry: A and AAAA, each sent twice.
  EXPECT_EQ(silent.tcp_queries(), 4);
}

TEST(Resolver, CnameChains) {
  FakeNameServer server("127.0.0.2", [](const FakeQuery& q) {
    if (q.name == "other.example") return FakeReply::records({{"other.example", 16, "txt"}});
    if (q.type != kA) return FakeReply::code(0);
    if (q.name == "www.example") {
      return FakeReply::records({{"www.example", 5, "edge.example"},
                                 {"edge.example", 5, "node.cdn.example"},
                                 {"unrelated.example", kA, "198.51.100.1"},
                                 {"node.cdn.example", kA, "192.0.2.30"}});
    }
    if (q.name == "open.example") return FakeReply::records({{"open.example", 5, "far.example"}});
    if (q.name == "far.example") return FakeReply::records({{"far.example", kA, "192.0.2.31"}});
    // The alias target nowhere.example gets NXDOMAIN. The error then names the asked name
    // dangling.example, not the target.
    if (q.name == "dangling.example") return FakeReply::records({{"dangling.example", 5, "nowhere.example"}});
    return FakeReply::code(3);
  });
  auto resolver = resolver_for({server.udp(true), server.tcp(true)});
  EXPECT_EQ(outcome(resolver->lookup(name("www.example"))), "192.0.2.30");
  EXPECT_EQ(outcome(resolver->lookup(name("open.example"))), "192.0.2.31");  // the open alias is asked for
  EXPECT_EQ(outcome(resolver->lookup(name("dangling.example"))),
            "no record found for name: dangling.example type: AAAA class: IN");
  EXPECT_EQ(outcome(resolver->lookup(name("other.example"))), "");  // records, but no address: no error
}

TEST(Resolver, HostTableAndSpecialUseNamesSendNothing) {
  FakeNameServer server("127.0.0.2", [](const FakeQuery& q) { return answer_a(q, "203.0.113.1"); });
  auto resolver = resolver_for({server.udp(true), server.tcp(true)},
                               HostTable::parse("192.0.2.40 listed.example\n2001:db8::40 six.example\n"),
                               DnsName{{}, true});
  struct Case {
    const char* domain;
    const char* expected;
  };
  const Case cases[] = {
      {"listed.example", "192.0.2.40"},
      {"LISTED.example", "192.0.2.40"},
      {"six.example", "2001:db8::40"},
      {"localhost", "127.0.0.1"},
      {"LocalHost.", "127.0.0.1"},
      {"db.localhost", "127.0.0.1"},
      {"1.0.0.127.in-addr.arpa", "127.0.0.1"},
      {"1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.ip6.arpa", "127.0.0.1"},
      {"site.invalid", "no record found for name: site.invalid. type: AAAA class: IN"},  // the last candidate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.domain);
    EXPECT_EQ(outcome(resolver->lookup(name(c.domain))), c.expected);
  }
  EXPECT_EQ(server.queries(), 0);
  // "local." is not special: it goes to the servers.
  EXPECT_EQ(outcome(resolver->lookup(name("printer.local"))), "203.0.113.1");
  EXPECT_EQ(server.queries(), 1);
}

TEST(Resolver, AnswerCacheServesARepeatedQuery) {
  FakeNameServer server("127.0.0.2", [](const FakeQuery& q) { return answer_a(q, "192.0.2.50"); });
  auto resolver = resolver_for({server.udp(true), server.tcp(true)});
  EXPECT_EQ(outcome(resolver->lookup(name("cached.example"))), "192.0.2.50");
  EXPECT_EQ(outcome(resolver->lookup(name("CACHED.example"))), "192.0.2.50");
  // The second lookup differs only in case and is served without a query.
  EXPECT_EQ(server.queries(), 1);
}

TEST(Resolver, RelativeNameTriesEachCandidateAndReportsTheLast) {
  FakeNameServer server("127.0.0.2", [](const FakeQuery& q) {
    return q.name == "host.b.example" ? answer_a(q, "192.0.2.60") : FakeReply::code(3);
  });
  auto resolver = resolver_for({server.udp(false), server.tcp(false)}, {}, DnsName{{}, true},
                               {name("a.example"), name("b.example")});
  // Only host.b.example answers, so "host" succeeds on its third candidate.
  EXPECT_EQ(outcome(resolver->lookup(name("host"))), "192.0.2.60");
  EXPECT_EQ(outcome(resolver->lookup(name("nohost"))),
            "no record found for name: nohost type: AAAA class: IN");
  std::vector<std::string> order;
  // Only UDP A queries are kept, so each candidate appears once. The other queries would repeat
  // the candidates for AAAA and TCP.
  for (const auto& q : server.log()) {
    if (q.transport == Transport::udp && q.type == kA && q.name.starts_with("nohost"))
      order.push_back(q.name);
  }
  // The first "nohost" is the candidate qualified by the root and the last is the bare name. Both
  // are logged without a final dot, and the error names the bare one.
  EXPECT_EQ(order, (std::vector<std::string>{"nohost", "nohost.a.example", "nohost.b.example", "nohost"}));
}

}  // namespace
}  // namespace quorvane::dnscheck
