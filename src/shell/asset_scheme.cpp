/*
 * Serves each request to the app scheme from the asset set. The handler asks answer_asset_request
 * for a response and wraps its body in a memory stream with the status, content type and CORS
 * header, or fails the request as not found. Registration passes the asset set as handler data
 * with no destroy function, and marks the scheme secure and CORS-enabled.
 */
#include "shell/asset_scheme.h"

#include <iostream>
#include <string>

#include "assets/asset_response.h"
#include "shell/app_origin.h"

namespace quorvane {
namespace {

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no asset serves this address");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Runs on the main thread: each request decompresses its entry afresh.
void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const AssetSet*>(data);
  auto response = answer_asset_request(assets, webkit_uri_scheme_request_get_uri(request), kAppOrigin, std::cerr);
  if (!response) {
    finish_not_found(request);
    return;
  }
  // Moving the body into a heap string lets the GBytes use its storage without a copy; the free
  // function deletes the string when the last reference to the bytes drops.
  auto* body = new std::string(std::move(response->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer owned) { delete static_cast<std::string*>(owned); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response->status), nullptr);
  webkit_uri_scheme_response_set_content_type(answer, response->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", response->content_type.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", response->allow_origin.c_str());
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  // Only the local references are released here; the stream holds its own reference to the bytes.
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetSet& assets) {
  webkit_web_context_register_uri_scheme(context, kAppScheme, on_asset_request,
                                         const_cast<AssetSet*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace quorvane
