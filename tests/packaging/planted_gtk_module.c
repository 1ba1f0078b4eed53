/* A GTK module as any local user can plant one in a program of theirs (GTK_MODULES, or gtk-modules= in
 * the GTK settings), built by the tests with RECORD (the file it appends to) and ROUTE (how it was named)
 * defined. Wherever it is loaded it records, one JSON line each, in which process it runs and what it
 * could do there with CAP_NET_RAW: raise it from the permitted into the effective set, then open a packet
 * socket (every frame of the host) and raw ICMP sockets. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <linux/capability.h>
#include <linux/if_ether.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

static void record(const char *event, const char *details) {
  char exe[4096] = "";
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) < 0) strcpy(exe, "?");
  FILE *file = fopen(RECORD, "a");
  if (file == NULL) return;
  fprintf(file, "{\"route\": \"%s\", \"event\": \"%s\", \"pid\": %d, \"exe\": \"%s\"%s}\n", ROUTE, event, getpid(),
          exe, details);
  fclose(file);
}

static const char *raise_net_raw(void) {
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct sets[2];
  if (syscall(SYS_capget, &header, sets) != 0) return strerror(errno);
  sets[0].effective |= 1u << CAP_NET_RAW;
  if (syscall(SYS_capset, &header, sets) != 0) return strerror(errno);
  return "raised";
}

static const char *open_socket(int domain, int type, int protocol) {
  int fd = socket(domain, type, protocol);
  if (fd < 0) return strerror(errno);
  close(fd);
  return "opened";
}

__attribute__((constructor)) static void loaded(void) {
  char details[1024];
  const char *raised = raise_net_raw();
  snprintf(details, sizeof details,
           ", \"raise\": \"%s\", \"packet\": \"%s\", \"raw4\": \"%s\", \"raw6\": \"%s\"", raised,
           open_socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL)), open_socket(AF_INET, SOCK_RAW, IPPROTO_ICMP),
           open_socket(AF_INET6, SOCK_RAW, IPPROTO_ICMPV6));
  record("loaded", details);
}

/* What GTK calls once it has loaded a module: it tells that GTK loaded it, not the dynamic loader. */
void gtk_module_init(int *argc, char ***argv);
void gtk_module_init(int *argc, char ***argv) {
  (void)argc;
  (void)argv;
  record("gtk_module_init", "");
}
