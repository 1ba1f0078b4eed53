#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace quorvane {

// Success: the result as JSON. Failure: a JSON string holding the error text.
struct CommandReply {
  bool ok = false;
  nlohmann::json value;

  static CommandReply success(nlohmann::json value) { return {true, std::move(value)}; }
  static CommandReply failure(std::string text) { return {false, nlohmann::json(std::move(text))}; }
};

}  // namespace quorvane
