/*
 * Picks an embedded asset's media type from its bytes, falling back to its name.
 * asset_content_type tries type_by_signature, which walks the signature table in order and then a
 * loose HTML sniff. Only when that finds nothing, or when the name ends in ".svg", does
 * type_by_extension decide from the name.
 */
#include "assets/content_type.h"

#include <array>
#include <cctype>
#include <optional>

namespace quorvane {
namespace {

// A format is recognised when the bytes starting at `offset` equal `magic` exactly; `type` is the
// media type returned for it.
struct Signature {
  std::size_t offset;
  std::string_view magic;
  std::string_view type;
};

using namespace std::string_view_literals;

// Leading bytes of the common picture, font, archive and media formats.
constexpr std::array kSignatures{
    Signature{0, "\x89PNG\r\n\x1A\n"sv, "image/png"sv},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"sv},
    Signature{0, "GIF87a"sv, "image/gif"sv},
    Signature{0, "GIF89a"sv, "image/gif"sv},
    Signature{8, "WEBP"sv, "image/webp"sv},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"sv},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "application/font-sfnt"sv},
    Signature{0, "OTTO"sv, "application/font-sfnt"sv},
    Signature{0, "wOFF"sv, "application/font-woff"sv},
    Signature{0, "wOF2"sv, "application/font-woff"sv},
    Signature{0, "%PDF-"sv, "application/pdf"sv},
    Signature{0, "PK\x03\x04"sv, "application/zip"sv},
    Signature{0, "\x1F\x8B"sv, "application/gzip"sv},
    Signature{0, "\x00" "asm"sv, "application/wasm"sv},
    Signature{4, "ftyp"sv, "video/mp4"sv},
    Signature{0, "\x1A\x45\xDF\xA3"sv, "video/webm"sv},
    Signature{0, "OggS"sv, "audio/ogg"sv},
    Signature{0, "ID3"sv, "audio/mpeg"sv},
    Signature{0, "fLaC"sv, "audio/x-flac"sv},
};

// Opening tags that mark an HTML document; each must be followed by a blank or ">".
constexpr std::array kHtmlOpenings{"<!doctype html"sv, "<html"sv, "<head"sv, "<script"sv, "<iframe"sv,
                                   "<h1"sv, "<div"sv, "<font"sv, "<table"sv, "<a"sv, "<style"sv,
                                   "<title"sv, "<b"sv, "<body"sv, "<br"sv, "<p"sv, "<!--"sv};

// Only `text` is lowered, so `prefix` must already be lower case, as every entry of kHtmlOpenings
// is. The cast keeps bytes above 0x7F out of tolower's undefined negative range.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Empty or all-blank input is not HTML. An opening counts only when a space or ">" follows it. So
// "<br>" fails on "<b" (next is "r") and then matches "<br", while "<html\n", or a text ending
// right after the tag, matches nothing.
bool looks_like_html(std::string_view bytes) {
  const auto start = bytes.find_first_not_of(" \t\n\r\f");
  if (start == std::string_view::npos) return false;
  const auto text = bytes.substr(start);
  for (const auto opening : kHtmlOpenings) {
    if (!starts_with_ignoring_case(text, opening) || text.size() == opening.size()) continue;
    const char after = text[opening.size()];
    if (after == ' ' || after == '>') return true;
  }
  return false;
}

// The first matching signature wins, and the HTML sniff runs only after every binary signature has
// failed.
std::optional<std::string_view> type_by_signature(std::string_view bytes) {
  for (const auto& signature : kSignatures) {
    if (bytes.size() >= signature.offset + signature.magic.size() &&
        bytes.substr(signature.offset, signature.magic.size()) == signature.magic) {
      return signature.type;
    }
  }
  if (looks_like_html(bytes)) return "text/html"sv;
  return std::nullopt;
}

// Matching is exact and case-sensitive. "app.min.js" gives "js" and text/javascript, while
// "LOGO.CSS", a name ending in "." (empty extension) or any unknown extension falls to text/html.
std::string_view type_by_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  const auto extension = dot == std::string_view::npos ? name : name.substr(dot + 1);
  struct Known {
    std::string_view extension, type;
  };
  static constexpr std::array kKnown{
      Known{"bin", "application/octet-stream"}, Known{"css", "text/css"},   Known{"less", "text/css"},
      Known{"sass", "text/css"},   Known{"styl", "text/css"},   Known{"csv", "text/csv"},
      Known{"html", "text/html"},  Known{"ico", "image/vnd.microsoft.icon"},
      Known{"js", "text/javascript"}, Known{"mjs", "text/javascript"},
      Known{"json", "application/json"}, Known{"jsonld", "application/ld+json"},
      Known{"rtf", "application/rtf"}, Known{"svg", "image/svg+xml"}, Known{"mp4", "video/mp4"},
      Known{"txt", "text/plain"},
  };
  for (const auto& known : kKnown) {
    if (known.extension == extension) return known.type;
  }
  return "text/html";
}

}  // namespace

// The ".svg" test is case-sensitive. For such names the sniff is skipped, since SVG text opening
// with "<!-- " would otherwise be taken for text/html.
std::string asset_content_type(std::string_view name, std::string_view bytes) {
  if (!name.ends_with(".svg")) {
    if (const auto sniffed = type_by_signature(bytes)) return std::string(*sniffed);
  }
  return std::string(type_by_extension(name));
}

}  // namespace quorvane
