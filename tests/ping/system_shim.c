// A preloaded stand-in for a few system calls of quorvane-driver and of the probe helper it starts
// (which gets the driver's environment), so the far-host tests can give the probe a system that
// behaves otherwise than this machine's. Each knob is an environment variable of the shim; unset, the
// call goes through untouched.
//
//   SHIM_WALL_STEP_MS=S SHIM_WALL_STEP_AFTER_MS=A
//       A ms after every echo request sent (a 40-byte sendto), the wall clock steps by S ms (signed):
//       clock_gettime(CLOCK_REALTIME) and the kernel's timestamps that recvmsg hands over (taken on
//       the real wall clock) read the clock as it would be after the steps so far. The monotonic clock
//       never steps.
//   SHIM_PAUSE_AFTER_WALL_US=P
//       every clock_gettime(CLOCK_REALTIME) returns P microseconds late, as a thread preempted right
//       after reading the wall clock would, before it reads the next clock.
//   SHIM_REFUSE_STAMPS=1
//       setsockopt refuses SO_TIMESTAMPNS, SO_TIMESTAMPING, IP_RECVERR and IPV6_RECVERR with
//       ENOPROTOOPT, as a system without them would.
//   SHIM_RANDOM=V1,V2,...
//       arc4random returns these values in turn, over and over (decimal or 0x hexadecimal).

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

enum { kMaxSteps = 4096, kMaxRandom = 64 };

struct step {
  int64_t at;      // real wall clock, ns
  int64_t offset;  // the sum of all steps so far, ns
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static struct step steps[kMaxSteps];
static int step_count;
static int64_t step_ns, step_after_ns, pause_after_wall_ns;
static int refuse_stamps;
static uint32_t random_values[kMaxRandom];
static int random_count, random_next;

static int (*real_clock_gettime)(clockid_t, struct timespec*);
static ssize_t (*real_recvmsg)(int, struct msghdr*, int);
static ssize_t (*real_sendto)(int, const void*, size_t, int, const struct sockaddr*, socklen_t);
static int (*real_setsockopt)(int, int, int, const void*, socklen_t);
static uint32_t (*real_arc4random)(void);

__attribute__((constructor)) static void start(void) {
  real_clock_gettime = dlsym(RTLD_NEXT, "clock_gettime");
  real_recvmsg = dlsym(RTLD_NEXT, "recvmsg");
  real_sendto = dlsym(RTLD_NEXT, "sendto");
  real_setsockopt = dlsym(RTLD_NEXT, "setsockopt");
  real_arc4random = dlsym(RTLD_NEXT, "arc4random");
  const char* text = getenv("SHIM_WALL_STEP_MS");
  if (text) step_ns = strtoll(text, NULL, 10) * 1000000;
  text = getenv("SHIM_WALL_STEP_AFTER_MS");
  if (text) step_after_ns = strtoll(text, NULL, 10) * 1000000;
  text = getenv("SHIM_PAUSE_AFTER_WALL_US");
  if (text) pause_after_wall_ns = strtoll(text, NULL, 10) * 1000;
  text = getenv("SHIM_REFUSE_STAMPS");
  refuse_stamps = text && strcmp(text, "1") == 0;
  for (text = getenv("SHIM_RANDOM"); text && *text && random_count < kMaxRandom;) {
    char* end = NULL;
    random_values[random_count++] = (uint32_t)strtoul(text, &end, 0);
    text = *end == ',' ? end + 1 : NULL;
  }
}

static int64_t ns_of(const struct timespec* t) { return (int64_t)t->tv_sec * 1000000000 + t->tv_nsec; }

static void set_ns(struct timespec* t, int64_t ns) {
  t->tv_sec = ns / 1000000000;
  t->tv_nsec = ns % 1000000000;
}

static int64_t real_wall_ns(void) {
  struct timespec now;
  real_clock_gettime(CLOCK_REALTIME, &now);
  return ns_of(&now);
}

// The sum of the steps taken by the real wall-clock instant `at`.
static int64_t offset_at(int64_t at) {
  int64_t offset = 0;
  pthread_mutex_lock(&lock);
  for (int i = step_count - 1; i >= 0; --i) {
    if (steps[i].at <= at) {
      offset = steps[i].offset;
      break;
    }
  }
  pthread_mutex_unlock(&lock);
  return offset;
}

int clock_gettime(clockid_t clock, struct timespec* time) {
  const int result = real_clock_gettime(clock, time);
  const int wall = clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE;
  if (result == 0 && step_ns != 0 && wall) set_ns(time, ns_of(time) + offset_at(ns_of(time)));
  if (result == 0 && pause_after_wall_ns != 0 && wall) {
    struct timespec pause;
    set_ns(&pause, pause_after_wall_ns);
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  return result;
}

ssize_t sendto(int fd, const void* data, size_t size, int flags, const struct sockaddr* to, socklen_t length) {
  if (step_ns != 0 && size == 40) {
    pthread_mutex_lock(&lock);
    if (step_count < kMaxSteps) {
      const int64_t before = step_count ? steps[step_count - 1].offset : 0;
      steps[step_count].at = real_wall_ns() + step_after_ns;
      steps[step_count].offset = before + step_ns;
      ++step_count;
    }
    pthread_mutex_unlock(&lock);
  }
  return real_sendto(fd, data, size, flags, to, length);
}

ssize_t recvmsg(int fd, struct msghdr* message, int flags) {
  const ssize_t size = real_recvmsg(fd, message, flags);
  if (size < 0 || step_ns == 0) return size;
  for (struct cmsghdr* entry = CMSG_FIRSTHDR(message); entry; entry = CMSG_NXTHDR(message, entry)) {
    if (entry->cmsg_level != SOL_SOCKET || (entry->cmsg_type != SCM_TIMESTAMPNS && entry->cmsg_type != SCM_TIMESTAMPING)) {
      continue;
    }
    const int stamps = entry->cmsg_type == SCM_TIMESTAMPNS ? 1 : 3;
    for (int i = 0; i < stamps; ++i) {
      struct timespec stamp;
      memcpy(&stamp, CMSG_DATA(entry) + i * sizeof stamp, sizeof stamp);
      if (stamp.tv_sec == 0 && stamp.tv_nsec == 0) continue;
      set_ns(&stamp, ns_of(&stamp) + offset_at(ns_of(&stamp)));
      memcpy(CMSG_DATA(entry) + i * sizeof stamp, &stamp, sizeof stamp);
    }
  }
  return size;
}

int setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
  if (refuse_stamps && ((level == SOL_SOCKET && (name == SO_TIMESTAMPNS || name == SO_TIMESTAMPING)) ||
                        (level == IPPROTO_IP && name == IP_RECVERR) ||
                        (level == IPPROTO_IPV6 && name == IPV6_RECVERR))) {
    errno = ENOPROTOOPT;
    return -1;
  }
  return real_setsockopt(fd, level, name, value, length);
}

uint32_t arc4random(void) {
  if (random_count == 0) return real_arc4random();
  pthread_mutex_lock(&lock);
  const uint32_t value = random_values[random_next];
  random_next = (random_next + 1) % random_count;
  pthread_mutex_unlock(&lock);
  return value;
}
