/*
 * Performs one blocking GET with libcurl. https_get sets up a handle, and on_write gathers the
 * body into a Transfer while reporting 2xx pieces to the request's callback. A transport failure
 * becomes a Network error, while any HTTP status, even 404, comes back as a response. status_text
 * turns that code into readable text.
 */
#include "updater/https_get.h"

#include <curl/curl.h>

#include <memory>

namespace quorvane::updater {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Passed to libcurl as write data. It carries the handle so the write callback can ask for the
// status code and the announced length in the middle of the transfer.
struct Transfer {
  CURL* handle = nullptr;
  const HttpsGetRequest* request = nullptr;
  std::vector<std::uint8_t> body;
};

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  transfer->body.insert(transfer->body.end(), data, data + length);
  if (transfer->request->on_piece) {
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    // Pieces of a non-2xx body, such as an error page, are still stored but are not reported as
    // progress.
    if (status >= 200 && status <= 299) {
      curl_off_t announced = -1;
      curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      std::optional<std::uint64_t> content_length;
      // libcurl gives -1 when no length was announced, and that becomes an empty optional.
      if (announced >= 0) content_length = static_cast<std::uint64_t>(announced);
      transfer->request->on_piece(length, content_length);
    }
  }
  // Returning fewer bytes than were handed over would make libcurl abort the transfer.
  return length;
}

Failure network_error(const std::string& message) { return fail("Network error: " + message); }

}  // namespace

Result<HttpsGetResponse> https_get(const HttpsGetRequest& request) {
  // A function-local static runs curl_global_init once, on the first call. Its result is kept, so
  // a failed start fails every later call too.
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return network_error(curl_easy_strerror(global));

  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return network_error("the HTTP client could not be created");
  curl_slist* raw_headers = nullptr;
  for (const std::string& header : request.headers)
    raw_headers = curl_slist_append(raw_headers, header.c_str());
  // The list must stay alive until curl_easy_perform returns; this owner frees it only when the
  // function ends.
  std::unique_ptr<curl_slist, HeaderListDeleter> headers(raw_headers);

  Transfer transfer{handle.get(), &request, {}};
  char error_buffer[CURL_ERROR_SIZE] = {};
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  // The URLs come from the update server: they may name a web resource, never a local file or another
  // protocol.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, request.max_redirects);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // Value 2 makes libcurl check that the certificate names the host, and VERIFYPEER requires the
  // chain to lead to a trusted anchor.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, request.ca_file->c_str());
  // Keeps libcurl from raising or handling signals, as it must when other threads run in the
  // process.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  CURLcode result = curl_easy_perform(h);
  if (result != CURLE_OK)
    return network_error(error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(result));
  HttpsGetResponse response;
  // This is the code of the last response, after any redirects have been followed.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(transfer.body);
  return response;
}

std::string status_text(long status) {
  struct Reason {
    long code;
    const char* text;
  };
  static constexpr Reason reasons[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  // A linear search over the table: 404 gives "404 Not Found", while 299 finds nothing and gives
  // "299 <unknown status code>".
  for (const Reason& reason : reasons) {
    if (reason.code == status) return std::to_string(status) + " " + reason.text;
  }
  return std::to_string(status) + " <unknown status code>";
}

}  // namespace quorvane::updater
