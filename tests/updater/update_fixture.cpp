/*
 * Supplies the update tests' scaffolding: file and base64 helpers, a temporary folder removed with
 * all its contents, minisign key pairs and signatures made by running the minisign tool, ZIP
 * archives built from a name-to-content map, and a Python HTTPS server on loopback with a fresh
 * self-signed certificate. The server reports its port as its first output line and is stopped by
 * closing its input, so its lifetime follows the HttpsServer object. in_private_mounts forks a
 * child with its own mount namespace, and mount_read_only and mount_tmpfs belong inside its body,
 * so their mounts vanish with the child.
 */
#include "update_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace quorvane::updater::testing {

// A file that cannot be opened yields an empty vector, because the stream iterators then meet end
// of input at once.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string base64(std::string_view bytes) {
  // sodium_base64_ENCODED_LEN counts a terminating zero byte, so the buffer is one longer than the
  // text: 3 input bytes give 5 (four characters plus the zero), and the resize below drops that
  // zero.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

// std::system runs the line through the shell, which is why callers wrap paths in single quotes;
// the fatal assertion only returns from this helper, so the calling test goes on unless it checks
// for the failure.
void run_checked(const std::string& command) {
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

TempFolder::TempFolder() {
  // mkdtemp rewrites the trailing XXXXXX in place and creates the folder with owner-only access,
  // hence the mutable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-updater-test-XXXXXX").string();
  path_ = ::mkdtemp(pattern.data());
}

// The error code keeps destruction from throwing, even if the folder is already gone.
TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// -G makes the pair, -f overwrites existing key files, -W leaves the secret key without a password
// so signing asks for no input.
MinisignKey::MinisignKey(const std::filesystem::path& folder)
    : public_file_(folder / "minisign.pub"), secret_file_(folder / "minisign.key") {
  std::filesystem::create_directories(folder);
  run_checked("minisign -G -f -W -p '" + public_file_.string() + "' -s '" + secret_file_.string() +
              "' >/dev/null");
}

// The whole public-key file is encoded, not only its key line.
std::string MinisignKey::public_key_base64() const {
  auto bytes = read_file(public_file_);
  return base64(std::string(bytes.begin(), bytes.end()));
}

std::string MinisignKey::sign(const std::filesystem::path& file, bool legacy) const {
  std::filesystem::path signature = file.string() + ".minisig";
  run_checked(std::string("minisign -S -W ") + (legacy ? "-l " : "") + "-s '" + secret_file_.string() +
              "' -m '" + file.string() + "' -x '" + signature.string() + "' -t 'test package' >/dev/null");
  auto bytes = read_file(signature);
  return base64(std::string(bytes.begin(), bytes.end()));
}

// libzip writes the archive only on zip_close, so it is built in a temporary file whose bytes are
// read back before the folder is removed. Entries come from the std::map in name order, and the
// buffers passed to zip_source_buffer must stay valid until zip_close, which `entries` does.
std::vector<std::uint8_t> make_zip(const std::map<std::string, std::string>& entries) {
  TempFolder folder;
  std::filesystem::path file = folder.path() / "package.zip";
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const auto& [name, content] : entries) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  EXPECT_EQ(zip_close(archive), 0);
  return read_file(file);
}

HttpsServer::HttpsServer(const std::filesystem::path& folder)
    : root_(folder / "www"), cert_(folder / "cert.pem") {
  std::filesystem::create_directories(root_);
  std::filesystem::path key = folder / "key.pem";
  // The subjectAltName IP entry lets a client that checks host names accept the certificate for
  // 127.0.0.1.
  run_checked(
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1"
      " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      key.string() + "' -out '" + cert_.string() + "' 2>/dev/null");
  int to_server[2];
  int from_server[2];
  // O_CLOEXEC keeps these ends out of the server except the copies dup2 places at 0 and 1, which
  // lose the flag; otherwise the server would hold the write end of its own input and never see it
  // close.
  EXPECT_EQ(::pipe2(to_server, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(from_server, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
  std::string script = QUORVANE_HTTPS_TEST_SERVER;
  std::string root = root_.string();
  std::string cert = cert_.string();
  std::string key_path = key.string();
  char* argv[] = {
      const_cast<char*>("python3"), script.data(), root.data(), cert.data(), key_path.data(), nullptr};
  EXPECT_EQ(::posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_server[0]);
  ::close(from_server[1]);
  // Only the write end of the server's input is kept; closing it in the destructor is what stops
  // the server.
  stdin_fd_ = to_server[1];
  // Read one byte at a time so nothing past the first newline is consumed.
  std::string line;
  char c = 0;
  while (::read(from_server[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(from_server[0]);
  // atoi gives 0 for an empty or non-numeric line, as when the script exits before printing, which
  // the check below reports.
  port_ = std::atoi(line.c_str());
  EXPECT_GT(port_, 0) << "the test server did not start";
}

HttpsServer::~HttpsServer() {
  // Closing before waitpid matters: waiting first would block on a server still reading its input.
  if (stdin_fd_ >= 0) ::close(stdin_fd_);  // the server ends when its input closes
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::string HttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

// A missing requests.log gives an empty list.
std::vector<std::string> HttpsServer::requests() const {
  std::vector<std::string> lines;
  std::ifstream in(root_ / "requests.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string unreachable_url(const std::string& path) {
  // Binding to port 0 lets the kernel choose a free loopback port, which getsockname reports; the
  // socket never listens and is closed.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);  // nothing listens there now
  return "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + path;
}

// The child sends its text through the pipe and exits with 0; the parent reads to end of input,
// then reaps it. Remounting / as MS_REC | MS_PRIVATE keeps the child's mounts from propagating
// back when / is shared.
std::string in_private_mounts(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::string("pipe: ") + std::strerror(errno);
  pid_t child = ::fork();
  if (child < 0) return std::string("fork: ") + std::strerror(errno);
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string out;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      out = std::string("no private mount namespace: ") + std::strerror(errno);
    } else {
      out = body();
    }
    // Loops because a pipe write can be partial; a failed write just truncates the text. _exit
    // then skips the atexit handlers and static destructors inherited from the test process.
    for (std::size_t written = 0; written < out.size();) {
      ssize_t n = ::write(pipe_fds[1], out.data() + written, out.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  // End of input comes only when the child exits, because the parent closed its own write end
  // first.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal, for example a crash in `body`, leaves a status that is not a
  // normal exit; the note is added to whatever text arrived.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += " (the child process failed)";
  return out;
}

std::string mount_read_only(const std::filesystem::path& folder) {
  // A bind mount cannot be made read-only by its first mount call, so the folder is bound onto
  // itself and then remounted with MS_RDONLY; errno comes from whichever call failed.
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    return std::string("read-only bind mount: ") + std::strerror(errno);
  }
  return "";
}

std::string mount_tmpfs(const std::filesystem::path& folder, std::size_t bytes) {
  // For 4096 bytes the options are "size=4096"; the tmpfs hides whatever the folder held before.
  std::string options = "size=" + std::to_string(bytes);
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    return std::string("tmpfs: ") + std::strerror(errno);
  }
  return "";
}

}  // namespace quorvane::updater::testing
