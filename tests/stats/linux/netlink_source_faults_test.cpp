// The faults a read can meet, from the kernel and from the system calls: each gives no rows
// and its reason, and the next read works.
#include "stats/linux/netlink_table_source.h"

#include <gtest/gtest.h>

#include <string>

#include "scripted_kernel.h"
#include "table_source_fixture.h"

namespace tidewatch::stats::netlink::testing {
namespace {

// The replies of a first read, scripted: the link dump in two datagrams, as the kernel splits
// larger dumps, then the statistics dump.
void AppendGoodRead(ScriptedKernel& kernel) {
  // The sequence number and port are known only once the source has sent its request, so each step
  // builds its bytes from a callback that is given both. The steps' places matter to the faults
  // below, which insert around them or change them by index: 0 and 1 are the link dump, 2 the
  // statistics dump.
  kernel.script.push_back(Datagram([](uint32_t seq, uint32_t port) {
    Bytes b;
    AppendLink(b, Table()[0], seq, port);
    AppendLink(b, Table()[1], seq, port);
    return b;
  }));
  // Only this second datagram carries the end of the dump, so a source that stopped after the
  // first would miss the third link.
  kernel.script.push_back(Datagram([](uint32_t seq, uint32_t port) {
    Bytes b;
    AppendLink(b, Table()[2], seq, port);
    AppendDone(b, seq, port);
    return b;
  }));
  kernel.script.push_back(
      Datagram([](uint32_t seq, uint32_t port) { return StatsDatagram(Table(), seq, port); }));
}

// One link and no end message: the dump is still open after this step, so the step scripted behind
// it is met in the middle of the link dump.
ReceiveStep FirstLinks() {
  return Datagram([](uint32_t seq, uint32_t port) {
    Bytes b;
    AppendLink(b, Table()[0], seq, port);
    return b;
  });
}

// A whole link dump in one datagram, so that the step scripted behind it answers the statistics
// request.
ReceiveStep AllLinks() {
  return Datagram([](uint32_t seq, uint32_t port) { return DumpDatagram(Table(), seq, port); });
}

// One row of the table of faults. The script runs before the first snapshot and may queue replies,
// set switches of the kernel, or both; a fault the source absorbs expects kRows and an empty
// reason.
struct Fault {
  const char* what;
  std::function<void(ScriptedKernel&)> script;  // what the first snapshot meets
  SnapshotResult expected;
  const char* reason;  // LastFailure() after it
};

// The two interruption cases must still give rows, because EINTR only asks for the call to be made
// again. Lack of rtnetlink gives kNotSupported, while a passing shortage such as EMFILE gives
// kFailed.
const Fault kFaults[] = {
    {"recvmsg interrupted in both dumps",
     [](ScriptedKernel& k) {
       AppendGoodRead(k);
       // The first insertion shifts the good read by one place, so begin() + 3 is the statistics
       // datagram: the order becomes EINTR, links, links, EINTR, statistics. Each dump thus starts
       // with an interrupted receive.
       k.script.insert(k.script.begin(), Fail(EINTR));
       k.script.insert(k.script.begin() + 3, Fail(EINTR));
     },
     SnapshotResult::kRows, ""},
    {"sendto interrupted twice",
     [](ScriptedKernel& k) {
       k.sendInterruptions = 2;
       AppendGoodRead(k);
     },
     SnapshotResult::kRows, ""},
    {"ENOBUFS in the link dump: the kernel dropped replies",
     [](ScriptedKernel& k) {
       // One link has already been read when the error comes, and it must not be handed out as a
       // table of one row.
       k.script.push_back(FirstLinks());
       k.script.push_back(Fail(ENOBUFS));
     },
     SnapshotResult::kFailed, "recvmsg: ENOBUFS"},
    {"ENOBUFS in the statistics dump",
     [](ScriptedKernel& k) {
       // Here the links are complete and only the counters fail; links without counters still give
       // no rows.
       k.script.push_back(AllLinks());
       k.script.push_back(Fail(ENOBUFS));
     },
     SnapshotResult::kFailed, "recvmsg: ENOBUFS"},
    {"datagram larger than the buffer (MSG_TRUNC)",
     [](ScriptedKernel& k) {
       ReceiveStep step = FirstLinks();
       step.extraFlags = MSG_TRUNC;
       k.script.push_back(step);
     },
     SnapshotResult::kFailed, "recvmsg: datagram truncated"},
    {"nlmsg_len beyond the datagram",
     [](ScriptedKernel& k) {
       k.script.push_back(FirstLinks());
       k.script.push_back(Datagram([](uint32_t seq, uint32_t port) {
         const std::vector<TestLink> links = Table();
         Bytes b = DumpDatagram(std::span(links).subspan(1), seq, port);
         // Half of the bytes are dropped after the messages were built, so a header still states
         // the length its message had before the cut.
         b.resize(b.size() / 2);
         return b;
       }));
     },
     SnapshotResult::kFailed, "malformed reply"},
    {"a statistics message without counters",
     [](ScriptedKernel& k) {
       k.script.push_back(AllLinks());
       k.script.push_back(Datagram([](uint32_t seq, uint32_t port) {
         Bytes b;
         // The message is only the fixed header, with no attribute behind it. It names a link and
         // has a valid length, so the fault lies in the absent counters alone.
         if_stats_msg header{};
         header.ifindex = 1;
         AppendMessage(b, RTM_NEWSTATS, NLM_F_MULTI, seq, port, BytesOf(header));
         AppendDone(b, seq, port);
         return b;
       }));
     },
     SnapshotResult::kFailed, "malformed reply"},
    {"NLMSG_ERROR reply",
     [](ScriptedKernel& k) {
       k.script.push_back(
           Datagram([](uint32_t seq, uint32_t port) { return ErrorReply(ENOMEM, seq, port); }));
     },
     SnapshotResult::kFailed, "error reply: ENOMEM"},
    {"reply to another sequence number",
     [](ScriptedKernel& k) {
       // The dump is well formed and complete; only its sequence number is one behind the request,
       // as in an answer to an earlier one. Its rows must not be taken.
       k.script.push_back(Datagram(
           [](uint32_t seq, uint32_t port) { return DumpDatagram(Table(), seq - 1, port); }));
     },
     SnapshotResult::kFailed, "reply to another request"},
    {"reply to another port",
     [](ScriptedKernel& k) {
       k.script.push_back(Datagram(
           [](uint32_t seq, uint32_t port) { return DumpDatagram(Table(), seq, port + 1); }));
     },
     SnapshotResult::kFailed, "reply to another request"},
    {"datagram from a process, not the kernel",
     [](ScriptedKernel& k) {
       AppendGoodRead(k);
       // The kernel sends from netlink port 0, so a nonzero port marks another process. Step 2 is
       // the statistics datagram; the next case changes step 1, in the link dump, so the sender is
       // checked in both dumps.
       k.script[2].senderPort = 31337;
     },
     SnapshotResult::kFailed, "recvmsg: datagram not from the kernel"},
    {"sender address of the wrong length",
     [](ScriptedKernel& k) {
       AppendGoodRead(k);
       k.script[1].senderLength = 0;
     },
     SnapshotResult::kFailed, "recvmsg: datagram not from the kernel"},
    {"no NLMSG_DONE, then end of stream",
     [](ScriptedKernel& k) {
       // The end of the stream is not the end of the dump, which NLMSG_DONE alone marks; the link
       // read so far is dropped.
       k.script.push_back(FirstLinks());
       k.script.push_back(ReceiveStep{.endOfStream = true});
     },
     SnapshotResult::kFailed, "recvmsg: end of stream"},
    {"no NLMSG_DONE, then the receive timeout",
     [](ScriptedKernel& k) {
       k.script.push_back(FirstLinks());
       // EAGAIN is what recvmsg gives when a socket's receive timeout runs out.
       k.script.push_back(Fail(EAGAIN));
     },
     SnapshotResult::kFailed, "recvmsg: EAGAIN"},
    {"NLMSG_DONE reporting a failed dump",
     [](ScriptedKernel& k) {
       k.script.push_back(Datagram([](uint32_t seq, uint32_t port) {
         Bytes b;
         AppendLink(b, Table()[0], seq, port);
         // The end message carries a negative errno when the dump failed, so its arrival alone
         // does not mean that the links are complete.
         AppendDone(b, seq, port, -EMSGSIZE);
         return b;
       }));
     },
     SnapshotResult::kFailed, "dump ended with an error: EMSGSIZE"},
    {"every link dump interrupted",
     [](ScriptedKernel& k) {
       // One reply for each attempt: with fewer, a later attempt would find the script empty, be
       // answered from the kernel's own links and succeed. The dump does reach its end, and only
       // the NLM_F_DUMP_INTR flag tells that its links may not belong together.
       for (int i = 0; i < NetlinkTableSource::kAttempts; ++i) {
         k.script.push_back(Datagram([](uint32_t seq, uint32_t port) {
           Bytes b;
           AppendLink(b, Table()[0], seq, port, NLM_F_MULTI | NLM_F_DUMP_INTR);
           AppendDone(b, seq, port);
           return b;
         }));
       }
     },
     SnapshotResult::kFailed, "dump interrupted"},
    {"a statistics dump that holds one link twice and another not at all",
     [](ScriptedKernel& k) {
       // Each attempt takes two steps, because a mismatch makes the source dump the links again
       // before it asks for the counters.
       for (int i = 0; i < NetlinkTableSource::kAttempts; ++i) {
         k.script.push_back(AllLinks());
         k.script.push_back(Datagram([](uint32_t seq, uint32_t port) {
           std::vector<TestLink> links = Table();
           // The third link is overwritten by a copy of the second, so the number of rows is still
           // three. Comparing counts would not find this; the indexes themselves must be matched.
           links.back() = links[1];
           return StatsDatagram(links, seq, port);
         }));
       }
     },
     SnapshotResult::kFailed, "counters and links disagree"},
    {"the statistics dump refused for want of memory",
     [](ScriptedKernel& k) {
       k.script.push_back(AllLinks());
       k.script.push_back(
           Datagram([](uint32_t seq, uint32_t port) { return ErrorReply(ENOMEM, seq, port); }));
     },
     SnapshotResult::kFailed, "error reply: ENOMEM"},
    {"request sent only in part", [](ScriptedKernel& k) { k.sendShort = true; },
     SnapshotResult::kFailed, "sendto: request sent in part"},
    {"socket refused for lack of descriptors", [](ScriptedKernel& k) { k.socketError = EMFILE; },
     SnapshotResult::kFailed, "socket: EMFILE"},
    {"no rtnetlink: EAFNOSUPPORT", [](ScriptedKernel& k) { k.socketError = EAFNOSUPPORT; },
     SnapshotResult::kNotSupported, "socket: EAFNOSUPPORT"},
    {"no rtnetlink: EPROTONOSUPPORT", [](ScriptedKernel& k) { k.socketError = EPROTONOSUPPORT; },
     SnapshotResult::kNotSupported, "socket: EPROTONOSUPPORT"},
};

// Each fault gets a source and a kernel of its own, so neither cached links nor sockets carry
// over. After a failed read the same source is used again, which shows that the failure left
// nothing behind that spoils the next read.
TEST(NetlinkTableSource, EveryFaultGivesNoRowsAndItsReasonAndTheNextSnapshotWorks) {
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.what);
    SourceOnKernel on;
    auto& [kernel, source, table] = on;
    fault.script(kernel);
    const SnapshotResult result = TakeSnapshot(source, table);
    EXPECT_EQ(result, fault.expected);
    EXPECT_EQ(source.LastFailure(), fault.reason);
    if (result == SnapshotResult::kRows) {
      ExpectTable(table, Table());
      // The read recovered by itself, so there is no failure to clear up after.
      continue;
    }
    EXPECT_TRUE(table.rows.empty());
    // A failed read leaves no socket with stale replies behind.
    EXPECT_TRUE(kernel.openFds.empty());

    // A failed read may stop before the last scripted step, and a leftover step would answer the
    // next read. The two switches below last until they are reset, unlike a step, which is used
    // once.
    kernel.script.clear();
    kernel.socketError = 0;
    kernel.sendShort = false;
    ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
    ExpectTable(table, Table());
    EXPECT_EQ(source.LastFailure(), "");
    // Only the kernel's refusal of the statistics dump makes the source do without it.
    EXPECT_EQ(kernel.requests.back(), RTM_GETSTATS);
  }
}

TEST_F(NetlinkSource, OffersALargerBufferAfterATruncatedDatagram) {
  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  // This capacity must stay below the size of the large link's message, or the truncation expected
  // further down would not happen.
  const size_t firstCapacity = kernel.lastReceiveCapacity;
  EXPECT_GE(firstCapacity, 32u * 1024);

  // A link whose message does not fit the buffer.
  kernel.links.push_back(TestLink{.index = 4, .name = "big", .address = Bytes(60000, 1)});
  kernel.links.push_back(TestLink{.index = 5, .name = "pad", .address = Bytes(30000, 2)});
  // Lost notifications put the cache in doubt, so the next read dumps the links again and meets
  // the 60000-byte address.
  kernel.notifications.push_back(Fail(ENOBUFS));
  EXPECT_EQ(TakeSnapshot(source, table), SnapshotResult::kFailed);
  EXPECT_EQ(source.LastFailure(), "recvmsg: datagram truncated");
  EXPECT_TRUE(table.rows.empty());
  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  // The link dump met the large link; its socket offers more now.
  const auto largest =
      std::max_element(kernel.receiveCapacities.begin(), kernel.receiveCapacities.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  EXPECT_GT(largest->second, firstCapacity);
  ExpectTable(table, kernel.links);
  EXPECT_FALSE(source.Requests().HoldsBuffer()) << "given back after the refill";
  // The next refill is offered the larger buffer again.
  const auto [requestSocket, grown] = *largest;
  kernel.notifications.push_back(Fail(ENOBUFS));
  ASSERT_EQ(TakeSnapshot(source, table), SnapshotResult::kRows);
  // The buffer was given back but its size was remembered: the refill offers the same capacity on
  // the same socket, so the large link is read without a second truncation.
  EXPECT_EQ(kernel.receiveCapacities[requestSocket], grown);
}

// The request socket's link dumps are rare where the kernel has the statistics dump: the
// buffer they filled is given back after each; where every read is a link dump, it is kept.
TEST(RequestBuffer, IsGivenBackAfterARefillUnlessEveryReadDumpsTheLinks) {
  for (const bool hasStatsDump : {true, false}) {
    SCOPED_TRACE(hasStatsDump);
    SourceOnKernel on;
    on.kernel.hasStatsDump = hasStatsDump;
    for (int read = 0; read < 3; ++read) {
      if (read == 2) {
        // Read 0 fills the cache, read 1 needs only the counters, and this makes read 2 dump the
        // links again, hence the two link dumps expected below. Without the statistics dump it
        // changes nothing, as the source then does not listen for notifications.
        on.kernel.notifications.push_back(Fail(ENOBUFS));  // a refill follows
      }
      ASSERT_EQ(on.Read(), SnapshotResult::kRows) << on.source.LastFailure();
      ExpectTable(on.table, on.kernel.links);
      EXPECT_EQ(on.source.Requests().HoldsBuffer(), !hasStatsDump);
    }
    if (hasStatsDump) {
      EXPECT_EQ(on.source.LinkDumps(), 2u);  // the first read's and the refill's
    }
  }
}

}  // namespace
}  // namespace tidewatch::stats::netlink::testing
