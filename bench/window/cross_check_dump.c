/* The counters dump alone for the cross-check harness, written apart from the window
 * benchmark's own (bench/bare_dump.h) so that a fault in one does not hide in both: an
 * RTM_GETSTATS dump of the 64-bit link counters, the whole reply read and thrown away, at an
 * absolute pace of one dump every PERIOD_MS (the first argument: the meter's refresh period,
 * which the harness reads from the meter's source), on a socket of the meter's sizes (256 KiB
 * receive buffer, a read buffer of 64 KiB unless the second argument gives another). Stopped
 * and continued, it goes on from now rather than catching up. */
#define _GNU_SOURCE
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

struct StatsRequest {
  struct nlmsghdr header;
  struct if_stats_msg body;
};

static int OpenSocket(void) {
  int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  int receiveBuffer = 256 * 1024;
  struct sockaddr_nl local;
  memset(&local, 0, sizeof local);
  local.nl_family = AF_NETLINK;
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) ||
      bind(fd, (struct sockaddr*)&local, sizeof local)) {
    perror("cross_check_dump: netlink socket");
    exit(1);
  }
  return fd;
}

/* Sends one dump request and reads until the kernel says the dump is done. */
static void DumpOnce(int fd, unsigned sequence, unsigned char* buffer, size_t size) {
  struct StatsRequest request;
  memset(&request, 0, sizeof request);
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_GETSTATS;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = sequence;
  request.body.family = AF_UNSPEC;
  request.body.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
  if (send(fd, &request, sizeof request, 0) != (ssize_t)sizeof request) {
    perror("cross_check_dump: send");
    exit(1);
  }
  for (;;) {
    ssize_t got = recv(fd, buffer, size, 0);
    if (got <= 0) {
      perror("cross_check_dump: recv");
      exit(1);
    }
    for (struct nlmsghdr* message = (struct nlmsghdr*)buffer; NLMSG_OK(message, (size_t)got);
         message = NLMSG_NEXT(message, got)) {
      if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR) {
        return;
      }
    }
  }
}

int main(int argc, char** argv) {
  long periodMs = argc > 1 ? strtol(argv[1], NULL, 10) : 0;
  size_t size = argc > 2 ? strtoul(argv[2], NULL, 10) : 64 * 1024;
  if (periodMs <= 0) {
    fputs("usage: tidewatch-cross-check-dump PERIOD_MS [READ_BUFFER_BYTES]\n", stderr);
    return 2;
  }
  unsigned char* buffer = malloc(size);
  if (buffer == NULL) {
    return 1;
  }
  int fd = OpenSocket();
  struct timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (unsigned sequence = 1;; ++sequence) {
    DumpOnce(fd, sequence, buffer, size);
    next.tv_nsec += periodMs * 1000000L;
    next.tv_sec += next.tv_nsec / 1000000000L;
    next.tv_nsec %= 1000000000L;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > next.tv_sec || (now.tv_sec == next.tv_sec && now.tv_nsec > next.tv_nsec)) {
      next = now; /* late after a stop: no dumps to catch up on */
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
  }
}
